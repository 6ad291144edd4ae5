/*
 * Builds the is and as expression nodes for a target class. IsNode gives false for a value with no
 * box, a box no longer alive or a box with no class; otherwise it tests whether the box's class
 * inherits from the target. AsNode returns a nil object for a value with no box and raises
 * EInvalidCast when the class does not inherit.
 */
#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_class.h"

// is and as: the class of an object tested, and an object taken as a class.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct IsNode final : TScriptExpr {
    TScriptExprPtr E;
    TScriptClass* Cls = nullptr;
    bool EvalBool(TScriptContext& c) override {
        TScriptValue temp;
        // Peek may return a reference into temp, so temp must stay alive while d is read.
        const TScriptValue& d = E->Peek(c, temp);
        const TScriptObjectBox* box = d.Box();
        if (!box || !box->Alive)
            return false;
        return box->Class && box->Class->InheritsFrom(Cls);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct AsNode final : TScriptExpr {
    TScriptExprPtr E;
    TScriptClass* Cls = nullptr;
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue v = E->Eval(c).Deref();
        const TScriptObjectBox* box = v.Box();
        if (!box)
            return TScriptValue::NilObject();
        v.Obj();
        if (!box->Class || !box->Class->InheritsFrom(Cls))
            throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
        return v;
    }
};

} // namespace

TScriptExprPtr IsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* boolType) {
    auto n = Make<IsNode>(boolType);
    n->E = std::move(obj);
    n->Cls = cls;
    return n;
}

TScriptExprPtr AsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* type) {
    auto n = Make<AsNode>(type);
    n->E = std::move(obj);
    n->Cls = cls;
    return n;
}

} // namespace ScriptNodes
