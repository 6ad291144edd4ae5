// tools/run.sh's build step, stand-ins and program start (tools/demo/demo_lib.sh), run by bash as the
// script runs them, the package check of tools/install-deps.sh, and the pace setting of the
// control-panel stand-in that the demo uses.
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
    const QString prologue =
        QStringLiteral("set -euo pipefail\nroot='%1'\ndemo='%2'\nsource \"$root/tools/demo/demo_lib.sh\"\n")
            .arg(QStringLiteral(QZ_SOURCE_DIR), ADemo.Path());
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), prologue + AScript});
    EXPECT_TRUE(bash.waitForFinished(60000));
    if (AExitCode)
        *AExitCode = bash.exitCode();
    return QString::fromUtf8(bash.readAll());
}

// A stand-in program that appends its name and arguments to $STUB_LOG and exits with AStatus.
void WriteStub(const TempFolder& AFolder, const QString& AName, const QString& AStatus = "0") {
    AFolder.Write(
        AName,
        ("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$STUB_LOG\"\nexit " + AStatus + "\n").toUtf8());
    QFile::setPermissions(AFolder.File(AName), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    const QString output = RunWithDemoLib(demo, "demo_run_program /bin/sh -c 'echo \"display=$DISPLAY\"'\n",
                                          &code, {"DISPLAY", "WAYLAND_DISPLAY"});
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

// A configured build with every package there is built at once; anything else goes through
// tools/build.sh, which checks the packages and configures.
TEST(DemoScriptTest, BuildsAtOnceWhenConfiguredAndEveryPackageIsThere) {
    struct Case {
        const char* Name;
        bool Configured;
        const char* PackagesMissing; // the check's exit status
        const char* CMakeArgs;
        bool AtOnce;
    } cases[] = {
        {"configured, packages there", true, "0", "", true},
        {"not configured", false, "0", "", false},
        {"a package missing", true, "1", "", false},
        {"new configure options", true, "0", "-DQZ_UNITY=OFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder fake, demo;
        WriteStub(fake, "tools/install-deps.sh", c.PackagesMissing);
        WriteStub(fake, "tools/build.sh");
        WriteStub(fake, "bin/cmake");
        if (c.Configured)
            fake.Write("build/build.ninja", "");
        int code = -1;
        const QString output = RunWithDemoLib(
            demo,
            QStringLiteral(
                "root='%1'\nexport STUB_LOG='%1/calls.log' PATH='%1/bin':\"$PATH\" QZ_CMAKE_ARGS='%2'\n"
                "demo_build trelk9 make_demo_packages\n")
                .arg(fake.Path(), QString::fromUtf8(c.CMakeArgs)),
            &code);
        EXPECT_EQ(code, 0) << output.toStdString();
        const QString calls = QString::fromUtf8(fake.Read("calls.log"));
        const QString built = c.AtOnce ? "cmake --build " + fake.Path() + "/build -j"
                                       : "build.sh --target trelk9 make_demo_packages";
        EXPECT_TRUE(calls.contains(built)) << calls.toStdString();
        EXPECT_TRUE(calls.contains("--target trelk9 make_demo_packages")) << calls.toStdString();
        EXPECT_EQ(calls.contains("build.sh"), !c.AtOnce) << calls.toStdString();
    }
}

// The package check asks dpkg once for all of them; a package not installed (unknown, or removed with
// its settings kept) is named, and --check installs nothing.
TEST(DemoScriptTest, PackageCheckNamesWhatIsMissing) {
    struct Case {
        const char* Name;
        const char* Status; // dpkg's status of "zip"; empty: dpkg does not know it
        int Code;
    } cases[] = {
        {"all installed", "install ok installed", 0},
        {"unknown", "", 1},
        {"removed", "deinstall ok config-files", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder fake;
        WriteStub(fake, "bin/apt-get");
        WriteStub(fake, "bin/sudo");
        fake.Write(
            "bin/dpkg-query",
            QStringLiteral("#!/bin/bash\necho \"dpkg-query $*\" >> \"$STUB_LOG\"\nshift 2\n"
                           "for p in \"$@\"; do\n"
                           "  if [ \"$p\" != zip ]; then printf '%s\\tinstall ok installed\\n' \"$p\";\n"
                           "  elif [ -n '%1' ]; then printf '%s\\t%1\\n' \"$p\"; fi\n"
                           "done\n")
                .arg(QString::fromUtf8(c.Status))
                .toUtf8());
        QFile::setPermissions(fake.File("bin/dpkg-query"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess check;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", fake.Path() + "/bin:" + environment.value("PATH"));
        environment.insert("STUB_LOG", fake.File("calls.log"));
        check.setProcessEnvironment(environment);
        check.start("bash", {QStringLiteral(QZ_SOURCE_DIR "/tools/install-deps.sh"), "--check"});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), c.Code);
        const QString errors = QString::fromUtf8(check.readAllStandardError());
        EXPECT_EQ(errors.contains("Missing packages: zip\n"), c.Code != 0) << errors.toStdString();
        const QStringList calls = QString::fromUtf8(fake.Read("calls.log")).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(calls.size(), 1) << calls.join('|').toStdString(); // one query, nothing installed
        EXPECT_TRUE(calls[0].startsWith("dpkg-query -W")) << calls[0].toStdString();
    }
}
