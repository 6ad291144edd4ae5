// An ending signal that comes while a delete confirmation is open is never taken as a yes. The test
// program itself runs as the child: it uses the Firebird client (whose handlers the library takes back),
// opens three rows of an SQLite table and deletes the first behind the library's delete confirmation.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "support/self_child.h"

#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What the child does at the question, named by this variable: "yes" or "no" answers it, "wait" leaves
// it open for the signal the test sends.
const char* const ConfirmChildMode = "QZ_CONFIRM_CHILD";

} // namespace

// Run only as the child of the test below.
TEST(EndingConfirmationChild, DeletesBehindTheQuestion) {
    const QByteArray mode = qgetenv(ConfirmChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "the child of EndingConfirmation.ASignalIsNeverAYes";
    TConnection firebird;
    firebird.SetDriverName(QStringLiteral("IB"));
    for (const auto& [name, value] : ChildFirebirdParams())
        firebird.Params().SetValues(name, value);
    firebird.Open();
    TConnection lite;
    lite.SetDriverName(QStringLiteral("SQLite"));
    lite.Params().SetValues(QStringLiteral("Database"), qEnvironmentVariable("QZ_CONFIRM_FILE"));
    lite.Open();
    TQuery rows;
    rows.SetConnection(&lite);
    rows.SQL().SetText(QStringLiteral("SELECT ID FROM T ORDER BY ID"));
    rows.Open();
    TQzGenelCmp genel;
    rows.BeforeDelete = [&genel](TDataSet*) {
        // Stops only on an explicit No, so that the box itself must answer No to a signal.
        if (genel.MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil) == IDNO)
            Abort();
    };
    const TAnswerWhenAsked answer(AnswerOfMode(mode));
    QTimer::singleShot(0, [&] {
        try {
            rows.Delete();
        } catch (const EAbort&) {
        }
        if (mode != "wait")
            QCoreApplication::exit(0);
    });
    const int code = QCoreApplication::exec();
    rows.Close();
    lite.Close();
    firebird.Close();
    std::_Exit(code);
}

// No signal: the answer decides. SIGTERM, SIGINT or SIGHUP while the question is open: the box answers
// No, nothing is deleted and the program ends with 128 + the signal.
TEST(EndingConfirmation, ASignalIsNeverAYes) {
    if (!FirebirdServer::Installed())
        GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
    const FirebirdServer server;
    {
        TConnection create;
        ConnectToServer(create, server, QStringLiteral("confirm.fdb"), QString(), true);
        create.Open();
    }
    const struct {
        const char* Mode;
        int Signal; // 0: none
        int Exit;
        const char* Rows;
    } cases[] = {
        {"no", 0, 0, "1,2,3"},
        {"yes", 0, 0, "2,3"},
        {"wait", SIGTERM, 128 + SIGTERM, "1,2,3"},
        {"wait", SIGINT, 128 + SIGINT, "1,2,3"},
        {"wait", SIGHUP, 128 + SIGHUP, "1,2,3"},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << ", signal " << c.Signal);
        const QString stem = QStringLiteral("%1-%2").arg(QLatin1String(c.Mode)).arg(c.Signal);
        const QString file = folder.File(stem + QStringLiteral(".qzdb"));
        ASSERT_EQ(Sqlite3(file, QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY);"
                                               "INSERT INTO T VALUES (1), (2), (3);")),
                  QString());
        TSelfChild child(
            QStringLiteral("EndingConfirmationChild.DeletesBehindTheQuestion"),
            QStringList{QLatin1String(ConfirmChildMode) + QLatin1Char('=') + QLatin1String(c.Mode),
                        QStringLiteral("QZ_CONFIRM_FILE=") + file} +
                FirebirdLoginEnvironment(server, QStringLiteral("confirm.fdb")),
            folder.File(stem + QStringLiteral(".txt")));
        ASSERT_TRUE(child.WaitFor(QStringLiteral("asking\n"))) << child.Output().toStdString();
        if (c.Signal) {
            ASSERT_EQ(kill(child.Process().Pid(), c.Signal), 0);
        }
        ASSERT_TRUE(child.Process().Wait(30000)) << "still running";
        EXPECT_EQ(child.Process().ExitCode(), c.Exit) << child.Output().toStdString();
        EXPECT_EQ(
            Sqlite3(file, QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM T ORDER BY ID)")),
            QLatin1String(c.Rows));
    }
}
