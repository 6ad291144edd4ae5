/*
 * Gives each 32-bit integer one number object, made on first request and kept in a process-wide
 * table behind a mutex. NumberOf reads the integer back, and SlotOf turns a cell's value into an
 * object, following references first.
 */
#include "script/engine/script_number_object.h"

#include <QHash>
#include <mutex>

namespace {

struct TNumberTable {
    std::mutex Lock; // engines may run on several threads
    QHash<int32_t, TObject*> Objects;
};

TNumberTable& Table() {
    static auto* table = new TNumberTable; // never freed: slots may be read at exit
    return *table;
}

} // namespace

TObject* TScriptNumberObject::Of(int32_t n) {
    TNumberTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    // A new n gets a null entry here, so each value's object is made once and every later call
    // returns that same pointer.
    TObject*& object = t.Objects[n];
    if (!object)
        object = new TScriptNumberObject(n);
    return object;
}

bool TScriptNumberObject::NumberOf(const TObject* object, int32_t& n) {
    const auto* number = dynamic_cast<const TScriptNumberObject*>(object);
    if (!number)
        return false;
    n = number->FValue;
    return true;
}

TObject* TScriptNumberObject::SlotOf(const TScriptValue& value) {
    if (value.Kind == TScriptValueKind::Ref)
        return SlotOf(value.Deref());
    // An Obj cell with no object but a nonzero Aux stands for that number's object.
    if (value.Kind == TScriptValueKind::Obj && !value.O && value.Aux != 0)
        return Of(value.Aux);
    return value.Obj();
}
