#include "script/engine/jit/jit_tier.h"
#include "script_harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

// Real programs (the corpus) with one token or number changed, compiled and run with the machine-code
// tier on and off under a memory cap: whatever the change, the engine answers with the program's
// output or its error, and the host goes on. A crash or an abort ends the test program, which fails
// the test; the mutant then running is kept in a file named at the start.
namespace {

QString CorpusText(const QString& name) {
    QFile f(QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/script/corpus/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct TToken {
    qsizetype Start = 0;
    qsizetype Length = 0;
    bool Number = false;
};

// The tokens of a program, comments and blanks left out.
std::vector<TToken> Tokens(const QString& text) {
    static const QRegularExpression token(
        QStringLiteral(
            R"(\{[^}]*\}|\(\*.*?\*\)|//[^\n]*|'(?:[^']|'')*'|#\$?[0-9A-Fa-f]+|(\$[0-9A-Fa-f]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|[A-Za-z_]\w*|:=|<=|>=|<>|\.\.|\S)"),
        QRegularExpression::DotMatchesEverythingOption);
    std::vector<TToken> tokens;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString t = m.captured();
        if (t.startsWith('{') || t.startsWith(QLatin1String("(*")) || t.startsWith(QLatin1String("//")))
            continue;
        tokens.push_back({m.capturedStart(), m.capturedLength(), m.capturedLength(1) > 0});
    }
    return tokens;
}

// Numbers at the edges of the types, the size limits and the float range.
const char* const kNumbers[] = {"0",          "1",           "-1",         "2",
                                "255",        "256",         "65536",      "2147483647",
                                "2147483648", "-2147483648", "4294967296", "9223372036854775807",
                                "100000000",  "1000000000",  "268435456",  "1E308",
                                "1E-320",     "0.5",         "1E4000",     "922337203685477.5807"};
// Words and signs a half-edited line may hold in the wrong place.
const char* const kWords[] = {":=",  "(",   ")",   "[",          "]",      ";",     ".",  ",",
                              "^",   "@",   "nil", "begin",      "end",    "array", "of", "record",
                              "div", "not", "()",  "Print('a')", "Result", "Self"};

// A random token, a number when number is set and the program has one.
const TToken& Pick(const std::vector<TToken>& tokens, QRandomGenerator& rng, bool number) {
    const TToken* t = &tokens[rng.bounded(static_cast<quint32>(tokens.size()))];
    for (int tries = 0; number && !t->Number && tries < 64; ++tries)
        t = &tokens[rng.bounded(static_cast<quint32>(tokens.size()))];
    return *t;
}

template <size_t N> QString Any(const char* const (&list)[N], QRandomGenerator& rng) {
    return QString::fromLatin1(list[rng.bounded(static_cast<quint32>(N))]);
}

// One mutant of text: most often a number changed, else a token replaced by another of the program
// or by a word, dropped or doubled.
QString Mutant(const QString& text, const std::vector<TToken>& tokens, QRandomGenerator& rng) {
    const int op = static_cast<int>(rng.bounded(10));
    const TToken& at = Pick(tokens, rng, op < 4);
    const QString was = text.mid(at.Start, at.Length);
    QString replacement;
    if (op < 4)
        replacement = at.Number && op == 3 ? was + QStringLiteral("0000") : Any(kNumbers, rng);
    else if (const TToken& other = Pick(tokens, rng, false); op < 6)
        replacement = text.mid(other.Start, other.Length);
    else if (op < 8)
        replacement = Any(kWords, rng);
    else if (op == 9)
        replacement = was + u' ' + was;
    return text.left(at.Start) + replacement + text.mid(at.Start + at.Length);
}

// The address space this process may still take: what it maps now and megabytes more.
void CapAddressSpace(rlim_t megabytes) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + megabytes * 1024 * 1024;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = std::min(cap, limit.rlim_max);
    setrlimit(RLIMIT_AS, &limit);
}

// Under the fuzz label (QZ_SCRIPT_MUTANTS_SECONDS) from mutant 1 on; QZ_SCRIPT_MUTANTS_FIRST starts
// elsewhere.
TEST(ScriptMutationFuzz, MutantsOfRealProgramsNeverTakeTheHostDown) {
    const int seconds = qEnvironmentVariableIntValue("QZ_SCRIPT_MUTANTS_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "run under the fuzz label";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
    std::vector<QString> programs;
    for (const QString& name : QDir(QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/script/corpus"))
                                   .entryList({"*.pas"}, QDir::Files, QDir::Name))
        programs.push_back(CorpusText(name));
    ASSERT_FALSE(programs.empty());
    // whatever a mutant does with files stays in a folder of its own
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString kept = QDir::temp().filePath(QStringLiteral("script-mutant-%1.pas").arg(getpid()));
    std::printf("the mutant running is kept in %s\n", qPrintable(kept));
    std::fflush(stdout);
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    CapAddressSpace(2048);
    const bool wasOn = ScriptJit::Enabled();
    const quint64 first = qEnvironmentVariable("QZ_SCRIPT_MUTANTS_FIRST", "1").toULongLong();
    QElapsedTimer clock;
    clock.start();
    quint64 n = first;
    int errors = 0;
    for (; clock.elapsed() < seconds * 1000LL; ++n) {
        QRandomGenerator rng(static_cast<quint32>(n));
        const QString& program = programs[rng.bounded(static_cast<quint32>(programs.size()))];
        const std::vector<TToken> tokens = Tokens(program);
        const QString mutant = Mutant(program, tokens, rng);
        QFile f(kept);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QStringLiteral("// mutant %1\n").arg(n).toUtf8() + mutant.toUtf8());
        f.close();
        ScriptJit::SetEnabled(n % 2 == 0);
        try {
            const TScriptRun r = RunScript(mutant, {2000, 2000000});
            errors += r.Compiled && r.Ran ? 0 : 1;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "mutant " << n << " threw " << e.what() << ":\n" << mutant.toStdString();
        }
    }
    ScriptJit::SetEnabled(wasOn);
    setrlimit(RLIMIT_AS, &before);
    QDir::setCurrent(previous);
    QFile::remove(kept);
    std::printf("%llu mutants from %llu on, %d ended in an error\n",
                static_cast<unsigned long long>(n - first), static_cast<unsigned long long>(first), errors);
    EXPECT_GT(n, first);
}

} // namespace
