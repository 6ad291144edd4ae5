/*
 * Compiles Pascal-like expressions into tree nodes by recursive descent, one method per precedence
 * level: relational, then additive (simple), then multiplicative (term), unary, and designators
 * with their selectors over factors. Until its use is known, each piece is an Operand: a value
 * expression, a group of routines (with an optional object), a built-in, or a type reference;
 * ParseExprAsValue then turns it into a value, calling a routine group with no arguments. BinaryOp
 * chooses the operand and result types of every binary node. Each operator raises C.ExprDepth, and
 * the TNestingScope at each level restores it. String indexing and host properties have their own
 * nodes, which also run host getters and setters and map host exceptions to script errors.
 */
#include "script/engine/compiler/script_expr_compiler.h"

#include "script/engine/compiler/script_builtins.h"
#include "script/engine/compiler/script_decl_compiler.h"
#include "script/engine/compiler/script_type_rules.h"
#include "script/engine/vm/script_codegen.h"

#include <algorithm>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
namespace N = ScriptNodes;

// The nearest class, itself or a parent, with a hook for properties without their own reader.
const TScriptMemberRead* FindRead(TScriptClass* cls) {
    // Walks up the parent chain from cls and returns the first class whose read hook is set. A
    // null cls, or a chain with no hook, gives nullptr.
    for (; cls; cls = cls->Parent())
        if (cls->ReadHook())
            return &cls->ReadHook();
    return nullptr;
}

// Same walk as FindRead but for the write hook; PropNode::Write falls back to it when the property
// has no setter of its own.
const TScriptMemberWrite* FindWrite(TScriptClass* cls) {
    for (; cls; cls = cls->Parent())
        if (cls->WriteHook())
            return &cls->WriteHook();
    return nullptr;
}

} // namespace

// The index is read straight from its variable's cell when IdxSlot is set, and evaluated as a tree
// otherwise. The fast path reads the character directly only when the string is a plain variable
// that currently holds a Str value and the index is in range.
int64_t StrElemExpr::EvalInt(TScriptContext& c) {
    const int64_t i = IdxSlot >= 0 ? (IdxGlobal ? c.Globals : c.Frame)[IdxSlot].I : Idx->EvalInt(c);
    if (Slot >= 0) {
        const TScriptValue& v = (Global ? c.Globals : c.Frame)[Slot];
        // 1 <= i <= size as one comparison
        if (v.Kind == TScriptValueKind::Str &&
            static_cast<uint64_t>(i - 1) < static_cast<uint64_t>(v.S.size())) [[likely]]
            return v.S[static_cast<qsizetype>(i - 1)].unicode();
    }
    // Every other case goes here: a string that is not a plain variable, a cell of another kind,
    // or an index out of range. CharAt evaluates the string, converts it if needed, and raises the
    // range error.
    return CharAt(c, i);
}

// The index first, as the tree evaluates it; a string of another kind is left to the tree.
bool StrElemExpr::EmitInto(ScriptVm::TCodeGen& g, ScriptVm::TReg dst) {
    using ScriptVm::TCat;
    // The result must go to an integer register, since a character is its code. The string must
    // also compile to a string-category register. Returning false means nothing was emitted.
    if (dst.Cat != TCat::Int || ScriptVm::TCodeGen::CatOf(Str->Type) != TCat::Str)
        return false;
    // Temporaries taken after this mark for the index and the string are handed back before CharAt
    // is emitted. The instruction reads them as its operands: destination, string, and C for the
    // index.
    const size_t mark = g.Mark();
    const ScriptVm::TReg i = g.Held(*Idx, Str.get());
    const ScriptVm::TReg s = g.Value(*Str);
    g.Release(mark);
    g.Emit(ScriptVm::TOp::CharAt, dst.Off, s.Off).C = i.Off;
    return true;
}

namespace {
// Statement for "c := s[i]" where c is a Char variable and both s and i are plain variables. It
// writes the character code straight into c's cell instead of going through a general assignment.
struct StoreCharNode final : TScriptStmt {
    std::unique_ptr<StrElemExpr> Value;
    int Slot = 0;
    bool Global = false;
    // The qualified call skips virtual dispatch and runs the fast path of StrElemExpr::EvalInt
    // directly.
    void Exec(TScriptContext& c) override {
        (Global ? c.Globals : c.Frame)[Slot].I = Value->StrElemExpr::EvalInt(c);
    }
    // a global is a register of the main block only
    bool Emit(ScriptVm::TCodeGen& g) override {
        if (Global && !g.IsMain())
            return false;
        // The character code is computed straight into the variable's own register, in the integer
        // category.
        g.Into(*Value, ScriptVm::TCodeGen::Slot(Slot, ScriptVm::TCat::Int));
        return true;
    }
};
} // namespace

// Returns nullptr and leaves target and value untouched unless every condition holds, so the
// caller can still build an ordinary assignment. The value must be a StrElemExpr whose string and
// index are plain variables (Slot and IdxSlot set by IndexOnce). The target must be a plain Char
// variable. On success it takes value and empties target.
TScriptStmtPtr StrElemExpr::StoreInto(TScriptExprPtr& target, TScriptExprPtr& value) {
    auto* se = dynamic_cast<StrElemExpr*>(value.get());
    int slot = 0;
    bool global = false;
    // a Char variable's cell holds its code as an integer
    if (!se || se->Slot < 0 || se->IdxSlot < 0 || target->Type->Kind != TScriptTypeKind::Char ||
        !ScriptNodes::PlainVariable(*target, slot, global))
        return nullptr;
    auto n = std::make_unique<StoreCharNode>();
    n->Slot = slot;
    n->Global = global;
    // The dynamic_cast above has already shown the value is a StrElemExpr, so the static_cast only
    // transfers ownership.
    n->Value.reset(static_cast<StrElemExpr*>(value.release()));
    // The target node is no longer needed: the new statement stores into the slot it names.
    target.reset();
    return n;
}

// The character of any string expression, or the range error.
int64_t StrElemExpr::CharAt(TScriptContext& c, int64_t i) {
    // Peek may return a reference into temp rather than into a variable. When the value is not a
    // string, temp is reused for its string form, so s stays valid until the function returns.
    TScriptValue temp;
    const TScriptValue& v = Str->Peek(c, temp);
    const QString& s = v.Kind == TScriptValueKind::Str ? v.S : (temp = TScriptValue::Str(v.ToStr())).S;
    // Indexes are 1-based: for "abc", i = 1 gives 'a' and i = 3 gives 'c', while i = 0 or i = 4
    // raise ERangeError.
    if (i < 1 || i > s.size())
        throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
    return s[static_cast<qsizetype>(i - 1)].unicode();
}

// The object's value is kept in the caller's hold for as long as the getter or setter runs. A nil
// object raises EAccessViolation before any index is evaluated.
TObject* PropNode::Self(TScriptContext& c, TScriptValue& hold) {
    hold = Obj->Eval(c);
    TObject* o = hold.Obj();
    if (!o)
        throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
    return o;
}

// Indexes are evaluated left to right, after the object. A property without indexes gets an empty
// vector.
std::vector<TScriptValue> PropNode::IndexValues(TScriptContext& c) {
    std::vector<TScriptValue> r;
    for (auto& e : Index)
        r.push_back(e->Eval(c));
    return r;
}

// Order: object, indexes, then the read. The property's own Get comes first; otherwise the nearest
// read hook of the owner class chain is called with the property's name. Script errors and aborts
// pass through unchanged, while any other host Exception becomes a script error prefixed with the
// engine's host error prefix. The value read is converted to the property's declared type.
TScriptValue PropNode::Eval(TScriptContext& c) {
    TScriptValue hold;
    TObject* o = Self(c, hold);
    const auto idx = IndexValues(c);
    TScriptValue v;
    try {
        if (Info.Def->Get) {
            v = Info.Def->Get(o, idx);
        } else if (const auto* hook = FindRead(Info.Owner)) {
            v = (*hook)(o, Info.Def->Name);
        } else {
            throw EScriptError(QStringLiteral("Property '%1' cannot be read").arg(Name));
        }
    } catch (const EScriptError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    }
    return ScriptConv::ConvertTo(v, Type);
}

// Mirrors Eval: object, indexes, then the property's own Set or the nearest write hook, with the
// same handling of exceptions. The value is passed as given, without conversion.
void PropNode::Write(TScriptContext& c, const TScriptValue& value) {
    TScriptValue hold;
    TObject* o = Self(c, hold);
    const auto idx = IndexValues(c);
    try {
        if (Info.Def->Set) {
            Info.Def->Set(o, idx, value);
        } else if (const auto* hook = FindWrite(Info.Owner)) {
            (*hook)(o, Info.Def->Name, value);
        } else {
            throw EScriptError(QStringLiteral("Property '%1' cannot be written").arg(Name));
        }
    } catch (const EScriptError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    }
}

// Turns a bare routine group into a procedure value. A group reached through an object expression
// is rejected. When want is given, the last overload whose signature matches it is chosen;
// otherwise the first one is used. The new procedure type takes want's name when the signatures
// match and the routine's name otherwise.
TScriptExprPtr TExprCompiler::RoutineValue(const Operand& o, const TScriptType* want,
                                           const TScriptPos& where) {
    if (o.K != Operand::Routines || o.Rs.empty() || o.E)
        C.Fail(QStringLiteral("Variable expected"), where);
    const TScriptRoutine* r = o.Rs.front();
    // Example: with overloads P(Integer) and P(string), and a want whose signature takes a string,
    // r becomes P(string). When nothing matches, r stays P(Integer).
    for (const TScriptRoutine* x : o.Rs)
        if (want && C.Rules->SameSignature(x, want->Signature))
            r = x;
    // Methods cannot become procedure values here, even when named without an object.
    if (r->OwnerClass)
        C.Fail(QStringLiteral("Variable expected"), where);
    // Routines above level 1 are reported as local procedures and cannot be taken as values.
    if (r->Level > 1)
        C.Fail(QStringLiteral("Local procedure '%1' cannot be used as a procedure value").arg(r->Name),
               where);
    const bool fits = want && C.Rules->SameSignature(r, want->Signature);
    TScriptType* t = C.NewType(K::Procedure, fits ? want->Name : r->Name);
    t->Signature = r;
    return N::ProcRef(r, t);
}

// The lowest precedence level is the relational one, and its operand is forced to a value.
TScriptExprPtr TExprCompiler::ParseExpr() {
    return ParseExprAsValue(ParseRelational());
}

// A left-associative chain of comparisons, in and is, whose operands are simple expressions, so "a
// = b = c" parses as "(a = b) = c". The scope restores C.ExprDepth on return, undoing the
// increments CombineWith made for each operator.
Operand TExprCompiler::ParseRelational() {
    TNestingScope chain(C.ExprDepth);
    Operand left = ParseSimple();
    for (;;) {
        N::Op op;
        switch (C.Tok.Kind) {
        case T::Eq:
            op = N::Op::Eq;
            break;
        case T::Ne:
            op = N::Op::Ne;
            break;
        case T::Lt:
            op = N::Op::Lt;
            break;
        case T::Le:
            op = N::Op::Le;
            break;
        case T::Gt:
            op = N::Op::Gt;
            break;
        case T::Ge:
            op = N::Op::Ge;
            break;
        case T::KwIn:
            op = N::Op::In;
            break;
        case T::KwIs:
            // The right side of "is" is a class type, not an expression; it yields a Boolean
            // IsClass node. It does not go through CombineWith.
            left = ParseClassOperator(std::move(left), [this](TScriptExprPtr l, TScriptType* ct) {
                return N::IsClass(std::move(l), ct->Class, C.tBoolean);
            });
            continue;
        default:
            return left;
        }
        // The combined node becomes the new left operand, so each further operator nests the tree
        // one level deeper.
        left = CombineWith(std::move(left), op, [this] { return ParseSimple(); });
    }
}

// Each operator of a chain makes the tree one level taller (the caller restores the depth).
template <typename F> Operand TExprCompiler::CombineWith(Operand left, N::Op op, F parseRight) {
    // Depth is raised before the right side is parsed, so a long chain such as a+b+c+d counts one
    // level per operator. where is the operator's own position and is used in error reports.
    const TScriptPos where = C.Tok.Where;
    ++C.ExprDepth;
    C.EnterNesting();
    C.Next();
    Operand right = parseRight();
    return ValueOp(C.Checkpoint(BinaryOp(op, ParseExprAsValue(std::move(left)),
                                         ParseExprAsValue(std::move(right)), where)),
                   where);
}

// Shared by "is" and "as": consumes the operator and forces the left side to a value. It then
// parses the right side as an unnamed type through the declaration compiler. Both sides must be of
// class kind, or a mismatch is reported.
template <typename Make> Operand TExprCompiler::ParseClassOperator(Operand left, Make make) {
    const TScriptPos where = C.Tok.Where;
    C.Next();
    TScriptExprPtr l = ParseExprAsValue(std::move(left));
    TScriptType* ct = C.Decl->ParseType(QString());
    C.CheckPoison(ct);
    if (ct->Kind != K::Class || l->Type->Kind != K::Class)
        C.Mismatch(l->Type, ct, where);
    return ValueOp(make(std::move(l), ct), where);
}

// An additive chain whose first operand is a term.
Operand TExprCompiler::ParseSimple() {
    return ContinueSimple(ParseTerm());
}

// Continues an additive chain after a first term that the caller has already compiled into an
// expression.
Operand TExprCompiler::ParseSimpleAfter(TScriptExprPtr first, const TScriptPos& where) {
    return ContinueSimple(ValueOp(std::move(first), where));
}

// The operators are +, -, or and xor, each with a term as its right side, left-associative: "a - b
// - c" is "(a - b) - c". Any other token ends the chain and is left for the caller.
Operand TExprCompiler::ContinueSimple(Operand left) {
    TNestingScope chain(C.ExprDepth);
    for (;;) {
        N::Op op;
        switch (C.Tok.Kind) {
        case T::Plus:
            op = N::Op::Add;
            break;
        case T::Minus:
            op = N::Op::Sub;
            break;
        case T::KwOr:
            op = N::Op::Or;
            break;
        case T::KwXor:
            op = N::Op::Xor;
            break;
        default:
            return left;
        }
        left = CombineWith(std::move(left), op, [this] { return ParseTerm(); });
    }
}

// The multiplicative level: *, /, div, mod, and, shl and shr, each with a unary right side. "as"
// is handled here as well, so it binds as tightly as *.
Operand TExprCompiler::ParseTerm() {
    TNestingScope chain(C.ExprDepth);
    Operand left = ParseUnary();
    for (;;) {
        N::Op op;
        switch (C.Tok.Kind) {
        case T::Star:
            op = N::Op::Mul;
            break;
        case T::Slash:
            op = N::Op::Div;
            break;
        case T::KwDiv:
            op = N::Op::IntDiv;
            break;
        case T::KwMod:
            op = N::Op::Mod;
            break;
        case T::KwAnd:
            op = N::Op::And;
            break;
        case T::KwShl:
            op = N::Op::Shl;
            break;
        case T::KwShr:
            op = N::Op::Shr;
            break;
        case T::KwAs:
            left = ParseClassOperator(std::move(left), [](TScriptExprPtr l, TScriptType* ct) {
                return N::AsClass(std::move(l), ct->Class, ct);
            });
            continue;
        default:
            return left;
        }
        left = CombineWith(std::move(left), op, [this] { return ParseUnary(); });
    }
}

// Each unary level counts one level of depth, so repeated prefixes such as "not not x" deepen too.
// Only value operands go through Checkpoint; routine groups and type references are returned as
// they are for the caller to use.
Operand TExprCompiler::ParseUnary() {
    TNestingScope nest(C.ExprDepth);
    ++C.ExprDepth;
    C.EnterNesting();
    Operand o = ParseUnaryInner();
    if (o.K == Operand::Value)
        o.E = C.Checkpoint(std::move(o.E));
    return o;
}

// Prefix operators are not, -, + and @; anything else is a designator.
Operand TExprCompiler::ParseUnaryInner() {
    const TScriptPos where = C.Tok.Where;
    if (C.Accept(T::KwNot)) {
        TScriptExprPtr e = ParseExprAsValue(ParseUnary());
        // "not" accepts Booleans, integers (bitwise) and Variants.
        if (!(e->Type->Kind == K::Boolean || e->Type->IsInteger() || e->Type->Kind == K::Variant))
            C.Mismatch(C.tBoolean, e->Type, where);
        return ValueOp(N::Not(std::move(e)), where);
    }
    if (C.Accept(T::Minus)) {
        TScriptExprPtr e = ParseExprAsValue(ParseUnary());
        if (!(e->Type->IsNumeric() || e->Type->Kind == K::Variant))
            C.Mismatch(QStringLiteral("number"), e->Type, where);
        // A minus before a float literal is folded into the literal; its text is negated too.
        // Example: V = 2.5 with Text "2.5" becomes -2.5 with "-2.5", and negating that again gives
        // back 2.5 with "2.5".
        if (auto* f = dynamic_cast<FloatLiteralExpr*>(e.get())) {
            f->V = -f->V;
            f->Text = f->Text.startsWith('-') ? f->Text.mid(1) : "-" + f->Text;
            return ValueOp(std::move(e), where);
        }
        // Every integer kind other than Int64 is coerced to Integer before negation, so negating a
        // Byte or a Cardinal yields an Integer node.
        if (e->Type->IsInteger() && e->Type->Kind != K::Int64)
            e = C.Rules->Coerce(std::move(e), C.tInteger, where);
        return ValueOp(N::Neg(std::move(e)), where);
    }
    // Unary plus adds no node; the operand is parsed again at the unary level.
    if (C.Accept(T::Plus))
        return ParseUnary();
    // "@" on a routine name gives a procedure value without a wanted signature, so the first
    // overload is taken.
    if (C.Accept(T::At)) {
        Operand o = ParseDesignator();
        // @ of a procedural variable is the procedure value it holds
        if (o.K == Operand::Value && o.E->Type && o.E->Type->Kind == K::Procedure)
            return o;
        return ValueOp(RoutineValue(o, nullptr, where), where);
    }
    return ParseDesignator();
}

// Wraps a finished expression as a Value operand at the given position.
Operand TExprCompiler::ValueOp(TScriptExprPtr e, const TScriptPos& where) {
    Operand o;
    o.K = Operand::Value;
    o.E = std::move(e);
    o.Where = where;
    return o;
}

// A call keeps the routine's name, which a procedure used as a value is reported by.
Operand TExprCompiler::Named(Operand o, const QString& name) {
    // Used when building call results, so that ParseExprAsValue can name a procedure that returns
    // nothing.
    o.Name = name;
    return o;
}

// Chooses types by the operands' kinds, in a fixed order of cases: in, sets, Variant, strings and
// Chars, Booleans, enumerations, references, Currency, shifts, integers, then floating point.
// N::Binary receives the result type followed by the type the operation works in. cmp counts every
// Op from Eq through Ge in their declared order. Operator combinations that no case allows end in
// mismatch().
TScriptExprPtr TExprCompiler::BinaryOp(N::Op op, TScriptExprPtr l, TScriptExprPtr r,
                                       const TScriptPos& where) {
    TScriptType* a = l->Type;
    TScriptType* b = r->Type;
    const bool cmp = op >= N::Op::Eq && op <= N::Op::Ge;
    auto mismatch = [&]() { C.Mismatch(a, b, where); };
    // A set constructor on the right gets a set of the left side's type: in "c in ['a'..'z']" with
    // c a Char, the constructor becomes a set of Char. The left side is tested as an Int64
    // ordinal.
    if (op == N::Op::In) {
        if (dynamic_cast<BracketExpr*>(r.get())) {
            TScriptType* st = C.NewType(K::Set, "set");
            st->Elem = a;
            r = C.Rules->Coerce(std::move(r), st, where);
        }
        if (r->Type->Kind != K::Set || !(a->IsOrdinal() || a->Kind == K::Variant))
            mismatch();
        TScriptType* st = r->Type;
        return N::Binary(op, C.Rules->Cast(std::move(l), C.tInt64, where), std::move(r), C.tBoolean, st);
    }
    const bool lb = dynamic_cast<BracketExpr*>(l.get()) != nullptr;
    const bool rb = dynamic_cast<BracketExpr*>(r.get()) != nullptr;
    // Entered when either side is a set constructor or has a set type. Only +, -, *, =, <>, <= and
    // >= are allowed; < and > report a mismatch.
    if (lb || rb || a->Kind == K::Set || b->Kind == K::Set) {
        TScriptType* st = a->Kind == K::Set ? a : b->Kind == K::Set ? b : nullptr;
        if (!st) {
            // two set constructors: the set of what their elements are
            st = C.NewType(K::Set, "set");
            st->Elem = BracketElemType(lb ? static_cast<BracketExpr&>(*l) : static_cast<BracketExpr&>(*r));
            // An empty or integer constructor on the left yields Integer, so the right constructor
            // decides instead: "[] + ['a']" gives a set of Char.
            if (st->Elem == C.tInteger && lb && rb)
                st->Elem = BracketElemType(static_cast<BracketExpr&>(*r));
        }
        l = C.Rules->Coerce(std::move(l), st, where);
        r = C.Rules->Coerce(std::move(r), st, where);
        if (!(op == N::Op::Add || op == N::Op::Sub || op == N::Op::Mul || op == N::Op::Eq ||
              op == N::Op::Ne || op == N::Op::Le || op == N::Op::Ge))
            mismatch();
        return N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : st, st);
    }
    // A Variant on either side turns the whole operation into a Variant one. Comparisons still
    // give Boolean.
    if (a->Kind == K::Variant || b->Kind == K::Variant) {
        l = C.Rules->Coerce(std::move(l), C.tVariant, where);
        r = C.Rules->Coerce(std::move(r), C.tVariant, where);
        return N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : C.tVariant, C.tVariant);
    }
    const bool aStr = a->Kind == K::String || a->Kind == K::Char;
    const bool bStr = b->Kind == K::String || b->Kind == K::Char;
    // Two Chars compare directly as character codes. Otherwise only + and comparisons are allowed,
    // both done as strings: 'a' + 'b' is the String 'ab'.
    if (aStr && bStr) {
        if (cmp && a->Kind == K::Char && b->Kind == K::Char)
            return N::Binary(op, std::move(l), std::move(r), C.tBoolean, C.tChar);
        if (!(op == N::Op::Add || cmp))
            mismatch();
        l = C.Rules->Coerce(std::move(l), C.tString, where);
        r = C.Rules->Coerce(std::move(r), C.tString, where);
        return N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : C.tString, C.tString);
    }
    if (a->Kind == K::Boolean && b->Kind == K::Boolean) {
        if (!(cmp || op == N::Op::And || op == N::Op::Or || op == N::Op::Xor))
            mismatch();
        return N::Binary(op, std::move(l), std::move(r), C.tBoolean, C.tBoolean);
    }
    // Enumerations compare by ordinal as Integer.
    if (a->Kind == K::Enum && b->Kind == K::Enum && cmp)
        return N::Binary(op, std::move(l), std::move(r), C.tBoolean, C.tInteger);
    // Classes, nil, pointers, procedure values and dynamic arrays compare only with = and <>, as
    // pointers.
    const bool aObj = a->Kind == K::Class || a->Kind == K::Nil || a->Kind == K::Pointer ||
                      a->Kind == K::Procedure || a->Kind == K::DynArray;
    const bool bObj = b->Kind == K::Class || b->Kind == K::Nil || b->Kind == K::Pointer ||
                      b->Kind == K::Procedure || b->Kind == K::DynArray;
    if (aObj && bObj) {
        if (op != N::Op::Eq && op != N::Op::Ne)
            mismatch();
        return N::Binary(op, std::move(l), std::move(r), C.tBoolean, C.tPointer);
    }
    if (!a->IsNumeric() || !b->IsNumeric())
        mismatch();
    if (a->Kind == K::Currency || b->Kind == K::Currency) {
        // Currency with Currency, an integer or a literal stays exact (products: no literals)
        auto exact = [&](const TScriptExprPtr& e) {
            return e->Type->Kind == K::Currency || e->Type->IsInteger() ||
                   (op != N::Op::Mul && dynamic_cast<const FloatLiteralExpr*>(e.get()));
        };
        // Other Currency cases fall through to Extended arithmetic below, such as Currency /
        // Currency or Currency * 1.5 (a literal in a product).
        if ((cmp || op == N::Op::Add || op == N::Op::Sub || op == N::Op::Mul) && exact(l) && exact(r)) {
            l = C.Rules->Coerce(std::move(l), C.tCurrency, where);
            r = C.Rules->Coerce(std::move(r), C.tCurrency, where);
            return N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : C.tCurrency, C.tCurrency);
        }
    }
    // The count is always Int64, and the result follows the left side's size: Byte shl 3 is
    // Integer, Int64 shl 3 is Int64, Cardinal shl 3 is Cardinal.
    if (a->IsInteger() && b->IsInteger() && (op == N::Op::Shl || op == N::Op::Shr)) {
        // a shift keeps the size of what it shifts
        TScriptType* rt = a->Kind == K::Int64 ? C.tInt64 : a->Kind == K::Cardinal ? C.tCardinal : C.tInteger;
        l = C.Rules->Coerce(std::move(l), rt, where);
        r = C.Rules->Coerce(std::move(r), C.tInt64, where);
        return N::Binary(op, std::move(l), std::move(r), rt, rt);
    }
    // Integer arithmetic and comparisons work in IntResult of both types. Only "/" leaves this
    // case, and it always gives a floating-point result.
    if (a->IsInteger() && b->IsInteger() && op != N::Op::Div) {
        TScriptType* rt = C.Rules->IntResult(a, b);
        l = C.Rules->Coerce(std::move(l), rt, where);
        r = C.Rules->Coerce(std::move(r), rt, where);
        return N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : rt, rt);
    }
    // These operators need integers; with a floating-point operand they report a mismatch.
    if (op == N::Op::IntDiv || op == N::Op::Mod || op == N::Op::And || op == N::Op::Or || op == N::Op::Xor ||
        op == N::Op::Shl || op == N::Op::Shr)
        mismatch();
    // Everything left is computed in Extended. Adding or subtracting a number to or from a
    // DateTime relabels the result as DateTime, while DateTime minus DateTime stays Extended. Only
    // the result type changes; the operands are still Extended.
    TScriptType* rt = C.tExtended;
    if (!cmp && (op == N::Op::Add || op == N::Op::Sub) &&
        (a->Kind == K::DateTime || b->Kind == K::DateTime) &&
        !(a->Kind == K::DateTime && b->Kind == K::DateTime && op == N::Op::Sub))
        rt = C.tDateTime;
    l = C.Rules->Coerce(std::move(l), C.tExtended, where);
    r = C.Rules->Coerce(std::move(r), C.tExtended, where);
    TScriptExprPtr n = N::Binary(op, std::move(l), std::move(r), cmp ? C.tBoolean : C.tExtended, C.tExtended);
    if (rt == C.tDateTime)
        n->Type = C.tDateTime;
    return n;
}

// The element type of a set constructor: that of its first element (a one-character text is a
// Char); Integer when it is empty.
TScriptType* TExprCompiler::BracketElemType(const BracketExpr& b) const {
    if (b.Items.empty())
        return C.tInteger;
    // Only the first item decides: "[1, 'a']" gives Integer and "['a', 1]" gives Char.
    TScriptType* t = b.Items.front().first->Type;
    if (t->Kind == K::String || t->Kind == K::Char)
        return C.tChar;
    if (t->IsInteger())
        return C.tInteger;
    // Other ordinals, such as an enumeration or Boolean, keep their own type; non-ordinal elements
    // fall back to Integer.
    return t->IsOrdinal() ? t : C.tInteger;
}

// Resolves the operand and requires a type, so a call of a procedure used as a value fails and
// names it through o.Name.
TScriptExprPtr TExprCompiler::ParseExprAsValue(Operand o) {
    TScriptExprPtr e = OperandExpr(o);
    if (!e->Type) // a procedure has no value
        C.Fail(QStringLiteral("Type mismatch: '%1' has no value").arg(o.Name), o.Where);
    return e;
}

// A Value operand gives up its expression, leaving o.E empty. Routine groups and built-ins are
// called with no arguments, and type names are rejected.
TScriptExprPtr TExprCompiler::OperandExpr(Operand& o) {
    switch (o.K) {
    case Operand::Value:
        return std::move(o.E);
    case Operand::Routines: {
        std::vector<TScriptExprPtr> none;
        return CallRoutines(o, none, o.Where);
    }
    case Operand::BuiltinRoutine: {
        std::vector<TScriptExprPtr> none;
        return CompileBuiltin(C, *o.Builtin, o.Name, none, o.Where);
    }
    case Operand::TypeRef:
        C.Fail(QStringLiteral("Variable expected"), o.Where);
    }
    C.Fail(QStringLiteral("Syntax error"), o.Where);
}

// Literals, nil, parenthesized expressions, set constructors and identifiers; any other token is a
// syntax error.
Operand TExprCompiler::ParseFactor() {
    const TScriptPos where = C.Tok.Where;
    switch (C.Tok.Kind) {
    case T::IntLit: {
        const int64_t v = C.Tok.IntValue;
        C.Next();
        // Literals that fit in 32 bits are Integer and larger ones Int64: 2147483647 is Integer,
        // while 2147483648 is Int64.
        return ValueOp(
            N::Const(TScriptValue::Int(v), v >= INT32_MIN && v <= INT32_MAX ? C.tInteger : C.tInt64), where);
    }
    case T::FloatLit: {
        auto f = std::make_unique<FloatLiteralExpr>();
        f->Type = C.tExtended;
        f->V = C.Tok.FloatValue;
        f->Text = C.Tok.Text;
        C.Next();
        return ValueOp(std::move(f), where);
    }
    case T::StrLit: {
        const QString s = C.Tok.Text;
        C.Next();
        // A one-character string literal becomes a Char constant holding its code: 'A' is Int 65
        // typed Char. An empty or longer literal is a String.
        if (s.size() == 1)
            return ValueOp(N::Const(TScriptValue::Int(s[0].unicode()), C.tChar), where);
        return ValueOp(N::Const(TScriptValue::Str(s), C.tString), where);
    }
    case T::KwNil:
        C.Next();
        return ValueOp(N::Const(TScriptValue::NilObject(), C.tNil), where);
    case T::LParen: {
        C.Next();
        TScriptExprPtr e = ParseExpr();
        C.Expect(T::RParen);
        return ValueOp(std::move(e), where);
    }
    case T::LBracket: {
        C.Next();
        // The constructor starts out typed Variant; its set type comes later from coercion, as in
        // BinaryOp. Each item is a low value with an optional high value after "..". Every item
        // keeps its own position for error messages.
        auto b = std::make_unique<BracketExpr>();
        b->Type = C.tVariant;
        b->Where = where;
        if (!C.Accept(T::RBracket)) {
            do {
                const TScriptPos lw = C.Tok.Where;
                TScriptExprPtr lo = ParseExpr();
                lo->Where = lw;
                TScriptExprPtr hi;
                if (C.Accept(T::DotDot)) {
                    const TScriptPos hw = C.Tok.Where;
                    hi = ParseExpr();
                    hi->Where = hw;
                }
                b->Items.push_back({std::move(lo), std::move(hi)});
            } while (C.Accept(T::Comma));
            C.Expect(T::RBracket);
        }
        return ValueOp(std::move(b), where);
    }
    case T::Ident:
        return ParseIdent();
    default:
        break;
    }
    C.Fail(QStringLiteral("Syntax error"), where);
}

// Members of with statements are searched before ordinary scopes, so a field of a with record
// hides an outer name. Lookup uses the upper-case spelling, so names are case-insensitive. An
// unknown name fails outright unless the context is soft. In that case the error is reported, the
// name is declared as poison, and a silent abort unwinds the rest of this construct.
Operand TExprCompiler::ParseIdent() {
    const TScriptPos where = C.Tok.Where;
    const QString name = C.Tok.Text;
    const QString upper = C.Tok.Upper;
    if (std::optional<Operand> member = WithMember(name, upper, where))
        return std::move(*member);
    const Sym* s = C.Lookup(upper);
    if (!s) {
        if (!C.Soft())
            C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        C.Report(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        C.DeclarePoison(name);
        throw TSilentAbort{};
    }
    C.Next();
    Operand o;
    o.Where = where;
    o.Name = name;
    // SymbolOperand marks variables as used, so it needs a non-const symbol.
    return SymbolOperand(const_cast<Sym&>(*s), std::move(o));
}

// A field or member of a with statement's record or object, innermost first.
std::optional<Operand> TExprCompiler::WithMember(const QString& name, const QString& upper,
                                                 const TScriptPos& where) {
    // Reverse iteration makes the innermost with statement win. Records match only by field name,
    // objects only by a method or property of their class.
    for (auto it = C.Withs.rbegin(); it != C.Withs.rend(); ++it) {
        // a record is reached through a reference to it, an object through its value
        const bool isRecord = it->Type->Kind == K::Record;
        auto base = [&] {
            return it->Global ? N::GlobalVar(it->Slot, it->Type, isRecord)
                              : N::LocalVar(it->Slot, it->Type, isRecord);
        };
        if (isRecord) {
            const int fi = it->Type->FieldIndex(name);
            if (fi >= 0) {
                C.Next();
                return ValueOp(N::Field(base(), fi, it->Type->Fields[static_cast<size_t>(fi)].Type), where);
            }
        } else if (C.Reg->FindMethod(it->Type->Class, upper) || C.Reg->FindProp(it->Type->Class, upper)) {
            C.Next();
            return Member(base(), name, where);
        }
    }
    return std::nullopt;
}

// What a declared name stands for in an expression.
Operand TExprCompiler::SymbolOperand(Sym& s, Operand o) {
    switch (s.K) {
    // A variable is marked used and becomes a variable node; Plain marks it as a bare variable.
    case Sym::kVar:
        C.CheckPoison(s.Type);
        s.Used = true;
        o.E = C.VarNode(s);
        o.E->Where = o.Where;
        o.Plain = true;
        return o;
    case Sym::kConst:
        C.CheckPoison(s.Type);
        o.E = N::Const(s.Value, s.Type);
        return o;
    // A type name becomes a TypeRef, which can be used for casts, for Type.Member, or as a
    // built-in argument.
    case Sym::kType:
        C.NoteClassUse(s.Type);
        o.K = Operand::TypeRef;
        o.Type = s.Type;
        return o;
    case Sym::kRoutines:
        // Pending registrations of the group are resolved before use. An empty group afterwards
        // means registration failed and was already reported.
        C.Reg->ResolvePending(s);
        if (s.Rs.empty()) // its registration failed, which was reported
            throw TSilentAbort{};
        o.K = Operand::Routines;
        o.Rs = s.Rs;
        return o;
    case Sym::kLabel:
        C.Fail(QStringLiteral("Syntax error"), o.Where);
    case Sym::kBuiltin:
        o.K = Operand::BuiltinRoutine;
        o.Builtin = s.Builtin;
        return o;
    }
    C.Fail(QStringLiteral("Syntax error"), o.Where);
}

// A method name wins over a property with the same name. A method becomes a routine group that
// carries the object in E, so the call receives it as self. An indexed property requires its
// bracketed index list right after the name.
Operand TExprCompiler::Member(TScriptExprPtr obj, const QString& name, const TScriptPos& where) {
    TScriptClass* cls = obj->Type->Class;
    const QString upper = name.toUpper();
    if (const auto* ms = C.Reg->FindMethod(cls, upper)) {
        Operand o;
        o.K = Operand::Routines;
        o.Rs = *ms;
        o.E = std::move(obj);
        o.Where = where;
        o.Name = name;
        return o;
    }
    if (const PropInfo* pi = C.Reg->FindProp(cls, upper)) {
        auto p = Property(std::move(obj), *pi, name, where);
        if (!pi->IndexTypes.empty()) {
            C.Expect(T::LBracket);
            ParsePropertyIndexes(*p, where);
            C.Expect(T::RBracket);
        }
        return ValueOp(std::move(p), where);
    }
    C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
}

// The node copies the PropInfo; indexes are added afterwards by ParsePropertyIndexes.
std::unique_ptr<PropNode> TExprCompiler::Property(TScriptExprPtr obj, const PropInfo& pi, const QString& name,
                                                  const TScriptPos& where) {
    auto p = std::make_unique<PropNode>();
    p->Type = pi.Type;
    p->Where = where;
    p->Info = pi;
    p->Name = name;
    p->Obj = std::move(obj);
    return p;
}

void TExprCompiler::ParsePropertyIndexes(PropNode& p, const TScriptPos& where) {
    // The number of indexes is fixed by IndexTypes, and each one is coerced to its declared type.
    // For a two-index property, "P[1]" fails at the Expect for the comma.
    for (size_t i = 0; i < p.Info.IndexTypes.size(); ++i) {
        if (i)
            C.Expect(T::Comma);
        p.Index.push_back(C.Rules->Coerce(ParseExpr(), p.Info.IndexTypes[i], where));
    }
}

// A factor followed by any number of ".", "[", "(" and "^" selectors, applied left to right. A "("
// after something that cannot be called ends the designator, leaving the parenthesis to the
// caller.
Operand TExprCompiler::ParseDesignator() {
    Operand o = ParseFactor();
    for (;;) {
        const TScriptPos where = C.Tok.Where;
        switch (C.Tok.Kind) {
        case T::Dot: {
            C.Next();
            const QString name = C.ExpectIdent();
            o = DotSelector(std::move(o), name, where);
            break;
        }
        case T::LBracket:
            C.Next();
            o = ValueOp(IndexSelector(ParseExprAsValue(std::move(o)), where), where);
            break;
        case T::LParen:
            if (!Callable(o))
                return o;
            C.Next();
            o = CallSelector(std::move(o), where);
            break;
        case T::Caret: // only a pointer is dereferenced (to itself: pointers name objects here)
            // Non-value operands and values without a type pass; "^" adds no node.
            if (o.K == Operand::Value && o.E->Type && o.E->Type->Kind != K::Pointer)
                C.Fail(QStringLiteral("Illegal qualifier"), where);
            C.Next();
            break;
        default:
            return o;
        }
    }
}

// A type reference is looked up as Type.Member. Otherwise the operand is forced to a value:
// records resolve the name as a field, classes as a method or property.
Operand TExprCompiler::DotSelector(Operand o, const QString& name, const TScriptPos& where) {
    if (o.K == Operand::TypeRef)
        return TypeMember(o.Type, name, where);
    TScriptExprPtr e = ParseExprAsValue(std::move(o));
    if (e->Type->Kind == K::Record) {
        const int fi = e->Type->FieldIndex(name);
        if (fi < 0)
            C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        TScriptType* ft = e->Type->Fields[static_cast<size_t>(fi)].Type;
        C.CheckPoison(ft);
        return ValueOp(N::Field(std::move(e), fi, ft), where);
    }
    if (e->Type->Kind == K::Class)
        return Member(std::move(e), name, where);
    C.Fail(QStringLiteral("Record, class or object type expected"), where);
}

// Type.Name: a constructor or method of a class, or a value of an enumeration.
Operand TExprCompiler::TypeMember(TScriptType* type, const QString& name, const TScriptPos& where) {
    if (type->Kind == K::Class) {
        const auto* ms = C.Reg->FindMethod(type->Class, name.toUpper());
        if (!ms)
            C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        Operand m;
        m.K = Operand::Routines;
        m.Rs = *ms;
        // CtorClass remembers the class named before the dot, which CallRoutines uses for a
        // constructor's result type.
        m.CtorClass = type->Class;
        m.Where = where;
        m.Name = name;
        return m;
    }
    if (type->Kind == K::Enum) {
        // An enumeration value becomes a constant holding its ordinal, typed with the enumeration.
        const int i = C.Rules->EnumIndex(type, name);
        if (i < 0)
            C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        return ValueOp(N::Const(TScriptValue::Int(i), type), where);
    }
    C.Fail(QStringLiteral("Syntax error"), where);
}

// "a[i, j]" is handled as "a[i][j]", each index applying to the previous result. When an
// intermediate result is an object, every remaining index goes to its default property.
// DefaultProperty consumes the closing bracket itself, so this returns at once.
TScriptExprPtr TExprCompiler::IndexSelector(TScriptExprPtr e, const TScriptPos& where) {
    do {
        if (e->Type->Kind == K::Class)
            return DefaultProperty(std::move(e), where);
        e = IndexOnce(std::move(e), where);
        e->Where = where;
    } while (C.Accept(T::Comma));
    C.Expect(T::RBracket);
    return e;
}

// One index of a string, an array or a variant array.
TScriptExprPtr TExprCompiler::IndexOnce(TScriptExprPtr e, const TScriptPos& where) {
    TScriptType* t = e->Type;
    // Slot and IdxSlot record plain variables for the string and the index, or -1 otherwise. They
    // enable the fast paths in EvalInt and StoreInto.
    if (t->Kind == K::String) {
        auto se = std::make_unique<StrElemExpr>();
        se->Type = C.tChar;
        se->Idx = C.Rules->Coerce(ParseExpr(), C.tInteger, where);
        se->Str = std::move(e);
        if (!ScriptNodes::PlainVariable(*se->Str, se->Slot, se->Global))
            se->Slot = -1;
        if (!ScriptNodes::PlainVariable(*se->Idx, se->IdxSlot, se->IdxGlobal))
            se->IdxSlot = -1;
        return se;
    }
    if (t->IsArray()) {
        C.CheckPoison(t->Elem);
        TScriptExprPtr idx = ParseExpr();
        if (!idx->Type->IsOrdinal() && idx->Type->Kind != K::Variant)
            C.Mismatch(t->Index ? t->Index : C.tInteger, idx->Type, where);
        // an array indexed by characters, Booleans or an enumeration takes only those; any ordinal
        // gives its number to the index node as it is
        if (t->Index && !t->Index->IsInteger())
            idx = C.Rules->Coerce(std::move(idx), t->Index, where);
        else if (idx->Type->Kind == K::Variant)
            idx = C.Rules->Coerce(std::move(idx), C.tInt64, where);
        return N::Index(std::move(e), std::move(idx), t->Elem);
    }
    // A Variant is indexed with an Int64 index and yields a Variant.
    if (t->Kind == K::Variant)
        return N::VariantIndex(std::move(e), C.Rules->Coerce(ParseExpr(), C.tInt64, where), C.tVariant);
    C.Fail(QStringLiteral("Array type required"), where);
}

// obj[i, j]: the default property of the object's class takes every index.
TScriptExprPtr TExprCompiler::DefaultProperty(TScriptExprPtr obj, const TScriptPos& where) {
    const PropInfo* pi = C.Reg->FindDefault(obj->Type->Class);
    if (!pi)
        C.Fail(QStringLiteral("Class has no default property"), where);
    auto p = Property(std::move(obj), *pi, pi->Def->Name, where);
    ParsePropertyIndexes(*p, where);
    // The closing bracket is consumed here, because IndexSelector returns the property without
    // reaching its own Expect.
    if (!C.Accept(T::RBracket))
        C.Fail(QStringLiteral("']' expected"));
    return p;
}

// Decides whether a following "(" belongs to the designator: type casts, routine groups,
// built-ins, and values of procedure type.
bool TExprCompiler::Callable(const Operand& o) {
    return o.K == Operand::TypeRef || o.K == Operand::Routines || o.K == Operand::BuiltinRoutine ||
           (o.K == Operand::Value && o.E->Type && o.E->Type->Kind == K::Procedure);
}

// o(...): a type cast, a call of a routine or built-in, or a call through a procedure value.
Operand TExprCompiler::CallSelector(Operand o, const TScriptPos& where) {
    switch (o.K) {
    case Operand::TypeRef: {
        // A cast takes exactly one argument.
        TScriptExprPtr arg = ParseExpr();
        C.Expect(T::RParen);
        return ValueOp(C.Rules->Cast(std::move(arg), o.Type, where), where);
    }
    case Operand::BuiltinRoutine: {
        // Only built-ins accept bare type names as arguments.
        std::vector<TScriptExprPtr> args = ParseArgsUntilParen(true);
        return Named(ValueOp(CompileBuiltin(C, *o.Builtin, o.Name, args, o.Where), o.Where), o.Name);
    }
    case Operand::Routines: {
        std::vector<TScriptExprPtr> args = ParseArgsUntilParen();
        return Named(ValueOp(CallRoutines(o, args, o.Where), o.Where), o.Name);
    }
    default: {
        std::vector<TScriptExprPtr> args = ParseArgsUntilParen();
        return ValueOp(CallProcValue(std::move(o.E), args, where), where);
    }
    }
}

// The opening parenthesis is already consumed, and this consumes the closing one; "()" gives an
// empty list. With typesAllowed, an identifier naming a type and followed directly by ")" or ","
// becomes a constant of that type's default value, so the callee sees the type through the
// argument's Type. After such an argument, continue goes straight to the comma test.
std::vector<TScriptExprPtr> TExprCompiler::ParseArgsUntilParen(bool typesAllowed) {
    std::vector<TScriptExprPtr> args;
    if (C.Accept(T::RParen))
        return args;
    do {
        if (typesAllowed && C.Tok.Kind == T::Ident) {
            const Sym* s = C.Lookup(C.Tok.Upper);
            if (s && s->K == Sym::kType && (C.PeekTok().Kind == T::RParen || C.PeekTok().Kind == T::Comma)) {
                C.Next();
                args.push_back(N::Const(ScriptConv::DefaultValue(s->Type), s->Type));
                continue;
            }
        }
        const TScriptPos where = C.Tok.Where;
        Operand o = ParseRelational();
        // a routine that cannot be called without arguments is passed as a procedure value
        if (o.K == Operand::Routines && !o.E && NeedsArguments(o.Rs) &&
            (C.Tok.Kind == T::Comma || C.Tok.Kind == T::RParen))
            args.push_back(RoutineValue(o, nullptr, where));
        else
            args.push_back(ParseExprAsValue(std::move(o)));
        args.back()->Where = where;
    } while (C.Accept(T::Comma));
    C.Expect(T::RParen);
    return args;
}

// True when every overload has a parameter without a default; an empty group also counts as
// needing arguments.
bool TExprCompiler::NeedsArguments(const std::vector<TScriptRoutine*>& rs) {
    return std::all_of(rs.begin(), rs.end(), [](const TScriptRoutine* r) {
        return std::any_of(r->Params.begin(), r->Params.end(),
                           [](const TScriptParam& p) { return !p.HasDefault; });
    });
}

// The lowest non-negative score wins. Ties go to the earlier routine, because the comparison is
// strict. When none fits, NoOverload reports the failure, and every path through it ends in
// C.Fail.
TScriptRoutine* TExprCompiler::PickOverload(const std::vector<TScriptRoutine*>& rs,
                                            std::vector<TScriptExprPtr>& args, const TScriptPos& where) {
    TScriptRoutine* best = nullptr;
    int bestScore = INT32_MAX;
    for (TScriptRoutine* r : rs) {
        const int score = OverloadScore(r, args);
        if (score >= 0 && score < bestScore) {
            best = r;
            bestScore = score;
        }
    }
    if (!best)
        NoOverload(rs, args, where);
    return best;
}

// How loosely the arguments fit the routine's parameters; -1 when they do not fit.
int TExprCompiler::OverloadScore(const TScriptRoutine* r, const std::vector<TScriptExprPtr>& args) {
    // Example: for a routine with three parameters, the last with a default, two arguments pass
    // the count and the third is left to its default. Four arguments give -1. By-reference
    // parameters also need assignable arguments. The score is the sum of Compat over the arguments
    // that were given.
    if (args.size() > r->Params.size())
        return -1;
    int score = 0;
    for (size_t i = 0; i < r->Params.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        if (i >= args.size()) {
            if (!p.HasDefault)
                return -1;
            continue;
        }
        const int c = C.Rules->Compat(args[i].get(), p.Type);
        if (c < 0 || (p.ByRef() && !args[i]->Assignable()))
            return -1;
        score += c;
    }
    return score;
}

// No routine of the group takes the arguments: says why when there is only one.
void TExprCompiler::NoOverload(const std::vector<TScriptRoutine*>& rs,
                               const std::vector<TScriptExprPtr>& args, const TScriptPos& where) {
    // With a single candidate, the checks run in this order: argument count, then var arguments,
    // then each type. A general type mismatch is reported if none of those catches the problem.
    // Several candidates get one message naming the group.
    if (rs.size() == 1) {
        const TScriptRoutine* r = rs.front();
        const auto required = static_cast<size_t>(std::count_if(
            r->Params.begin(), r->Params.end(), [](const TScriptParam& p) { return !p.HasDefault; }));
        if (args.size() < required || args.size() > r->Params.size())
            C.Fail(QStringLiteral("Invalid number of parameters"), where);
        for (size_t i = 0; i < args.size(); ++i)
            if (r->Params[i].ByRef() && !args[i]->Assignable())
                C.Fail(QStringLiteral("Variable expected"), args[i]->Where);
        for (size_t i = 0; i < args.size(); ++i)
            if (C.Rules->Compat(args[i].get(), r->Params[i].Type) < 0)
                C.Mismatch(r->Params[i].Type, args[i]->Type, where);
        C.Fail(QStringLiteral("Type mismatch"), where);
    }
    C.Fail(QStringLiteral("There is no overloaded version of '%1' that can be called with these arguments")
               .arg(rs.front()->Name),
           where);
}

TScriptExprPtr TExprCompiler::CallProcValue(TScriptExprPtr proc, std::vector<TScriptExprPtr>& args,
                                            const TScriptPos& where) {
    // A call through a procedure value needs exactly as many arguments as parameters; defaults are
    // not filled in.
    const TScriptRoutine* sig = proc->Type->Signature;
    if (!sig)
        C.Mismatch(QStringLiteral("procedure type"), proc->Type, where);
    if (args.size() != sig->Params.size())
        C.Fail(QStringLiteral("Invalid number of parameters"), where);
    std::vector<TScriptExprPtr> final;
    for (size_t i = 0; i < args.size(); ++i) {
        const TScriptParam& p = sig->Params[i];
        // A by-reference argument must be assignable and writable. A differently typed one is
        // accepted only when Compat is at most 1 or the parameter is a Variant. An untyped
        // parameter (null Type) counts as a fit of 0 and takes anything.
        if (p.ByRef()) {
            if (!args[i]->Assignable())
                C.Fail(QStringLiteral("Variable expected"), args[i]->Where);
            C.CheckWritable(*args[i], args[i]->Where, true);
            const int fit = p.Type ? C.Rules->Compat(args[i].get(), p.Type) : 0;
            if (fit < 0 || (args[i]->Type != p.Type && fit > 1 && p.Type->Kind != K::Variant))
                C.Mismatch(p.Type, args[i]->Type, where);
            final.push_back(std::move(args[i]));
        } else {
            final.push_back(C.Rules->Coerce(std::move(args[i]), p.Type, where));
        }
    }
    // Without a result the node is built with Variant and its Type then cleared, so
    // ParseExprAsValue rejects it as a value.
    auto call = N::ProcCall(std::move(proc), std::move(final), sig, sig->Result ? sig->Result : C.tVariant);
    call->Where = where;
    if (!sig->Result)
        call->Type = nullptr;
    return call;
}

TScriptExprPtr TExprCompiler::CallRoutines(Operand& o, std::vector<TScriptExprPtr>& args,
                                           const TScriptPos& where) {
    // Types that are poisoned in the chosen routine's signature are checked before any node is
    // built.
    TScriptRoutine* r = PickOverload(o.Rs, args, where);
    C.CheckPoison(r->Result);
    for (const auto& p : r->Params)
        C.CheckPoison(p.Type);
    // A method needs an object expression unless it is a constructor called through its class.
    if (r->OwnerClass && !o.E && !r->IsConstructor)
        C.Fail(QStringLiteral("Method needs an object"), where);
    std::vector<TScriptExprPtr> final;
    for (size_t i = 0; i < r->Params.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        // Omitted trailing arguments become constants of the parameters' defaults.
        if (i >= args.size()) {
            final.push_back(N::Const(p.Default, p.Type));
            continue;
        }
        if (p.ByRef()) {
            // The same rule for by-reference types as in CallProcValue. A negative Compat was
            // already excluded by PickOverload.
            if (p.Type && args[i]->Type != p.Type && C.Rules->Compat(args[i].get(), p.Type) > 1 &&
                p.Type->Kind != K::Variant)
                C.Mismatch(p.Type, args[i]->Type, where);
            C.CheckWritable(*args[i], args[i]->Where, true);
            final.push_back(std::move(args[i]));
        } else {
            final.push_back(C.Rules->Coerce(std::move(args[i]), p.Type, where));
        }
    }
    TScriptType* rt = r->Result;
    // A constructor named through a class, as in Class.Create, gets its result type from
    // C.Reg->ClassType for that class and the declared result.
    if (r->IsConstructor && o.CtorClass)
        rt = C.Reg->ClassType(o.CtorClass, rt);
    // Only non-constructor methods receive the object as self; a constructor gets CtorClass
    // instead, and any object expression before it is not passed.
    TScriptExprPtr self = (r->OwnerClass && !r->IsConstructor) ? std::move(o.E) : nullptr;
    auto call = N::Call(r, std::move(final), std::move(self), rt ? rt : C.tVariant, o.CtorClass);
    call->Where = where;
    if (!rt)
        call->Type = nullptr;
    return call;
}

} // namespace ScriptCompile
