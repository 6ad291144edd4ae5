// tools/run.sh's stand-ins and program start (tools/demo/demo_lib.sh), run by bash as the script runs
// them, and the pace setting of the control-panel stand-in that the demo uses.
#include "foundation/net/utils_http.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs a bash script that has sourced the demo library with $root and $demo set; returns its output.
QString RunWithDemoLib(const TempFolder& ADemo, const QString& AScript, int* AExitCode = nullptr,
                       const QStringList& AUnsetEnvironment = {}) {
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : AUnsetEnvironment)
        environment.remove(name);
    bash.setProcessEnvironment(environment);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    const QString prologue = QStringLiteral("set -euo pipefail\nroot='%1'\ndemo='%2'\nsource \"$root/tools/demo/demo_lib.sh\"\n")
                                 .arg(QStringLiteral(QZ_SOURCE_DIR), ADemo.Path());
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), prologue + AScript});
    EXPECT_TRUE(bash.waitForFinished(60000));
    if (AExitCode)
        *AExitCode = bash.exitCode();
    return QString::fromUtf8(bash.readAll());
}

bool Alive(qint64 APid) {
    return ::kill(static_cast<pid_t>(APid), 0) == 0;
}

// Waits a little for a process that was told to end.
bool EndsSoon(qint64 APid) {
    for (int i = 0; i < 100 && Alive(APid); ++i)
        QThread::msleep(50);
    return !Alive(APid);
}

} // namespace

TEST(DemoScriptTest, StandInsEndWithTheScript) {
    TempFolder demo;
    QDir().mkpath(demo.Path() + "/server");
    int code = -1;
    const QString output = RunWithDemoLib(demo,
                                          "demo_start_peer panel panel --root \"$demo/server\"\n"
                                          "echo \"port $demo_peer_port pid ${demo_pids[0]}\"\n"
                                          "demo_run_program /bin/sh -c 'exit 3'\n",
                                          &code);
    EXPECT_EQ(code, 3) << output.toStdString(); // the program's exit code is the script's
    const QRegularExpressionMatch started = QRegularExpression("port (\\d+) pid (\\d+)").match(output);
    ASSERT_TRUE(started.hasMatch()) << output.toStdString();
    const qint64 pid = started.captured(2).toLongLong();
    EXPECT_TRUE(EndsSoon(pid)) << "the stand-in server outlived the script";
}

TEST(DemoScriptTest, SaysSoWhenItRunsOnAVirtualDisplay) {
    TempFolder demo;
    int code = -1;
    const QString output = RunWithDemoLib(demo, "demo_run_program /bin/sh -c 'echo \"display=$DISPLAY\"'\n", &code,
                                          {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("virtual X display")) << output.toStdString();
    EXPECT_TRUE(output.contains("Ctrl+C")) << output.toStdString();
    EXPECT_TRUE(output.contains("display=:")) << output.toStdString();
}

TEST(DemoScriptTest, PanelStandInPacesEveryFileAtTheGivenRate) {
    TempFolder root;
    root.Write("files/pkg.exe", QByteArray(300000, 'x'));
    PeerProcess paced({"panel", "--root", root.Path(), "--rate", "200000"});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(TUtils::HttpGet(paced.Url("files/pkg.exe")).size(), 300000);
    EXPECT_GE(timer.elapsed(), 1200); // 1.5 s at that rate
    // A query's own rate still wins.
    timer.start();
    EXPECT_EQ(TUtils::HttpGet(paced.Url("files/pkg.exe?rate=3000000")).size(), 300000);
    EXPECT_LT(timer.elapsed(), 1200);
}
