#pragma once

#include "script/host/classes/qz_ps_classes.h"
#include "script/host/qz_pascal_script.h"

#include <QString>
#include <vector>

// What a script reaches through a reflection helper: any member of any object by name, through the
// class references' type information.
class THelperValue : public TObject {
public:
    struct THelpValueType {
        QString Name;
        TObject* Self = nullptr;
        TValType ValType = TValType::vtProperty;
    };
    THelpValueType ValueSettings;

    // The member's value; raises when the object has no such member.
    TScriptValue Read(TScriptEngine& AEngine) const;
    void Write(TScriptEngine& AEngine, const TScriptValue& AValue) const;
    bool Exists() const;
    // Calls the method the handle names with the arguments.
    TScriptValue Exec(TScriptEngine& AEngine, std::vector<TScriptValue> AParams) const;
};

namespace QzPsHelper {
// The most derived class reference that describes the object (TObject at least).
const TQzMetaClass* ClassOf(const TObject* AObject);
// Evaluates a member-access text ("Edit1.Text", "Edit1.Text := 'abc'", "M(1, 'a')") on the object.
TScriptValue CallcPascal(TScriptEngine& AEngine, TObject* AObject, const QString& ACallcStr);
// The arguments of a member-access text: numbers, Booleans and texts with their quotes removed.
std::vector<TScriptValue> ParseArguments(const QString& AText);
TScriptValue ParseArgument(const QString& AText);
// The script classes THelper and THelperValue, and TObject.QzHelper.
void Register(TScriptEngine& AEngine);
// The object viewed as a helper (the Helper host function).
TScriptValue HelperOf(TScriptEngine& AEngine, TObject* AObject);
} // namespace QzPsHelper
