#pragma once

#include "script/engine/vm/script_vm_code.h"

// Record arguments passed as a reference to the caller's record instead of a copy, where the
// callee cannot tell the difference: records stay values, const ones included.
namespace ScriptVm {

// The record parameters of r (bit i: parameter i) that may be given a reference: the code reads
// only their fields, and nothing it does reaches outside its frame (no calls, no writes to
// globals, arrays or through references), so the caller's record cannot change while it runs.
uint64_t RecordParamsByRef(const TScriptRoutine& r);

// Whether r's code changes nothing outside its frame but the fields of records its var parameters
// name (no calls, no writes to globals or arrays, nothing that may resize or free an array): a var
// argument into an element may then be passed without keeping its array (the caller keeps it).
bool StaysInFrame(const TScriptRoutine& r);

// Whether r's code changes nothing outside its frame but what its var parameters name, by stores of
// simple values and of records of simple fields as bytes and by calls of routines that do no more,
// freeing or replacing nothing: a var argument may then be a reference that keeps nothing, since the
// caller keeps what it names.
bool StoresThroughRefsOnly(const TScriptRoutine& r);

// The record arguments of a call (see TCallInfo::TArg) turned into references where the callee
// takes them so.
void PassRecordsByRef(TCallInfo& call);

// A record argument whose register holds a reference to it, for a parameter that takes a copy:
// the copy into the parameter's cell.
void PassCopyOfRef(TScriptValue* cell, ScriptFrame::TPass how, const TScriptValue& ref);

} // namespace ScriptVm
