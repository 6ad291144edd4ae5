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
    // AsObject: for an event its handler, for a method the method bound to the object, each as a
    // TQzCalcHelperEvent (nil when unassigned); else the member's value.
    TScriptValue ReadObject(TScriptEngine& AEngine) const;
    // An event takes the handler of a TQzCalcHelperEvent, anything else clears it.
    void WriteObject(TScriptEngine& AEngine, const TScriptValue& AValue) const;
    // Calls the method, the event's handler or the handler a member holds, with the arguments.
    TScriptValue Exec(TScriptEngine& AEngine, std::vector<TScriptValue> AParams) const;
};

namespace QzPsHelper {
// Items and Count of a list (its class TList or a name holding "TLIST") or of a collection.
TScriptValue ListItem(TScriptEngine& AEngine, TObject* AObject, int64_t AIndex);
int64_t ListCount(TScriptEngine& AEngine, TObject* AObject);
// The most derived class reference that describes the object (TObject at least).
const TQzMetaClass* ClassOf(const TObject* AObject);
// Evaluates a member-access text ("Edit1.Text", "Edit1.Text := 'abc'", "M(1, 'a')") on the object.
TScriptValue CallcPascal(TScriptEngine& AEngine, TObject* AObject, const QString& ACallcStr);
// The arguments of a member-access text: numbers, Booleans and texts with their quotes removed.
std::vector<TScriptValue> ParseArguments(const QString& AText);
TScriptValue ParseArgument(const QString& AText);
// A class as scripts hold it (THelper.ClassParent): one object per class, kept for the process.
class TQzClassReference : public TObject {
public:
    explicit TQzClassReference(const TQzMetaClass* AClass) : Class(AClass) {}
    const TQzMetaClass* Class;
    static TQzClassReference* Of(const TQzMetaClass* AClass);
};
// The script classes THelper, THelperValue and TClass, and TObject.QzHelper.
void Register(TScriptEngine& AEngine);
// The object viewed as a helper (the Helper host function).
TScriptValue HelperOf(TScriptEngine& AEngine, TObject* AObject);
} // namespace QzPsHelper
