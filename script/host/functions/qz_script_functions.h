#pragma once

#include "script/engine/script_engine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class TQzPascalScript;
class TQzGenelCmp;

// The host function table: one header and one routine per name, declared to every compile of every
// script host in a fixed order. Install() hooks the table into the hosts once at start-up.
namespace QzScriptFunctions {

// The names in declaration order.
const QStringList& Names();

// What a family contributes: upper-cased name -> header and routine.
struct TEntry {
    QString Header;
    TScriptNative Fn;
};
using TEntries = std::map<QString, TEntry>;

// Registers the whole table on a new engine of the host (the hosts' import hook).
void Register(TQzPascalScript& AHost, TScriptEngine& AEngine);
// Sets the hosts' import hook; idempotent.
void Install();

// YetkiKontrol's answer where no rights source is set (the original answered yes).
bool& YetkiKontrolDefault();
// The access-rights source YetkiKontrol consults: (right name, include the authorised user) -> answer.
std::function<bool(const QString& AYetkiAdi, bool AYetkiliyiDahilEt)>& YetkiSource();

// The generator of Random, RandomRange and Randomize: the original run-time library's linear
// congruential generator over one process-wide seed.
int32_t& RandSeed();
int32_t Random(int32_t ARange);

// ---- the families (one source file each)
// The classes and types the headers name, where nothing registered them before.
void EnsureTypes(TScriptEngine& AEngine);
void AddPlatform(TEntries& AOut, TScriptEngine& AEngine);
void AddShellAndFiles(TEntries& AOut);
void AddGenel(TEntries& AOut, TQzPascalScript& AHost);
void AddData(TEntries& AOut, TQzPascalScript& AHost);
void AddMemory(TEntries& AOut);
void AddControls(TEntries& AOut, TQzPascalScript& AHost);
void AddGrid(TEntries& AOut, TScriptEngine& AEngine);
// The data grid and its column list in the class registry, with the list's default property; once.
void RegisterGridClasses();

// ---- shared by the families
// Adds a routine under the name its header declares.
void Add(TEntries& AOut, const char* AHeader, TScriptNative AFn);
// The engine's own routine of that name (the stock library's), or an empty one.
TScriptNative Stock(const TScriptEngine& AEngine, const QString& AName);
// The host's helper component; raises when the host has none.
TQzGenelCmp& Genel(TQzPascalScript& AHost);
// The values of an open array argument.
std::vector<TScriptValue> ArrayValues(const TScriptValue& AValue);
QVariant ToVariant(const TScriptValue& AValue);
TScriptValue FromVariant(const QVariant& AValue);
// The object a script value holds (nil for anything else).
TObject* ObjectArg(TScriptCall& ACall, int AIndex);
TScriptValue WrapObject(TScriptCall& ACall, TObject* AObject, bool AOwned = false);

} // namespace QzScriptFunctions
