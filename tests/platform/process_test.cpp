/*
 * Exercises starting external programs: splitting a command line by Windows rules without
 * backslash escapes, telling PE, ELF and script files apart by their content, and running them
 * with RunAndWait or StartDetached. Shell scripts that record their arguments into args.txt let
 * each test check what a launched program received. TEnvGuard sets QZ_WINE, WINEPREFIX and PATH
 * per test to steer how Windows programs and installer packages are launched, and failures come
 * back as Exception messages collected by ErrorOf.
 */
#include "platform/exception.h"
#include "platform/process.h"
#include "support/pe_writer.h"
#include "support/temp_folder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class TEnvGuard {
public:
    // The old state is read before overwriting; FHad keeps an unset variable apart from one set to
    // an empty value, so the destructor either restores or unsets.
    TEnvGuard(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TEnvGuard() { FHad ? qputenv(FName, FOld) : qunsetenv(FName); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// A shell script that writes its arguments, one a line, to "args.txt" in its working folder.
QString RecordingScript(const TempFolder& dir, const QString& name, const QByteArray& tail, bool runBit) {
    // printf with '%s\n' writes each argument on its own line, and the redirect is relative, so
    // args.txt lands in the script's working folder; the tail runs after the recording.
    QString path = dir.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n" + tail + "\n");
    // Permissions are set outright, so without runBit the owner has no execute bit and the runner
    // must launch the script another way.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(path, runBit ? p | QFile::ExeOwner : p);
    return path;
}

QStringList RecordedArguments(const TempFolder& dir) {
    // Empty lines are dropped, so an empty argument would not appear in the list.
    return QString::fromUtf8(dir.Read("args.txt")).split('\n', Qt::SkipEmptyParts);
}

// Returns the message of an Exception thrown by run, or an empty string if run returns normally;
// other exception types propagate.
QString ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

// Spaces and tabs separate; a quote toggles a quoted run anywhere inside an argument and is
// removed, a backslash is an ordinary character, "" yields an empty argument, an unterminated
// quote runs to the end, and non-ASCII letters pass through.
TEST(Process, SplitCommandLineTheWindowsWay) {
    struct Case {
        QString line;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {R"(/RUN=false /NOCANCEL /SILENT /MERGETASKS="!fbserver" /DIR="D:\Korventa\Brivan9\")",
         {"/RUN=false", "/NOCANCEL", "/SILENT", "/MERGETASKS=!fbserver", R"(/DIR=D:\Korventa\Brivan9\)"}},
        {R"("C:\Program Files\app.exe" x)", {R"(C:\Program Files\app.exe)", "x"}},
        {R"(a"b c"d e)", {"ab cd", "e"}},
        {R"(a\"b c")", {R"(a\b c)"}}, // no backslash escapes
        {R"("" x)", {"", "x"}},
        {R"("unterminated text)", {"unterminated text"}},
        {"şğü İı", {"şğü", "İı"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line.toStdString();
}

// Detection goes by content: a file holding only MZ is not a PE, a # line that is not #! is not a
// script, and a missing file is none of the three; /proc/self/exe, the running test binary, is the
// ELF sample.
TEST(Process, RecognisesFileKinds) {
    TempFolder dir;
    QString pe = TPeWriter().WriteTo(dir.File("a.exe"));
    QString script = dir.Write("s", "#!/bin/sh\n");
    QString text = dir.Write("t.txt", "#not a script\n");
    struct Case {
        QString path;
        bool pe, elf, script;
    } cases[] = {{pe, true, false, false},
                 {"/proc/self/exe", false, true, false},
                 {script, false, false, true},
                 {text, false, false, false},
                 {dir.Write("mz", "MZ"), false, false, false},
                 {dir.File("missing"), false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(IsPeFile(c.path), c.pe);
        EXPECT_EQ(IsElfFile(c.path), c.elf);
        EXPECT_EQ(IsScriptFile(c.path), c.script);
    }
}

// The script runs in the given folder, sees the split arguments and its exit code comes back; a script
// without its run bit goes through its interpreter. Qt events keep flowing while we wait.
TEST(Process, RunAndWaitReturnsExitCodeAndPumpsEvents) {
    // The 50 ms timer can fire only if RunAndWait processes Qt events during the script's 0.3 s
    // sleep; the recorded arguments show the quoted /DIR keeps its trailing backslash.
    for (bool runBit : {true, false}) {
        SCOPED_TRACE(runBit ? "with run bit" : "without run bit");
        TempFolder dir;
        QString script = RecordingScript(dir, "setup.sh", "sleep 0.3\nexit 3", runBit);
        bool timerFired = false;
        QTimer::singleShot(50, [&] { timerFired = true; });
        int code = RunAndWait(script, R"(/RUN=false /DIR="C:\Korventa\Brivan9\" /SILENT)", dir.Path());
        EXPECT_EQ(code, 3);
        EXPECT_TRUE(timerFired);
        EXPECT_EQ(RecordedArguments(dir),
                  (QStringList{"/RUN=false", R"(/DIR=C:\Korventa\Brivan9\)", "/SILENT"}));
    }
}

TEST(Process, CrashedProgramGivesMinusOne) {
    TempFolder dir;
    // The shell kills itself with SIGKILL, so there is no normal exit code and RunAndWait reports
    // -1.
    QString script = RecordingScript(dir, "crash.sh", "kill -9 $$", true);
    EXPECT_EQ(RunAndWait(script, {}, dir.Path()), -1);
}

// A copy of /bin/false without its execute bit still runs and gives exit code 1, and afterwards
// the file is executable, so the runner sets the bit on an ELF file.
TEST(Process, ElfProgramWithoutRunBitGetsIt) {
    TempFolder dir;
    QString program = dir.File("false");
    ASSERT_TRUE(QFile::copy("/bin/false", program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(RunAndWait(program, {}, dir.Path()), 1);
    EXPECT_TRUE(QFileInfo(program).isExecutable());
}

// QZ_WINE names the program used for PE files; the recording shows it gets the setup path first,
// then the split switches, and its exit code 7 comes back.
TEST(Process, WindowsProgramRunsThroughWine) {
    TempFolder dir;
    QString wine = RecordingScript(dir, "fake-wine", "exit 7", true);
    TEnvGuard guard("QZ_WINE", wine.toUtf8());
    QString setup = TPeWriter().WriteTo(dir.File("Setup.exe"));
    EXPECT_EQ(RunAndWait(setup, R"(/RUN=false /DIR="C:\Program Files\")", dir.Path()), 7);
    EXPECT_EQ(RecordedArguments(dir), (QStringList{setup, "/RUN=false", R"(/DIR=C:\Program Files\)"}));
}

// A Windows Installer package opens as the shell opens it: wine's msiexec installs it, given its Windows
// path (on the prefix's drive where it lies there, else on Z:) and the switches, even with a run bit.
TEST(Process, InstallerPackageRunsThroughWinesMsiexec) {
    // The prefix lies inside the temp folder, so a package under prefix/drive_c maps to C:, while
    // one elsewhere maps to Z: plus its canonical path with backslashes; the second has its
    // execute bit set and still goes through msiexec.
    TempFolder dir;
    TEnvGuard prefix("WINEPREFIX", dir.File("prefix").toUtf8());
    TEnvGuard wine("QZ_WINE", RecordingScript(dir, "fake-wine", "exit 67", true).toUtf8());
    const QString onDrive = dir.Write("prefix/drive_c/Temp/setup/setup.msi", "msi");
    const QString elsewhere = dir.Write("elsewhere/SETUP.MSI", "msi");
    QFile::setPermissions(elsewhere, QFile::permissions(elsewhere) | QFile::ExeOwner);
    const std::pair<QString, QString> cases[] = {
        {onDrive, R"(C:\Temp\setup\setup.msi)"},
        {elsewhere, "Z:" + QFileInfo(elsewhere).canonicalFilePath().replace('/', '\\')},
    };
    for (const auto& [package, windowsPath] : cases) {
        SCOPED_TRACE(package.toStdString());
        EXPECT_EQ(RunAndWait(package, R"(/qb! TARGETDIR="C:\Korventa\Brivan9\")", dir.Path()), 67);
        EXPECT_EQ(RecordedArguments(dir),
                  (QStringList{"msiexec", "/i", windowsPath, "/qb!", R"(TARGETDIR=C:\Korventa\Brivan9\)"}));
    }
}

// For each file kind two failures are checked: QZ_WINE naming a missing program, and no QZ_WINE
// with a PATH holding only the temp folder; each message must name the launched file.
TEST(Process, MissingWineIsReported) {
    TempFolder dir;
    for (const QString& setup : {TPeWriter().WriteTo(dir.File("Setup.exe")), dir.Write("setup.msi", "msi")}) {
        SCOPED_TRACE(setup.toStdString());
        {
            TEnvGuard wine("QZ_WINE", dir.File("no-such-wine").toUtf8());
            QString error = ErrorOf([&] { RunAndWait(setup, {}); });
            // The setting names a program that is missing: that program is named, not wine.
            EXPECT_TRUE(error.contains(dir.File("no-such-wine") + " programı bulunamadı") &&
                        error.contains(setup))
                << error.toStdString();
        }
        // With QZ_WINE set to an empty value, wine is looked for on PATH, which holds only the
        // temp folder.
        TEnvGuard wine("QZ_WINE", {});
        TEnvGuard path("PATH", dir.Path().toUtf8()); // a PATH without wine
        QString error = ErrorOf([&] { StartDetached(setup, {}); });
        EXPECT_TRUE(error.contains("wine kurulu değil") && error.contains(setup)) << error.toStdString();
    }
}

// Each case must fail the same way from RunAndWait and StartDetached: the message starts with a
// fixed prefix, the file name and an opening parenthesis, then contains the reason; an empty
// expected reason checks only the prefix.
TEST(Process, FailureToStartNamesProgramAndReason) {
    TempFolder dir;
    QString broken = dir.Write("broken.sh", "#!/no/such/interpreter\n");
    // The file is readable and executable but names a missing interpreter, so the refusal comes
    // from the system when it starts the file.
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner); // the system itself refuses it
    struct Case {
        const char* name;
        QString file;
        QString reason;
    } cases[] = {
        {"missing file", dir.File("nothing.exe"), "dosya bulunamadı"},
        {"empty name", "", "dosya adı boş"},
        {"script naming no interpreter", dir.Write("bare", "#!\necho\n"), "yorumlayıcı"},
        {"interpreter missing", broken, ""},
        {"document with nothing to open it", dir.Write("readme.txt", "hello"), "xdg-open"},
    };
    // With PATH narrowed to the temp folder no xdg-open is found, so the text file has nothing to
    // open it.
    TEnvGuard path("PATH", dir.Path().toUtf8()); // no xdg-open
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& error :
             {ErrorOf([&] { RunAndWait(c.file, {}); }), ErrorOf([&] { StartDetached(c.file, {}); })}) {
            EXPECT_TRUE(error.startsWith("Program çalıştırılamadı: " + c.file + " (")) << error.toStdString();
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        }
    }
}

// StartDetached returns at once; the loop polls up to ten seconds for the done file, then the
// recorded arguments show "a b" kept as one argument. The script has no run bit, so it goes
// through its interpreter.
TEST(Process, StartDetachedDoesNotWait) {
    TempFolder dir;
    QString script = RecordingScript(dir, "bg.sh", "touch done", false);
    EXPECT_TRUE(StartDetached(script, R"("a b" c)", dir.Path()));
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir.File("done")) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(dir.File("done")));
    EXPECT_EQ(RecordedArguments(dir), (QStringList{"a b", "c"}));
}
