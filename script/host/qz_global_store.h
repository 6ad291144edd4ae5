#pragma once

#include "script/engine/script_value.h"
#include "script/host/qz_object_watch.h"

// One entry of the process-wide global store: a Variant key, a Variant value and an object. The store
// never frees the object and holds it weakly: once the object is freed the entry reads nil.
class TGlobalStore : public TObject {
public:
    TScriptValue StoreKey;
    TScriptValue StoreValue;
    TQzWeakObject StoreObject;
};

// The global store of every script (GUI thread): entries in insertion order, keys unique by Variant
// equality, found by a linear search. It lives for the whole process.
namespace QzGlobalStore {
// Sets the entry of the key (appended when there is none); its position, 0 for the first.
int Add(const TScriptValue& AKey, const TScriptValue& AValue, TObject* AObject);
bool Exists(const TScriptValue& AKey);
// The value, unassigned when there is no entry.
TScriptValue GetValue(const TScriptValue& AKey);
// The object while it lives; null when there is no entry or the object is gone.
TObject* GetObject(const TScriptValue& AKey);
// Frees the entry (not its object); whether there was one.
bool Delete(const TScriptValue& AKey);
void Clear();
int Count();
} // namespace QzGlobalStore
