#pragma once

#include "script/engine/script_engine.h"

#include <QString>
#include <vector>

// Compiles and runs a script with a Print routine that collects its output.
struct TScriptRun {
    bool Compiled = false;
    bool Ran = false;
    QString Output;
    QString Errors; // compile messages or the run-time error
    int ErrorRow = 0;
    int ErrorCol = 0;
};

// Numbers as the corpus and Free Pascal write them: "." decimals, "," thousands.
void UsePointFormat();
void RegisterPrint(TScriptEngine& engine, QString& output);
TScriptRun RunScript(const QString& script, const TScriptBudget& budget = {});

// A main block's output on one line, its first compile error without the position ("COMPILE: text")
// or its run-time error ("RUN: text").
QString BlockResult(const char* decls, const char* body);

// Declarations, a main block and what BlockResult gives for them.
struct TScriptCase {
    const char* Decls;
    const char* Body;
    const char* Expected;
};
void CheckScriptCases(const std::vector<TScriptCase>& cases);
