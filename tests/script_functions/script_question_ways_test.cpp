// Every kind of question the library and scripts can ask, closed without a button in every way (Esc, the
// window's close, an ending signal, a question asked after the quit), guards a delete written the careless
// way ("= mrNo then Exit"): no row goes. The program's ending signals are those the library sets up when a
// database client takes them over (TKeepEndingSignals); the signals go to a child, the other ways are
// taken here.
#include "data/db/connection.h"
#include "data/db/ending_signals.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "script/host/qz_pascal_script.h"
#include "support/self_child.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The questions: each asks before a row goes and lets it go unless the answer is the refusal it names.
struct TQuestion {
    const char* Name;
    const char* Script; // the body of "procedure Ask"; empty for the library's own (C++) questions
};

const TQuestion Questions[] = {
    {"OzelDiyalog", "if G.OzelDiyalog('Sil', 'Kayıt silinsin mi?', ['Sil', 'Vazgeç'], mtConfirmation, "
                    "[mbYes, mbNo], mbNo) = mrNo then Exit;"},
    {"OzelDiyalogCancel", "if G.OzelDiyalog('Sil', 'Kayıt silinsin mi?', ['Tamam', 'İptal'], mtWarning, "
                          "[mbOK, mbCancel], mbOK) = mrCancel then Exit;"},
    {"MessageDlgYesNoToAll", "if MessageDlg('Silinsin mi?', mtConfirmation, [mbYes, mbNoToAll], 0) = "
                             "mrNoToAll then Exit;"},
    {"MessageDlgAbortRetryIgnore",
     "if MessageDlg('Silinsin mi?', mtWarning, mbAbortRetryIgnore, 0) = mrAbort "
     "then Exit;"},
    {"MessageBoxRetryCancel",
     "repeat until MessageBox('Bağlantı yok', 'Soru', MB_RETRYCANCEL) = IDCANCEL;\r\n"
     "  Exit;"},
    {"MessageBoxAbortRetryIgnore",
     "if MessageBox('Silinsin mi?', 'Soru', MB_ABORTRETRYIGNORE) = IDABORT then Exit;"},
    {"InputBox", "if InputBox('Sil', 'Silmek için EVET yazın', '') <> 'EVET' then Exit;"},
    {"MesajYESNO", "if MesajYESNO('Silinsin mi?', 256, 32) = IDNO then Exit;"},
    {"TQzGenelCmp::OzelDiyalog", ""},
    {"TQzGenelCmp::MesajYESNO", ""},
};

const TQuestion& QuestionNamed(const QByteArray& AName) {
    for (const TQuestion& q : Questions)
        if (AName == q.Name)
            return q;
    throw Exception(QStringLiteral("no question ") + QString::fromLatin1(AName));
}

// How a question ends without a button, as a person or the system ends it.
enum class TWay { Esc, Close, AfterQuit, Signal };

// Answers every question that opens the way it is told (Esc, the window's close), and says "asking" to
// a parent test once the first is up.
class TCloseEveryQuestion {
public:
    explicit TCloseEveryQuestion(TWay AWay) {
        QObject::connect(&FWatch, &QTimer::timeout, [this, AWay] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            if (FAsked++ == 0)
                SayToParentTest("asking");
            if (AWay == TWay::Esc)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (AWay == TWay::Close)
                dialog->close();
            else
                FWatch.stop(); // left open for the signal
        });
        FWatch.start(10);
    }
    int Asked() const { return FAsked; }

private:
    QTimer FWatch;
    int FAsked = 0;
};

// Three rows, and a delete of the first two, each behind the question.
class TGuardedDeletes {
public:
    TGuardedDeletes(const QString& AFile, const TQuestion& AQuestion) : FQuestion(AQuestion) {
        FLite.SetDriverName(QStringLiteral("SQLite"));
        FLite.Params().SetValues(QStringLiteral("Database"), AFile);
        FLite.Open();
        FRows.SetConnection(&FLite);
        FRows.SQL().SetText(QStringLiteral("SELECT ID FROM T ORDER BY ID"));
        FRows.Open();
        FRows.BeforeDelete = [this](TDataSet*) {
            if (!Consents())
                Abort();
        };
        if (*FQuestion.Script) {
            FHost.SetComponent(&FGenel, nullptr);
            FHost.OnScriptCompImport = [this](TObject*, TScriptEngine& e) {
                e.RegisterFunction("procedure Consent;", [this](TScriptCall&) {
                    FConsented = true;
                    return TScriptValue();
                });
            };
            FHost.RegisterAllClass = true;
            FHost.AddVariableObject(QStringLiteral("G"), QStringLiteral("TQzGenelCmp"), &FGenel);
            const TCompileResult compiled =
                FHost.Compile(QStringLiteral("procedure Ask;\r\nbegin\r\n  %1\r\n  Consent;\r\nend;")
                                  .arg(QString::fromUtf8(FQuestion.Script)));
            if (!compiled.Compile)
                throw Exception(compiled.HataMsg);
        }
    }
    ~TGuardedDeletes() {
        FRows.Close();
        FLite.Close();
    }

    void Run() {
        for (int row = 0; row < 2; ++row) {
            try {
                FRows.Delete();
            } catch (const EAbort&) {
                FRows.Next();
            }
        }
    }

private:
    bool Consents() {
        if (!*FQuestion.Script) {
            if (QByteArray(FQuestion.Name) == "TQzGenelCmp::MesajYESNO")
                return FGenel.MesajYESNO(QStringLiteral("Silinsin mi?")) != IDNO;
            return FGenel.OzelDiyalog(TMsgDlgType::mtConfirmation, QStringLiteral("Sil"),
                                      QStringLiteral("Kayıt silinsin mi?"),
                                      {QStringLiteral("Sil"), QStringLiteral("Vazgeç")}, {IDYES, IDNO},
                                      IDNO) != IDNO;
        }
        FConsented = false;
        FHost.CallProc(QStringLiteral("Ask"));
        return FConsented;
    }

    const TQuestion& FQuestion;
    TQzGenelCmp FGenel;
    TQzPascalScript FHost;
    bool FConsented = false;
    TConnection FLite;
    TQuery FRows;
};

QString MakeThreeRows(const TempFolder& AFolder, const QString& AName) {
    const QString file = AFolder.File(AName + QStringLiteral(".qzdb"));
    const QString made = Sqlite3(file, QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY);"
                                                      "INSERT INTO T VALUES (1), (2), (3);"));
    EXPECT_EQ(made, QString());
    return file;
}

QString RowsLeft(const QString& AFile) {
    return Sqlite3(AFile, QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM T ORDER BY ID)"));
}

// Questions asked in the program's loop once the quit was asked (as an ending signal asks it): their
// loops end at once. The loop ends with them, which takes the quit back for the next case.
void AfterTheQuit(const std::function<void()>& AQuestions) {
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        AQuestions();
    });
    QCoreApplication::exec();
}

const char* const ChildQuestion = "QZ_QUESTION_CHILD";
const char* const ChildFile = "QZ_QUESTION_FILE";

} // namespace

TEST(QuestionWays, EscCloseAndAQuestionAfterTheQuitNeverConsent) {
    const TempFolder folder;
    for (const TQuestion& question : Questions) {
        for (TWay way : {TWay::Esc, TWay::Close, TWay::AfterQuit}) {
            SCOPED_TRACE(testing::Message() << question.Name << ", way " << int(way));
            const QString file =
                MakeThreeRows(folder, QStringLiteral("%1-%2")
                                          .arg(QString::fromLatin1(question.Name).replace(u':', u'_'))
                                          .arg(int(way)));
            {
                TGuardedDeletes deletes(file, question);
                if (way == TWay::AfterQuit) {
                    AfterTheQuit([&] { deletes.Run(); });
                } else {
                    const TCloseEveryQuestion closer(way);
                    deletes.Run();
                    EXPECT_GE(closer.Asked(), 2);
                }
            }
            EXPECT_EQ(RowsLeft(file), QStringLiteral("1,2,3"));
        }
    }
}

// Run only as the child of the test below: asks, and waits at the first question for the signal.
TEST(QuestionWaysChild, DeletesBehindTheQuestion) {
    const QByteArray name = qgetenv(ChildQuestion);
    if (name.isEmpty())
        GTEST_SKIP() << "the child of QuestionWays.AnEndingSignalNeverConsents";
    { const TKeepEndingSignals keep; } // the program's own ending, as the first database attach leaves it
    TGuardedDeletes deletes(qEnvironmentVariable(ChildFile), QuestionNamed(name));
    const TCloseEveryQuestion waiter(TWay::Signal);
    QTimer::singleShot(0, [&] { deletes.Run(); });
    const int code = QCoreApplication::exec();
    std::_Exit(code);
}

// SIGTERM at every kind of question; SIGINT and SIGHUP at two. The open question answers as Esc does, the
// one asked after it comes after the quit, and the program ends with 128 + the signal.
TEST(QuestionWays, AnEndingSignalNeverConsents) {
    std::vector<std::pair<const char*, int>> cases;
    for (const TQuestion& question : Questions)
        cases.push_back({question.Name, SIGTERM});
    for (int sig : {SIGINT, SIGHUP}) {
        cases.push_back({"OzelDiyalog", sig});
        cases.push_back({"MessageBoxRetryCancel", sig});
    }
    const TempFolder folder;
    for (const auto& [name, sig] : cases) {
        SCOPED_TRACE(testing::Message() << name << ", signal " << sig);
        const QString stem =
            QStringLiteral("%1-%2").arg(QString::fromLatin1(name).replace(u':', u'_')).arg(sig);
        const QString file = MakeThreeRows(folder, stem);
        TSelfChild child(QStringLiteral("QuestionWaysChild.DeletesBehindTheQuestion"),
                         {QLatin1String(ChildQuestion) + u'=' + QLatin1String(name),
                          QLatin1String(ChildFile) + u'=' + file},
                         folder.File(stem + QStringLiteral(".txt")));
        ASSERT_TRUE(child.WaitFor(QStringLiteral("asking\n"))) << child.Output().toStdString();
        ASSERT_EQ(kill(child.Process().Pid(), sig), 0);
        ASSERT_TRUE(child.Process().Wait(30000)) << "still running";
        EXPECT_EQ(child.Process().ExitCode(), 128 + sig) << child.Output().toStdString();
        EXPECT_EQ(RowsLeft(file), QStringLiteral("1,2,3"));
    }
}
