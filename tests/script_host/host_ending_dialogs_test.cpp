// A script's confirmation is never taken as a yes when an ending signal comes while it is open. The test
// program runs as the child: it uses the Firebird client, then runs a script that asks twice and says
// what it did; the second question comes after the quit was asked and ends at once, without a button.
#include "data/db/connection.h"
#include "db/db_test_support.h"
#include "host_support.h"
#include "support/self_child.h"

#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// "yes" or "no" answers each question, "wait" leaves the first open for the signal the test sends.
const char* const DialogChildMode = "QZ_DIALOG_CHILD";

} // namespace

// Run only as the child of the test below.
TEST(ScriptEndingChild, AsksTwice) {
    const QByteArray mode = qgetenv(DialogChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "the child of ScriptEnding.ASignalIsNeverAYes";
    TConnection firebird;
    firebird.SetDriverName(QStringLiteral("IB"));
    for (const auto& [name, value] : ChildFirebirdParams())
        firebird.Params().SetValues(name, value);
    firebird.Open();
    THostFixture f;
    ASSERT_TRUE(f.Compile("procedure Ask(const Q: string);\r\n"
                          "begin\r\n"
                          "  if MessageDlg(Q, mtConfirmation, mbYesNo, 0) = mrNo then Exit;\r\n"
                          "  Print('deleted ' + Q);\r\n"
                          "end;\r\n"
                          "procedure Go; begin Ask('a'); Ask('b'); Print('done'); end;"))
        << f.Result.HataMsg.toStdString();
    const TAnswerWhenAsked answer(AnswerOfMode(mode));
    QTimer::singleShot(0, [&] {
        f.Host->CallProc("Go");
        for (const QString& line : f.Output)
            SayToParentTest(qPrintable(QStringLiteral("> ") + line));
        if (mode != "wait")
            QCoreApplication::exit(0);
    });
    const int code = QCoreApplication::exec();
    firebird.Close();
    std::_Exit(code);
}

TEST(ScriptEnding, ASignalIsNeverAYes) {
    if (!FirebirdServer::Installed())
        GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
    const FirebirdServer server;
    {
        TConnection create;
        ConnectToServer(create, server, QStringLiteral("dialogs.fdb"), QString(), true);
        create.Open();
    }
    const struct {
        const char* Mode;
        int Signal; // 0: none
        int Exit;
        const char* Says; // what the script printed
    } cases[] = {
        {"no", 0, 0, "done"},
        {"yes", 0, 0, "deleted a,deleted b,done"},
        {"wait", SIGTERM, 128 + SIGTERM, "done"},
        {"wait", SIGINT, 128 + SIGINT, "done"},
        {"wait", SIGHUP, 128 + SIGHUP, "done"},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << ", signal " << c.Signal);
        TSelfChild child(
            QStringLiteral("ScriptEndingChild.AsksTwice"),
            QStringList{QLatin1String(DialogChildMode) + QLatin1Char('=') + QLatin1String(c.Mode)} +
                FirebirdLoginEnvironment(server, QStringLiteral("dialogs.fdb")),
            folder.File(QStringLiteral("%1-%2.txt").arg(QLatin1String(c.Mode)).arg(c.Signal)));
        ASSERT_TRUE(child.WaitFor(QStringLiteral("asking\n"))) << child.Output().toStdString();
        if (c.Signal) {
            ASSERT_EQ(kill(child.Process().Pid(), c.Signal), 0);
        }
        ASSERT_TRUE(child.Process().Wait(30000)) << "still running";
        EXPECT_EQ(child.Process().ExitCode(), c.Exit);
        QStringList said;
        for (const QString& line : child.Output().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("> ")))
                said << line.mid(2);
        EXPECT_EQ(said.join(QLatin1Char(',')), QLatin1String(c.Says));
    }
}
