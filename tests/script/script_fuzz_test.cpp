#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"
#include "script_program_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Generated programs run with the machine-code tier off and on must print the same bytes and fail
// with the same error at the same place. A few seeds run with the suite; the fuzz label runs many
// (QZ_SCRIPT_FUZZ=first:count, bounded by QZ_SCRIPT_FUZZ_SECONDS).
namespace {

QString Result(const TScriptRun& r) {
    return r.Output + QStringLiteral("[%1 %2 %3:%4 %5]")
                          .arg(r.Compiled ? 1 : 0)
                          .arg(r.Ran ? 1 : 0)
                          .arg(r.ErrorRow)
                          .arg(r.ErrorCol)
                          .arg(r.Errors);
}

// The program of a seed that failed, kept for whoever looks into it.
QString Keep(uint64_t seed, const QString& program) {
    const QString path = QDir::temp().filePath(QStringLiteral("script-fuzz-%1.pas").arg(seed));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(program.toUtf8());
    return path;
}

// Runs the seeds from first on, for at most seconds; the number run.
int RunSeeds(uint64_t first, int count, int seconds) {
    const bool wasOn = ScriptJit::Enabled();
    QElapsedTimer clock;
    clock.start();
    int run = 0;
    for (uint64_t seed = first; seed < first + static_cast<uint64_t>(count); ++seed) {
        if (clock.elapsed() > seconds * 1000LL)
            break;
        const QString program = TScriptProgramGenerator(seed).Program();
        ScriptJit::SetEnabled(false);
        const TScriptRun off = RunScript(program);
        ScriptJit::SetEnabled(true);
        const TScriptRun on = RunScript(program);
        ++run;
        if (qEnvironmentVariableIsSet("QZ_SCRIPT_FUZZ_SHOW"))
            std::printf("== seed %llu\n%s\n-- output\n%s\n", static_cast<unsigned long long>(seed),
                        qPrintable(program), qPrintable(Result(off)));
        EXPECT_TRUE(off.Compiled) << "seed " << seed << ": " << off.Errors.toStdString() << "\n"
                                  << Keep(seed, program).toStdString();
        if (Result(on) != Result(off))
            ADD_FAILURE() << "seed " << seed << " differs with the tier on; program in "
                          << Keep(seed, program).toStdString() << "\noff:\n"
                          << Result(off).toStdString() << "\non:\n"
                          << Result(on).toStdString();
    }
    ScriptJit::SetEnabled(wasOn);
    return run;
}

TEST(ScriptFuzz, GeneratedProgramsAgreeWithTheTierOnAndOff) {
    EXPECT_EQ(RunSeeds(1, 8, 600), 8);
}

TEST(ScriptFuzz, ManySeeds) {
    const QString spec = qEnvironmentVariable("QZ_SCRIPT_FUZZ");
    if (spec.isEmpty())
        GTEST_SKIP() << "run under the fuzz label";
    const uint64_t first = spec.section(':', 0, 0).toULongLong();
    const int count = spec.section(':', 1, 1).toInt();
    const int seconds = qEnvironmentVariableIntValue("QZ_SCRIPT_FUZZ_SECONDS");
    const int run = RunSeeds(first, count, seconds > 0 ? seconds : 45);
    std::printf("%d generated programs agreed with the tier on and off\n", run);
    EXPECT_GT(run, 0);
}

// What the program prints built by Free Pascal as Delphi code (as the corpus is), or its build errors.
QString FreePascalOutput(const QString& fpc, const QTemporaryDir& dir, const QString& script) {
    QFile f(dir.filePath("t.pas"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write");
    f.write(
        ("program t;\n{$mode delphiunicode}{$B+}{$H+}\nuses SysUtils, Math, prelude;\n" + script).toUtf8());
    f.close();
    QProcess build;
    build.setWorkingDirectory(dir.path());
    build.start(fpc, {"-v0", "-O2", "t.pas"});
    build.waitForFinished(120000);
    if (build.exitCode() != 0)
        return "BUILD: " + QString::fromUtf8(build.readAll());
    QProcess run;
    run.start(dir.filePath("t"), {});
    run.waitForFinished(60000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

// The longer mode: the programs built by Free Pascal too (QZ_SCRIPT_FUZZ_FPC=first:count). A program
// whose output differs is kept, and counted by the first variable whose line differs; the counts
// are printed for the classification (Delphi's 32-bit Integer intermediates and Extended temporaries
// against Free Pascal's 64-bit ones, and const records, which Free Pascal passes by reference).
TEST(ScriptFuzz, AgainstFreePascal) {
    const QString spec = qEnvironmentVariable("QZ_SCRIPT_FUZZ_FPC");
    const QString fpc = QStandardPaths::findExecutable("fpc");
    if (spec.isEmpty() || fpc.isEmpty())
        GTEST_SKIP() << "needs QZ_SCRIPT_FUZZ_FPC and fpc";
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/script/corpus/fpc/prelude.pas"),
                dir.filePath("prelude.pas"));
    const uint64_t first = spec.section(':', 0, 0).toULongLong();
    const int count = spec.section(':', 1, 1).toInt();
    QMap<QString, int> classes;
    int differing = 0;
    for (uint64_t seed = first; seed < first + static_cast<uint64_t>(count); ++seed) {
        const QString program = TScriptProgramGenerator(seed, false).Program();
        const TScriptRun ours = RunScript(program);
        const QString theirs = FreePascalOutput(fpc, dir, program);
        ASSERT_FALSE(theirs.startsWith("BUILD: ")) << seed << "\n" << theirs.toStdString();
        const QString mine = ours.Output + (ours.Ran ? QString() : "RUNTIME ERROR: " + ours.Errors + "\n");
        if (mine == theirs)
            continue;
        ++differing;
        const QStringList a = mine.split('\n'), b = theirs.split('\n');
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const QString line = at < a.size() ? a[at] : QStringLiteral("<end>");
        ++classes[line.section(' ', 0, 0).section('[', 0, 0)];
        std::printf("seed %llu differs first at \"%s\" / \"%s\": %s\n", static_cast<unsigned long long>(seed),
                    qPrintable(line), qPrintable(at < b.size() ? b[at] : QStringLiteral("<end>")),
                    qPrintable(Keep(seed, program)));
    }
    std::printf("%d of %d programs differ from Free Pascal; first differing variable:\n", differing, count);
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        std::printf("  %s: %d\n", qPrintable(it.key()), it.value());
}

} // namespace
