#include "script/engine/compiler/script_builtins.h"

#include "script/engine/compiler/script_type_rules.h"

#include <algorithm>
#include <cmath>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;
namespace N = ScriptNodes;

using ScriptNodes::Deref;

// Inc and Dec: sign is 1 or -1.
TScriptExprPtr IncDec(TBuiltinCall& call, int sign) {
    TCompilerContext& C = call.C;
    call.RequireVariable(0);
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal() && t->Kind != K::Variant)
        call.Mismatch();
    if (call.Args.size() == 1)
        call.Args.push_back(N::Const(TScriptValue::Int(1), C.tInteger));
    TScriptExpr* target = call.Args[0].get();
    TScriptExpr* by = call.CoerceArg(1, C.tInt64);
    const K kind = t->Kind;
    return call.Lambda(
        [target, by, sign, kind](TScriptContext& c) {
            const int64_t d = by->EvalInt(c);
            TScriptValue* v = target->Ref(c);
            if (kind == K::Variant) {
                *v = ScriptConv::VariantBinary(0, *v, TScriptValue::Int(sign * d));
                return TScriptValue();
            }
            const int64_t cur = v->ToInt();
            v->Kind = VK::Int;
            v->I = ScriptConv::WrapToType(
                static_cast<int64_t>(static_cast<uint64_t>(cur) + static_cast<uint64_t>(sign * d)), kind);
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Inc(TBuiltinCall& call) {
    return IncDec(call, 1);
}

TScriptExprPtr Dec(TBuiltinCall& call) {
    return IncDec(call, -1);
}

TScriptExprPtr Length(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    // a character is held as its code: it counts as a one-character string
    if (call.ArgType(0)->Kind == K::Char)
        call.CoerceArg(0, C.tString);
    TScriptExpr* a = call.Args[0].get();
    const K kind = a->Type->Kind;
    if (kind == K::String)
        return call.Lambda([a](TScriptContext& c) { return TScriptValue::Int(a->EvalStr(c).size()); },
                           C.tInteger);
    if (!a->Type->IsArray() && kind != K::Variant)
        call.Mismatch();
    return call.Lambda(
        [a](TScriptContext& c) {
            const TScriptValue v = a->Eval(c);
            const TScriptValue& d = Deref(v);
            if (d.Kind == VK::Str)
                return TScriptValue::Int(d.S.size());
            if (d.Kind != VK::Array || !d.P)
                return TScriptValue::Int(0);
            return TScriptValue::Int(static_cast<int64_t>(d.ArrayData()->Items.size()));
        },
        C.tInteger);
}

// High of a string or a dynamic array: known only when the code runs.
TScriptExprPtr RunTimeHigh(TBuiltinCall& call) {
    TScriptExpr* a = call.Args[0].get();
    const bool str = a->Type->Kind == K::String;
    return call.Lambda(
        [a, str](TScriptContext& c) {
            if (str)
                return TScriptValue::Int(a->EvalStr(c).size());
            const TScriptValue v = a->Eval(c);
            const TScriptValue& d = Deref(v);
            if (d.Kind != VK::Array || !d.P)
                return TScriptValue::Int(-1);
            return TScriptValue::Int(static_cast<int64_t>(d.ArrayData()->Items.size()) - 1);
        },
        call.C.tInteger);
}

// High and Low of an array, a string, or an ordinal type or value.
TScriptExprPtr HighLow(TBuiltinCall& call, bool high) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (t->Kind == K::StaticArray)
        return N::Const(TScriptValue::Int(high ? t->High : t->Low), C.tInteger);
    if (t->Kind == K::DynArray || t->Kind == K::OpenArray || t->Kind == K::String) {
        if (!high)
            return N::Const(TScriptValue::Int(t->Kind == K::String ? 1 : 0), C.tInteger);
        return RunTimeHigh(call);
    }
    if (!t->IsOrdinal())
        call.Mismatch();
    return N::Const(TScriptValue::Int(high ? t->OrdHigh() : t->OrdLow()),
                    t->Kind == K::Int64 || t->Kind == K::Cardinal ? C.tInt64 : t);
}

TScriptExprPtr High(TBuiltinCall& call) {
    return HighLow(call, true);
}

TScriptExprPtr Low(TBuiltinCall& call) {
    return HighLow(call, false);
}

TScriptExprPtr SetLength(TBuiltinCall& call) {
    call.RequireVariable(0);
    TScriptExpr* a = call.Args[0].get();
    TScriptExpr* n = call.CoerceArg(1, call.C.tInt64);
    TScriptType* t = a->Type;
    if (t->Kind == K::String)
        return call.Lambda(
            [a, n](TScriptContext& c) {
                const int64_t len = n->EvalInt(c);
                TScriptValue* v = a->Ref(c);
                v->Kind = VK::Str;
                v->S.resize(static_cast<qsizetype>(std::max<int64_t>(len, 0)), QChar(' '));
                return TScriptValue();
            },
            nullptr);
    if (t->Kind != K::DynArray)
        call.Mismatch();
    TScriptType* elem = t->Elem;
    return call.Lambda(
        [a, n, elem](TScriptContext& c) {
            const int64_t len = n->EvalInt(c);
            if (len < 0 || len > 100000000)
                throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
            TScriptValue* v = a->Ref(c);
            auto data = std::make_shared<TScriptArrayData>();
            if (v->Kind == VK::Array && v->P)
                data->Items = v->ArrayData()->Items;
            const size_t old = data->Items.size();
            data->Items.resize(static_cast<size_t>(len));
            for (size_t i = old; i < data->Items.size(); ++i)
                data->Items[i] = ScriptConv::DefaultValue(elem);
            *v = TScriptValue::Array(std::move(data));
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Ord(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal() && t->Kind != K::Variant)
        call.Mismatch();
    if (t->Kind == K::Boolean)
        return C.Rules->Cast(std::move(call.Args[0]), C.tInteger, call.Where);
    TScriptExprPtr e = std::move(call.Args[0]);
    TScriptType* rt = t->Kind == K::Int64 ? C.tInt64 : C.tInteger;
    if (e->IsConst()) {
        TScriptContext c;
        return N::Const(TScriptValue::Int(e->EvalInt(c)), rt);
    }
    TScriptExpr* a = e.get();
    return N::Lambda([a](TScriptContext& c) { return TScriptValue::Int(a->EvalInt(c)); }, rt,
                     Keep(std::move(e)));
}

TScriptExprPtr Chr(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    return N::Convert(C.Rules->Coerce(std::move(call.Args[0]), C.tInteger, call.Where), C.tChar);
}

// Succ and Pred: the ordinal one after or before, in the argument's type.
TScriptExprPtr Step(TBuiltinCall& call, N::Op op) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal())
        call.Mismatch();
    TScriptExprPtr e = N::Binary(op, C.Rules->Cast(std::move(call.Args[0]), C.tInt64, call.Where),
                                 N::Const(TScriptValue::Int(1), C.tInt64), C.tInt64, C.tInt64);
    return N::Convert(std::move(e), t);
}

TScriptExprPtr Succ(TBuiltinCall& call) {
    return Step(call, N::Op::Add);
}

TScriptExprPtr Pred(TBuiltinCall& call) {
    return Step(call, N::Op::Sub);
}

// Include and Exclude: set or clear one element of a set variable.
TScriptExprPtr SetElement(TBuiltinCall& call, bool include) {
    call.RequireVariable(0);
    TScriptType* st = call.ArgType(0);
    if (st->Kind != K::Set)
        call.Mismatch();
    TScriptExpr* s = call.Args[0].get();
    TScriptExpr* v = call.CoerceArg(1, st->Elem);
    return call.Lambda(
        [s, v, include](TScriptContext& c) {
            const int64_t x = v->EvalInt(c);
            TScriptValue* cell = s->Ref(c);
            auto data = cell->Kind == VK::Set && cell->P ? std::make_shared<TScriptSetData>(*cell->SetData())
                                                         : std::make_shared<TScriptSetData>();
            if (x >= 0 && x < 256)
                data->Bits.set(static_cast<size_t>(x), include);
            cell->Kind = VK::Set;
            cell->P = std::move(data);
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Include(TBuiltinCall& call) {
    return SetElement(call, true);
}

TScriptExprPtr Exclude(TBuiltinCall& call) {
    return SetElement(call, false);
}

TScriptExprPtr Assigned(TBuiltinCall& call) {
    TScriptExpr* a = call.Args[0].get();
    return call.Lambda(
        [a](TScriptContext& c) {
            const TScriptValue v = a->Eval(c);
            const TScriptValue& d = Deref(v);
            return TScriptValue::Bool(d.P != nullptr && (d.Kind != VK::Obj || d.Box()->Alive));
        },
        call.C.tBoolean);
}

// Abs and Sqr of an integer, wrapped to Integer or Int64 as the argument is.
TScriptExprPtr IntAbsSqr(TBuiltinCall& call, bool abs) {
    TCompilerContext& C = call.C;
    TScriptType* rt = call.ArgType(0)->Kind == K::Int64 ? C.tInt64 : C.tInteger;
    TScriptExpr* a = call.CoerceArg(0, rt);
    const K rk = rt->Kind;
    return call.Lambda(
        [a, abs, rk](TScriptContext& c) {
            const int64_t x = a->EvalInt(c);
            const auto ux = static_cast<uint64_t>(x);
            return TScriptValue::Int(ScriptConv::WrapToType(
                abs ? (x < 0 ? static_cast<int64_t>(0 - ux) : x) : static_cast<int64_t>(ux * ux), rk));
        },
        rt);
}

TScriptExprPtr AbsSqr(TBuiltinCall& call, bool abs) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (t->IsInteger())
        return IntAbsSqr(call, abs);
    if (!t->IsFloat() && t->Kind != K::Variant)
        call.Mismatch();
    TScriptExpr* a = call.CoerceArg(0, C.tExtended);
    return call.Lambda(
        [a, abs](TScriptContext& c) {
            const long double x = a->EvalFloat(c);
            return TScriptValue::Float(abs ? std::fabs(x) : x * x);
        },
        C.tExtended);
}

TScriptExprPtr Abs(TBuiltinCall& call) {
    return AbsSqr(call, true);
}

TScriptExprPtr Sqr(TBuiltinCall& call) {
    return AbsSqr(call, false);
}

// Copy of a dynamic or open array: elements from a 0-based index.
TScriptExprPtr CopyArray(TBuiltinCall& call, TScriptExpr* from, TScriptExpr* cnt) {
    TScriptExpr* a = call.Args[0].get();
    TScriptType* t = a->Type;
    TScriptType* rt = t;
    if (t->Kind == K::OpenArray) {
        rt = call.C.NewType(K::DynArray, "array of " + t->Elem->Name);
        rt->Elem = t->Elem;
    }
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const TScriptValue v = a->Eval(c);
            const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
            auto data = std::make_shared<TScriptArrayData>();
            if (v.Kind == VK::Array && v.P) {
                const auto& items = v.ArrayData()->Items;
                const int64_t size = static_cast<int64_t>(items.size());
                const int64_t s = std::clamp<int64_t>(f, 0, size);
                const int64_t e = std::clamp<int64_t>(s + std::max<int64_t>(n, 0), s, size);
                data->Items.assign(items.begin() + s, items.begin() + e);
            }
            return TScriptValue::Array(std::move(data));
        },
        rt);
}

// Copy of a string: characters from a 1-based index.
TScriptExprPtr CopyString(TBuiltinCall& call, TScriptExpr* from, TScriptExpr* cnt) {
    TScriptExpr* a = call.CoerceArg(0, call.C.tString);
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const QString s = a->EvalStr(c);
            int64_t f = from->EvalInt(c);
            int64_t n = cnt->EvalInt(c);
            if (f < 1)
                f = 1;
            if (f > s.size() || n <= 0)
                return TScriptValue::Str(QString());
            n = std::min<int64_t>(n, s.size() - f + 1);
            return TScriptValue::Str(s.mid(static_cast<qsizetype>(f - 1), static_cast<qsizetype>(n)));
        },
        call.C.tString);
}

TScriptExprPtr Copy(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    const K kind = call.ArgType(0)->Kind;
    if (call.Args.size() == 2)
        call.Args.push_back(N::Const(TScriptValue::Int(INT32_MAX), C.tInteger));
    TScriptExpr* from = call.CoerceArg(1, C.tInt64);
    TScriptExpr* cnt = call.CoerceArg(2, C.tInt64);
    if (kind == K::DynArray || kind == K::OpenArray)
        return CopyArray(call, from, cnt);
    return CopyString(call, from, cnt);
}

TScriptExprPtr Delete(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    call.RequireVariable(0);
    if (call.ArgType(0)->Kind != K::String)
        call.Mismatch();
    TScriptExpr* a = call.Args[0].get();
    TScriptExpr* from = call.CoerceArg(1, C.tInt64);
    TScriptExpr* cnt = call.CoerceArg(2, C.tInt64);
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
            TScriptValue* v = a->Ref(c);
            if (f >= 1 && f <= v->S.size() && n > 0)
                v->S.remove(static_cast<qsizetype>(f - 1),
                            static_cast<qsizetype>(std::min<int64_t>(n, v->S.size() - f + 1)));
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Insert(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    call.RequireVariable(1);
    if (call.ArgType(1)->Kind != K::String)
        call.Mismatch();
    TScriptExpr* src = call.CoerceArg(0, C.tString);
    TScriptExpr* dst = call.Args[1].get();
    TScriptExpr* at = call.CoerceArg(2, C.tInt64);
    return call.Lambda(
        [src, dst, at](TScriptContext& c) {
            const QString s = src->EvalStr(c);
            int64_t p = at->EvalInt(c);
            TScriptValue* v = dst->Ref(c);
            if (p < 1)
                p = 1;
            if (p > v->S.size())
                p = v->S.size() + 1;
            v->S.insert(static_cast<qsizetype>(p - 1), s);
            return TScriptValue();
        },
        nullptr);
}

// Sizes on the 32-bit platform the scripts were written for.
int SizeOfKind(K k) {
    switch (k) {
    case K::Int64:
    case K::Double:
    case K::Currency:
    case K::DateTime:
        return 8;
    case K::Byte:
    case K::ShortInt:
    case K::Boolean:
        return 1;
    case K::Word:
    case K::SmallInt:
    case K::Char:
        return 2;
    case K::Extended:
        return 10;
    case K::Variant:
        return 16;
    default:
        return 4;
    }
}

TScriptExprPtr SizeOf(TBuiltinCall& call) {
    return N::Const(TScriptValue::Int(SizeOfKind(call.ArgType(0)->Kind)), call.C.tInteger);
}

const TBuiltin kBuiltins[] = {
    {"Inc", 1, 2, Inc},
    {"Dec", 1, 2, Dec},
    {"Length", 1, 1, Length},
    {"High", 1, 1, High},
    {"Low", 1, 1, Low},
    {"SetLength", 2, 2, SetLength},
    {"Ord", 1, 1, Ord},
    {"Chr", 1, 1, Chr},
    {"Succ", 1, 1, Succ},
    {"Pred", 1, 1, Pred},
    {"Include", 2, 2, Include},
    {"Exclude", 2, 2, Exclude},
    {"Assigned", 1, 1, Assigned},
    {"Abs", 1, 1, Abs},
    {"Sqr", 1, 1, Sqr},
    {"Copy", 2, 3, Copy},
    {"Delete", 3, 3, Delete},
    {"Insert", 3, 3, Insert},
    {"SizeOf", 1, 1, SizeOf},
    {"Exit", 0, 0, nullptr, TScriptFlow::Exit},
    {"Break", 0, 0, nullptr, TScriptFlow::Break},
    {"Continue", 0, 0, nullptr, TScriptFlow::Continue},
};

} // namespace

void TBuiltinCall::Mismatch() const {
    C.Fail(QStringLiteral("Type mismatch"), Where);
}

void TBuiltinCall::RequireVariable(size_t i) const {
    if (!Args[i]->Assignable())
        C.Fail(QStringLiteral("Variable expected"), Where);
}

TScriptExpr* TBuiltinCall::CoerceArg(size_t i, TScriptType* to) {
    Args[i] = C.Rules->Coerce(std::move(Args[i]), to, Where);
    return Args[i].get();
}

TScriptExprPtr TBuiltinCall::Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type) {
    return N::Lambda(std::move(fn), type, std::move(Args));
}

std::span<const TBuiltin> Builtins() {
    return kBuiltins;
}

TScriptExprPtr CompileBuiltin(TCompilerContext& c, const TBuiltin& b, const QString& name,
                              std::vector<TScriptExprPtr>& args, const TScriptPos& where) {
    if (!b.Compile)
        c.Fail(QStringLiteral("'%1' is a statement").arg(name), where);
    if (args.size() < b.MinArgs || args.size() > b.MaxArgs)
        c.Fail(QStringLiteral("Invalid number of parameters"), where);
    TBuiltinCall call{c, args, where};
    return b.Compile(call);
}

} // namespace ScriptCompile
