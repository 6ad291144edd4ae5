#include "script/engine/script_expr_nodes.h"

#include "script/engine/script_class.h"

#include <cmath>

namespace ScriptNodes {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;

[[noreturn]] void RangeError() {
    throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
}

[[noreturn]] void DivByZero() {
    throw EScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
}

struct ConstNode : TScriptExpr {
    TScriptValue V;
    TScriptValue Eval(TScriptContext&) override { return V; }
    int64_t EvalInt(TScriptContext&) override { return V.Kind == VK::Int ? V.I : V.ToInt(); }
    long double EvalFloat(TScriptContext&) override { return V.Kind == VK::Float ? V.F : V.ToFloat(); }
    bool EvalBool(TScriptContext&) override { return V.Kind == VK::Bool ? V.B : V.ToBool(); }
    QString EvalStr(TScriptContext&) override { return V.Kind == VK::Str ? V.S : V.ToStr(); }
    bool IsConst() const override { return true; }
};

// Typed reads of a storage cell.
struct SlotReader : TScriptExpr {
    virtual TScriptValue* Cell(TScriptContext& c) = 0;
    TScriptValue Eval(TScriptContext& c) override { return Deref(*Cell(c)); }
    int64_t EvalInt(TScriptContext& c) override {
        const TScriptValue& v = *Cell(c);
        return v.Kind == VK::Int ? v.I : v.ToInt();
    }
    long double EvalFloat(TScriptContext& c) override {
        const TScriptValue& v = *Cell(c);
        return v.Kind == VK::Float ? v.F : v.ToFloat();
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptValue& v = *Cell(c);
        return v.Kind == VK::Bool ? v.B : v.ToBool();
    }
    QString EvalStr(TScriptContext& c) override {
        const TScriptValue& v = *Cell(c);
        return v.Kind == VK::Str ? v.S : v.ToStr();
    }
    TScriptValue* Ref(TScriptContext& c) override { return Cell(c); }
    bool Assignable() const override { return true; }
};

struct GlobalNode : SlotReader {
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override { return &c.Globals[Slot]; }
    int64_t EvalInt(TScriptContext& c) override {
        const TScriptValue& v = c.Globals[Slot];
        return v.Kind == VK::Int ? v.I : v.ToInt();
    }
};

// A global slot that refers to storage elsewhere (a record named by "with").
struct GlobalRefNode : SlotReader {
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override {
        TScriptValue* v = &c.Globals[Slot];
        return v->Kind == VK::Ref ? v->R : v;
    }
};

struct LocalNode : SlotReader {
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override { return &c.Frame[Slot]; }
    int64_t EvalInt(TScriptContext& c) override {
        const TScriptValue& v = c.Frame[Slot];
        return v.Kind == VK::Int ? v.I : v.ToInt();
    }
};

struct LocalRefNode : SlotReader {
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override { return c.Frame[Slot].R; }
};

struct OuterNode : SlotReader {
    int Level = 0;
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override { return &c.Display[Level][Slot]; }
};

struct OuterRefNode : SlotReader {
    int Level = 0;
    int Slot = 0;
    TScriptValue* Cell(TScriptContext& c) override { return c.Display[Level][Slot].R; }
};

struct FieldNode : SlotReader {
    TScriptExprPtr Record;
    int Index = 0;
    TScriptValue Temp;
    TScriptValue* Cell(TScriptContext& c) override {
        TScriptValue* base = Record->Assignable() ? Record->Ref(c) : nullptr;
        if (!base) {
            Temp = Record->Eval(c);
            base = &Temp;
        }
        if (base->Kind != VK::Record || !base->P)
            RangeError();
        return &base->RecordData()->Fields[static_cast<size_t>(Index)];
    }
    bool Assignable() const override { return Record->Assignable(); }
    TScriptValue* RefKeep(TScriptContext& c, std::shared_ptr<void>& keep) override {
        std::shared_ptr<void> outer;
        TScriptValue* base = Record->RefKeep(c, outer);
        if (!base || base->Kind != VK::Record || !base->P)
            RangeError();
        keep = base->P;
        return &base->RecordData()->Fields[static_cast<size_t>(Index)];
    }
};

struct IndexNode : SlotReader {
    TScriptExprPtr Array, Idx;
    TScriptValue Temp;
    TScriptValue* Cell(TScriptContext& c) override {
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* base = Array->Assignable() ? Array->Ref(c) : nullptr;
        if (!base) {
            Temp = Array->Eval(c);
            base = &Temp;
        }
        if (base->Kind != VK::Array || !base->P)
            RangeError();
        TScriptArrayData* d = base->ArrayData();
        const int64_t k = i - d->Low;
        if (k < 0 || k >= static_cast<int64_t>(d->Items.size()))
            RangeError();
        return &d->Items[static_cast<size_t>(k)];
    }
    bool Assignable() const override { return Array->Assignable(); }
    TScriptValue* RefKeep(TScriptContext& c, std::shared_ptr<void>& keep) override {
        const int64_t i = Idx->EvalInt(c);
        std::shared_ptr<void> outer;
        TScriptValue* base = Array->RefKeep(c, outer);
        if (!base || base->Kind != VK::Array || !base->P)
            RangeError();
        TScriptArrayData* d = base->ArrayData();
        const int64_t k = i - d->Low;
        if (k < 0 || k >= static_cast<int64_t>(d->Items.size()))
            RangeError();
        keep = base->P;
        return &d->Items[static_cast<size_t>(k)];
    }
};

struct VariantIndexNode : TScriptExpr {
    TScriptExprPtr Var, Idx;
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue v = Var->Eval(c);
        const int64_t i = Idx->EvalInt(c);
        const TScriptValue& d = Deref(v);
        if (d.Kind == VK::Str) {
            if (i < 1 || i > d.S.size())
                throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
            return TScriptValue::Str(QString(d.S[static_cast<qsizetype>(i - 1)]));
        }
        if (d.Kind != VK::Array || !d.P)
            ScriptConv::InvalidCast();
        const TScriptArrayData* a = d.ArrayData();
        const int64_t k = i - a->Low;
        if (k < 0 || k >= static_cast<int64_t>(a->Items.size()))
            RangeError();
        return a->Items[static_cast<size_t>(k)];
    }
    TScriptValue* Ref(TScriptContext& c) override {
        TScriptValue* v = Var->Assignable() ? Var->Ref(c) : nullptr;
        if (!v)
            return nullptr;
        const int64_t i = Idx->EvalInt(c);
        if (v->Kind != VK::Array || !v->P)
            ScriptConv::InvalidCast();
        TScriptArrayData* a = v->ArrayData();
        const int64_t k = i - a->Low;
        if (k < 0 || k >= static_cast<int64_t>(a->Items.size()))
            RangeError();
        return &a->Items[static_cast<size_t>(k)];
    }
    bool Assignable() const override { return Var->Assignable(); }
    TScriptValue* RefKeep(TScriptContext& c, std::shared_ptr<void>& keep) override {
        TScriptValue* cell = Ref(c);
        TScriptValue* v = Var->Ref(c);
        keep = v ? v->P : nullptr;
        return cell;
    }
};

struct ConvertNode : TScriptExpr {
    TScriptExprPtr Inner;
    Cat From = Cat::Other, To = Cat::Other;
    TScriptValue Eval(TScriptContext& c) override {
        switch (To) {
        case Cat::Int:
        case Cat::Char:
            return TScriptValue::Int(EvalInt(c));
        case Cat::Float: {
            TScriptValue v = TScriptValue::Float(EvalFloat(c));
            if (Type->Kind == K::DateTime)
                v.FloatKind = TScriptFloatKind::Date;
            else if (Type->Kind == K::Currency)
                v.FloatKind = TScriptFloatKind::Currency;
            return v;
        }
        case Cat::Bool:
            return TScriptValue::Bool(EvalBool(c));
        case Cat::Str:
            return TScriptValue::Str(EvalStr(c));
        default:
            break;
        }
        if (Type->Kind == K::Variant) {
            if (From == Cat::Char)
                return TScriptValue::Str(QString(QChar(static_cast<char16_t>(Inner->EvalInt(c)))));
            TScriptValue v = Inner->Eval(c);
            if (v.Kind == VK::Ref)
                return *v.R;
            return v;
        }
        return ScriptConv::ConvertTo(Inner->Eval(c), Type);
    }
    int64_t EvalInt(TScriptContext& c) override {
        if (From == Cat::Int || From == Cat::Char)
            return ScriptConv::WrapToType(Inner->EvalInt(c), Type->Kind);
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
        if (Type->Kind == K::Double || Type->Kind == K::DateTime)
            return static_cast<double>(v);
        if (Type->Kind == K::Single)
            return static_cast<float>(v);
        if (Type->Kind == K::Currency)
            return std::nearbyintl(v * 10000) / 10000;
        return v;
    }
    bool EvalBool(TScriptContext& c) override { return Inner->Eval(c).ToBool(); }
    QString EvalStr(TScriptContext& c) override {
        if (From == Cat::Char)
            return QString(QChar(static_cast<char16_t>(Inner->EvalInt(c))));
        if (From == Cat::Str)
            return Inner->EvalStr(c);
        return Inner->Eval(c).ToStr();
    }
};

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
        if (b == 0)
            DivByZero();
        r = b == -1 ? static_cast<int64_t>(0 - ua) : a / b;
        break;
    case Op::Mod:
        if (b == 0)
            DivByZero();
        r = b == -1 ? 0 : a % b;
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
    case Op::Shl:
        r = static_cast<int64_t>(ua << (b & 63));
        break;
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

struct IntBinNode : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    K Kind{};
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t a = L->EvalInt(c);
        const int64_t b = R->EvalInt(c);
        switch (O) {
        case Op::Add:
            if (Kind == K::Integer)
                return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
            break;
        case Op::Sub:
            if (Kind == K::Integer)
                return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
            break;
        default:
            break;
        }
        return IntOp(O, a, b, Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
};

// The commonest integer operations without the operator switch.
template <bool Sub, bool Wrap32> struct IntAddNode : TScriptExpr {
    TScriptExprPtr L, R;
    int64_t EvalInt(TScriptContext& c) override {
        const auto a = static_cast<uint64_t>(L->EvalInt(c));
        const auto b = static_cast<uint64_t>(R->EvalInt(c));
        const uint64_t r = Sub ? a - b : a + b;
        return Wrap32 ? static_cast<int32_t>(static_cast<uint32_t>(r)) : static_cast<int64_t>(r);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
};

template <bool Sub, bool Wrap32>
TScriptExprPtr MakeIntAdd(TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = std::make_unique<IntAddNode<Sub, Wrap32>>();
    n->Type = type;
    n->L = std::move(l);
    n->R = std::move(r);
    return n;
}

struct FloatBinNode : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    long double EvalFloat(TScriptContext& c) override {
        const long double a = L->EvalFloat(c);
        const long double b = R->EvalFloat(c);
        switch (O) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
        default:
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
        TScriptValue v = TScriptValue::Float(EvalFloat(c));
        if (Type->Kind == K::DateTime)
            v.FloatKind = TScriptFloatKind::Date;
        return v;
    }
    QString EvalStr(TScriptContext& c) override { return ScriptConv::FloatToText(EvalFloat(c)); }
};

struct ConcatNode : TScriptExpr {
    TScriptExprPtr L, R;
    QString EvalStr(TScriptContext& c) override {
        QString a = L->EvalStr(c);
        a += R->EvalStr(c);
        return a;
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Str(EvalStr(c)); }
};

struct BoolBinNode : TScriptExpr {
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
            return a != b;
        }
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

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

struct CmpNode : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    Cat C = Cat::Int;
    bool EvalBool(TScriptContext& c) override {
        int cmp = 0;
        switch (C) {
        case Cat::Int:
        case Cat::Char: {
            const int64_t a = L->EvalInt(c), b = R->EvalInt(c);
            cmp = a < b ? -1 : a > b ? 1 : 0;
            break;
        }
        case Cat::Float: {
            const long double a = L->EvalFloat(c), b = R->EvalFloat(c);
            cmp = a < b ? -1 : a > b ? 1 : 0;
            break;
        }
        case Cat::Bool: {
            const int a = L->EvalBool(c), b = R->EvalBool(c);
            cmp = a - b;
            break;
        }
        case Cat::Str: {
            const QString a = L->EvalStr(c), b = R->EvalStr(c);
            cmp = QString::compare(a, b, Qt::CaseSensitive);
            break;
        }
        default: {
            const TScriptValue a = L->Eval(c), b = R->Eval(c);
            bool unordered = false;
            cmp = ScriptConv::VariantCompare(a, b, unordered);
            if (unordered)
                return O == Op::Ne;
        }
        }
        return CmpResult(O, cmp);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct VariantBinNode : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue a = L->Eval(c);
        const TScriptValue b = R->Eval(c);
        return ScriptConv::VariantBinary(static_cast<int>(O), a, b);
    }
};

std::shared_ptr<TScriptSetData> SetOf(const TScriptValue& v) {
    const TScriptValue& d = Deref(v);
    if (d.Kind == VK::Set && d.P)
        return std::static_pointer_cast<TScriptSetData>(d.P);
    return std::make_shared<TScriptSetData>();
}

TScriptValue SetValue(std::shared_ptr<TScriptSetData> data) {
    TScriptValue v;
    v.Kind = VK::Set;
    v.P = std::move(data);
    return v;
}

struct SetBinNode : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        const auto a = SetOf(L->Eval(c)), b = SetOf(R->Eval(c));
        auto r = std::make_shared<TScriptSetData>();
        switch (O) {
        case Op::Add:
            r->Bits = a->Bits | b->Bits;
            break;
        case Op::Sub:
            r->Bits = a->Bits & ~b->Bits;
            break;
        default:
            r->Bits = a->Bits & b->Bits;
            break;
        }
        return SetValue(std::move(r));
    }
    bool EvalBool(TScriptContext& c) override {
        const auto a = SetOf(L->Eval(c)), b = SetOf(R->Eval(c));
        switch (O) {
        case Op::Eq:
            return a->Bits == b->Bits;
        case Op::Ne:
            return a->Bits != b->Bits;
        case Op::Le:
            return (a->Bits & ~b->Bits).none();
        default:
            return (b->Bits & ~a->Bits).none();
        }
    }
};

struct InNode : TScriptExpr {
    TScriptExprPtr L, R;
    bool EvalBool(TScriptContext& c) override {
        const int64_t v = L->EvalInt(c);
        const auto s = SetOf(R->Eval(c));
        return v >= 0 && v < 256 && s->Bits.test(static_cast<size_t>(v));
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct NegNode : TScriptExpr {
    TScriptExprPtr E;
    Cat C = Cat::Int;
    int64_t EvalInt(TScriptContext& c) override {
        return ScriptConv::WrapToType(static_cast<int64_t>(0 - static_cast<uint64_t>(E->EvalInt(c))),
                                      Type->Kind);
    }
    long double EvalFloat(TScriptContext& c) override {
        return C == Cat::Int ? static_cast<long double>(EvalInt(c)) : -E->EvalFloat(c);
    }
    TScriptValue Eval(TScriptContext& c) override {
        if (C == Cat::Int)
            return TScriptValue::Int(EvalInt(c));
        if (C == Cat::Float)
            return TScriptValue::Float(EvalFloat(c));
        return ScriptConv::VariantBinary(static_cast<int>(Op::Sub), TScriptValue::Int(0), E->Eval(c));
    }
};

struct NotNode : TScriptExpr {
    TScriptExprPtr E;
    Cat C = Cat::Bool;
    bool EvalBool(TScriptContext& c) override { return !E->EvalBool(c); }
    int64_t EvalInt(TScriptContext& c) override { return ScriptConv::WrapToType(~E->EvalInt(c), Type->Kind); }
    TScriptValue Eval(TScriptContext& c) override {
        if (C == Cat::Int)
            return TScriptValue::Int(EvalInt(c));
        if (C == Cat::Bool)
            return TScriptValue::Bool(EvalBool(c));
        const TScriptValue v = E->Eval(c);
        if (Deref(v).Kind == VK::Bool)
            return TScriptValue::Bool(!Deref(v).B);
        return TScriptValue::Int(~v.ToInt());
    }
};

struct SetBuildNode : TScriptExpr {
    std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> Items;
    TScriptValue Eval(TScriptContext& c) override {
        auto d = std::make_shared<TScriptSetData>();
        for (auto& [lo, hi] : Items) {
            const int64_t a = lo->EvalInt(c);
            const int64_t b = hi ? hi->EvalInt(c) : a;
            for (int64_t i = std::max<int64_t>(a, 0); i <= b && i < 256; ++i)
                d->Bits.set(static_cast<size_t>(i));
        }
        return SetValue(std::move(d));
    }
};

struct ArrayBuildNode : TScriptExpr {
    std::vector<TScriptExprPtr> Items;
    TScriptValue Eval(TScriptContext& c) override {
        auto d = std::make_shared<TScriptArrayData>();
        d->Items.reserve(Items.size());
        for (auto& e : Items)
            d->Items.push_back(e->Eval(c));
        return TScriptValue::Array(std::move(d));
    }
};

struct LambdaNode : TScriptExpr {
    std::function<TScriptValue(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    TScriptValue Eval(TScriptContext& c) override { return Fn(c); }
};

struct IsNode : TScriptExpr {
    TScriptExprPtr E;
    TScriptClass* Cls = nullptr;
    bool EvalBool(TScriptContext& c) override {
        const TScriptValue v = E->Eval(c);
        const TScriptValue& d = Deref(v);
        if (d.Kind != VK::Obj || !d.P || !d.Box()->Alive)
            return false;
        return d.Box()->Class && d.Box()->Class->InheritsFrom(Cls);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct AsNode : TScriptExpr {
    TScriptExprPtr E;
    TScriptClass* Cls = nullptr;
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue v = E->Eval(c);
        const TScriptValue& d = Deref(v);
        if (d.Kind != VK::Obj || !d.P)
            return TScriptValue::NilObject();
        d.Obj();
        if (!d.Box()->Class || !d.Box()->Class->InheritsFrom(Cls))
            throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
        return d;
    }
};

template <typename N> std::unique_ptr<N> Make(TScriptType* type) {
    auto n = std::make_unique<N>();
    n->Type = type;
    return n;
}

} // namespace

Cat CatOf(const TScriptType* t) {
    if (!t)
        return Cat::Other;
    if (t->Kind == K::Char)
        return Cat::Char;
    if (t->IsInteger() || t->Kind == K::Enum)
        return Cat::Int;
    if (t->IsFloat())
        return Cat::Float;
    if (t->Kind == K::Boolean)
        return Cat::Bool;
    if (t->Kind == K::String)
        return Cat::Str;
    return Cat::Other;
}

TScriptExprPtr Const(TScriptValue v, TScriptType* type) {
    auto n = Make<ConstNode>(type);
    n->V = std::move(v);
    return n;
}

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

TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type) {
    auto n = Make<FieldNode>(type);
    n->Record = std::move(record);
    n->Index = index;
    return n;
}

TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type) {
    auto n = Make<IndexNode>(type);
    n->Array = std::move(array);
    n->Idx = std::move(index);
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
    TScriptContext c;
    try {
        return Const(n->Eval(c), n->Type);
    } catch (const std::exception&) {
        return n; // the error shows when the code runs
    }
}
} // namespace

TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to) {
    if (e->Type == to)
        return e;
    const bool c = e->IsConst();
    auto n = Make<ConvertNode>(to);
    n->From = CatOf(e->Type);
    n->To = CatOf(to);
    n->Inner = std::move(e);
    return Fold(std::move(n), c);
}

TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type,
                      TScriptType* operandType) {
    const bool allConst = l->IsConst() && r->IsConst();
    const Cat cat = CatOf(operandType);
    const bool cmp = op >= Op::Eq && op <= Op::Ge;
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
    } else if (cmp) {
        auto x = Make<CmpNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        x->C = cat == Cat::Char ? Cat::Int : cat;
        n = std::move(x);
    } else if (cat == Cat::Int && (op == Op::Add || op == Op::Sub) &&
               (type->Kind == K::Integer || type->Kind == K::Int64)) {
        const bool wrap = type->Kind == K::Integer;
        if (op == Op::Add)
            n = wrap ? MakeIntAdd<false, true>(std::move(l), std::move(r), type)
                     : MakeIntAdd<false, false>(std::move(l), std::move(r), type);
        else
            n = wrap ? MakeIntAdd<true, true>(std::move(l), std::move(r), type)
                     : MakeIntAdd<true, false>(std::move(l), std::move(r), type);
    } else if (cat == Cat::Int) {
        auto x = Make<IntBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        x->Kind = type->Kind;
        n = std::move(x);
    } else if (cat == Cat::Float) {
        auto x = Make<FloatBinNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        x->O = op;
        n = std::move(x);
    } else if (cat == Cat::Str && op == Op::Add) {
        auto x = Make<ConcatNode>(type);
        x->L = std::move(l);
        x->R = std::move(r);
        n = std::move(x);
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
    bool allConst = true;
    for (auto& [a, b] : items)
        allConst = allConst && a->IsConst() && (!b || b->IsConst());
    auto n = Make<SetBuildNode>(type);
    n->Items = std::move(items);
    return Fold(std::move(n), allConst);
}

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
