#pragma once

#include "script/engine/script_heap.h"
#include "script/engine/script_value.h"
#include "script/host/classes/qz_ps_classes.h"
#include "script/host/qz_script_events.h"

#include <QStringList>
#include <vector>

// The class references of the library's own components that scripts reach through the class registry:
// the XML document TQzXML, its node TQzXMLNode and the general helper component TQzGenelCmp, each with
// the declarations type information cannot express (open array parameters) bound to its members.
namespace QzPsLibraryClasses {

const TQzMetaClass* XMLClass();
const TQzMetaClass* XMLNodeClass();
const TQzMetaClass* GenelCmpClass();
std::vector<const TQzMetaClass*> Classes();
// The classes TQzGenelCmp's declarations name that nothing declared (queries, connections, grids,
// calculator edits), as plain classes; called after every other declaration.
void DeclareNamedClasses(TScriptEngine& AEngine);

// The texts and the objects of the class T of an open array argument (others are left out).
QStringList StringArray(const TScriptValue& AValue);
template <typename T> std::vector<T*> ObjectArray(const TScriptValue& AValue) {
    std::vector<T*> list;
    if (TScriptArrayData* a = AValue.Deref().ArrayData())
        for (const TScriptValue& v : a->Values())
            if (T* o = dynamic_cast<T*>(QzObjectOf(v)))
                list.push_back(o);
    return list;
}

} // namespace QzPsLibraryClasses
