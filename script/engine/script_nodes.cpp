#include "script/engine/script_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"

#include <cmath>

namespace {

constexpr size_t kChunkSlots = 4096;
constexpr size_t kMaxChunks = 64;
constexpr int kMaxDepth = 3000;

using K = TScriptTypeKind;
using VK = TScriptValueKind;

[[noreturn]] void RangeError() {
    throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
}

[[noreturn]] void DivByZero() {
    throw EScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
}

const TScriptValue& Deref(const TScriptValue& v) {
    return v.Kind == VK::Ref ? *v.R : v;
}

// Restores the frame of the caller whatever way a call ends.
struct FrameGuard {
    TScriptContext& C;
    TScriptContext::Mark Mark;
    TScriptValue* Base;
    int Size;
    TScriptValue* Saved;
    FrameGuard(TScriptContext& c, int size) : C(c), Base(c.Alloc(size, Mark)), Size(size), Saved(c.Frame) {
        ++C.Depth;
    }
    ~FrameGuard() {
        C.Frame = Saved;
        --C.Depth;
        C.Release(Base, Size, Mark);
    }
};

} // namespace

TScriptValue* TScriptContext::Alloc(int n, Mark& saved) {
    const auto size = static_cast<size_t>(n);
    if (Depth >= kMaxDepth || size > kChunkSlots)
        throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
    saved = {Chunk, Top};
    if (Chunks.empty()) {
        Chunks.push_back(std::make_unique<TScriptValue[]>(kChunkSlots));
        Chunk = 0;
        Top = 0;
    }
    if (Top + size > kChunkSlots) {
        // frames never move: a full chunk continues in the next one
        if (Chunk + 1 >= Chunks.size()) {
            if (Chunks.size() >= kMaxChunks)
                throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
            Chunks.push_back(std::make_unique<TScriptValue[]>(kChunkSlots));
        }
        ++Chunk;
        Top = 0;
    }
    TScriptValue* p = Chunks[Chunk].get() + Top;
    Top += size;
    return p;
}

void TScriptContext::Release(TScriptValue* base, int n, Mark saved) {
    for (int i = 0; i < n; ++i)
        base[i] = TScriptValue();
    Chunk = saved.Chunk;
    Top = saved.Top;
}

QString TScriptRoutine::ParamText() const {
    QStringList parts;
    for (const TScriptParam& p : Params) {
        QString prefix;
        if (p.Mode == TScriptParamMode::Var)
            prefix = "var ";
        else if (p.Mode == TScriptParamMode::Const)
            prefix = "const ";
        else if (p.Mode == TScriptParamMode::Out)
            prefix = "out ";
        parts << (p.Type ? prefix + p.Name + ": " + p.Type->Name : prefix + p.Name);
    }
    return parts.join("; ");
}

QString TScriptCall::Str(int i) const {
    const TScriptParam* p = Routine && i < static_cast<int>(Routine->Params.size())
                                ? &Routine->Params[static_cast<size_t>(i)]
                                : nullptr;
    const TScriptValue& v = Deref(Arg(i));
    if (p && p->Type && p->Type->Kind == K::Char && v.Kind == VK::Int)
        return QString(QChar(static_cast<char16_t>(v.I)));
    return v.ToStr();
}

namespace {

// Initialises the locals of a frame (params are set by the caller).
void InitLocals(const TScriptRoutine* r, TScriptValue* base) {
    for (int i = static_cast<int>(r->Params.size()); i < r->FrameSize; ++i)
        base[i] = ScriptConv::DefaultValue(r->SlotTypes[static_cast<size_t>(i)]);
}

// Publishes the frame of a routine with nested routines for as long as its body runs.
struct DisplayGuard {
    TScriptValue*& Entry;
    TScriptValue* Saved;
    DisplayGuard(TScriptContext& c, int level, TScriptValue* base) : Entry(c.Display[level]), Saved(Entry) {
        Entry = base;
    }
    ~DisplayGuard() { Entry = Saved; }
};

TScriptValue RunBody(TScriptContext& c, const TScriptRoutine* r, TScriptValue* base) {
    InitLocals(r, base);
    c.Frame = base;
    if (r->External)
        throw EScriptError(QStringLiteral("External routine '%1' cannot be called").arg(r->Name));
    if (!r->Body)
        throw EScriptError(QStringLiteral("Routine '%1' has no body").arg(r->Name));
    if (r->Encloses) {
        DisplayGuard display(c, r->Level, base);
        r->Body->Exec(c);
    } else {
        r->Body->Exec(c);
    }
    c.Flow = TScriptFlow::None;
    if (r->ResultSlot >= 0)
        return std::move(base[r->ResultSlot]);
    return {};
}

// A failing host method goes to the host's error event when one is set.
bool ReportHostError(TScriptContext& c, const TScriptCall& call, const QString& text) {
    if (!call.Self || !c.Engine->OnHostError)
        return false;
    const QString cls = call.SelfBox && call.SelfBox->Class ? call.SelfBox->Class->Name() : QString();
    c.Engine->OnHostError(cls.isEmpty() ? text
                                        : QStringLiteral("%1.%2: %3").arg(cls, call.Routine->Name, text));
    return true;
}

TScriptValue CallNative(TScriptContext& c, const TScriptRoutine* r, TScriptCall& call) {
    call.Engine = c.Engine;
    call.Routine = r;
    try {
        TScriptValue result = r->Native(call);
        if (r->Result && !r->IsConstructor)
            return ScriptConv::ConvertTo(result, r->Result);
        return result;
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptError& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw;
    } catch (const Exception& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    } catch (const std::exception& e) {
        if (ReportHostError(c, call, QString::fromUtf8(e.what())))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + QString::fromUtf8(e.what()));
    }
}

} // namespace

TScriptValue ScriptInvoke(TScriptContext& c, const TScriptRoutine* r, std::vector<TScriptValue>& args) {
    if (r->Native) {
        TScriptCall call;
        for (TScriptValue& a : args)
            call.Args.push_back(a.Kind == VK::Ref ? a.R : &a);
        return CallNative(c, r, call);
    }
    FrameGuard guard(c, std::max(r->FrameSize, 1));
    TScriptValue* base = guard.Base;
    for (size_t i = 0; i < r->Params.size() && i < args.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        if (p.ByRef() && args[i].Kind != VK::Ref) {
            // by-reference parameter given a value from the host: refer to a copy
            base[i].Kind = VK::Ref;
            auto holder = std::make_shared<TScriptValue>(args[i]);
            base[i].R = holder.get();
            base[i].P = holder;
        } else {
            base[i] = p.ByRef() ? args[i] : ScriptConv::ConvertTo(args[i], p.Type);
        }
    }
    return RunBody(c, r, base);
}

namespace ScriptNodes {

namespace {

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

enum class Cat : uint8_t { Int, Float, Bool, Str, Char, Other };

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

struct CallNode : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    std::vector<TScriptExprPtr> Args;
    TScriptExprPtr Self;
    TScriptClass* Cls = nullptr;

    TScriptValue CallScript(TScriptContext& c) {
        FrameGuard guard(c, std::max(R->FrameSize, 1));
        TScriptValue* base = guard.Base;
        for (size_t i = 0; i < Args.size(); ++i) {
            const TScriptParam& p = R->Params[i];
            if (p.ByRef()) {
                std::shared_ptr<void> keep;
                TScriptValue* cell = Args[i]->RefKeep(c, keep);
                base[i].Kind = VK::Ref;
                base[i].R = cell;
                base[i].P = std::move(keep);
            } else if (p.Type && p.Type->IsValueAggregate() && p.Mode == TScriptParamMode::Value) {
                base[i] = ScriptConv::CloneAggregate(Args[i]->Eval(c), p.Type);
            } else {
                base[i] = Args[i]->Eval(c);
            }
        }
        return RunBody(c, R, base);
    }

    TScriptValue CallHost(TScriptContext& c) {
        TScriptCall call;
        call.Class = Cls;
        TScriptValue selfValue;
        if (Self) {
            selfValue = Self->Eval(c);
            const TScriptValue& s = Deref(selfValue);
            if (s.Kind != VK::Obj || !s.P)
                throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
            call.Self = s.Obj();
            call.SelfBox = std::static_pointer_cast<TScriptObjectBox>(s.P);
        }
        TScriptValue local[8];
        std::vector<TScriptValue> more;
        if (Args.size() > 8)
            more.resize(Args.size());
        call.Args.reserve(Args.size());
        for (size_t i = 0; i < Args.size(); ++i) {
            TScriptValue& slot = i < 8 ? local[i] : more[i];
            if (R->Params[i].ByRef()) {
                call.Args.push_back(Args[i]->RefKeep(c, slot.P));
            } else {
                slot = Args[i]->Eval(c);
                call.Args.push_back(slot.Kind == VK::Ref ? slot.R : &slot);
            }
        }
        return CallNative(c, R, call);
    }

    TScriptValue Eval(TScriptContext& c) override { return R->Native ? CallHost(c) : CallScript(c); }
    int64_t EvalInt(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Int ? v.I : v.ToInt();
    }
    long double EvalFloat(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Float ? v.F : v.ToFloat();
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Bool ? v.B : v.ToBool();
    }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue v = Eval(c);
        return v.Kind == VK::Str ? std::move(v.S) : v.ToStr();
    }
};

struct ProcRefNode : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    TScriptValue Eval(TScriptContext& c) override {
        auto pd = std::make_shared<TScriptProcData>();
        pd->Program = c.ProgramHold;
        pd->Routine = R;
        TScriptValue v;
        v.Kind = VK::Proc;
        v.P = std::move(pd);
        return v;
    }
};

struct ProcCallNode : TScriptExpr {
    TScriptExprPtr Proc;
    std::vector<TScriptExprPtr> Args;
    const TScriptRoutine* Sig = nullptr;

    std::vector<TScriptValue> Arguments(TScriptContext& c) {
        std::vector<TScriptValue> args(Args.size());
        for (size_t i = 0; i < Args.size(); ++i) {
            const TScriptParam& p = Sig->Params[i];
            if (p.ByRef()) {
                std::shared_ptr<void> keep;
                args[i].R = Args[i]->RefKeep(c, keep);
                args[i].Kind = VK::Ref;
                args[i].P = std::move(keep);
            } else if (p.Type && p.Type->IsValueAggregate()) {
                args[i] = ScriptConv::CloneAggregate(Args[i]->Eval(c), p.Type);
            } else {
                args[i] = Args[i]->Eval(c);
            }
        }
        return args;
    }
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue v = Proc->Eval(c);
        const TScriptValue& d = Deref(v);
        if (d.Kind != VK::Proc || !d.P)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const auto pd = std::static_pointer_cast<TScriptProcData>(d.P);
        std::vector<TScriptValue> args = Arguments(c);
        TScriptValue r;
        if (pd->Host) {
            r = pd->Host(args);
        } else {
            const auto program = pd->Program.lock();
            if (!program || !pd->Routine)
                throw EScriptError(QStringLiteral("Script procedure is no longer available"));
            if (program.get() == c.Program)
                r = ScriptInvoke(c, pd->Routine, args);
            else
                r = c.Engine->Run(std::static_pointer_cast<TScriptProgram>(program), pd->Routine, args);
        }
        return Sig->Result ? ScriptConv::ConvertTo(r, Sig->Result) : TScriptValue();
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

// ---- statements ----

struct LabelNode : TScriptStmt {
    int Id = 0;
    TScriptStmtPtr Stmt;
    void Exec(TScriptContext& c) override {
        if (Stmt) {
            c.Current = Stmt.get();
            Stmt->Exec(c);
        }
    }
};

struct GotoNode : TScriptStmt {
    int Id = 0;
    void Exec(TScriptContext& c) override {
        c.GotoLabel = Id;
        c.Flow = TScriptFlow::Goto;
    }
};

struct BlockNode : TScriptStmt {
    std::vector<TScriptStmtPtr> List;
    void Exec(TScriptContext& c) override {
        for (auto& s : List) {
            c.Current = s.get();
            s->Exec(c);
            if (c.Flow != TScriptFlow::None) {
                if (c.Flow == TScriptFlow::Goto)
                    JumpWithin(c);
                return;
            }
        }
    }
    // A goto whose label stands in this block goes on from the label; other gotos pass outward.
    // Kept out of line so that the statement loop stays as tight as without gotos.
    [[gnu::noinline, gnu::cold]] void JumpWithin(TScriptContext& c) {
        for (size_t k = LabelIndex(c.GotoLabel); k < List.size(); k = LabelIndex(c.GotoLabel)) {
            c.Flow = TScriptFlow::None;
            for (; k < List.size() && c.Flow == TScriptFlow::None; ++k) {
                c.Current = List[k].get();
                List[k]->Exec(c);
            }
            if (c.Flow != TScriptFlow::Goto)
                return;
        }
    }
    size_t LabelIndex(int id) const {
        for (size_t k = 0; k < List.size(); ++k)
            if (const auto* l = dynamic_cast<const LabelNode*>(List[k].get()); l && l->Id == id)
                return k;
        return List.size();
    }
};

struct AssignNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    Cat C = Cat::Other;
    bool Clone = false;
    void Exec(TScriptContext& c) override {
        switch (C) {
        case Cat::Int:
        case Cat::Char: {
            const int64_t v = Value->EvalInt(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Int;
            t->I = v;
            return;
        }
        case Cat::Float: {
            const long double v = Value->EvalFloat(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Float;
            t->F = v;
            return;
        }
        case Cat::Bool: {
            const bool v = Value->EvalBool(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Bool;
            t->I = 0;
            t->B = v;
            return;
        }
        case Cat::Str: {
            QString v = Value->EvalStr(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Str;
            t->S = std::move(v);
            return;
        }
        default: {
            TScriptValue v = Value->Eval(c);
            if (v.Kind == VK::Ref)
                v = TScriptValue(*v.R);
            if (Clone)
                v = ScriptConv::CloneAggregate(v, Target->Type);
            *Target->Ref(c) = std::move(v);
        }
        }
    }
};

// v := v + x on an integer variable, in place.
struct AccumulateNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    K Kind{};
    void Exec(TScriptContext& c) override {
        const int64_t d = Value->EvalInt(c);
        TScriptValue* t = Target->Ref(c);
        const int64_t cur = t->Kind == VK::Int ? t->I : t->ToInt();
        const uint64_t r = static_cast<uint64_t>(cur) + static_cast<uint64_t>(d);
        t->Kind = VK::Int;
        t->I = Kind == K::Integer ? static_cast<int32_t>(static_cast<uint32_t>(r))
                                  : ScriptConv::WrapToType(static_cast<int64_t>(r), Kind);
    }
};

template <bool Global> struct AccumulateSlotNode : TScriptStmt {
    int Slot = 0;
    TScriptExprPtr Value;
    void Exec(TScriptContext& c) override {
        const int64_t d = Value->EvalInt(c);
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        const int64_t cur = t.Kind == VK::Int ? t.I : t.ToInt();
        t.Kind = VK::Int;
        t.I = static_cast<int32_t>(static_cast<uint32_t>(cur) + static_cast<uint32_t>(d));
    }
};

// s := s + x appends in place, so building a string in a loop stays linear.
struct AppendNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    void Exec(TScriptContext& c) override {
        const QString v = Value->EvalStr(c);
        TScriptValue* t = Target->Ref(c);
        if (t->Kind != VK::Str) {
            t->Kind = VK::Str;
            t->S.clear();
        }
        t->S.append(v);
    }
};

struct StrCharAssignNode : TScriptStmt {
    TScriptExprPtr Str, Idx, Value;
    void Exec(TScriptContext& c) override {
        const int64_t ch = Value->EvalInt(c);
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* t = Str->Ref(c);
        if (i < 1 || i > t->S.size())
            throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
        t->S[static_cast<qsizetype>(i - 1)] = QChar(static_cast<char16_t>(ch));
    }
};

struct ExprStmtNode : TScriptStmt {
    TScriptExprPtr E;
    void Exec(TScriptContext& c) override { E->Eval(c); }
};

struct IfNode : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Then, Else;
    void Exec(TScriptContext& c) override {
        if (Cond->EvalBool(c)) {
            if (Then)
                Then->Exec(c);
        } else if (Else) {
            Else->Exec(c);
        }
    }
};

// Returns true when the loop must end.
inline bool LoopFlow(TScriptContext& c) {
    if (c.Flow == TScriptFlow::None)
        return false;
    if (c.Flow == TScriptFlow::Continue) {
        c.Flow = TScriptFlow::None;
        return false;
    }
    if (c.Flow == TScriptFlow::Break)
        c.Flow = TScriptFlow::None;
    return true;
}

struct WhileNode : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Body;
    void Exec(TScriptContext& c) override {
        while (Cond->EvalBool(c)) {
            if (Body) {
                Body->Exec(c);
                if (LoopFlow(c))
                    return;
            }
        }
    }
};

struct RepeatNode : TScriptStmt {
    TScriptStmtPtr Body;
    TScriptExprPtr Cond;
    void Exec(TScriptContext& c) override {
        do {
            Body->Exec(c);
            if (LoopFlow(c))
                return;
        } while (!Cond->EvalBool(c));
    }
};

struct ForNode : TScriptStmt {
    TScriptExprPtr Var, From, To;
    TScriptStmtPtr Body;
    bool Down = false;
    bool IsBool = false;
    void Store(TScriptValue* v, int64_t i) const {
        if (IsBool) {
            v->Kind = VK::Bool;
            v->I = 0;
            v->B = i != 0;
        } else {
            v->Kind = VK::Int;
            v->I = i;
        }
    }
    void Exec(TScriptContext& c) override {
        const int64_t a = From->EvalInt(c);
        const int64_t b = To->EvalInt(c);
        if (Down ? a < b : a > b)
            return;
        // the loop variable is a plain variable: its cell stays where it is during the loop
        TScriptValue* cell = Var->Ref(c);
        for (int64_t i = a;; Down ? --i : ++i) {
            Store(cell, i);
            if (Body) {
                Body->Exec(c);
                if (LoopFlow(c))
                    return;
            }
            if (i == b)
                break;
        }
    }
};

struct CaseNode : TScriptStmt {
    TScriptExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    TScriptStmtPtr Otherwise;
    bool IsString = false;
    void Exec(TScriptContext& c) override {
        if (IsString) {
            const QString s = Selector->EvalStr(c);
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (lo.S == s)
                        return Run(c, b.Body.get());
        } else {
            const int64_t v = Selector->EvalInt(c);
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (v >= lo.I && v <= hi.I)
                        return Run(c, b.Body.get());
        }
        if (Otherwise)
            Otherwise->Exec(c);
    }
    static void Run(TScriptContext& c, TScriptStmt* s) {
        if (s)
            s->Exec(c);
    }
};

struct FlowNode : TScriptStmt {
    TScriptFlow F{};
    void Exec(TScriptContext& c) override { c.Flow = F; }
};

struct ExitWithNode : TScriptStmt {
    TScriptStmtPtr Store;
    void Exec(TScriptContext& c) override {
        Store->Exec(c);
        c.Flow = TScriptFlow::Exit;
    }
};

void NoteErrorWhere(TScriptContext& c) {
    if (!c.ErrorWhereSet && c.Current) {
        c.ErrorWhere = c.Current->Where;
        c.ErrorWhereSet = true;
    }
}

// The exception a handler deals with, as an object the script can inspect.
std::shared_ptr<TScriptObjectBox> CurrentExceptionBox(TScriptContext& c, std::exception_ptr ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const EScriptRaise& e) {
        if (e.Box)
            return e.Box;
        return c.Engine->ExceptionObject(e.ClassName(), e.Message());
    } catch (const EScriptError& e) {
        return c.Engine->ExceptionObject(e.ClassName(), e.Message());
    } catch (const EAbort& e) {
        return c.Engine->ExceptionObject(QStringLiteral("EAbort"), e.Message());
    } catch (const Exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), e.Message());
    } catch (const std::exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
}

struct TryExceptNode : TScriptStmt {
    TScriptStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    TScriptStmtPtr Otherwise;
    bool HasOn = false;
    void Exec(TScriptContext& c) override {
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
            return;
        } catch (const std::exception&) {
            NoteErrorWhere(c);
            c.Frame = frame;
            c.Flow = TScriptFlow::None;
            const std::exception_ptr ep = std::current_exception();
            const auto box = CurrentExceptionBox(c, ep);
            c.Engine->PushException(ep, box);
            struct Pop {
                TScriptContext& C;
                ~Pop() { C.Engine->PopException(std::uncaught_exceptions() == 0); }
            } pop{c};
            if (!HasOn) {
                c.ErrorWhereSet = false;
                if (Otherwise)
                    Otherwise->Exec(c);
                return;
            }
            for (auto& h : Handlers) {
                if (h.Class && !(box->Class && box->Class->InheritsFrom(h.Class)))
                    continue;
                c.ErrorWhereSet = false;
                if (h.VarSlot >= 0)
                    (h.VarGlobal ? c.Globals : c.Frame)[h.VarSlot] = TScriptValue::Object(box);
                if (h.Body)
                    h.Body->Exec(c);
                return;
            }
            if (Otherwise) {
                c.ErrorWhereSet = false;
                Otherwise->Exec(c);
                return;
            }
            throw;
        }
    }
};

struct TryFinallyNode : TScriptStmt {
    TScriptStmtPtr Body, Fin;
    void Exec(TScriptContext& c) override {
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
        } catch (const std::exception&) {
            NoteErrorWhere(c);
            c.Frame = frame;
            const TScriptFlow flow = c.Flow;
            c.Flow = TScriptFlow::None;
            const bool whereSet = c.ErrorWhereSet;
            const TScriptPos where = c.ErrorWhere;
            Fin->Exec(c);
            c.Flow = flow;
            c.ErrorWhereSet = whereSet;
            c.ErrorWhere = where;
            throw;
        }
        const TScriptFlow flow = c.Flow;
        c.Flow = TScriptFlow::None;
        Fin->Exec(c);
        if (c.Flow == TScriptFlow::None)
            c.Flow = flow;
    }
};

struct RaiseNode : TScriptStmt {
    TScriptExprPtr Obj;
    void Exec(TScriptContext& c) override {
        if (!Obj) {
            std::exception_ptr ep = c.Engine->CurrentException();
            if (!ep)
                throw EScriptError(QStringLiteral("No exception to re-raise"));
            std::rethrow_exception(ep);
        }
        const TScriptValue v = Obj->Eval(c);
        const TScriptValue& d = Deref(v);
        TObject* o = d.Obj();
        if (!o)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const auto box = std::static_pointer_cast<TScriptObjectBox>(d.P);
        if (auto* ex = dynamic_cast<TScriptExceptionObject*>(o))
            throw EScriptRaise(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
        throw EScriptRaise(QString(), box->Class ? box->Class->Name() : QStringLiteral("TObject"), box);
    }
};

struct NativeStmtNode : TScriptStmt {
    std::function<void(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    void Exec(TScriptContext& c) override { Fn(c); }
};

template <typename N> std::unique_ptr<N> Make(TScriptType* type) {
    auto n = std::make_unique<N>();
    n->Type = type;
    return n;
}

} // namespace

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

TScriptExprPtr ProcRef(const TScriptRoutine* r, TScriptType* type) {
    auto n = Make<ProcRefNode>(type);
    n->R = r;
    return n;
}

TScriptExprPtr ProcCall(TScriptExprPtr proc, std::vector<TScriptExprPtr> args,
                        const TScriptRoutine* signature, TScriptType* type) {
    auto n = Make<ProcCallNode>(type);
    n->Proc = std::move(proc);
    n->Args = std::move(args);
    n->Sig = signature;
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

TScriptExprPtr Call(const TScriptRoutine* r, std::vector<TScriptExprPtr> args, TScriptExprPtr self,
                    TScriptType* type, TScriptClass* cls) {
    auto n = Make<CallNode>(type);
    n->Cls = cls;
    n->R = r;
    n->Args = std::move(args);
    n->Self = std::move(self);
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

TScriptStmtPtr Block(std::vector<TScriptStmtPtr> list) {
    auto n = std::make_unique<BlockNode>();
    n->List = std::move(list);
    return n;
}

TScriptStmtPtr Assign(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AssignNode>();
    n->C = CatOf(target->Type);
    if (n->C == Cat::Char)
        n->C = Cat::Int;
    n->Clone = target->Type && target->Type->IsValueAggregate();
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr Append(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AppendNode>();
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr Accumulate(TScriptExprPtr target, TScriptExprPtr value) {
    // a plain Integer variable is updated without going through its node
    if (target->Type->Kind == K::Integer) {
        if (auto* g = dynamic_cast<GlobalNode*>(target.get())) {
            auto n = std::make_unique<AccumulateSlotNode<true>>();
            n->Slot = g->Slot;
            n->Value = std::move(value);
            return n;
        }
        if (auto* l = dynamic_cast<LocalNode*>(target.get())) {
            auto n = std::make_unique<AccumulateSlotNode<false>>();
            n->Slot = l->Slot;
            n->Value = std::move(value);
            return n;
        }
    }
    auto n = std::make_unique<AccumulateNode>();
    n->Kind = target->Type->Kind;
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr StrCharAssign(TScriptExprPtr str, TScriptExprPtr index, TScriptExprPtr value) {
    auto n = std::make_unique<StrCharAssignNode>();
    n->Str = std::move(str);
    n->Idx = std::move(index);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr ExprStmt(TScriptExprPtr e) {
    auto n = std::make_unique<ExprStmtNode>();
    n->E = std::move(e);
    return n;
}

TScriptStmtPtr If(TScriptExprPtr cond, TScriptStmtPtr then, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<IfNode>();
    n->Cond = std::move(cond);
    n->Then = std::move(then);
    n->Else = std::move(otherwise);
    return n;
}

TScriptStmtPtr While(TScriptExprPtr cond, TScriptStmtPtr body) {
    auto n = std::make_unique<WhileNode>();
    n->Cond = std::move(cond);
    n->Body = std::move(body);
    return n;
}

TScriptStmtPtr Repeat(TScriptStmtPtr body, TScriptExprPtr cond) {
    auto n = std::make_unique<RepeatNode>();
    n->Body = std::move(body);
    n->Cond = std::move(cond);
    return n;
}

TScriptStmtPtr For(TScriptExprPtr var, TScriptExprPtr from, TScriptExprPtr to, bool down,
                   TScriptStmtPtr body) {
    auto n = std::make_unique<ForNode>();
    n->IsBool = var->Type->Kind == K::Boolean;
    n->Var = std::move(var);
    n->From = std::move(from);
    n->To = std::move(to);
    n->Down = down;
    n->Body = std::move(body);
    return n;
}

TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<CaseNode>();
    n->IsString = selector->Type->Kind == K::String;
    n->Selector = std::move(selector);
    n->Branches = std::move(branches);
    n->Otherwise = std::move(otherwise);
    return n;
}

TScriptStmtPtr Flow(TScriptFlow flow) {
    auto n = std::make_unique<FlowNode>();
    n->F = flow;
    return n;
}

TScriptStmtPtr Label(int id, TScriptStmtPtr stmt) {
    auto n = std::make_unique<LabelNode>();
    n->Id = id;
    n->Stmt = std::move(stmt);
    return n;
}

TScriptStmtPtr Goto(int id) {
    auto n = std::make_unique<GotoNode>();
    n->Id = id;
    return n;
}

TScriptStmtPtr ExitWith(TScriptExprPtr resultTarget, TScriptExprPtr value) {
    auto n = std::make_unique<ExitWithNode>();
    n->Store = Assign(std::move(resultTarget), std::move(value));
    return n;
}

TScriptStmtPtr TryExcept(TScriptStmtPtr body, std::vector<TExceptHandler> handlers, TScriptStmtPtr otherwise,
                         bool hasOn) {
    auto n = std::make_unique<TryExceptNode>();
    n->Body = std::move(body);
    n->Handlers = std::move(handlers);
    n->Otherwise = std::move(otherwise);
    n->HasOn = hasOn;
    return n;
}

TScriptStmtPtr TryFinally(TScriptStmtPtr body, TScriptStmtPtr fin) {
    auto n = std::make_unique<TryFinallyNode>();
    n->Body = std::move(body);
    n->Fin = std::move(fin);
    return n;
}

TScriptStmtPtr Raise(TScriptExprPtr obj) {
    auto n = std::make_unique<RaiseNode>();
    n->Obj = std::move(obj);
    return n;
}

TScriptStmtPtr Native(std::function<void(TScriptContext&)> fn, std::vector<TScriptExprPtr> keep) {
    auto n = std::make_unique<NativeStmtNode>();
    n->Fn = std::move(fn);
    n->Keep = std::move(keep);
    return n;
}

} // namespace ScriptNodes
