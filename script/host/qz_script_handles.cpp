/*
 * Keeps one process-wide table of integer handles that scripts hold for objects, in two separate
 * ranges. Each NewWrapper call makes a fresh wrapper number, which goes away through FreeWrapper
 * or UnwrapArguments. Object numbers are one per live object and are reused while ObjectNumber
 * finds the same object again. Entries hold weak references, so a number whose object has been
 * freed resolves to null.
 */
#include "script/host/qz_script_handles.h"

#include "script/engine/script_engine.h"
#include "script/host/qz_object_watch.h"
#include "script/host/qz_script_events.h"

#include <QHash>

namespace {

// Wrapper numbers and object numbers come from ranges of their own, spaced like aligned addresses.
constexpr int32_t kWrapperBase = 0x50000000;
constexpr int32_t kNumberBase = 0x60000000;
constexpr int32_t kStep = 16;

struct TTable {
    QHash<int32_t, TQzWeakObject> Wrappers;
    int32_t NextWrapper = kWrapperBase;
    QHash<int32_t, TQzWeakObject> Numbers;
    QHash<TObject*, int32_t> NumberOf;
    int32_t NextNumber = kNumberBase;
};

TTable& Table() {
    static auto* table = new TTable;
    return *table;
}

// Returns the current number and advances by kStep, wrapping to ABase once the next value would
// reach ABase + 0x0FFFFFF0. Wrapper numbers thus run from 0x50000000 to 0x5FFFFFE0 and never meet
// object numbers.
int32_t Next(int32_t& ANext, int32_t ABase) {
    const int32_t n = ANext;
    ANext += kStep;
    if (ANext >= ABase + 0x0FFFFFF0)
        ANext = ABase;
    return n;
}

} // namespace

namespace QzScriptHandles {

int32_t NewWrapper(TObject* AObject) {
    TTable& t = Table();
    int32_t n = Next(t.NextWrapper, kWrapperBase);
    // After wrapping round, numbers that are still held are skipped.
    while (t.Wrappers.contains(n))
        n = Next(t.NextWrapper, kWrapperBase);
    t.Wrappers.insert(n, TQzWeakObject(AObject));
    return n;
}

// Values outside the 32-bit range are rejected before narrowing, so a large 64-bit value cannot
// alias a wrapper.
bool IsWrapper(int64_t AValue) {
    return AValue >= INT32_MIN && AValue <= INT32_MAX &&
           Table().Wrappers.contains(static_cast<int32_t>(AValue));
}

TObject* WrapperObject(int64_t AValue) {
    if (!IsWrapper(AValue))
        return nullptr;
    return Table().Wrappers.value(static_cast<int32_t>(AValue)).Get();
}

bool FreeWrapper(int64_t AValue) {
    if (!IsWrapper(AValue))
        return false;
    Table().Wrappers.remove(static_cast<int32_t>(AValue));
    return true;
}

int WrapperCount() {
    return static_cast<int>(Table().Wrappers.size());
}

int32_t ObjectNumber(TObject* AObject) {
    if (!AObject)
        return 0;
    TTable& t = Table();
    const auto it = t.NumberOf.constFind(AObject);
    // The stored number is reused only if it still resolves to this very object; a new object at a
    // freed object's address gets a fresh number.
    if (it != t.NumberOf.constEnd() && t.Numbers.value(*it).Get() == AObject)
        return *it;
    int32_t n = Next(t.NextNumber, kNumberBase);
    // A taken number whose object is gone can be handed out again.
    while (t.Numbers.contains(n) && t.Numbers.value(n).Get())
        n = Next(t.NextNumber, kNumberBase);
    t.Numbers.insert(n, TQzWeakObject(AObject));
    t.NumberOf.insert(AObject, n);
    return n;
}

TObject* NumberObject(int64_t AValue) {
    if (AValue < INT32_MIN || AValue > INT32_MAX)
        return nullptr;
    return Table().Numbers.value(static_cast<int32_t>(AValue)).Get();
}

void UnwrapArguments(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs) {
    for (TScriptValue& a : AArgs) {
        const TScriptValue v = a.Deref();
        // The argument slot itself is overwritten, so a by-reference argument holding a wrapper
        // becomes a plain object value.
        if (v.Kind == TScriptValueKind::Int && IsWrapper(v.I)) {
            TObject* object = WrapperObject(v.I);
            FreeWrapper(v.I);
            a = QzWrapObject(AEngine, object);
        }
    }
}

} // namespace QzScriptHandles
