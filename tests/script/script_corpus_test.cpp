#include "fpc_batch.h"
#include "script_harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString CorpusDir() {
    return QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/script/corpus");
}

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).replace("\r\n", "\n");
}

QStringList CorpusFiles() {
    return QDir(CorpusDir()).entryList({"*.pas"}, QDir::Files, QDir::Name);
}

// A line "// step budget: N" runs the script with that budget, as a host stops runaway scripts.
TScriptBudget BudgetOf(const QString& script) {
    static const QRegularExpression line(QStringLiteral("^// step budget: (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(script);
    return {0, m.hasMatch() ? m.captured(1).toLongLong() : 0};
}

// What a corpus script prints, or its error in the same form the expected files use.
QString EngineOutput(const QString& script) {
    const TScriptRun r = RunScript(script, BudgetOf(script));
    if (!r.Compiled) // one error per line
        return "COMPILE ERROR: " + QString(r.Errors).replace("\r\n", "\n") + "\n";
    if (!r.Ran)
        return r.Output + QStringLiteral("RUNTIME ERROR (%1:%2): ").arg(r.ErrorRow).arg(r.ErrorCol) +
               r.Errors + "\n";
    return r.Output;
}

// Scripts marked "// deep recursion" need the stack of an optimised build: instrumented builds
// use far bigger frames, so they reach the stack overflow sooner.
bool SkipHere(const QString& script) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return script.contains(QStringLiteral("\n// deep recursion\n"));
#else
    Q_UNUSED(script);
    return false;
#endif
}

// Every corpus script prints what its committed output file holds.
TEST(ScriptCorpus, OutputsMatchCommittedFiles) {
    const QStringList files = CorpusFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QString base = CorpusDir() + "/" + name.chopped(4);
        if (SkipHere(ReadText(base + ".pas")))
            continue;
        const QString expected = ReadText(base + ".out");
        EXPECT_EQ(EngineOutput(ReadText(base + ".pas")), expected) << name.toStdString();
    }
}

// The same scripts compiled as programs by Free Pascal print the same lines as the engine. They are
// built in one batch (fpc_batch.h); a script the batch cannot take is built as a program of its own.
TEST(ScriptFpc, OutputsMatchFreePascal) {
    if (qEnvironmentVariableIsEmpty("QZ_SCRIPT_FPC"))
        GTEST_SKIP() << "differential run only under the script-fpc label";
    // Asked for, the comparison runs or fails: a missing compiler must not pass as a run that found nothing.
    const QString fpc = QStandardPaths::findExecutable("fpc");
    ASSERT_FALSE(fpc.isEmpty()) << "fpc is not installed (Debian package fp-compiler)";
    TFpcBatch batch(fpc, {"-v0", "-O1"});
    QStringList names, scripts;
    for (const QString& name : CorpusFiles()) {
        const QString script = ReadText(CorpusDir() + "/" + name);
        if (script.startsWith("// fpc: skip") || SkipHere(script))
            continue;
        batch.Add({"{$mode delphiunicode}{$B+}{$H+}",
                   "SysUtils, Math, Variants, StrUtils, DateUtils, Classes, prelude", script});
        names << name;
        scripts << script;
    }
    const std::vector<TFpcResult> native = batch.Run();
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        ASSERT_TRUE(native[i].Built) << native[i].BuildMessages.toStdString();
        EXPECT_EQ(EngineOutput(scripts[i]), native[i].Output);
    }
}

} // namespace
