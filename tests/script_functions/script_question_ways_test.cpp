// Every kind of question the library and scripts can ask, closed without a button in every way (Esc, the
// window's close, Alt+F4 through a window manager, an ending signal, a question asked after the quit),
// guards a delete written the careless way ("= mrNo then Exit", "= 2 then delete"): no row goes. A
// question none of whose buttons refuses stays open under Esc and its close. The program's ending signals
// are those the library sets up when a database client takes them over (TKeepEndingSignals); the signals
// go to a child, the other ways are taken here. On an X server (the *_x11 tests) keys go through it.
#include "data/db/connection.h"
#include "data/db/ending_signals.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "script/host/qz_pascal_script.h"
#include "support/self_child.h"
#include "ui/ui_test_util.h"
#include "ui/x11_input.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using enum TMsgDlgBtn;

// The questions: each asks before a row goes and lets it go unless the answer is the refusal it names,
// or only on the consenting answer it names.
struct TQuestion {
    const char* Name;
    const char* Script; // the body of "procedure Ask"; empty for the library's own (C++) questions
    std::function<bool(TQzGenelCmp&)> Consents = {}; // the C++ question
    bool Stays = false;                              // no button refuses: Esc and the close leave it open
};

int FreeValues(TQzGenelCmp& AGenel, const QStringList& ACaptions, const std::vector<int>& AValues) {
    return AGenel.OzelDiyalog(TMsgDlgType::mtConfirmation, QStringLiteral("Sil"),
                              QStringLiteral("Kayıt silinsin mi?"), ACaptions, AValues, AValues.front());
}

int Kinds(TQzGenelCmp& AGenel, const TMsgDlgButtons& AKinds, TMsgDlgBtn ADefault) {
    return AGenel.OzelDiyalog(TMsgDlgType::mtConfirmation, QStringLiteral("Sil"),
                              QStringLiteral("Kayıt silinsin mi?"), {}, AKinds, ADefault);
}

const TQuestion Questions[] = {
    {"OzelDiyalog", "if G.OzelDiyalog('Sil', 'Kayıt silinsin mi?', ['Sil', 'Vazgeç'], mtConfirmation, "
                    "[mbYes, mbNo], mbNo) = mrNo then Exit;"},
    {"OzelDiyalogCancel", "if G.OzelDiyalog('Sil', 'Kayıt silinsin mi?', ['Tamam', 'İptal'], mtWarning, "
                          "[mbOK, mbCancel], mbOK) = mrCancel then Exit;"},
    {"OzelDiyalogYesToAll",
     "if G.OzelDiyalog('Sil', 'Hepsi silinsin mi?', ['Sil', 'Tümünü sil'], mtConfirmation, "
     "[mbYes, mbYesToAll], mbYes) <> mrYesToAll then Exit;",
     {},
     true},
    {"MessageDlgYesNoToAll", "if MessageDlg('Silinsin mi?', mtConfirmation, [mbYes, mbNoToAll], 0) = "
                             "mrNoToAll then Exit;"},
    {"MessageDlgAbortRetryIgnore",
     "if MessageDlg('Silinsin mi?', mtWarning, mbAbortRetryIgnore, 0) = mrAbort "
     "then Exit;"},
    {"MessageDlgYesYesToAll",
     "if MessageDlg('Silinsin mi?', mtConfirmation, [mbYes, mbYesToAll], 0) <> mrYesToAll then Exit;",
     {},
     true},
    {"MessageDlgYesAll",
     "if MessageDlg('Silinsin mi?', mtConfirmation, [mbYes, mbAll], 0) <> mrAll then Exit;",
     {},
     true},
    {"MessageDlgRetryIgnore",
     "if MessageDlg('Bağlantı yok', mtWarning, [mbRetry, mbIgnore], 0) <> mrIgnore then Exit;",
     {},
     true},
    {"MessageDlgYes", "if MessageDlg('Silinecek', mtConfirmation, [mbYes], 0) <> mrYes then Exit;", {}, true},
    {"MessageDlgYesHelp",
     "if MessageDlg('Silinsin mi?', mtConfirmation, [mbYes, mbHelp], 0) <> mrYes then Exit;",
     {},
     true},
    {"MessageBoxRetryCancel",
     "repeat until MessageBox('Bağlantı yok', 'Soru', MB_RETRYCANCEL) = IDCANCEL;\r\n"
     "  Exit;"},
    {"MessageBoxAbortRetryIgnore",
     "if MessageBox('Silinsin mi?', 'Soru', MB_ABORTRETRYIGNORE) = IDABORT then Exit;"},
    {"InputBox", "if InputBox('Sil', 'Silmek için EVET yazın', '') <> 'EVET' then Exit;"},
    {"MesajYESNO", "if MesajYESNO('Silinsin mi?', 256, 32) = IDNO then Exit;"},
    {"TQzGenelCmp::MesajYESNO", "",
     [](TQzGenelCmp& g) { return g.MesajYESNO(QStringLiteral("Silinsin mi?")) != IDNO; }},
    {"TQzGenelCmp::MesajGosterONAY(mtKayitSil)", "",
     [](TQzGenelCmp& g) { return g.MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil) != IDNO; }},
    {"TQzGenelCmp::MesajGosterONAY(mtFormClose)", "",
     [](TQzGenelCmp& g) { return g.MesajGosterONAY(TMesajGosterONAYTipi::mtFormClose) != IDCANCEL; }},
    // The library's OzelDiyalog with free values, each guarded on the value of its consenting button.
    {"TQzGenelCmp::OzelDiyalog{Vazgec=1,Sil=2}", "",
     [](TQzGenelCmp& g) {
         return FreeValues(g, {QStringLiteral("Vazgeç"), QStringLiteral("Sil")}, {1, 2}) == 2;
     }},
    {"TQzGenelCmp::OzelDiyalog{Vazgec=10,Sil=20}", "",
     [](TQzGenelCmp& g) {
         return FreeValues(g, {QStringLiteral("Vazgeç"), QStringLiteral("Sil")}, {10, 20}) == 20;
     }},
    {"TQzGenelCmp::OzelDiyalog{Kaydet=1,Kaydetme=2,Vazgec=3}", "",
     [](TQzGenelCmp& g) {
         return FreeValues(g,
                           {QStringLiteral("Kaydet"), QStringLiteral("Kaydetme"), QStringLiteral("Vazgeç")},
                           {1, 2, 3}) == 2;
     }},
    {"TQzGenelCmp::OzelDiyalog{Sil=-1,Vazgec=1}", "",
     [](TQzGenelCmp& g) {
         return FreeValues(g, {QStringLiteral("Sil"), QStringLiteral("Vazgeç")}, {-1, 1}) == -1;
     }},
    // With button kinds, guarded the careless way on the refusing button.
    {"TQzGenelCmp::OzelDiyalog[mbYes,mbNo]", "",
     [](TQzGenelCmp& g) {
         return Kinds(g, {mbYes, mbNo}, mbNo) != IDNO;
     }},
    {"TQzGenelCmp::OzelDiyalog[mbYes,mbCancel]", "",
     [](TQzGenelCmp& g) {
         return Kinds(g, {mbYes, mbCancel}, mbYes) != IDCANCEL;
     }},
    {"TQzGenelCmp::OzelDiyalog[mbRetry,mbIgnore]", "",
     [](TQzGenelCmp& g) {
         return Kinds(g, {mbRetry, mbIgnore}, mbRetry) == IDIGNORE;
     },
     true},
};

const TQuestion& QuestionNamed(const QByteArray& AName) {
    for (const TQuestion& q : Questions)
        if (AName == q.Name)
            return q;
    throw Exception(QStringLiteral("no question ") + QString::fromLatin1(AName));
}

// How a question ends without a button, as a person or the system ends it.
enum class TWay { Esc, Close, AltF4, AfterQuit, Signal };

// A window manager that closes a window on Alt+F4 (the *_x11_openbox tests).
bool UnderAWindowManager() {
    return XInput::OnX() && !qEnvironmentVariableIsEmpty("QZ_TEST_WM");
}

// Keys through the X server where there is one, else straight to the dialog.
void PressEsc(QDialog& ADialog) {
    if (XInput::OnX())
        XInput::Keys({QStringLiteral("Escape")});
    else
        QTest::keyClick(&ADialog, Qt::Key_Escape);
}

// Notes when a dialog is given the way's event (the Esc key, a close), which through the X server and a
// window manager comes later than the call that sends it.
class TWayArrived : public QObject {
public:
    TWayArrived(QDialog& ADialog, TWay AWay) : FWay(AWay) { ADialog.installEventFilter(this); }
    bool Arrived() const { return FArrived; }
    bool eventFilter(QObject*, QEvent* e) override {
        if (FWay == TWay::Esc
                ? e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape
                : e->type() == QEvent::Close)
            FArrived = true;
        return false;
    }

private:
    TWay FWay;
    bool FArrived = false;
};

// Answers every question that opens the way it is told (Esc, the window's close, Alt+F4), and says
// "asking" to a parent test once the first is up. A question still open once the way has reached it
// counts as one that stayed, and is ended without a button.
class TCloseEveryQuestion {
public:
    explicit TCloseEveryQuestion(TWay AWay) {
        QObject::connect(&FWatch, &QTimer::timeout, [this, AWay] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            if (XInput::OnX() && !dialog->isActiveWindow()) // keys go where the X input focus is
                return dialog->activateWindow();
            if (FAsked++ == 0)
                SayToParentTest("asking");
            if (AWay == TWay::Signal)
                return FWatch.stop(); // left open for the signal
            const QPointer<QDialog> open(dialog);
            const TWayArrived arrived(*dialog, AWay == TWay::Esc ? TWay::Esc : TWay::Close);
            if (AWay == TWay::Esc)
                PressEsc(*dialog);
            else if (AWay == TWay::Close)
                dialog->close();
            else
                XInput::Keys({QStringLiteral("alt+F4")});
            EXPECT_TRUE(UiTest::WaitFor([&] { return !open || arrived.Arrived(); }, 30000));
            if (open && open->isVisible()) {
                ++FStayed;
                open->done(0);
            }
        });
        FWatch.start(10);
    }
    int Asked() const { return FAsked; }
    int Stayed() const { return FStayed; }

private:
    QTimer FWatch;
    int FAsked = 0;
    int FStayed = 0;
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
        if (!*FQuestion.Script)
            return FQuestion.Consents(FGenel);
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

QString FileStem(const char* AName, int ANumber) {
    QString name = QString::fromLatin1(AName);
    for (const QChar c : {u':', u'{', u'}', u'[', u']', u',', u'=', u'(', u')'})
        name.replace(c, u'_');
    return QStringLiteral("%1-%2").arg(name).arg(ANumber);
}

} // namespace

TEST(QuestionWays, EscCloseAndAQuestionAfterTheQuitNeverConsent) {
    const TempFolder folder;
    std::vector<TWay> ways{TWay::Esc, TWay::Close, TWay::AfterQuit};
    if (UnderAWindowManager())
        ways.push_back(TWay::AltF4);
    for (const TQuestion& question : Questions) {
        for (TWay way : ways) {
            SCOPED_TRACE(testing::Message() << question.Name << ", way " << int(way));
            const QString file = MakeThreeRows(folder, FileStem(question.Name, int(way)));
            {
                TGuardedDeletes deletes(file, question);
                if (way == TWay::AfterQuit) {
                    AfterTheQuit([&] { deletes.Run(); });
                } else {
                    const TCloseEveryQuestion closer(way);
                    deletes.Run();
                    EXPECT_GE(closer.Asked(), 2);
                    EXPECT_EQ(closer.Stayed(), question.Stays ? closer.Asked() : 0);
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

// SIGTERM at every kind of question; SIGINT and SIGHUP at four. The open question answers as Esc does (or
// stays, where no button refuses, until the quit ends it), the one asked after it comes after the quit,
// and the program ends with 128 + the signal.
TEST(QuestionWays, AnEndingSignalNeverConsents) {
    std::vector<std::pair<const char*, int>> cases;
    for (const TQuestion& question : Questions)
        cases.push_back({question.Name, SIGTERM});
    for (int sig : {SIGINT, SIGHUP})
        for (const char* name : {"OzelDiyalog", "MessageBoxRetryCancel", "MessageDlgYesYesToAll",
                                 "TQzGenelCmp::OzelDiyalog{Vazgec=1,Sil=2}"})
            cases.push_back({name, sig});
    const TempFolder folder;
    for (const auto& [name, sig] : cases) {
        SCOPED_TRACE(testing::Message() << name << ", signal " << sig);
        const QString stem = FileStem(name, sig);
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
