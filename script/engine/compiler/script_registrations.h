#pragma once

#include "script/engine/compiler/script_compiler_context.h"

#include <optional>

namespace ScriptCompile {

struct PropInfo {
    const TScriptClass::PropertyDef* Def = nullptr;
    TScriptType* Type = nullptr;
    std::vector<TScriptType*> IndexTypes;
    TScriptClass* Owner = nullptr;
};

// The members of a host class, parsed from their registration texts on first use.
struct ClassInfo {
    bool Built = false;
    QHash<QString, std::vector<TScriptRoutine*>> Methods;
    QHash<QString, PropInfo> Props;
    std::optional<PropInfo> Default;
};

// What the host registered, as names the script sees: classes, types, constants, functions and
// variables. Registration texts are parsed with the script's own grammar; function headers and
// class members only when a script first names them.
class TRegistrations {
public:
    explicit TRegistrations(TCompilerContext& c) : C(c) {}

    void SetupRegistrations();
    void DeclareHostVariables();
    // Parses the registered headers of a name on first use.
    void ResolvePending(Sym& s);

    TScriptType* ClassType(const TScriptClass* cls, TScriptType* fallback = nullptr) const {
        return ClassTypes.value(cls, fallback);
    }
    const std::vector<TScriptRoutine*>* FindMethod(TScriptClass* cls, const QString& upper);
    const PropInfo* FindProp(TScriptClass* cls, const QString& upper);
    const PropInfo* FindDefault(TScriptClass* cls);

private:
    // Runs f on a registration text, which sees only the registrations, not the script's names.
    template <typename F> auto WithText(const QString& text, const QString& module, F f);
    void DeclareClasses();
    void DeclareTypes();
    void DeclareConstants();
    void DeclareFunctions();
    static QString HeaderName(const QString& header);
    TScriptType* TypeOfValue(const TScriptValue& v) const;
    ClassInfo& Info(TScriptClass* cls);
    void ParseMethods(TScriptClass* cls, ClassInfo& info);
    PropInfo ParseProperty(TScriptClass* cls, const TScriptClass::PropertyDef& p);

    TCompilerContext& C;
    QHash<const TScriptClass*, TScriptType*> ClassTypes;
    QHash<const TScriptClass*, ClassInfo> Infos;
};

} // namespace ScriptCompile
