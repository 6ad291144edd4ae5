/*
 * Helpers for host tests: AddPrint routes a script's Print calls into a string list, registered
 * again at each compile, and THostFixture combines such a host with collected run errors.
 */
#include "host_support.h"

void AddPrint(TQzPascalScript& AHost, QStringList& AOutput) {
    QStringList* out = &AOutput;
    AHost.OnScriptCompImport = [out](TObject*, TScriptEngine& e) {
        e.RegisterFunction("procedure Print(const S: string);", [out](TScriptCall& c) {
            *out << c.Str(0);
            return TScriptValue();
        });
    };
}

THostFixture::THostFixture() : Host(std::make_unique<TQzPascalScript>()) {
    AddPrint(*Host, Output);
    // The lambda captures this, so a fixture must stay at its address while its host lives.
    Host->OnScriptError = [this](const QString& text) { Errors << text; };
}

THostFixture::~THostFixture() = default;

bool THostFixture::Compile(const QString& AScript) {
    Result = Host->Compile(AScript);
    return Result.Compile;
}
