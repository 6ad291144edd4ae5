#pragma once

#include "platform/event.h"

#include <cstdint>
#include <vector>

class TScriptEngine;
struct TScriptValue;

// Objects that scripts hold as integers (_Pobject, _Integer): numbers of a process-wide table, never
// addresses. An unknown number, or one whose object is freed, gives nil.
namespace QzScriptHandles {
// A new wrapper number for the object (_Pobject); it lives until it is freed or used up by ExecEvent.
int32_t NewWrapper(TObject* AObject);
bool IsWrapper(int64_t AValue);
// The wrapped object, null for an unknown number or a freed object (_PobjectToObj).
TObject* WrapperObject(int64_t AValue);
// Lets go of a wrapper number; whether it was one (_PobjectFree).
bool FreeWrapper(int64_t AValue);
int WrapperCount();
// The object's number, the same while it lives (_Integer), and the object of a number (_IntegerToObject).
int32_t ObjectNumber(TObject* AObject);
TObject* NumberObject(int64_t AValue);
// Arguments of an event call: wrapper numbers (_Pobject) become their objects and are used up.
void UnwrapArguments(TScriptEngine& AEngine, std::vector<TScriptValue>& AArgs);
} // namespace QzScriptHandles
