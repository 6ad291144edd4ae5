// tools/run.sh's build step, stand-ins and program start (tools/demo/demo_lib.sh), run by bash as the
// script runs them, the package check of tools/install-deps.sh, and the pace setting of the
// control-panel stand-in that the demo uses.
#include "foundation/net/utils_http.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Whether a process of the group still runs (one that has ended but is not reaped yet does not count).
bool GroupRuns(qint64 AGroup) {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...; the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == AGroup)
            return true;
    }
    return false;
}

bool PortAnswers(int APort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(APort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Waits for a process that was told to end (half a minute at most: a loaded machine is slow to end one).
bool EndsSoon(qint64 APid) {
    for (int i = 0; i < 600 && Alive(APid); ++i)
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

// A script killed with SIGKILL runs no trap: the stand-in and the program under its virtual X server end
// all the same, with nothing of their process groups left.
TEST(DemoScriptTest, StandInsAndProgramEndWhenTheScriptIsKilled) {
    TempFolder demo;
    QDir().mkpath(demo.Path() + "/server");
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    bash.setProcessEnvironment(environment);
    const QString script =
        QStringLiteral(
            "set -euo pipefail\nroot='%1'\ndemo='%2'\nsource \"$root/tools/demo/demo_lib.sh\"\n"
            "demo_start_peer panel panel --root \"$demo/server\"\n"
            "echo \"port $demo_peer_port group ${demo_pids[0]}\"\n"
            "demo_run_program /bin/sh -c 'echo \"program group $(ps -o pgid= $$)\"; exec sleep 300'\n")
            .arg(QStringLiteral(QZ_SOURCE_DIR), demo.Path());
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    const QRegularExpression started(
        QStringLiteral("port (\\d+) group (\\d+)\\n(?:.*\\n)*program group +(\\d+)"));
    QString output;
    QRegularExpressionMatch match;
    for (QDeadlineTimer deadline(30000); !match.hasMatch() && !deadline.hasExpired();) {
        bash.waitForReadyRead(200);
        output += QString::fromUtf8(bash.readAllStandardOutput());
        match = started.match(output);
    }
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    const int port = match.captured(1).toInt();
    const qint64 peerGroup = match.captured(2).toLongLong();
    const qint64 programGroup = match.captured(3).toLongLong();
    ASSERT_TRUE(PortAnswers(port));
    EXPECT_NE(programGroup, peerGroup);

    ::kill(pid_t(bash.processId()), SIGKILL);
    bash.waitForFinished(5000);
    for (int i = 0; i < 600 && (GroupRuns(peerGroup) || GroupRuns(programGroup)); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(PortAnswers(port)) << "the stand-in still listens";
    EXPECT_FALSE(GroupRuns(peerGroup)) << "the stand-in outlived the script";
    EXPECT_FALSE(GroupRuns(programGroup)) << "the program or its X server outlived the script";
    // Nothing of a failed run stays behind.
    ::kill(pid_t(-peerGroup), SIGKILL);
    ::kill(pid_t(-programGroup), SIGKILL);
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
