/*
 * Builds and evaluates the expression nodes of the script engine: constants, variables and
 * by-reference variables, record fields, variant indexing, conversions and the unary and binary
 * operators. Each node is a TScriptExpr. Its typed reads (EvalInt, EvalFloat, EvalBool, EvalStr,
 * Peek) give a result without boxing it, and its Loc, ReadLoc and LocKeep give storage to write to
 * or read in place. The public builders choose a node by the category CatOf gives the operand
 * type. They replace operands that are plain variables or constants by structs read without a
 * virtual call, and they fold a node built only from constants into a ConstNode. The Of helpers at
 * the end recognise node shapes so other nodes and statements can take their operands over, some
 * of them resetting the node they took from.
 */
#include "script/engine/script_expr_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_index_node.h"
#include "script/engine/script_record.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace ScriptNodes {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;
using namespace Detail;

// Raised by div and mod in IntOp when the divisor is 0, with EDivByZero passed as the error's
// name.
[[noreturn]] void DivByZero() {
    throw EScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
}

// A literal or folded value. Every typed read converts the stored V through IntOf, FloatOf, BoolOf
// or StrOf, and Peek lends V itself without copying. IsConst lets the builders fold, and lets
// operand structs read the value once at build time.
struct ConstNode : TScriptExpr {
    TScriptValue V;
    TScriptValue Eval(TScriptContext&) override { return V; }
    int64_t EvalInt(TScriptContext&) override { return IntOf(V); }
    long double EvalFloat(TScriptContext&) override { return FloatOf(V); }
    bool EvalBool(TScriptContext&) override { return BoolOf(V); }
    QString EvalStr(TScriptContext&) override { return StrOf(V); }
    const TScriptValue& Peek(TScriptContext&, TScriptValue&) override { return V; }
    bool IsConst() const override { return true; }
};

// Reads and writes of a value cell that holds the value itself; D gives the cell.
template <typename D> struct CellNode : TScriptExpr {
    // The derived node's Storage picks the cell by slot (and level) from the context, so Slot must
    // index an existing cell of the frame, the globals or the display.
    TScriptValue& At(TScriptContext& c) { return static_cast<D*>(this)->Storage(c); }
    TScriptValue Eval(TScriptContext& c) override { return At(c); }
    int64_t EvalInt(TScriptContext& c) override { return IntOf(At(c)); }
    long double EvalFloat(TScriptContext& c) override { return FloatOf(At(c)); }
    bool EvalBool(TScriptContext& c) override { return BoolOf(At(c)); }
    QString EvalStr(TScriptContext& c) override { return StrOf(At(c)); }
    const TScriptValue& Peek(TScriptContext& c, TScriptValue&) override { return At(c); }
    // ReadLoc and Loc give the same cell: reading and writing a plain variable need no copy, and
    // the temp argument goes unused.
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue&) override { return {&At(c), TScriptStore::Value}; }
    TScriptLoc Loc(TScriptContext& c) override { return {&At(c), TScriptStore::Value}; }
    bool Assignable() const override { return true; }
};

// A global variable: the Globals cell at Slot holds the value itself.
struct GlobalNode final : CellNode<GlobalNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Globals[Slot]; }
};

// A local variable: the cell at Slot of the current frame.
struct LocalNode final : CellNode<LocalNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Frame[Slot]; }
};

// A variable of an enclosing routine: Level picks the frame from the context's Display and Slot
// picks the cell in it.
struct OuterNode final : CellNode<OuterNode> {
    int Level = 0;
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Display[Level][Slot]; }
};

// Reads and writes through a by-reference cell (a var parameter, the record of a with): the
// storage it refers to may be a cell or an element of a typed array.
template <typename D> struct RefNode : TScriptExpr {
    TScriptValue& RefCell(TScriptContext& c) { return static_cast<D*>(this)->Storage(c); }
    // A cell of kind Ref names storage elsewhere: the address in To.Addr, the store kind kept in
    // Sub and the type in To.Type. Every other cell is read and written as the value itself.
    TScriptLoc Target(TScriptContext& c) {
        TScriptValue& r = RefCell(c);
        if (r.Kind != VK::Ref) // a global with-slot before its statement ran, or a plain value
            return {&r, TScriptStore::Value};
        return {r.To.Addr, static_cast<TScriptStore>(r.Sub), false, r.To.Type};
    }
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue&) override { return Target(c); }
    TScriptValue Eval(TScriptContext& c) override { return Target(c).Load(); }
    int64_t EvalInt(TScriptContext& c) override { return Target(c).LoadInt(); }
    // An unboxed target is read straight as a float by its store kind, with no TScriptValue built.
    // Only a cell target uses FloatOf.
    long double EvalFloat(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        return t.Store == TScriptStore::Value ? FloatOf(*t.Cell()) : ScriptStore::LoadFloat(t.Addr, t.Store);
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        return t.Store == TScriptStore::Value ? BoolOf(*t.Cell())
                                              : ScriptStore::LoadInt(t.Addr, t.Store) != 0;
    }
    // Only a string read of an unboxed target builds a whole value with Load before converting it
    // to text.
    QString EvalStr(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        return t.Store == TScriptStore::Value ? StrOf(*t.Cell()) : t.Load().ToStr();
    }
    // Peek can only lend a TScriptValue that exists. A cell target is lent directly, while an
    // unboxed target is loaded into the caller's temp, which must outlive the returned reference.
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) override {
        const TScriptLoc t = Target(c);
        if (t.Store == TScriptStore::Value)
            return *t.Cell();
        temp = t.Load();
        return temp;
    }
    TScriptLoc Loc(TScriptContext& c) override { return Target(c); }
    // keep is set to the heap object carried by a Ref cell (To.Keep), or to null for a plain
    // value. The location is pinned only when the Ref's Aux is nonzero.
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptValue& r = RefCell(c);
        keep = TScriptRef<TScriptHeap>(r.Kind == VK::Ref ? r.To.Keep : nullptr);
        TScriptLoc t = Target(c);
        t.Pin = r.Kind == VK::Ref && r.Aux != 0; // passed on, it still pins
        return t;
    }
    bool Assignable() const override { return true; }
};

// A by-reference global: the Globals cell at Slot holds a Ref to the real storage, or a plain
// value.
struct GlobalRefNode final : RefNode<GlobalRefNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Globals[Slot]; }
};

// A by-reference local, such as a var parameter, found in the current frame at Slot.
struct LocalRefNode final : RefNode<LocalRefNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Frame[Slot]; }
};

// A by-reference variable of an enclosing routine, found through Display[Level] at Slot.
struct OuterRefNode final : RefNode<OuterRefNode> {
    int Level = 0;
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Display[Level][Slot]; }
};

// A field of a record, where the record's type puts it: a value of a simple type stored unboxed, a
// record inline, or a value cell.
struct FieldNode final : TScriptExpr {
    // The expression giving the record. Field flattens a chain of inline record fields, so this is
    // the outermost record that holds the bytes.
    TScriptExprPtr Record;
    // Byte offset of the field from the start of the record's bytes. Field sums it over nested
    // inline fields.
    uint32_t Offset = 0;
    // How the field is held: Value means a TScriptValue cell at Offset, and any other store means
    // an unboxed value or an inline record read through ScriptStore.
    TScriptStore Store = TScriptStore::Value;
    // Builds the field's location from the start of the record's bytes, passing the field type so
    // Load can rebuild a value from raw storage.
    TScriptLoc At(char* bytes) const { return {bytes + Offset, Store, false, Type}; }
    // Reading goes through the record's ReadLoc, so the record is neither copied nor unshared.
    // temp is passed on for a record expression that has no storage of its own to point at.
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue& temp) override {
        return At(ScriptRecord::BytesAt(Record->ReadLoc(c, temp)));
    }
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) override {
        const TScriptLoc f = ReadLoc(c, temp);
        if (Store == TScriptStore::Value)
            return *f.Cell();
        TScriptValue v = f.Load(); // temp may hold the record the field is in
        temp = std::move(v);
        return temp;
    }
    TScriptValue Eval(TScriptContext& c) override {
        // Each typed read keeps a local temp alive until the field is loaded, as the record's
        // location may point into it.
        TScriptValue temp;
        return ReadLoc(c, temp).Load();
    }
    int64_t EvalInt(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        // A Value field is converted from its cell. An unboxed one is read straight as an integer
        // by its store kind.
        return Store == TScriptStore::Value ? IntOf(*f.Cell()) : ScriptStore::LoadInt(f.Addr, Store);
    }
    long double EvalFloat(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? FloatOf(*f.Cell()) : ScriptStore::LoadFloat(f.Addr, Store);
    }
    bool EvalBool(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? BoolOf(*f.Cell()) : ScriptStore::LoadInt(f.Addr, Store) != 0;
    }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? StrOf(*f.Cell()) : f.Load().ToStr();
    }
    // A field is written in a record of its own: a shared one is copied first.
    TScriptLoc Loc(TScriptContext& c) override {
        // The record's address is taken after Unshare. Taken before, it would point into the
        // record that was shared.
        const TScriptLoc r = Record->Loc(c);
        if (TScriptValue* cell = r.Cell())
            ScriptConv::Unshare(*cell);
        return At(ScriptRecord::BytesAt(r));
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptRef<TScriptHeap> outer;
        // The outer location and its keep come first. Which of them is passed on depends on
        // whether the record is a cell or inline storage.
        const TScriptLoc r = Record->LocKeep(c, outer);
        TScriptLoc f;
        if (TScriptValue* cell = r.Cell()) {
            // a record value: its fields pin it
            ScriptConv::Unshare(*cell);
            f = At(ScriptRecord::BytesAt(r));
            // keep holds the heap of the record after unsharing, which is the private copy the
            // field now lives in.
            keep = TScriptRef<TScriptHeap>(cell->H);
            f.Pin = true;
        } else {
            // inline in an array or a record: kept and pinned as what holds it
            f = At(ScriptRecord::BytesAt(r));
            keep = outer;
            f.Pin = r.Pin;
        }
        return f;
    }
    // A field can be written exactly when its record can.
    bool Assignable() const override { return Record->Assignable(); }
};

// v[i] of a variant: a character of a string, or an element of a variant array.
struct VariantIndexNode final : TScriptExpr {
    TScriptExprPtr Var, Idx;
    // Only a variant array of TScriptValue cells qualifies; anything else is an invalid cast. The
    // index is shifted by the array's Low: with Low 1 and i 3 the cell is Cells()[2]. An index
    // outside 0..Count()-1 after the shift raises a range error.
    static TScriptValue& ElementOf(const TScriptValue& v, int64_t i) {
        const TScriptArrayData* a = v.ArrayData();
        if (!a || a->Store() != TScriptStore::Value)
            ScriptConv::InvalidCast();
        const int64_t k = i - a->Low;
        if (k < 0 || k >= static_cast<int64_t>(a->Count()))
            RangeError();
        return a->Cells()[k];
    }
    TScriptValue Eval(TScriptContext& c) override {
        // The index is evaluated before the variant is peeked, so the variant seen is the one left
        // after any effect of the index.
        const int64_t i = Idx->EvalInt(c);
        TScriptValue temp;
        const TScriptValue& v = Var->Peek(c, temp);
        // A string is indexed from 1. For "abc", i 2 gives "b" as a one-character string, and i 0
        // or 4 raises ERangeError.
        if (v.Kind == VK::Str) {
            if (i < 1 || i > v.S.size())
                throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
            return TScriptValue::Str(QString(v.S[static_cast<qsizetype>(i - 1)]));
        }
        return ElementOf(v, i);
    }
    TScriptLoc Loc(TScriptContext& c) override {
        // Only an assignable variant has a cell to write into; otherwise the empty location tells
        // the caller there is none. A string variant raises InvalidCast in ElementOf, as that only
        // takes arrays.
        TScriptValue* v = Var->Assignable() ? Var->Cell(c) : nullptr;
        if (!v)
            return {};
        return {&ElementOf(*v, Idx->EvalInt(c)), TScriptStore::Value};
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptRef<TScriptHeap> outer;
        // keep is set to the array's own heap (v->H) rather than the outer keep, so what is held
        // is the array the element is in.
        TScriptValue* v = Var->LocKeep(c, outer).Cell();
        if (!v)
            return {};
        TScriptValue& e = ElementOf(*v, Idx->EvalInt(c));
        keep = TScriptRef<TScriptHeap>(v->H);
        return {&e, TScriptStore::Value};
    }
    bool Assignable() const override { return Var->Assignable(); }
};

// A conversion of Inner to Type, with fast paths chosen by the categories of the source and the
// target (From and To). A target of category Other, such as Variant or Currency, goes through
// ScriptConv.
struct ConvertNode final : TScriptExpr {
    TScriptExprPtr Inner;
    Cat From = Cat::Other, To = Cat::Other;
    // A target with a category is produced through the typed method of that category, so the value
    // is built once with the right kind. A DateTime target keeps the Date flag on the float.
    TScriptValue Eval(TScriptContext& c) override {
        switch (To) {
        case Cat::Int:
        case Cat::Char:
            return TScriptValue::Int(EvalInt(c));
        case Cat::Float:
            return TScriptValue::Float(EvalFloat(c), Type->Kind == K::DateTime ? TScriptFloatKind::Date
                                                                               : TScriptFloatKind::Plain);
        case Cat::Bool:
            return TScriptValue::Bool(EvalBool(c));
        case Cat::Str:
            return TScriptValue::Str(EvalStr(c));
        default:
            break;
        }
        // Into a Variant, a Char source becomes a one-character string rather than its code.
        // Anything else is stored with any reference removed by Deref.
        if (Type->Kind == K::Variant) {
            if (From == Cat::Char)
                return TScriptValue::Str(QString(QChar(static_cast<char16_t>(Inner->EvalInt(c)))));
            return Inner->Eval(c).Deref();
        }
        // Every other target, Currency included, is converted by ScriptConv::ConvertTo.
        return ScriptConv::ConvertTo(Inner->Eval(c), Type);
    }
    int64_t EvalInt(TScriptContext& c) override {
        // Integer and character sources are only wrapped to the target kind, with no ScriptConv
        // conversion.
        if (From == Cat::Int || From == Cat::Char)
            return ScriptConv::WrapToType(Inner->EvalInt(c), Type->Kind);
        // A string converted to Char must be exactly one character long, and its UTF-16 code is
        // the result.
        if (From == Cat::Str && To == Cat::Char) {
            const QString s = Inner->EvalStr(c);
            if (s.size() != 1)
                ScriptConv::InvalidCast();
            return s[0].unicode();
        }
        return ScriptConv::ConvertTo(Inner->Eval(c), Type).I;
    }
    long double EvalFloat(TScriptContext& c) override {
        long double v;
        if (From == Cat::Int)
            v = static_cast<long double>(Inner->EvalInt(c));
        else if (From == Cat::Float)
            v = Inner->EvalFloat(c);
        else
            v = Inner->Eval(c).ToFloat();
        // The result is rounded to the target's precision by passing it through double or float. A
        // Currency target goes through its scaled integer, so a scaled 12345 comes back as 1.2345.
        if (Type->Kind == K::Double || Type->Kind == K::DateTime)
            return static_cast<double>(v);
        if (Type->Kind == K::Single)
            return static_cast<float>(v);
        if (Type->Kind == K::Currency)
            return static_cast<long double>(ScriptConv::FloatToCurrency(v)) / 10000;
        return v;
    }
    // A Boolean result always comes from the general conversion of the full value.
    bool EvalBool(TScriptContext& c) override { return Inner->Eval(c).ToBool(); }
    QString EvalStr(TScriptContext& c) override {
        if (From == Cat::Char)
            return QString(QChar(static_cast<char16_t>(Inner->EvalInt(c))));
        if (From == Cat::Str)
            return Inner->EvalStr(c);
        return Inner->Eval(c).ToStr();
    }
    // A conversion is temporary exactly when its inner value is.
    bool IsTemporary() const override { return Inner->IsTemporary(); }
};

// Integer arithmetic for the general nodes. +, - and * run on uint64_t so overflow wraps instead
// of being undefined, and WrapToType then brings the result into the range of kind. For Integer, 1
// shl 33 uses a count of 33 & 31, which is 1, and gives 2.
int64_t IntOp(Op op, int64_t a, int64_t b, K kind) {
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    int64_t r = 0;
    switch (op) {
    case Op::Add:
        r = static_cast<int64_t>(ua + ub);
        break;
    case Op::Sub:
        r = static_cast<int64_t>(ua - ub);
        break;
    case Op::Mul:
        r = static_cast<int64_t>(ua * ub);
        break;
    case Op::IntDiv:
    case Op::Mod:
        if (b == 0)
            DivByZero();
        // With a divisor of -1 the quotient is the negation, computed unsigned, and mod gives 0.
        // Only the lowest value raises, for example -2147483648 div -1 for an Integer.
        if (b == -1) {
            // the lowest value has no opposite: the processor's division faults
            if ((kind == K::Integer && a == INT32_MIN) || (kind == K::Int64 && a == INT64_MIN))
                throw EScriptError(QStringLiteral("Integer overflow"), QStringLiteral("EIntOverflow"));
            r = op == Op::Mod ? 0 : static_cast<int64_t>(0 - ua);
        } else {
            // The operands are C++ int64_t here, so div truncates toward zero and mod takes the
            // sign of the dividend: -7 div 2 is -3 and -7 mod 2 is -1.
            r = op == Op::Mod ? a % b : a / b;
        }
        break;
    case Op::And:
        r = a & b;
        break;
    case Op::Or:
        r = a | b;
        break;
    case Op::Xor:
        r = a ^ b;
        break;
    // the count is masked to the operand's size, as the processor does
    case Op::Shl:
        if (kind == K::Int64)
            r = static_cast<int64_t>(ua << (b & 63));
        else
            r = static_cast<int64_t>(static_cast<uint32_t>(ua) << (b & 31));
        break;
    // Shr shifts logically. An Integer is cut to 32 unsigned bits first, so -1 shr 28 gives 15.
    case Op::Shr:
        if (kind == K::Int64)
            r = static_cast<int64_t>(ua >> (b & 63));
        else
            r = static_cast<int64_t>(static_cast<uint32_t>(ua) >> (b & 31));
        break;
    default:
        break;
    }
    return ScriptConv::WrapToType(r, kind);
}

// Turns a three-way result (negative, zero or positive) into the truth of op. Any op other than Eq
// through Gt is taken as Ge.
bool CmpResult(Op op, int cmp) {
    switch (op) {
    case Op::Eq:
        return cmp == 0;
    case Op::Ne:
        return cmp != 0;
    case Op::Lt:
        return cmp < 0;
    case Op::Le:
        return cmp <= 0;
    case Op::Gt:
        return cmp > 0;
    default:
        return cmp >= 0;
    }
}

// The same mapping applied to two values directly. Always inlined, so a node with a fixed operator
// reduces to one comparison.
template <typename T> [[gnu::always_inline]] inline bool Compare(Op op, T a, T b) {
    switch (op) {
    case Op::Eq:
        return a == b;
    case Op::Ne:
        return a != b;
    case Op::Lt:
        return a < b;
    case Op::Le:
        return a <= b;
    case Op::Gt:
        return a > b;
    default:
        return a >= b;
    }
}

// Operands of the integer nodes below, read without a virtual call where the operand is a plain
// Integer variable or a constant (their cells always hold integers).
struct FromLocal {
    int Slot = 0;
    int64_t Get(TScriptContext& c) const { return c.Frame[Slot].I; }
};
struct FromGlobal {
    int Slot = 0;
    int64_t Get(TScriptContext& c) const { return c.Globals[Slot].I; }
};
struct FromConst {
    int64_t Value = 0;
    // The constant was evaluated once, when the node was built.
    int64_t Get(TScriptContext&) const { return Value; }
};
struct FromExpr {
    TScriptExprPtr E;
    // Any other expression costs one virtual EvalInt call.
    int64_t Get(TScriptContext& c) const { return E->EvalInt(c); }
};

// +, -, * and the comparisons of integers, for the commonest operand shapes.
template <typename A, typename B, Op O> struct IntArithNode final : TScriptExpr {
    // L and R are operand structs fixed by the template, so each pair of shapes is its own node
    // type.
    A L;
    B R;
    // Wrap32 is set for Integer operands: the 64-bit result is cut to 32 bits and sign-extended,
    // so 2147483647 + 1 gives -2147483648. Cleared, all 64 bits are kept, as for Int64.
    bool Wrap32 = true;
    int64_t EvalInt(TScriptContext& c) override {
        const auto a = static_cast<uint64_t>(L.Get(c));
        const auto b = static_cast<uint64_t>(R.Get(c));
        // O is a template argument, so this choice is made at compile time. Any O other than Add
        // or Sub is taken as Mul.
        const uint64_t r = O == Op::Add ? a + b : O == Op::Sub ? a - b : a * b;
        return Wrap32 ? static_cast<int32_t>(static_cast<uint32_t>(r)) : static_cast<int64_t>(r);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
};

// The operand structs above as the general operand of TIntCompare.
TIntOperand Operand(FromLocal&& f) {
    TIntOperand o;
    o.From = TIntOperand::TFrom::Local;
    o.Slot = f.Slot;
    return o;
}
TIntOperand Operand(FromGlobal&& f) {
    TIntOperand o;
    o.From = TIntOperand::TFrom::Global;
    o.Slot = f.Slot;
    return o;
}
TIntOperand Operand(FromConst&& f) {
    TIntOperand o;
    o.From = TIntOperand::TFrom::Const;
    o.Value = f.Value;
    return o;
}
// An expression operand carries only E. Its From is left at the TIntOperand default.
TIntOperand Operand(FromExpr&& f) {
    TIntOperand o;
    o.E = std::move(f.E);
    return o;
}

// A comparison node that hands its operands over to a statement testing it.
// A comparison of a plain variable with a constant, as a chain of them looks at it.
struct TVarConstCompare {
    // Slot of the variable, in the frame or, when Global is set, in the globals.
    int Slot = 0;
    bool Global = false;
    // The constant the variable is compared with, and the operator used.
    int64_t Value = 0;
    Op O = Op::Eq;
};

// Implemented by IntCmpNode, so code that only sees a TScriptExpr can reach its operands through
// dynamic_cast without knowing the template arguments.
struct TIntCompareParts {
    virtual ~TIntCompareParts() = default;
    // TakeParts moves the operands out and leaves this node unusable. TIntCompare::Of resets the
    // node right after.
    virtual void TakeParts(TIntCompare& out) = 0;
    // The comparison when it is of a plain variable with a constant.
    virtual bool VarConst(TVarConstCompare& out) const = 0;
};

template <typename A, typename B, Op O> struct IntCmpNode final : TScriptExpr, TIntCompareParts {
    A L;
    B R;
    // Each operand struct becomes a TIntOperand through the matching Operand overload.
    void TakeParts(TIntCompare& out) override {
        out.L = Operand(std::move(L));
        out.R = Operand(std::move(R));
        out.O = O;
    }
    bool VarConst(TVarConstCompare& out) const override {
        // Decided at compile time: only a variable on the left and a constant on the right
        // qualify, so 5 = x is not taken. A local x = 5 gives {slot, false, 5, Eq}.
        constexpr bool var = std::is_same_v<A, FromLocal> || std::is_same_v<A, FromGlobal>;
        if constexpr (var && std::is_same_v<B, FromConst>) {
            out = {L.Slot, std::is_same_v<A, FromGlobal>, R.Value, O};
            return true;
        }
        return false;
    }
    bool EvalBool(TScriptContext& c) override {
        // The left operand is read first, then the right.
        const int64_t a = L.Get(c);
        return Compare(O, a, R.Get(c));
    }
    // As an integer the result is 0 or 1.
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

// div and mod of Integers or Int64s with both operands in place; a divisor of 0 or -1 takes the
// general path, which raises.
template <typename A, typename B> struct IntDivNode final : TScriptExpr {
    A L;
    B R;
    bool Mod = false;
    K Kind = K::Integer;
    // Away from 0 and -1, the C++ quotient and remainder can't overflow, so the fast path needs no
    // wrap. Those two divisors go to IntOp, where Kind picks which lowest value raises.
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t a = L.Get(c);
        const int64_t b = R.Get(c);
        if (b == 0 || b == -1) [[unlikely]]
            return IntOp(Mod ? Op::Mod : Op::IntDiv, a, b, Kind);
        return Mod ? a % b : a / b;
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
};

// The general integer node, covering the operators and types the fast nodes don't: And, Or, Xor,
// Shl, Shr, Int64 multiplication, other integer kinds, and all-constant pairs about to be folded.
// IntOp gives the result, wrapped to Kind.
struct IntBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    K Kind{};
    int64_t EvalInt(TScriptContext& c) override {
        // The left operand is evaluated before the right.
        const int64_t a = L->EvalInt(c);
        return IntOp(O, a, R->EvalInt(c), Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
};

// A float operand read in place when it is a plain variable of a float type or a constant; a
// widening to Extended of a Single or Double is looked through, as it keeps the value.
// An element of an array of Doubles read in place too (Element, owned by E).
struct TFloatOperand {
    // Element, Local and Global must stay first and in this order: Get tests Element on its own,
    // then Local and Global together with From <= Global.
    enum class TFrom : uint8_t { Element, Local, Global, Const, Node };
    TFrom From = TFrom::Node;
    int Slot = 0;
    long double Value = 0;
    // Elem points to the IndexNode that E owns, so it stays valid as long as E holds that node.
    IndexNode* Elem = nullptr;
    TScriptExprPtr E;
    static TFloatOperand Of(TScriptExprPtr e);
    // The cheapest shapes are tested first. Node is the only case that makes a virtual call.
    [[gnu::always_inline]] long double Get(TScriptContext& c) const {
        if (From == TFrom::Element)
            return Elem->ReadF64(c);
        if (From <= TFrom::Global)
            return FloatOf((From == TFrom::Global ? c.Globals : c.Frame)[Slot]);
        if (From == TFrom::Const)
            return Value;
        return E->EvalFloat(c);
    }
};

// Float operators; O is fixed for +, - and *, and Op::Div stands for the operator read from Op
// (division) in the general node.
template <Op Fixed> struct FloatBinNode final : TScriptExpr {
    // L and R are float operands. O is stored for every node but only read when Fixed is Op::Div.
    TFloatOperand L, R;
    Op O{};
    long double EvalFloat(TScriptContext& c) override {
        const long double a = L.Get(c);
        const long double b = R.Get(c);
        // For a fixed Add, Sub or Mul, the switch folds to one case at compile time. In the
        // general node O picks, and any O other than those three divides.
        switch (Fixed == Op::Div ? O : Fixed) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
        default:
            // A zero divisor raises instead of giving an infinity or NaN: 0/0 and NaN/0 are
            // EInvalidOp, and any other x/0 is EZeroDivide.
            if (b == 0) {
                if (a == 0 || std::isnan(a))
                    throw EScriptError(QStringLiteral("Invalid floating point operation"),
                                       QStringLiteral("EInvalidOp"));
                throw EScriptError(QStringLiteral("Floating point division by zero"),
                                   QStringLiteral("EZeroDivide"));
            }
            return a / b;
        }
    }
    TScriptValue Eval(TScriptContext& c) override {
        // The result keeps the Date flag when the node's type is DateTime, so date arithmetic
        // yields a date.
        return TScriptValue::Float(EvalFloat(c), Type->Kind == K::DateTime ? TScriptFloatKind::Date
                                                                           : TScriptFloatKind::Plain);
    }
    // Text comes from FloatToText directly, with no boxed value built.
    QString EvalStr(TScriptContext& c) override { return ScriptConv::FloatToText(EvalFloat(c)); }
};

struct ConcatNode final : TScriptExpr {
    TScriptExprPtr L, R;
    // The left text is held by value and appended to. The combined length is checked before the
    // append, so an over-long result raises instead of being built.
    QString EvalStr(TScriptContext& c) override {
        QString a = L->EvalStr(c);
        const QString b = R->EvalStr(c);
        ScriptConv::CheckStringLength(a.size() + b.size());
        a += b;
        return a;
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Str(EvalStr(c)); }
};

// Boolean and, or and xor of two operands where the chained form isn't used: xor, or an
// all-constant pair about to be folded.
struct BoolBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    bool EvalBool(TScriptContext& c) override {
        // both operands are always evaluated
        const bool a = L->EvalBool(c);
        const bool b = R->EvalBool(c);
        switch (O) {
        case Op::And:
            return a && b;
        case Op::Or:
            return a || b;
        default:
            // Any other op is xor, which is true when the two differ.
            return a != b;
        }
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

// a and b and c (or a or b or c) of Booleans as one node: every operand is evaluated, left to right.
struct BoolChainNode final : TScriptExpr {
    // Binary merges the terms of nested chains of the same operator into this list, so a or b or c
    // is one node with three terms.
    std::vector<TScriptExprPtr> Terms;
    bool IsOr = false;
    bool EvalBool(TScriptContext& c) override {
        // Starts from the identity of the operator: true for and, false for or. Every term still
        // runs after the result is known, so the effects of later terms happen.
        bool r = !IsOr;
        for (const TScriptExprPtr& t : Terms) {
            const bool b = t->EvalBool(c);
            r = IsOr ? (r || b) : (r && b);
        }
        return r;
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

// The same chain when every term compares one plain variable with a constant by the same operator
// (c = 'a' or c = 'e' or ...): the variable is read once, and constants close together are one test
// of bits. Reading a variable has no effect, so the terms need not all run.
struct SharedChainNode final : TScriptExpr {
    std::unique_ptr<BoolChainNode> Chain; // its terms, for a longer chain to take over
    // The shared variable: From is Local or Global, and Slot is its cell.
    TIntOperand Var;
    // The one operator every term uses.
    Op SharedOp = Op::Eq;
    // The constants, in term order.
    std::vector<int64_t> Consts;
    // for "= any of" (or "<> all of") constants within 64 of each other: their set as bits
    bool Masked = false;
    // Filled only when Masked is set; EvalBool then answers from Mask alone.
    TMaskTest Mask;

    // Stops at the first term that decides. For or, the first true comparison gives true; for and,
    // the first false one gives false. If none decides, the result is false for or and true for
    // and.
    template <Op O> [[gnu::always_inline]] bool AnyAll(int64_t v) const {
        const bool isOr = Chain->IsOr;
        for (const int64_t k : Consts)
            if (Compare(O, v, k) == isOr) // decided
                return isOr;
        return !isOr;
    }
    bool EvalBool(TScriptContext& c) override {
        if (Masked)
            return Mask.Holds(c);
        // The variable is read once for all constants. The switch turns SharedOp into a template
        // argument, so each loop compares with a fixed operator.
        const int64_t v = Var.Get(c);
        switch (SharedOp) {
        case Op::Eq:
            return AnyAll<Op::Eq>(v);
        case Op::Ne:
            return AnyAll<Op::Ne>(v);
        case Op::Lt:
            return AnyAll<Op::Lt>(v);
        case Op::Le:
            return AnyAll<Op::Le>(v);
        case Op::Gt:
            return AnyAll<Op::Gt>(v);
        default:
            return AnyAll<Op::Ge>(v);
        }
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }

    // The shared form of chain, or chain itself when it has none.
    static TScriptExprPtr Of(std::unique_ptr<BoolChainNode> chain) {
        // Every term must compare a plain variable with a constant through TIntCompareParts, with
        // the same variable and operator throughout. The first term that doesn't makes the chain
        // stay as it is.
        std::vector<int64_t> consts;
        TVarConstCompare first;
        for (const TScriptExprPtr& t : chain->Terms) {
            const auto* parts = dynamic_cast<const TIntCompareParts*>(t.get());
            TVarConstCompare k;
            if (!parts || !parts->VarConst(k))
                return chain;
            if (consts.empty())
                first = k;
            else if (k.O != first.O || k.Slot != first.Slot || k.Global != first.Global)
                return chain;
            consts.push_back(k.Value);
        }
        // The new node takes the chain's type and source position, and keeps the chain itself for
        // a longer chain to merge.
        auto n = std::make_unique<SharedChainNode>();
        n->Type = chain->Type;
        n->Where = chain->Where;
        n->SharedOp = first.O;
        n->Var.From = first.Global ? TIntOperand::TFrom::Global : TIntOperand::TFrom::Local;
        n->Var.Slot = first.Slot;
        const auto [lo, hi] = std::minmax_element(consts.begin(), consts.end());
        const bool isOr = chain->IsOr;
        // Bits are used for = joined by or, and for <> joined by and, when the constants lie less
        // than 64 apart. The halved bounds keep hi - lo from overflowing. For example, c = 97 or c
        // = 101 or c = 105 gives Base 97 and Mask bits 0, 4 and 8.
        n->Masked = (isOr ? first.O == Op::Eq : first.O == Op::Ne) && *lo >= INT64_MIN / 2 &&
                    *hi <= INT64_MAX / 2 && *hi - *lo < 64;
        if (n->Masked) {
            n->Mask.Slot = first.Slot;
            n->Mask.Global = first.Global;
            // In records which form it is: true for = with or, false for <> with and.
            n->Mask.In = isOr;
            n->Mask.Base = *lo;
            for (const int64_t k : consts)
                n->Mask.Mask |= uint64_t(1) << (k - *lo);
        }
        n->Consts = std::move(consts);
        n->Chain = std::move(chain);
        return n;
    }
};

// The general comparison, switched on the operand category C. Binary maps Char to Int, so
// characters compare by code.
struct CmpNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    Cat C = Cat::Int;
    bool EvalBool(TScriptContext& c) override {
        switch (C) {
        case Cat::Int:
        case Cat::Char: {
            // In every category the left operand is evaluated before the right.
            const int64_t a = L->EvalInt(c);
            return Compare(O, a, R->EvalInt(c));
        }
        case Cat::Float: {
            const long double a = L->EvalFloat(c);
            return Compare(O, a, R->EvalFloat(c));
        }
        case Cat::Bool: {
            // Booleans compare as 0 and 1, so False < True.
            const int a = L->EvalBool(c);
            return Compare(O, a, static_cast<int>(R->EvalBool(c)));
        }
        case Cat::Str: {
            // the left text is held, not peeked: evaluating the right one may change where it lives
            const QString a = L->EvalStr(c);
            TScriptValue tb;
            const TScriptValue& b = R->Peek(c, tb);
            // Compared by UTF-16 code units, with case. A right operand that isn't a string is
            // converted to text first.
            if (b.Kind == VK::Str)
                return CmpResult(O, QString::compare(a, b.S, Qt::CaseSensitive));
            return CmpResult(O, QString::compare(a, b.ToStr(), Qt::CaseSensitive));
        }
        default: {
            // Other categories, Variant and Currency among them, compare whole values through
            // VariantCompare.
            const TScriptValue a = L->Eval(c), b = R->Eval(c);
            bool unordered = false;
            const int cmp = ScriptConv::VariantCompare(a, b, unordered);
            // When VariantCompare reports the pair unordered, only <> is true and every other
            // operator gives false.
            if (unordered)
                return O == Op::Ne;
            return CmpResult(O, cmp);
        }
        }
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

// Operators on values of any other category, Variant and Currency among them, handed to
// ScriptConv::VariantBinary with the operator as an int. Both operands are evaluated first, left
// to right.
struct VariantBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue a = L->Eval(c);
        const TScriptValue b = R->Eval(c);
        return ScriptConv::VariantBinary(static_cast<int>(O), a, b);
    }
};

// The members of a set value; an unassigned one is empty.
const TScriptSetData& SetOf(const TScriptValue& v) {
    // A function-local static, so the empty set lives for the whole run and the returned reference
    // never dangles.
    static const TScriptSetData empty;
    const TScriptSetData* d = v.SetData();
    return d ? *d : empty;
}

// Set operators: +, - and * build a new set, while =, <>, <= and >= test. The split relies on
// every comparison op ordering at or above Op::Eq.
struct SetBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        if (O >= Op::Eq)
            return TScriptValue::Bool(EvalBool(c));
        // the left set is held: evaluating the right one may replace where it lives
        const TScriptValue a0 = L->Eval(c);
        TScriptValue tb;
        const TScriptSetData& a = SetOf(a0);
        // The right set is only peeked, and tb keeps it alive while Union, Minus or Intersect
        // reads it.
        const TScriptSetData& b = SetOf(R->Peek(c, tb));
        switch (O) {
        case Op::Add:
            return TScriptValue::Heap(VK::Set, a.Union(b));
        case Op::Sub:
            return TScriptValue::Heap(VK::Set, a.Minus(b));
        // * and any other arithmetic op give the intersection.
        default:
            return TScriptValue::Heap(VK::Set, a.Intersect(b));
        }
    }
    bool EvalBool(TScriptContext& c) override {
        // Comparisons hold the left set by value too, for the same reason as in Eval.
        const TScriptValue a0 = L->Eval(c);
        TScriptValue tb;
        const TScriptSetData& a = SetOf(a0);
        const TScriptSetData& b = SetOf(R->Peek(c, tb));
        switch (O) {
        case Op::Eq:
            return a.Equals(b);
        case Op::Ne:
            return !a.Equals(b);
        case Op::Le:
            return a.SubsetOf(b);
        default:
            // >= is tested as the right set being a subset of the left. Any op other than =, <>
            // and <= is taken as >=.
            return b.SubsetOf(a);
        }
    }
    // Only the arithmetic forms yield a new set that no variable holds.
    bool IsTemporary() const override { return O < Op::Eq; }
};

// x in s: the ordinal is evaluated first, then the set is peeked. An unassigned set has no
// members, so the test is false.
struct InNode final : TScriptExpr {
    TScriptExprPtr L, R;
    bool EvalBool(TScriptContext& c) override {
        const int64_t v = L->EvalInt(c);
        TScriptValue temp;
        return SetOf(R->Peek(c, temp)).Has(v);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct NegNode final : TScriptExpr {
    TScriptExprPtr E;
    Cat C = Cat::Int;
    // Negation is done on uint64_t so that negating the lowest Int64 wraps instead of being
    // undefined. WrapToType then brings it into the range of the node's type.
    int64_t EvalInt(TScriptContext& c) override {
        return ScriptConv::WrapToType(static_cast<int64_t>(0 - static_cast<uint64_t>(E->EvalInt(c))),
                                      Type->Kind);
    }
    long double EvalFloat(TScriptContext& c) override {
        // An integer operand is negated as an integer and then widened. A float operand is negated
        // directly.
        return C == Cat::Int ? static_cast<long double>(EvalInt(c)) : -E->EvalFloat(c);
    }
    TScriptValue Eval(TScriptContext& c) override {
        if (C == Cat::Int)
            return TScriptValue::Int(EvalInt(c));
        if (C == Cat::Float)
            return TScriptValue::Float(EvalFloat(c));
        // Any other category, such as Variant or Currency, is computed as 0 - value by
        // VariantBinary.
        return ScriptConv::VariantBinary(static_cast<int>(Op::Sub), TScriptValue::Int(0), E->Eval(c));
    }
};

struct NotNode final : TScriptExpr {
    TScriptExprPtr E;
    Cat C = Cat::Bool;
    bool EvalBool(TScriptContext& c) override { return !E->EvalBool(c); }
    // As an integer, not is the bitwise complement wrapped to the type: for an Integer, 5 gives
    // -6.
    int64_t EvalInt(TScriptContext& c) override { return ScriptConv::WrapToType(~E->EvalInt(c), Type->Kind); }
    TScriptValue Eval(TScriptContext& c) override {
        if (C == Cat::Int)
            return TScriptValue::Int(EvalInt(c));
        if (C == Cat::Bool)
            return TScriptValue::Bool(EvalBool(c));
        // A variant is decided at run time: a Boolean value is negated logically, and anything
        // else is complemented as an integer.
        const TScriptValue v = E->Eval(c).Deref();
        if (v.Kind == VK::Bool)
            return TScriptValue::Bool(v.I == 0);
        return TScriptValue::Int(~v.ToInt());
    }
};

struct SetBuildNode final : TScriptExpr {
    // Each item is a low bound and an optional high one; a null high makes it a single member.
    std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> Items;
    TScriptValue Eval(TScriptContext& c) override {
        // The set is created and wrapped first, then filled through d, with the items run in
        // order.
        auto* d = new TScriptSetData;
        TScriptValue v = TScriptValue::Heap(VK::Set, d);
        for (auto& [lo, hi] : Items) {
            const int64_t a = lo->EvalInt(c);
            // A single item passes its value as both bounds of SetRange.
            d->SetRange(a, hi ? hi->EvalInt(c) : a);
        }
        return v;
    }
    bool IsTemporary() const override { return true; }
};

struct ArrayBuildNode final : TScriptExpr {
    std::vector<TScriptExprPtr> Items;
    TScriptValue Eval(TScriptContext& c) override {
        // An array of Items.size() elements of the element type Type->Elem, filled in order. Each
        // value is written through the element's location Loc(i).
        auto* d = new TScriptArrayData(Type->Elem, Items.size());
        TScriptValue v = TScriptValue::Array(d);
        for (size_t i = 0; i < Items.size(); ++i)
            d->Loc(i).Put(Items[i]->Eval(c));
        return v;
    }
    bool IsTemporary() const override { return true; }
};

struct LambdaNode final : TScriptExpr {
    // Fn computes the value. Keep only holds nodes so they live as long as this node; Eval never
    // reads it.
    std::function<TScriptValue(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    TScriptValue Eval(TScriptContext& c) override { return Fn(c); }
};

struct IsNode final : TScriptExpr {
    TScriptExprPtr E;
    TScriptClass* Cls = nullptr;
    // Nil, a non-object, an object whose box is no longer Alive, and a box without a class all
    // give false. Otherwise Cls is looked up in the object's class chain.
    bool EvalBool(TScriptContext& c) override {
        TScriptValue temp;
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
        // A value with no object box gives a nil object instead of raising.
        TScriptValue v = E->Eval(c).Deref();
        const TScriptObjectBox* box = v.Box();
        if (!box)
            return TScriptValue::NilObject();
        v.Obj();
        // A box without a class, or of a class not inheriting from Cls, raises EInvalidCast. On a
        // match, the dereferenced value itself is returned.
        if (!box->Class || !box->Class->InheritsFrom(Cls))
            throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
        return v;
    }
};

// Abs and Sqr of an integer, wrapped to Integer or Int64 as the argument is.
struct IntAbsSqrNode final : TScriptExpr {
    // The argument as a TIntOperand, so a plain variable or a constant is read without a virtual
    // call.
    TIntOperand E;
    bool Abs = true;
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t x = E.Get(c);
        const auto ux = static_cast<uint64_t>(x);
        // Abs and Sqr are both computed on uint64_t, so the Abs of the lowest value and an
        // overflowing square wrap instead of being undefined before WrapToType.
        return ScriptConv::WrapToType(
            Abs ? (x < 0 ? static_cast<int64_t>(0 - ux) : x) : static_cast<int64_t>(ux * ux), Type->Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
};

struct LengthNode final : TScriptExpr {
    // E.Slot is -1 unless the argument is a plain variable.
    TCellOperand E;
    bool High = false;
    int64_t EvalInt(TScriptContext& c) override {
        if (E.Slot >= 0) // a plain variable, most often a dynamic array
            if (const TScriptArrayData* a = (E.Global ? c.Globals : c.Frame)[E.Slot].ArrayData())
                return static_cast<int64_t>(a->Count()) - (High ? 1 : 0);
        // Otherwise the value is peeked. A string gives its character count and an array its
        // element count, and anything else, such as an unassigned array, counts as 0. High
        // subtracts 1 from an array count, giving -1 for an empty one.
        TScriptValue temp;
        const TScriptValue& v = E.Peek(c, temp);
        if (v.Kind == VK::Str)
            return v.S.size();
        const TScriptArrayData* a = v.ArrayData();
        return static_cast<int64_t>(a ? a->Count() : 0) - (High ? 1 : 0);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
};

// Every node is made through Make, which sets Type before the builder fills in the rest.
template <typename N> std::unique_ptr<N> Make(TScriptType* type) {
    auto n = std::make_unique<N>();
    n->Type = type;
    return n;
}

// The operand of a specialised integer node, by the shape of the expression.
template <typename F> TScriptExprPtr WithOperand(TScriptExprPtr e, F make) {
    // TIntOperand::Of sorts the expression. Local, Global and Const map to the structs read in
    // place; every other shape, LocalPlus and GlobalPlus included, keeps the expression in
    // FromExpr.
    TIntOperand o = TIntOperand::Of(std::move(e));
    switch (o.From) {
    case TIntOperand::TFrom::Local:
        return make(FromLocal{o.Slot});
    case TIntOperand::TFrom::Global:
        return make(FromGlobal{o.Slot});
    case TIntOperand::TFrom::Const:
        return make(FromConst{o.Value});
    default:
        return make(FromExpr{std::move(o.E)});
    }
}

// Integer +, -, * and comparisons with both operands in place.
TScriptExprPtr FastIntNode(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, bool wrap32) {
    const bool cmp = op >= Op::Eq && op <= Op::Ge;
    // Two nested generic lambdas make a node type for each pair of the four operand shapes, with
    // the operator also fixed as a template argument.
    return WithOperand(std::move(l), [&](auto a) {
        return WithOperand(std::move(r), [&](auto b) -> TScriptExprPtr {
            using A = decltype(a);
            using B = decltype(b);
            if (cmp) {
                auto compare = [&](auto n) -> TScriptExprPtr {
                    n->Type = type;
                    n->L = std::move(a);
                    n->R = std::move(b);
                    return n;
                };
                switch (op) {
                case Op::Eq:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Eq>>());
                case Op::Ne:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Ne>>());
                case Op::Lt:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Lt>>());
                case Op::Le:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Le>>());
                case Op::Gt:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Gt>>());
                default:
                    return compare(std::make_unique<IntCmpNode<A, B, Op::Ge>>());
                }
            }
            auto arith = [&](auto n) -> TScriptExprPtr {
                n->Type = type;
                n->L = std::move(a);
                n->R = std::move(b);
                n->Wrap32 = wrap32;
                return n;
            };
            // div and mod keep a Kind for the general path: Integer when wrap32 is set, Int64
            // otherwise.
            if (op == Op::IntDiv || op == Op::Mod) {
                auto n = std::make_unique<IntDivNode<A, B>>();
                n->Type = type;
                n->L = std::move(a);
                n->R = std::move(b);
                n->Mod = op == Op::Mod;
                n->Kind = wrap32 ? K::Integer : K::Int64;
                return n;
            }
            if (op == Op::Add)
                return arith(std::make_unique<IntArithNode<A, B, Op::Add>>());
            if (op == Op::Sub)
                return arith(std::make_unique<IntArithNode<A, B, Op::Sub>>());
            // Only Integer operands reach this point for *, as Binary sends Int64 multiplication
            // to IntBinNode.
            return arith(std::make_unique<IntArithNode<A, B, Op::Mul>>());
        });
    });
}

} // namespace

// Sorts a type into the category the nodes switch on. A null type counts as Other.
Cat CatOf(const TScriptType* t) {
    if (!t)
        return Cat::Other;
    if (t->Kind == K::Char)
        return Cat::Char;
    // Enumerations are held as integers, so they share the integer paths.
    if (t->IsInteger() || t->Kind == K::Enum)
        return Cat::Int;
    if (t->Kind == K::Currency) // held exactly, as a scaled integer
        return Cat::Other;
    if (t->IsFloat())
        return Cat::Float;
    if (t->Kind == K::Boolean)
        return Cat::Bool;
    if (t->Kind == K::String)
        return Cat::Str;
    return Cat::Other;
}

// The value is kept as given, with the type passed in.
TScriptExprPtr Const(TScriptValue v, TScriptType* type) {
    auto n = Make<ConstNode>(type);
    n->V = std::move(v);
    return n;
}

// byRef picks a node that follows a Ref held in the cell; otherwise the cell holds the value
// itself.
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<GlobalRefNode>(type);
        n->Slot = slot;
        return n;
    }
    auto n = Make<GlobalNode>(type);
    n->Slot = slot;
    return n;
}

TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<LocalRefNode>(type);
        n->Slot = slot;
        return n;
    }
    auto n = Make<LocalNode>(type);
    n->Slot = slot;
    return n;
}

TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<OuterRefNode>(type);
        n->Level = level;
        n->Slot = slot;
        return n;
    }
    auto n = Make<OuterNode>(type);
    n->Level = level;
    n->Slot = slot;
    return n;
}

// index must be a valid field of the record expression's type, whose Fields entry gives the offset
// and the store.
TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type) {
    const TScriptRecordField& f = record->Type->Fields[static_cast<size_t>(index)];
    auto n = Make<FieldNode>(type);
    n->Offset = f.Offset;
    n->Store = f.Store;
    // a field of a record field: one step from the outer record
    if (auto* inner = dynamic_cast<FieldNode*>(record.get()); inner && inner->Store == TScriptStore::Rec) {
        // Offsets add up: an inner field at 8 in a record field at 16 gives 24 from the outer
        // record, whose expression replaces the inner node.
        n->Offset += inner->Offset;
        record = std::move(inner->Record);
    }
    n->Record = std::move(record);
    return n;
}

// A static array brings its own low bound, a dynamic one starts at 0, and a Variant or untyped
// array keeps value cells.
TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type) {
    auto n = Make<IndexNode>(type);
    n->IsStatic = array->Type && array->Type->Kind == K::StaticArray;
    n->Low = n->IsStatic ? array->Type->Low : 0;
    n->Store = array->Type && array->Type->Kind != K::Variant ? ScriptStore::Of(array->Type->Elem)
                                                              : TScriptStore::Value;
    n->InPlace = n->IsStatic || array->Assignable();
    // A row taken from an array of value cells held in a plain variable is noted in Rows. The
    // pointer stays valid because n->Array takes ownership of that same node.
    if (auto* rows = dynamic_cast<IndexNode*>(array.get());
        rows && rows->Store == TScriptStore::Value && rows->Array.Slot >= 0)
        n->Rows = rows;
    n->Array = TCellOperand::Of(std::move(array));
    n->Idx = TIntOperand::Of(std::move(index));
    return n;
}

TScriptExprPtr VariantIndex(TScriptExprPtr var, TScriptExprPtr index, TScriptType* variantType) {
    auto n = Make<VariantIndexNode>(variantType);
    n->Var = std::move(var);
    n->Idx = std::move(index);
    return n;
}

namespace {
// Replaces a node built only from constants by its value.
TScriptExprPtr Fold(TScriptExprPtr n, bool allConst) {
    if (!allConst)
        return n;
    // Evaluated with an empty context, since an expression built only from constants reads no
    // variables.
    TScriptContext c;
    try {
        // The folded constant keeps the node's type.
        return Const(n->Eval(c), n->Type);
    } catch (const std::exception&) {
        return n; // the error shows when the code runs
    }
}
} // namespace

TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to) {
    // The same type object needs no conversion node.
    if (e->Type == to)
        return e;
    // Constness is read before e is moved into the node.
    const bool c = e->IsConst();
    auto n = Make<ConvertNode>(to);
    n->From = CatOf(e->Type);
    n->To = CatOf(to);
    n->Inner = std::move(e);
    return Fold(std::move(n), c);
}

TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type,
                      TScriptType* operandType) {
    // Folding happens after the node is built, so every operator, In and set operators included,
    // is folded when both sides are constant.
    const bool allConst = l->IsConst() && r->IsConst();
    const Cat cat = CatOf(operandType);
    // cmp relies on the comparison ops being consecutive in Op, from Eq to Ge.
    const bool cmp = op >= Op::Eq && op <= Op::Ge;
    // comparisons of any ordinal held as an integer (characters and enumerations too) compare codes
    const bool fastInt = ((operandType->Kind == K::Integer || operandType->Kind == K::Int64) &&
                          (cmp || op == Op::Add || op == Op::Sub || op == Op::IntDiv || op == Op::Mod ||
                           (op == Op::Mul && operandType->Kind == K::Integer))) ||
                         (cmp && (cat == Cat::Int || cat == Cat::Char));
    // The checks run in order: In, sets, the fast integer nodes, comparisons, then one branch per
    // category. All-constant integer pairs skip the fast nodes and go to the general ones, which
    // Fold then replaces.
    TScriptExprPtr n;
    if (op == Op::In) {
        auto x = Make<InNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        n = std::move(x);
    } else if (operandType->Kind == K::Set) {
        auto x = Make<SetBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        n = std::move(x);
    } else if (fastInt && !allConst) {
        n = FastIntNode(op, std::move(l), std::move(r), type, operandType->Kind == K::Integer);
    } else if (cmp) {
        auto x = Make<CmpNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        // A character comparison uses the integer case and compares codes.
        x->C = cat == Cat::Char ? Cat::Int : cat;
        n = std::move(x);
    } else if (cat == Cat::Int) {
        auto x = Make<IntBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        // The kind of the result type drives the wrap in IntOp.
        x->Kind = type->Kind;
        n = std::move(x);
    } else if (cat == Cat::Float) {
        auto make = [&](auto x) -> TScriptExprPtr {
            x->Type = type;
            x->L = TFloatOperand::Of(std::move(l));
            x->R = TFloatOperand::Of(std::move(r));
            x->O = op;
            return x;
        };
        // Add, Sub and Mul get nodes with the operator fixed. Every other op, division included,
        // takes the Div node, which reads O.
        n = op == Op::Add   ? make(std::make_unique<FloatBinNode<Op::Add>>())
            : op == Op::Sub ? make(std::make_unique<FloatBinNode<Op::Sub>>())
            : op == Op::Mul ? make(std::make_unique<FloatBinNode<Op::Mul>>())
                            : make(std::make_unique<FloatBinNode<Op::Div>>());
    } else if (cat == Cat::Str && op == Op::Add) {
        auto x = Make<ConcatNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        n = std::move(x);
    } else if (cat == Cat::Bool && (op == Op::And || op == Op::Or) && !allConst) {
        auto x = Make<BoolChainNode>(type);
        x->IsOr = op == Op::Or;
        // A side that is already a chain of the same operator gives up its terms, including those
        // of a shared chain's kept Chain, so the new chain stays flat. Any other side becomes one
        // term. The emptied side nodes are dropped when l and r go out of scope.
        for (TScriptExprPtr* e : {&l, &r}) {
            auto* chain = dynamic_cast<BoolChainNode*>(e->get());
            if (auto* shared = dynamic_cast<SharedChainNode*>(e->get()))
                chain = shared->Chain.get();
            if (chain && chain->IsOr == x->IsOr)
                std::move(chain->Terms.begin(), chain->Terms.end(), std::back_inserter(x->Terms));
            else
                x->Terms.push_back(std::move(*e));
        }
        // A chain whose terms all compare one variable with constants then turns into a
        // SharedChainNode.
        n = SharedChainNode::Of(std::move(x));
    } else if (cat == Cat::Bool) {
        auto x = Make<BoolBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        n = std::move(x);
    } else {
        auto x = Make<VariantBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        n = std::move(x);
    }
    return Fold(std::move(n), allConst);
}

TScriptExprPtr Neg(TScriptExprPtr e) {
    // The node takes the operand's type and category, and a constant operand is folded.
    const bool c = e->IsConst();
    auto n = Make<NegNode>(e->Type);
    n->C = CatOf(e->Type);
    n->E = std::move(e);
    return Fold(std::move(n), c);
}

TScriptExprPtr Not(TScriptExprPtr e) {
    const bool c = e->IsConst();
    auto n = Make<NotNode>(e->Type);
    n->C = CatOf(e->Type);
    n->E = std::move(e);
    return Fold(std::move(n), c);
}

TScriptExprPtr SetBuild(std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items, TScriptType* type) {
    // Every item, low and high bound alike, must be constant for the set to fold.
    bool allConst = true;
    for (auto& [a, b] : items)
        allConst = allConst && a->IsConst() && (!b || b->IsConst());
    auto n = Make<SetBuildNode>(type);
    n->Items = std::move(items);
    return Fold(std::move(n), allConst);
}

// Array constructors are not folded, so each Eval builds a new array.
TScriptExprPtr ArrayBuild(std::vector<TScriptExprPtr> items, TScriptType* type) {
    auto n = Make<ArrayBuildNode>(type);
    n->Items = std::move(items);
    return n;
}

TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type,
                      std::vector<TScriptExprPtr> keep) {
    auto n = Make<LambdaNode>(type);
    n->Fn = std::move(fn);
    n->Keep = std::move(keep);
    return n;
}

// Not folded, but a constant argument is still read once at build time by TIntOperand::Of.
TScriptExprPtr IntAbsSqr(TScriptExprPtr e, bool abs, TScriptType* type) {
    auto n = Make<IntAbsSqrNode>(type);
    n->E = TIntOperand::Of(std::move(e));
    n->Abs = abs;
    return n;
}

TScriptExprPtr LengthOf(TScriptExprPtr e, bool high, TScriptType* intType) {
    auto n = Make<LengthNode>(intType);
    n->E = TCellOperand::Of(std::move(e));
    n->High = high;
    return n;
}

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

// A widening of a Single or Double to Extended is dropped, as it keeps the value. What remains is
// sorted as a constant, a plain float variable, an element of a directly readable Double array, or
// any other node.
TFloatOperand TFloatOperand::Of(TScriptExprPtr e) {
    TFloatOperand o;
    if (auto* w = dynamic_cast<ConvertNode*>(e.get());
        w && w->Type->Kind == K::Extended && w->Inner->Type &&
        (w->Inner->Type->Kind == K::Double || w->Inner->Type->Kind == K::Single))
        e = std::move(w->Inner);
    bool global = false;
    const K kind = e->Type ? e->Type->Kind : K::Variant;
    const bool plainFloat = kind == K::Extended || kind == K::Double || kind == K::Single;
    if (e->IsConst()) {
        TScriptContext c;
        o.From = TFrom::Const;
        // A constant is evaluated once here, with an empty context.
        o.Value = e->EvalFloat(c);
    } else if (plainFloat && PlainVariable(*e, o.Slot, global)) {
        o.From = global ? TFrom::Global : TFrom::Local;
    } else {
        // An element operand keeps E as the owner of the node and reads through Elem.
        if (auto* x = dynamic_cast<IndexNode*>(e.get()); x && x->Store == TScriptStore::F64 && x->Direct()) {
            o.From = TFrom::Element;
            o.Elem = x;
        }
        o.E = std::move(e);
    }
    return o;
}

// Strips a conversion of a float value to Double (returns 1) or to Single (returns 2) from e. With
// the conversion gone, the caller has to round to the returned width itself. Any other node gives
// 0 and is left as it is.
int TakeFloatNarrowing(TScriptExprPtr& e) {
    auto* n = dynamic_cast<ConvertNode*>(e.get());
    if (!n || n->From != Cat::Float)
        return 0;
    const int narrowing = n->Type->Kind == K::Double ? 1 : n->Type->Kind == K::Single ? 2 : 0;
    if (narrowing)
        e = std::move(n->Inner);
    return narrowing;
}

// Recognises a by-reference global or local variable node and gives its slot; outer ones are not
// recognised.
bool RefVariable(const TScriptExpr& e, int& slot, bool& global) {
    if (const auto* g = dynamic_cast<const GlobalRefNode*>(&e)) {
        slot = g->Slot;
        global = true;
        return true;
    }
    if (const auto* l = dynamic_cast<const LocalRefNode*>(&e)) {
        slot = l->Slot;
        global = false;
        return true;
    }
    return false;
}

// Takes the bit test out of a masked shared chain: the test is copied to out and the chain node is
// destroyed, leaving e null. Any other node is left in place and false is returned.
bool TMaskTest::Of(TScriptExprPtr& e, TMaskTest& out) {
    auto* chain = dynamic_cast<SharedChainNode*>(e.get());
    if (!chain || !chain->Masked)
        return false;
    out = chain->Mask;
    e.reset();
    return true;
}

// Takes the operands and operator of a fast integer comparison and destroys the node, leaving e
// null. Any other node gives false.
bool TIntCompare::Of(TScriptExprPtr& e, TIntCompare& out) {
    auto* parts = dynamic_cast<TIntCompareParts*>(e.get());
    if (!parts)
        return false;
    parts->TakeParts(out);
    e.reset();
    return true;
}

// v + k and v - k of a plain Integer or Int64 variable and a constant: the operand reads the variable
// and adds the constant itself, as the node would (k negated for a subtraction: the same modulo 2^64).
template <typename V> bool PlusFrom(TIntOperand& o, TScriptExpr* e, TIntOperand::TFrom from) {
    if (auto* n = dynamic_cast<IntArithNode<V, FromConst, Op::Add>*>(e)) {
        o.Value = n->R.Value;
        o.Slot = n->L.Slot;
        // Field records whether the sum is cut to 32 bits, as Wrap32 did in the node.
        o.Field = n->Wrap32 ? 1 : 0;
    } else if (auto* m = dynamic_cast<IntArithNode<V, FromConst, Op::Sub>*>(e)) {
        // x - 3 becomes Value -3. The negation is done unsigned, so negating the lowest Int64
        // wraps the same way the node does.
        o.Value = static_cast<int64_t>(0 - static_cast<uint64_t>(m->R.Value));
        o.Slot = m->L.Slot;
        o.Field = m->Wrap32 ? 1 : 0;
    } else {
        return false;
    }
    o.From = from;
    return true;
}

void TIntOperand::PlusOf(TScriptExpr* e) {
    // A local variable is tried first, then a global. If neither matches, the operand is left as
    // it was.
    if (!PlusFrom<FromLocal>(*this, e, TFrom::LocalPlus))
        PlusFrom<FromGlobal>(*this, e, TFrom::GlobalPlus);
}

int64_t TIntOperand::GetOther(TScriptContext& c) const {
    // For an Integer variable at 2147483647 plus 1, the unsigned sum is 0x80000000, which is cut
    // to 32 bits as -2147483648, the same as IntArithNode gives.
    if (From == TFrom::LocalPlus || From == TFrom::GlobalPlus) {
        const uint64_t r = static_cast<uint64_t>((From == TFrom::LocalPlus ? c.Frame : c.Globals)[Slot].I) +
                           static_cast<uint64_t>(Value);
        return Field ? static_cast<int32_t>(static_cast<uint32_t>(r)) : static_cast<int64_t>(r);
    }
    // Every other From reads through E, which TIntOperand::Of always keeps.
    return E->EvalInt(c);
}

TIntOperand TIntOperand::Of(TScriptExprPtr e) {
    TIntOperand o;
    bool global = false;
    // A constant is read once, at build time, and E is kept all the same.
    if (e->IsConst()) {
        TScriptContext c;
        o.From = TFrom::Const;
        o.Value = e->EvalInt(c);
    } else if (e->Type && e->Type->IsOrdinal() && PlainVariable(*e, o.Slot, global)) {
        // ordinal cells hold their value in I, Booleans as 0 or 1
        o.From = global ? TFrom::Global : TFrom::Local;
    } else {
        // Otherwise the expression may still be v + k or v - k of a plain variable.
        o.PlusOf(e.get());
    }
    o.E = std::move(e);
    return o;
}

TCellOperand TCellOperand::Of(TScriptExprPtr e) {
    TCellOperand o;
    // Slot -1 marks an operand that is not a plain variable. E is kept in either case.
    if (!PlainVariable(*e, o.Slot, o.Global))
        o.Slot = -1;
    o.E = std::move(e);
    return o;
}

// Only plain global and local value cells qualify; by-reference and outer variables don't.
bool PlainVariable(const TScriptExpr& e, int& slot, bool& global) {
    if (const auto* g = dynamic_cast<const GlobalNode*>(&e)) {
        slot = g->Slot;
        global = true;
        return true;
    }
    if (const auto* l = dynamic_cast<const LocalNode*>(&e)) {
        slot = l->Slot;
        global = false;
        return true;
    }
    return false;
}

} // namespace ScriptNodes
