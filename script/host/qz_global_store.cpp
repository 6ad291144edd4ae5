/*
 * Keeps the process-wide list of key, value and object entries behind QzGlobalStore. Every lookup
 * is a linear scan through IndexOf, comparing keys with SameKey, and Add either reuses the
 * matching entry or appends a new one. Keys and values are stored through Plain, so a reference is
 * stored as the value it points at and a procedure value becomes unassigned.
 */
#include "script/host/qz_global_store.h"

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<TGlobalStore>>& Store() {
    // Allocated once and never deleted, so the store can still be used by destructors that run
    // during static teardown at exit.
    static auto* store = new std::vector<std::unique_ptr<TGlobalStore>>;
    return *store;
}

// Variant equality: values that cannot be compared are not equal.
bool SameKey(const TScriptValue& A, const TScriptValue& B) {
    try {
        bool unordered = false;
        // Both conditions are needed: VariantCompare can return 0 while flagging the pair as
        // unordered, and such a pair is not a match.
        return ScriptConv::VariantCompare(A, B, unordered) == 0 && !unordered;
    } catch (const std::exception&) {
        return false;
    }
}

int IndexOf(const TScriptValue& AKey) {
    const auto& store = Store();
    for (size_t i = 0; i < store.size(); ++i)
        if (SameKey(store[i]->StoreKey, AKey))
            return static_cast<int>(i);
    return -1;
}

// What a Variant can hold: references and procedure values are not kept.
TScriptValue Plain(const TScriptValue& AValue) {
    TScriptValue v = AValue.Deref();
    if (v.Kind == TScriptValueKind::Proc)
        return {};
    return v;
}

} // namespace

namespace QzGlobalStore {

int Add(const TScriptValue& AKey, const TScriptValue& AValue, TObject* AObject) {
    int index = IndexOf(AKey);
    if (index < 0) {
        Store().push_back(std::make_unique<TGlobalStore>());
        index = static_cast<int>(Store().size()) - 1;
    }
    TGlobalStore& entry = *Store()[static_cast<size_t>(index)];
    // The key is stored again even when the entry already exists, so the entry keeps the newest of
    // the equal forms of the key.
    entry.StoreKey = Plain(AKey);
    entry.StoreValue = Plain(AValue);
    entry.StoreObject = TQzWeakObject(AObject);
    return index;
}

bool Exists(const TScriptValue& AKey) {
    return IndexOf(AKey) >= 0;
}

TScriptValue GetValue(const TScriptValue& AKey) {
    const int index = IndexOf(AKey);
    return index < 0 ? TScriptValue() : Store()[static_cast<size_t>(index)]->StoreValue;
}

TObject* GetObject(const TScriptValue& AKey) {
    const int index = IndexOf(AKey);
    return index < 0 ? nullptr : Store()[static_cast<size_t>(index)]->StoreObject.Get();
}

bool Delete(const TScriptValue& AKey) {
    const int index = IndexOf(AKey);
    if (index < 0)
        return false;
    // Later entries move down one position, so positions returned by earlier Add calls no longer
    // hold.
    Store().erase(Store().begin() + index);
    return true;
}

void Clear() {
    auto& store = Store();
    while (!store.empty())
        store.pop_back();
}

int Count() {
    return static_cast<int>(Store().size());
}

} // namespace QzGlobalStore
