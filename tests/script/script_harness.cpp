/*
 * Gives the script tests one shared runner. RunScript builds a fresh engine for each call, applies
 * the budget and the point number format, and sends Print into the run's Output. It then compiles
 * and executes only if that compile succeeds. BlockResult wraps declarations and a body into a
 * whole program and reduces the result to one comparable string, and CheckScriptCases runs a table
 * of such pairs through it.
 */
#include "script_harness.h"

#include "platform/format_settings.h"

#include <gtest/gtest.h>

void RegisterPrint(TScriptEngine& engine, QString& output) {
    engine.RegisterFunction("procedure Print(const S: string);", [&output](TScriptCall& c) {
        output += c.Str(0) + "\n";
        return TScriptValue();
    });
}

void UsePointFormat() {
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
}

TScriptRun RunScript(const QString& script, const TScriptBudget& budget) {
    TScriptRun r;
    TScriptEngine engine;
    engine.SetBudget(budget);
    UsePointFormat();
    RegisterPrint(engine, r.Output);
    engine.SetScript(script);
    r.Compiled = engine.Compile();
    if (!r.Compiled) {
        r.Errors = engine.ErrorText();
        if (!engine.Messages().empty()) {
            r.ErrorRow = engine.Messages().front().Row;
            r.ErrorCol = engine.Messages().front().Col;
        }
        return r;
    }
    r.Ran = engine.Execute();
    if (!r.Ran) {
        // An Abort leaves LastError empty, so it is shown as "<abort>" to stay distinguishable
        // from a real error.
        r.Errors = engine.Aborted() ? QStringLiteral("<abort>") : engine.LastError();
        r.ErrorRow = engine.LastErrorPos().Row;
        r.ErrorCol = engine.LastErrorPos().Col;
    }
    return r;
}

QString BlockResult(const char* decls, const char* body) {
    const TScriptRun r = RunScript(QString(decls) + "\nbegin\n" + body + "\nend.");
    // section(": ", 1) drops the "[Error] (row:col)" prefix: "[Error] (3:8): Type mismatch:
    // 'Integer' and 'Char'" becomes "Type mismatch: 'Integer' and 'Char'". section("\r\n", 0, 0)
    // keeps only the first message.
    if (!r.Compiled)
        return "COMPILE: " + r.Errors.section(": ", 1).section("\r\n", 0, 0);
    if (!r.Ran)
        return "RUN: " + r.Errors;
    return r.Output.trimmed().replace('\n', ' ');
}

void CheckScriptCases(const std::vector<TScriptCase>& cases) {
    for (const TScriptCase& c : cases)
        EXPECT_EQ(BlockResult(c.Decls, c.Body), c.Expected) << c.Body;
}
