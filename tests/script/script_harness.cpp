#include "script_harness.h"

#include "platform/format_settings.h"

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
        r.Errors = engine.Aborted() ? QStringLiteral("<abort>") : engine.LastError();
        r.ErrorRow = engine.LastErrorPos().Row;
        r.ErrorCol = engine.LastErrorPos().Col;
    }
    return r;
}
