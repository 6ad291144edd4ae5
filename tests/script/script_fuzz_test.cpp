#include "fpc_batch.h"
#include "platform/decimal_digits.h"
#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"
#include "script_program_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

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
QString Keep(uint64_t seed, const QString& program, const QString& suffix = {}) {
    const QString path = QDir::temp().filePath(QStringLiteral("script-fuzz-%1%2.pas").arg(seed).arg(suffix));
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

// The Free Pascal mode's classes rest on the explicit spellings computing what the plain program
// computes in the engine: its casts and widenings change nothing here (the declarations they need
// move an error's row).
TEST(ScriptFuzz, ExplicitSpellingsComputeTheSame) {
    using G = TScriptProgramGenerator;
    const QString declarations =
        QStringLiteral("function %1(const v: Extended): Extended;\nbegin\n  Result := v;\nend;\n\n"
                       "function %2(const v: Double): Double;\nbegin\n  Result := v;\nend;\n\n")
            .arg(G::kWiden, G::kNarrow);
    const int count = qEnvironmentVariableIntValue("QZ_SCRIPT_FUZZ_SPELLINGS");
    for (uint64_t seed = 1; seed <= static_cast<uint64_t>(count > 0 ? count : 8); ++seed) {
        const TScriptRun plain = RunScript(G(seed, false).Program());
        for (const int spelling :
             {int{G::Int32Casts}, int{G::ExtendedTemps}, G::Int32Casts | G::ExtendedTemps}) {
            const QString program = declarations + G(seed, false, spelling).Program();
            const TScriptRun spelt = RunScript(program);
            EXPECT_EQ((spelt.Output + spelt.Errors).toStdString(),
                      (plain.Output + plain.Errors).toStdString())
                << "seed " << seed << " spelling " << spelling << ": "
                << Keep(seed, program, "-spelt").toStdString();
        }
    }
}

TEST(ScriptFuzz, ManySeeds) {
    const QString spec = qEnvironmentVariable("QZ_SCRIPT_FUZZ");
    if (spec.isEmpty())
        GTEST_SKIP() << "run under the fuzz label";
    const uint64_t first = spec.section(':', 0, 0).toULongLong();
    const int count = spec.section(':', 1, 1).toInt();
    const int seconds = qEnvironmentVariableIntValue("QZ_SCRIPT_FUZZ_SECONDS");
    const uint64_t inlined = ScriptJit::CallsInlined();
    const int run = RunSeeds(first, count, seconds > 0 ? seconds : 45);
    std::printf("%d generated programs agreed with the tier on and off (%llu calls compiled in place)\n", run,
                static_cast<unsigned long long>(ScriptJit::CallsInlined() - inlined));
    EXPECT_GT(run, 0);
}

// Free Pascal types a floating literal that Single holds exactly (0.5) as Single, so that Integer *
// 0.5 is computed in Single; this spelling makes such literals Doubles at least.
constexpr int kDoubleLiterals = 8;
constexpr int kAllExplicit =
    TScriptProgramGenerator::Int32Casts | TScriptProgramGenerator::ExtendedTemps | kDoubleLiterals;

// Runs a kept program (QZ_SCRIPT_FUZZ_FILE) and prints what it prints, for whoever reduces it.
TEST(ScriptFuzz, RunKeptProgram) {
    const QString path = qEnvironmentVariable("QZ_SCRIPT_FUZZ_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "needs QZ_SCRIPT_FUZZ_FILE";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const TScriptRun r = RunScript(QString::fromUtf8(f.readAll()));
    std::printf("%s%s at %d:%d\n", qPrintable(r.Output), qPrintable(r.Errors), r.ErrorRow, r.ErrorCol);
}

// A generated program as Free Pascal builds it, in one of the generator's spellings.
TFpcProgram FreePascalScript(uint64_t seed, int spelling) {
    const QString widen =
        QStringLiteral("function %1(const v: Extended): Extended; inline;\nbegin\n  Result := v;\nend;\n\n"
                       "function %2(const v: Double): Double; inline;\nbegin\n  Result := v;\nend;\n\n")
            .arg(TScriptProgramGenerator::kWiden, TScriptProgramGenerator::kNarrow);
    const QString literals = spelling & kDoubleLiterals ? QStringLiteral("{$MINFPCONSTPREC 64}") : QString();
    return {"{$mode delphiunicode}{$B+}{$H+}" + literals, QStringLiteral("SysUtils, Math, prelude"),
            "\n" + widen + TScriptProgramGenerator(seed, false, spelling).Program()};
}

// The same as a program of its own, kept for whoever looks into a difference.
QString FreePascalProgram(uint64_t seed, int spelling) {
    return FreePascalScript(seed, spelling).Standalone();
}

// What a generated program printed built by Free Pascal as Delphi code (as the corpus is), or "BUILD: "
// and its build errors.
QString FreePascalOutput(const TFpcResult& built) {
    if (!built.Built)
        return "BUILD: " + built.BuildMessages;
    QString out = built.Output;
    // an unhandled exception ends the run as it ends ours
    static const QRegularExpression kUnhandled(QStringLiteral("^E\\w+: (.*)$"),
                                               QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = kUnhandled.match(built.ErrorOutput);
    if (m.hasMatch())
        out += "RUNTIME ERROR: " + m.captured(1) + "\n";
    return out;
}

// Free Pascal's outputs of generated programs, by seed and spelling.
using TFreePascalOutputs = QMap<QPair<uint64_t, int>, QString>;

// Builds the programs of the given seeds in the given spellings in one batch and adds their outputs.
void BuildWithFreePascal(const QString& fpc, const QList<QPair<uint64_t, int>>& wanted,
                         TFreePascalOutputs& outputs) {
    TFpcBatch batch(fpc, {"-v0", "-O2"});
    for (const auto& [seed, spelling] : wanted)
        batch.Add(FreePascalScript(seed, spelling));
    const std::vector<TFpcResult> built = batch.Run();
    for (qsizetype i = 0; i < wanted.size(); ++i)
        outputs[wanted[i]] = FreePascalOutput(built[i]);
}

// The first line where two outputs differ, as "ours / theirs".
QString FirstDifference(const QString& mine, const QString& theirs) {
    const QStringList a = mine.split('\n'), b = theirs.split('\n');
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return QStringLiteral("\"%1\" / \"%2\"")
        .arg(at < a.size() ? a[at] : QStringLiteral("<end>"),
             at < b.size() ? b[at] : QStringLiteral("<end>"));
}

// Whether two texts of 15 significant digits are one double rounded two ways: FloatToStr rounds the
// shortest digits that read back as the double (4 - 2^-29 is 3.999999998137355, so ...736), Free
// Pascal its exact binary value (3.99999999813735485..., so ...735).
bool OneDoubleRoundedTwoWays(const QString& ours, const QString& theirs) {
    bool oursOk = false, theirsOk = false;
    const double a = ours.toDouble(&oursOk), b = theirs.toDouble(&theirsOk);
    if (!oursOk || !theirsOk || a == b || !std::isfinite(a) || !std::isfinite(b))
        return false;
    // such a double lies within an ulp or two of the midpoint
    double v = a / 2 + b / 2;
    for (int k = 0; k < 4; ++k)
        v = std::nextafter(v, -std::numeric_limits<double>::infinity());
    for (int k = 0; k < 9; ++k, v = std::nextafter(v, std::numeric_limits<double>::infinity())) {
        TDecimalDigits shortest = TDecimalDigits::FromDouble(v), exact = TDecimalDigits::ExactFromDouble(v);
        shortest.RoundToSignificant(15);
        exact.RoundToSignificant(15);
        if (shortest.ToDouble() == a && exact.ToDouble() == b)
            return true;
    }
    return false;
}

// How two outputs differ in their Doubles' texts only: kRounding where one double is rounded those
// two ways, kNotation where the same number is written in another notation (Free Pascal writes
// 6.0e-5 as 0.00006 where FloatToStr, as Delphi, gives 6E-5); -1 when they differ otherwise.
// kOverflowAsInvalid: our run ends with EOverflow at a product of two finite Doubles too large for a
// Double, which Free Pascal's x86-64 code reports as EInvalidOp (the statement and the values it
// reached agree; only the exception's class differs).
constexpr int kRounding = 1, kNotation = 2, kOverflowAsInvalid = 4;
int TextDifferences(QString mine, QString theirs) {
    static const QString kOverflow = QStringLiteral("RUNTIME ERROR: Floating point overflow\n");
    static const QString kInvalid = QStringLiteral("RUNTIME ERROR: Invalid floating point operation\n");
    int found = 0;
    if (mine.endsWith(kOverflow) && theirs.endsWith(kInvalid)) {
        mine.chop(kOverflow.size());
        theirs.chop(kInvalid.size());
        found |= kOverflowAsInvalid;
    }
    static const QRegularExpression kSpace(QStringLiteral("[ \n]"));
    const QStringList a = mine.split(kSpace), b = theirs.split(kSpace);
    if (a.size() != b.size())
        return -1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        bool ok1 = false, ok2 = false;
        if (a[i].toDouble(&ok1) == b[i].toDouble(&ok2) && ok1 && ok2)
            found |= kNotation;
        else if (OneDoubleRoundedTwoWays(a[i], b[i]))
            found |= kRounding;
        else
            return -1;
    }
    return found;
}

// The spellings that make the engine's intermediates explicit, one way after another and then together,
// with the difference each names.
using G = TScriptProgramGenerator;
const QList<QPair<int, const char*>> kWays = {
    {G::Plain, ""},
    {kDoubleLiterals, "Free Pascal's Single literals"},
    {G::Int32Casts, "32-bit Integer intermediates"},
    {G::ExtendedTemps, "Extended temporaries"},
    {G::Int32Casts | kDoubleLiterals, "32-bit Integer intermediates, Single literals"},
    {G::Int32Casts | G::ExtendedTemps, "32-bit Integer intermediates, Extended temporaries"},
    {kAllExplicit, "32-bit Integer intermediates, Single literals, Extended temporaries"},
};

// Why Free Pascal's output of a program differs from ours; empty when it does not. The program built in
// the other spellings (kWays) tells: the first that agrees with ours names the difference, with
// FloatToStr's rounding when the Doubles agree only up to it. When none does, it is unexplained.
QString Classify(const TFreePascalOutputs& outputs, uint64_t seed, const QString& mine, QString& detail) {
    auto output = [&](int spelling) { return outputs.value({seed, spelling}); };
    const QString plain = output(G::Plain);
    if (plain == mine)
        return {};
    detail = FirstDifference(mine, plain);
    if (plain.startsWith("BUILD: ")) {
        static const QRegularExpression kFatal(QStringLiteral("^.*Fatal: .*$"),
                                               QRegularExpression::MultilineOption);
        detail = kFatal.match(plain).captured(0);
        return QStringLiteral("Free Pascal cannot build it");
    }
    for (const bool texts : {false, true})
        for (const auto& [spelling, name] : kWays) {
            const QString theirs = output(spelling);
            const int differences = theirs == mine ? 0 : texts ? TextDifferences(mine, theirs) : -1;
            if (differences < 0)
                continue;
            QStringList why;
            if (*name)
                why << QString::fromLatin1(name);
            if (differences & kRounding)
                why << QStringLiteral("FloatToStr rounds the shortest digits");
            if (differences & kNotation)
                why << QStringLiteral("Free Pascal's FloatToStr notation");
            if (differences & kOverflowAsInvalid)
                why << QStringLiteral("Free Pascal's EInvalidOp for an overflow");
            return why.join(QStringLiteral(", "));
        }
    detail = FirstDifference(mine, output(kAllExplicit));
    return QStringLiteral("unexplained");
}

// The longer mode: the programs built by Free Pascal too (QZ_SCRIPT_FUZZ_FPC=first:count). Every
// program whose output differs is classified; an unexplained one is kept and fails the test.
TEST(ScriptFuzz, AgainstFreePascal) {
    const QString spec = qEnvironmentVariable("QZ_SCRIPT_FUZZ_FPC");
    if (spec.isEmpty())
        GTEST_SKIP() << "needs QZ_SCRIPT_FUZZ_FPC";
    // Asked for, the comparison runs or fails: a missing compiler must not pass as a run that found nothing.
    const QString fpc = QStandardPaths::findExecutable("fpc");
    ASSERT_FALSE(fpc.isEmpty()) << "fpc is not installed (Debian package fp-compiler)";
    const uint64_t first = spec.section(':', 0, 0).toULongLong();
    const int count = spec.section(':', 1, 1).toInt();
    // Ours first; then Free Pascal's in two batches: every program as generated, and the other spellings
    // of those whose output differs from ours.
    QMap<uint64_t, QString> ourOutputs;
    QList<QPair<uint64_t, int>> plain, others;
    for (uint64_t seed = first; seed < first + static_cast<uint64_t>(count); ++seed) {
        const TScriptRun ours = RunScript(TScriptProgramGenerator(seed, false).Program());
        ourOutputs[seed] = ours.Output + (ours.Ran ? QString() : "RUNTIME ERROR: " + ours.Errors + "\n");
        plain.append({seed, G::Plain});
    }
    TFreePascalOutputs outputs;
    BuildWithFreePascal(fpc, plain, outputs);
    for (const auto& [seed, mine] : ourOutputs.asKeyValueRange()) {
        const QString theirs = outputs.value({seed, G::Plain});
        if (theirs == mine || theirs.startsWith(QStringLiteral("BUILD: ")))
            continue;
        for (const auto& way : kWays)
            if (way.first != G::Plain)
                others.append({seed, way.first});
    }
    BuildWithFreePascal(fpc, others, outputs);
    QMap<QString, int> classes;
    QMap<QString, QString> examples;
    for (const auto& [seed, mine] : ourOutputs.asKeyValueRange()) {
        const QString program = TScriptProgramGenerator(seed, false).Program();
        QString detail;
        const QString why = Classify(outputs, seed, mine, detail);
        if (why.isEmpty())
            continue;
        ++classes[why];
        if (why.startsWith(QStringLiteral("Free Pascal cannot")))
            Keep(seed, FreePascalProgram(seed, TScriptProgramGenerator::Plain), "-fpc");
        if (!examples.contains(why))
            examples[why] = QStringLiteral("seed %1 %2").arg(seed).arg(detail);
        std::printf("seed %llu: %s, first at %s\n", static_cast<unsigned long long>(seed), qPrintable(why),
                    qPrintable(detail));
        std::fflush(stdout);
        EXPECT_NE(why, QStringLiteral("unexplained"))
            << "seed " << seed << ": " << detail.toStdString() << "\n"
            << Keep(seed, program).toStdString() << "\n"
            << Keep(seed, FreePascalProgram(seed, kAllExplicit), "-fpc").toStdString();
    }
    int differing = 0;
    for (int n : classes)
        differing += n;
    std::printf("%d of %d programs differ from Free Pascal:\n", differing, count);
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        if (it.key() != QStringLiteral("unexplained"))
            std::printf("  %s: %d (%s)\n", qPrintable(it.key()), it.value(), qPrintable(examples[it.key()]));
    std::printf("  unexplained: %d\n", classes.value(QStringLiteral("unexplained")));
}

} // namespace
