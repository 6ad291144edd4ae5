/*
 * Decides how well an expression fits a target type, and rewrites it so that it does. Compat gives
 * a score for a pair. Coerce uses that score to report a mismatch, then picks one way to make the
 * value fit: fold a constant, retype the node in place, build a set or array from a bracket list,
 * or wrap the node in a Convert. Cast and CastToOrdinal handle explicit Type(e) casts, where
 * objects and integers turn into each other through engine handles. C supplies the built-in types
 * and the Fail, Warn and Mismatch reports. Constant checks evaluate through a fresh, empty
 * TScriptContext.
 */
#include "script/engine/compiler/script_type_rules.h"

#include "script/engine/script_engine.h"

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
namespace N = ScriptNodes;

} // namespace

// The checks run from the most specific case to the general ones, so the first rule that matches
// gives the score. Scores for comparison: an Integer expression given to a float target scores 2,
// a Double scores 1, and a Variant on either side scores 3.
int TTypeRules::Compat(const TScriptExpr* e, const TScriptType* to) {
    const TScriptType* from = e->Type;
    // An untyped parameter accepts only an expression that can be assigned to.
    if (!to)
        return e->Assignable() ? 1 : -1; // untyped parameter
    if (from == to)
        return 0;
    // A bracket list has no settled type of its own, so it is judged by the target alone. It fits
    // a set, any array or a Variant, and Coerce later builds the matching value.
    if (dynamic_cast<const BracketExpr*>(e))
        return to->Kind == K::Set || to->IsArray() || to->Kind == K::Variant ? 1 : -1;
    if (to->Kind == K::Variant)
        return 3;
    // A Variant converts to any type except a record.
    if (from->Kind == K::Variant)
        return to->Kind == K::Record ? -1 : 3;
    if (to->IsInteger())
        return from->IsInteger() ? 1 : -1;
    // Two enums match only when their name lists are equal, and then the match is exact.
    if (to->Kind == K::Enum)
        return from->Kind == K::Enum && from->EnumNames == to->EnumNames ? 0 : -1;
    if (to->Kind == K::Char) {
        if (from->Kind == K::Char)
            return 0;
        // A string constant fits a Char only when its value is one character long. An empty
        // context is enough to evaluate it because the expression is constant.
        if (from->Kind == K::String && e->IsConst()) {
            TScriptContext c;
            return const_cast<TScriptExpr*>(e)->EvalStr(c).size() == 1 ? 1 : -1;
        }
        return -1;
    }
    if (to->IsFloat())
        return from->IsFloat() ? 1 : from->IsInteger() ? 2 : -1;
    if (to->Kind == K::String)
        return from->Kind == K::String || from->Kind == K::Char ? 1 : -1;
    if (to->Kind == K::Boolean)
        return from->Kind == K::Boolean ? 0 : -1;
    if (to->Kind == K::Class) {
        if (from->Kind == K::Nil)
            return 1;
        if (from->Kind == K::Class)
            return from->Class->InheritsFrom(to->Class) ? 1 : -1;
        return from->Kind == K::Pointer ? 2 : -1;
    }
    if (to->Kind == K::Pointer)
        return from->Kind == K::Class || from->Kind == K::Nil || from->Kind == K::Pointer ? 1 : -1;
    if (to->Kind == K::Set)
        return from->Kind == K::Set ? 1 : -1;
    if (to->Kind == K::DynArray || to->Kind == K::OpenArray) {
        if (from->Kind == K::Nil && to->Kind == K::DynArray)
            return 1;
        if (!from->IsArray())
            return -1;
        // An open array of Variant takes an array of any element type.
        if (to->Elem == C.tVariant && to->Kind == K::OpenArray)
            return 1;
        // Elements match either as the same type object or as two types of the same kind.
        return from->Elem == to->Elem || (from->Elem && to->Elem && from->Elem->Kind == to->Elem->Kind) ? 1
                                                                                                        : -1;
    }
    if (to->Kind == K::Procedure) {
        if (from->Kind == K::Nil)
            return 1;
        return from->Kind == K::Procedure && SameSignature(from->Signature, to->Signature) ? 1 : -1;
    }
    // Records and static arrays match only by type name, and only exactly.
    if (to->Kind == K::Record || to->Kind == K::StaticArray)
        return from->Kind == to->Kind && from->Name == to->Name ? 0 : -1;
    return -1;
}

TScriptExprPtr TTypeRules::Coerce(TScriptExprPtr e, TScriptType* to, const TScriptPos& where) {
    if (!to || e->Type == to)
        return e;
    if (auto* b = dynamic_cast<BracketExpr*>(e.get()))
        return CoerceBracket(*b, to, where);
    if (Compat(e.get(), to) < 0)
        C.Mismatch(to, e->Type, where);
    const TScriptType* from = e->Type;
    // A float literal given to a Currency target is scaled straight from its source text into the
    // integer Currency form. If that text fails to parse, the code falls through to a general
    // Convert.
    if (const auto* f = dynamic_cast<const FloatLiteralExpr*>(e.get()); f && to->Kind == K::Currency) {
        int64_t scaled = 0;
        if (ScriptConv::TextToCurrency(f->Text, scaled))
            return N::Const(TScriptValue::Curr(scaled), to);
    }
    if (to->Kind == K::Char && from->Kind == K::String) {
        TScriptContext c;
        // Past Compat, a String source reaching a Char target is a one-character constant. Its
        // character code is stored as an integer constant of the Char type.
        return N::Const(TScriptValue::Int(e->EvalStr(c)[0].unicode()), to);
    }
    // nil given to a dynamic array or a procedure type becomes that type's default value.
    if (from->Kind == K::Nil && (to->Kind == K::DynArray || to->Kind == K::Procedure))
        return N::Const(ScriptConv::DefaultValue(to), to);
    if ((to->Kind == K::Class || to->Kind == K::Pointer) &&
        (from->Kind == K::Class || from->Kind == K::Nil || from->Kind == K::Pointer)) {
        // Class and pointer values are retyped in place, with no conversion node. The generic
        // pointer type is the exception: it keeps the source's own type.
        if (to != C.tPointer)
            e->Type = to;
        return e;
    }
    if (to->IsArray() && from->IsArray())
        return e;
    if (to->Kind == K::Set && from->Kind == K::Set)
        return e;
    if ((to->IsValueAggregate()) && from->Kind == to->Kind)
        return e;
    if (to->Kind == K::Procedure)
        return e;
    // An integer is passed through unchanged only when the target's range covers the source's
    // range. Otherwise the Convert below wraps the value into the target.
    if (to->IsInteger() && from->IsInteger() && !NeedsWrap(from, to))
        return e;
    return N::Convert(std::move(e), to);
}

// A bracket list becomes a set or an array of the type it is given to.
TScriptExprPtr TTypeRules::CoerceBracket(BracketExpr& b, TScriptType* to, const TScriptPos& where) {
    if (to->Kind == K::Set) {
        std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items;
        for (auto& [lo, hi] : b.Items) {
            // The positions are taken before lo and hi are moved into Coerce, so that later
            // warnings can still point at them.
            const TScriptPos lw = lo->Where, hw = hi ? hi->Where : lw;
            // Elements are checked twice. Before coercion, integer constants outside 0..255 are
            // errors. After coercion to the element type, Char constants above #255 are warnings.
            CheckSetElement(*lo, lw, false);
            if (hi)
                CheckSetElement(*hi, hw, false);
            // A set type with no element type keeps each element's own type.
            items.push_back({Coerce(std::move(lo), to->Elem ? to->Elem : lo->Type, where),
                             hi ? Coerce(std::move(hi), to->Elem ? to->Elem : hi->Type, where) : nullptr});
            CheckSetElement(*items.back().first, lw, true);
            if (items.back().second)
                CheckSetElement(*items.back().second, hw, true);
        }
        return N::SetBuild(std::move(items), to);
    }
    if (to->IsArray() || to->Kind == K::Variant) {
        TScriptType* elem = to->IsArray() ? to->Elem : C.tVariant;
        std::vector<TScriptExprPtr> items;
        for (auto& [lo, hi] : b.Items) {
            // A range a..b cannot stand in an array or Variant bracket list.
            if (hi)
                C.Mismatch(to, hi->Type, where);
            items.push_back(Coerce(std::move(lo), elem, where));
        }
        TScriptType* at = to;
        // A Variant target gets a variant array, built first and then converted to Variant.
        if (to->Kind == K::Variant) {
            at = C.tVarArray;
            return N::Convert(N::ArrayBuild(std::move(items), at), to);
        }
        return N::ArrayBuild(std::move(items), at);
    }
    // Any other target type cannot take a bracket list.
    C.Fail(QStringLiteral("Type mismatch: '%1' and '[...]'").arg(to->Name), where);
}

// A constant element of a set constructor, as written (coerced: as the set's element). A set holds
// the ordinals 0..255: a number outside them could never be a member, so it is refused. Sets of Char
// hold every character here; Delphi narrows their elements to bytes, so a script that relies on a
// character above #255 in a set is told.
void TTypeRules::CheckSetElement(TScriptExpr& e, const TScriptPos& where, bool coerced) {
    // Only constants are checked. Before coercion the check applies to integers, and after
    // coercion to Chars.
    if (!e.IsConst() || !(coerced ? e.Type->Kind == K::Char : e.Type->IsInteger()))
        return;
    TScriptContext c;
    const int64_t v = e.EvalInt(c);
    if (!coerced) {
        if (v < 0 || v > 255)
            C.Fail(QStringLiteral("Constant expression violates subrange bounds: set element %1 is outside "
                                  "0..255")
                       .arg(v),
                   where);
        return;
    }
    // For example, a Char of value 256 warns with "#$0100": the value is hex, upper case, and
    // padded to four digits.
    if (v > 255)
        C.Warn(QStringLiteral("Set element #$%1 is above #255: kept here, narrowed to a byte by Delphi")
                   .arg(QString::number(v, 16).toUpper().rightJustified(4, QChar('0'))),
               where);
}

// True when the target's ordinal range does not cover the source's range on either end.
bool TTypeRules::NeedsWrap(const TScriptType* from, const TScriptType* to) {
    return to->OrdLow() > from->OrdLow() || to->OrdHigh() < from->OrdHigh();
}

TScriptExprPtr TTypeRules::Cast(TScriptExprPtr e, TScriptType* to, const TScriptPos& where) {
    TScriptType* from = e->Type;
    if (to->Kind == K::Class || to->Kind == K::Pointer) {
        if (from->Kind != K::Class && from->Kind != K::Nil && from->Kind != K::Pointer &&
            from->Kind != K::Variant && !from->IsInteger())
            C.Fail(QStringLiteral("Invalid type cast"), where);
        if (from->Kind == K::Variant)
            return N::Convert(std::move(e), to);
        // Integer to object: at run time the integer is looked up as an engine handle. The lambda
        // holds only a raw pointer, and ownership of e goes to the new node through Keep.
        if (from->IsInteger()) {
            // TObject(n): the object whose number n is (see Integer(obj))
            TScriptExpr* inner = e.get();
            return N::Lambda(
                [inner](TScriptContext& c) { return c.Engine->ObjectOfHandle(inner->EvalInt(c)); }, to,
                Keep(std::move(e)));
        }
        // Class, pointer and nil sources are simply retyped.
        e->Type = to;
        return e;
    }
    if (to->IsOrdinal())
        return CastToOrdinal(std::move(e), to, where);
    return Coerce(std::move(e), to, where);
}

// Type(e) for an ordinal type: from another ordinal, a variant, a one-character string, or the
// address of an object.
TScriptExprPtr TTypeRules::CastToOrdinal(TScriptExprPtr e, TScriptType* to, const TScriptPos& where) {
    TScriptType* from = e->Type;
    if (from->IsOrdinal()) {
        // A Boolean first becomes an Integer 0 or 1, so that Convert receives a number.
        if (from->Kind == K::Boolean) {
            TScriptExpr* inner = e.get();
            e = N::Lambda(
                [inner](TScriptContext& c) { return TScriptValue::Int(inner->EvalBool(c) ? 1 : 0); },
                C.tInteger, Keep(std::move(e)));
        }
        return N::Convert(std::move(e), to);
    }
    if (from->Kind == K::Variant || (from->Kind == K::String && to->Kind == K::Char))
        return N::Convert(std::move(e), to);
    // An object, pointer or nil becomes its engine handle, wrapped to the range of the target
    // kind.
    if (from->Kind == K::Class || from->Kind == K::Pointer || from->Kind == K::Nil) {
        TScriptExpr* inner = e.get();
        return N::Lambda(
            [inner, to](TScriptContext& c) {
                return TScriptValue::Int(
                    ScriptConv::WrapToType(c.Engine->HandleOf(inner->Eval(c)), to->Kind));
            },
            to, Keep(std::move(e)));
    }
    C.Fail(QStringLiteral("Invalid type cast"), where);
}

// Two Cardinals keep 32 unsigned bits; a Cardinal with a signed type widens both to Int64.
TScriptType* TTypeRules::IntResult(const TScriptType* a, const TScriptType* b) const {
    // For example, Cardinal with Cardinal gives Cardinal, Cardinal with Integer gives Int64, and
    // Integer with Integer gives Integer.
    if (a->Kind == K::Cardinal && b->Kind == K::Cardinal)
        return C.tCardinal;
    if (a->Kind == K::Int64 || b->Kind == K::Int64 || a->Kind == K::Cardinal || b->Kind == K::Cardinal)
        return C.tInt64;
    return C.tInteger;
}

// Types are compared by structure: class identity, enum names, names for records, sets and
// procedures, and element types for arrays. Any other pair of the same kind counts as the same.
bool TTypeRules::SameType(const TScriptType* a, const TScriptType* b) {
    if (a == b)
        return true;
    if (!a || !b || a->Kind != b->Kind)
        return false;
    switch (a->Kind) {
    case K::Class:
        return a->Class == b->Class;
    case K::Enum:
        return a->EnumNames == b->EnumNames;
    case K::Record:
    case K::Set:
    case K::Procedure:
        return a->Name == b->Name;
    case K::StaticArray:
    case K::DynArray:
    case K::OpenArray:
        return SameType(a->Elem, b->Elem);
    default:
        return true;
    }
}

bool TTypeRules::SameSignature(const TScriptRoutine* a, const TScriptRoutine* b) {
    // A missing signature on either side matches anything.
    if (!a || !b)
        return true;
    if (a->Params.size() != b->Params.size() || !SameType(a->Result, b->Result))
        return false;
    for (size_t i = 0; i < a->Params.size(); ++i)
        if (a->Params[i].Refers() != b->Params[i].Refers() || !SameType(a->Params[i].Type, b->Params[i].Type))
            return false;
    return true;
}

// The name is looked up without regard to case. The result is -1 when the name is absent.
int TTypeRules::EnumIndex(const TScriptType* t, const QString& name) {
    for (int i = 0; i < t->EnumNames.size(); ++i)
        if (t->EnumNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace ScriptCompile
