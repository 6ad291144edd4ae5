#pragma once

#include "script/engine/script_value.h"

// An integer a script cast to an object (TObject(7)) while a host's object slot holds it: the
// objects of string lists, list items, the global store. Each number has one object, so the same
// number comes back out of the slot (Integer(List.Objects[i]) = 7) and finds itself again
// (IndexOfObject). The objects live as long as the process, as slots may outlive the script and its
// engine; they are never freed, and a script cannot reach one as an object (using one raises the
// access violation any stray number does).
class TScriptNumberObject final : public TObject {
public:
    int32_t Value() const { return FValue; }
    // The object that stands for n (n is not 0).
    static TObject* Of(int32_t n);
    // The number an object of a slot stands for, when it stands for one.
    static bool NumberOf(const TObject* object, int32_t& n);
    // What a slot keeps of a script value: the live object, the object of a number cast to an
    // object, or nil; raises for a freed object as Obj() does.
    static TObject* SlotOf(const TScriptValue& value);

private:
    explicit TScriptNumberObject(int32_t value) : FValue(value) {}
    int32_t FValue;
};
