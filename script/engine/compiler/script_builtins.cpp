/*
 * Compiles calls of the script language's built-in routines into expression nodes. Each kBuiltins
 * entry pairs a name and an argument-count range with a compile function. That function checks
 * argument types, converts arguments in place through TBuiltinCall, and returns one of three
 * things: a constant, a dedicated node, or a lambda node that does the work at run time. Lambdas
 * capture raw pointers to argument nodes, so every CoerceArg must happen before
 * TBuiltinCall::Lambda moves the argument vector into the node that then owns those arguments.
 * ResizeArray and ResizedBytes carry out SetLength at run time. An array that another variable
 * shares is copied before it changes.
 */
#include "script/engine/compiler/script_builtins.h"

#include "script/engine/compiler/script_type_rules.h"
#include "script/engine/script_heap.h"
#include "script/engine/script_library.h"

#include <algorithm>
#include <cmath>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;
namespace N = ScriptNodes;

// Inc and Dec: sign is 1 or -1.
TScriptExprPtr IncDec(TBuiltinCall& call, int sign) {
    TCompilerContext& C = call.C;
    call.RequireVariable(0);
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal() && t->Kind != K::Variant)
        call.Mismatch("ordinal type");
    // Inc(x) gets an explicit step of 1, so both forms build the same IncBy node.
    if (call.Args.size() == 1)
        call.Args.push_back(N::Const(TScriptValue::Int(1), C.tInteger));
    // The step is widened to Int64 before IncBy, whatever integer type the script gave.
    call.CoerceArg(1, C.tInt64);
    TScriptExprPtr n = N::IncBy(std::move(call.Args[0]), std::move(call.Args[1]), sign);
    // Inc and Dec yield no value: the type is cleared, like the nullptr type the procedure lambdas
    // below pass.
    n->Type = nullptr;
    return n;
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
    // The kind is read again because the coercion above may have replaced argument 0 with a String
    // node.
    const K kind = call.ArgType(0)->Kind;
    if (kind != K::String && !call.ArgType(0)->IsArray() && kind != K::Variant)
        call.Mismatch("string or array");
    // false asks for the plain count; HighLow passes true for an array's High, which is the count
    // minus one.
    return N::LengthOf(std::move(call.Args[0]), false, C.tInteger);
}

// High and Low of an array, a string, or an ordinal type or value.
TScriptExprPtr HighLow(TBuiltinCall& call, bool high) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    // A static array's bounds are known at compile time, so High and Low fold to constants.
    if (t->Kind == K::StaticArray) {
        // a bound of the index type: a Char of a character-indexed array, and so on
        TScriptType* it = t->Index && !t->Index->IsInteger() ? t->Index : C.tInteger;
        const int64_t v = high ? t->High : t->Low;
        // A Boolean-indexed array gets a Boolean bound: for array[Boolean], High is True and Low
        // is False.
        return N::Const(it->Kind == K::Boolean ? TScriptValue::Bool(v != 0) : TScriptValue::Int(v), it);
    }
    if (t->Kind == K::DynArray || t->Kind == K::OpenArray || t->Kind == K::String) {
        // Low is constant: strings are 1-based and dynamic and open arrays 0-based.
        if (!high)
            return N::Const(TScriptValue::Int(t->Kind == K::String ? 1 : 0), C.tInteger);
        // known only when the code runs: the length of a string, one less for an array
        return N::LengthOf(std::move(call.Args[0]), t->Kind != K::String, C.tInteger);
    }
    // Any other ordinal type or value folds to the type's own bounds.
    if (!t->IsOrdinal())
        call.Mismatch("ordinal type");
    return N::Const(TScriptValue::Int(high ? t->OrdHigh() : t->OrdLow()),
                    t->Kind == K::Int64 || t->Kind == K::Cardinal ? C.tInt64 : t);
}

TScriptExprPtr High(TBuiltinCall& call) {
    return HighLow(call, true);
}

TScriptExprPtr Low(TBuiltinCall& call) {
    return HighLow(call, false);
}

// The cap on the length of any one dimension that ResizeArray accepts.
constexpr int64_t kMaxElements = 100000000;

// The memory SetLength's array and the rows it sets take, known before any of them is made.
uint64_t ResizedBytes(const TScriptType* t, const int64_t* lens, size_t dims) {
    // A negative length counts as zero elements here.
    const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(lens[0], 0));
    uint64_t each = ScriptStore::DataBytes(t->Elem);
    // In a multi-dimensional resize every row costs its own array header plus its recursively
    // sized contents, with all rows sharing the next length.
    if (dims > 1)
        each += sizeof(TScriptArrayData) + ResizedBytes(t->Elem, lens + 1, dims - 1);
    // The product is never formed when it would pass the limit: kMaxDataBytes + 1 is returned
    // instead, so a huge count times a huge row size cannot wrap round to a small number.
    return count > 0 && each > ScriptStore::kMaxDataBytes / count ? ScriptStore::kMaxDataBytes + 1
                                                                  : count * each;
}

// One dimension of SetLength: the array resized to lens[0], its rows to the lengths after it. A
// dynamic array that another variable shares is copied first, as it must keep its length.
void ResizeArray(TScriptValue& v, const TScriptType* t, const int64_t* lens, size_t dims) {
    const int64_t len = lens[0];
    // A negative length is a range error rather than an empty array.
    if (len < 0)
        throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
    // more elements than an array may have is memory the run cannot have, as any too big a block
    if (len > kMaxElements || ResizedBytes(t, lens, dims) > ScriptStore::kMaxDataBytes)
        ScriptConv::OutOfMemory();
    TScriptArrayData* d = v.ArrayData();
    // An unassigned array gets new data of the requested length.
    if (!d) {
        v = TScriptValue::Array(new TScriptArrayData(t->Elem, static_cast<size_t>(len)));
    } else if (d->Refs > 1) {
        TScriptValue copy = TScriptValue::Array(d->Slice(0, std::min(d->Count(), static_cast<size_t>(len))));
        copy.ArrayData()->Resize(static_cast<size_t>(len));
        v = std::move(copy);
    } else {
        // Sole owner: resized in place.
        d->Resize(static_cast<size_t>(len));
    }
    // Rows are read after any reassignment above, and every row (new ones included) is resized to
    // the next length; a zero length leaves nothing to visit.
    if (dims > 1) {
        TScriptArrayData* rows = v.ArrayData();
        for (size_t i = 0; i < rows->Count(); ++i)
            ResizeArray(rows->Cells()[i], t->Elem, lens + 1, dims - 1);
    }
}

TScriptExprPtr SetLengths(TBuiltinCall& call);

TScriptExprPtr SetLength(TBuiltinCall& call) {
    call.RequireVariable(0);
    TScriptExpr* a = call.Args[0].get();
    TScriptType* t = a->Type;
    // A dynamic array with two or more lengths goes to SetLengths for a multi-dimensional resize.
    if (t->Kind == K::DynArray && call.Args.size() > 2)
        return SetLengths(call);
    // Strings and one-dimensional arrays take exactly one length.
    if (call.Args.size() > 2)
        call.Mismatch("dynamic array");
    // n points at the coerced node, which stays alive because Lambda below takes ownership of the
    // arguments.
    TScriptExpr* n = call.CoerceArg(1, call.C.tInt64);
    if (t->Kind == K::String)
        return call.Lambda(
            [a, n](TScriptContext& c) {
                const int64_t len = n->EvalInt(c);
                // The length is checked before the cell is touched, so a failing call leaves the
                // string as it was.
                ScriptConv::CheckStringLength(len);
                TScriptValue* v = a->Cell(c);
                // A cell that holds no string, for example an unassigned Variant-like value,
                // starts from an empty string.
                if (v->Kind != VK::Str)
                    v->SetStr(QString());
                // Growing pads with spaces, and a negative length gives an empty string:
                // SetLength(s, 3) on "a" yields "a  ".
                v->S.resize(static_cast<qsizetype>(std::max<int64_t>(len, 0)), QChar(' '));
                return TScriptValue();
            },
            nullptr);
    if (t->Kind != K::DynArray)
        call.Mismatch("string or dynamic array");
    return call.Lambda(
        [a, n, t](TScriptContext& c) {
            const int64_t len = n->EvalInt(c);
            // The single length is passed as a one-element array with dims = 1.
            ResizeArray(*a->Cell(c), t, &len, 1);
            return TScriptValue();
        },
        nullptr);
}

// SetLength(m, 2, 3): an array of arrays and its rows at once.
TScriptExprPtr SetLengths(TBuiltinCall& call) {
    TScriptExpr* a = call.Args[0].get();
    const TScriptType* t = a->Type;
    std::vector<TScriptExpr*> lens;
    // Each extra length descends one element type: SetLength(m, 2, 3) needs m to be an array of an
    // array, and every level must be a dynamic array or the call is a mismatch.
    for (size_t i = 1; i < call.Args.size(); ++i, t = t->Elem) {
        if (!t || t->Kind != K::DynArray)
            call.Mismatch("dynamic array");
        lens.push_back(call.CoerceArg(i, call.C.tInt64));
    }
    TScriptType* type = a->Type;
    return call.Lambda(
        [a, lens, type](TScriptContext& c) {
            // The lengths are evaluated left to right on every run before any resizing starts.
            std::vector<int64_t> values;
            for (TScriptExpr* e : lens)
                values.push_back(e->EvalInt(c));
            ResizeArray(*a->Cell(c), type, values.data(), values.size());
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Ord(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal() && t->Kind != K::Variant)
        call.Mismatch("ordinal type");
    // Ord of a Boolean goes through the ordinary cast rules to Integer.
    if (t->Kind == K::Boolean)
        return C.Rules->Cast(std::move(call.Args[0]), C.tInteger, call.Where);
    TScriptExprPtr e = std::move(call.Args[0]);
    // Only Int64 keeps a 64-bit result; every other ordinal's code is typed Integer.
    TScriptType* rt = t->Kind == K::Int64 ? C.tInt64 : C.tInteger;
    // A constant argument is folded now, evaluated with a fresh empty context.
    if (e->IsConst()) {
        TScriptContext c;
        return N::Const(TScriptValue::Int(e->EvalInt(c)), rt);
    }
    TScriptExpr* a = e.get();
    // Keep hands e to the lambda node so the captured pointer stays valid.
    return N::Lambda([a](TScriptContext& c) { return TScriptValue::Int(a->EvalInt(c)); }, rt,
                     Keep(std::move(e)));
}

TScriptExprPtr Chr(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    // The argument is coerced to Integer and the code reinterpreted as Char; no range check
    // happens here.
    return N::Convert(C.Rules->Coerce(std::move(call.Args[0]), C.tInteger, call.Where), C.tChar);
}

// Succ and Pred: the ordinal one after or before, in the argument's type.
TScriptExprPtr Step(TBuiltinCall& call, N::Op op) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (!t->IsOrdinal())
        call.Mismatch("ordinal type");
    // The step is done in Int64 and converted back to the argument's type, e.g. Succ of an enum's
    // third value gives its fourth.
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
        call.Mismatch("set");
    TScriptExpr* s = call.Args[0].get();
    // The element is coerced to the set's element type before its ordinal is taken at run time.
    TScriptExpr* v = call.CoerceArg(1, st->Elem);
    return call.Lambda(
        [s, v, include](TScriptContext& c) {
            const int64_t x = v->EvalInt(c);
            TScriptValue* cell = s->Cell(c);
            // sets are values: one that another variable shares is copied before it changes
            TScriptSetData* d = cell->SetData();
            // An unassigned set gets empty data, and a shared one is cloned, before the bit
            // changes.
            if (!d || d->Refs > 1) {
                *cell = TScriptValue::Heap(VK::Set, d ? d->Clone() : new TScriptSetData);
                d = cell->SetData();
            }
            d->Set(x, include);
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
            // The value is dereferenced before it is tested.
            const TScriptValue d = a->Eval(c).Deref();
            if (d.Kind == VK::Obj)
                return TScriptValue::Bool(d.O ? d.O->Alive : d.Aux != 0); // or a number cast to an object
            // For any kind other than an object, "assigned" means the value holds heap data.
            return TScriptValue::Bool(d.HasHeap());
        },
        call.C.tBoolean);
}

// Abs and Sqr of an integer, wrapped to Integer or Int64 as the argument is.
TScriptExprPtr IntAbsSqr(TBuiltinCall& call, bool abs) {
    TCompilerContext& C = call.C;
    // Int64 stays Int64; every other integer kind is computed as Integer.
    TScriptType* rt = call.ArgType(0)->Kind == K::Int64 ? C.tInt64 : C.tInteger;
    call.CoerceArg(0, rt);
    return N::IntAbsSqr(std::move(call.Args[0]), abs, rt);
}

TScriptExprPtr AbsSqr(TBuiltinCall& call, bool abs) {
    TCompilerContext& C = call.C;
    TScriptType* t = call.ArgType(0);
    if (t->IsInteger())
        return IntAbsSqr(call, abs);
    if (!t->IsFloat() && t->Kind != K::Variant)
        call.Mismatch("number");
    // Floats and Variants are computed in Extended precision, so Abs and Sqr of them always yield
    // Extended.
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
    // Copying an open array yields a dynamic array, so a new dynamic array type with the same
    // element type is made.
    if (t->Kind == K::OpenArray) {
        rt = call.C.NewType(K::DynArray, "array of " + t->Elem->Name);
        rt->Elem = t->Elem;
    }
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
            TScriptValue temp;
            const TScriptValue& v = a->Peek(c, temp);
            const TScriptArrayData* d = v.ArrayData();
            if (!d)
                return TScriptValue::Heap(VK::Array, nullptr);
            const auto size = static_cast<int64_t>(d->Count());
            // a range that starts before the array keeps only its part inside it
            const int64_t s = std::clamp<int64_t>(f, 0, size);
            int64_t end = 0; // a count past the end (High(Int64)) takes the rest
            // Example: Copy(A, -2, 4) on five elements gives s = 0 and end = 2, so it copies
            // indexes 0 and 1. A negative count adds nothing, which gives an empty result.
            if (__builtin_add_overflow(f, std::max<int64_t>(n, 0), &end))
                end = size;
            // end is clamped to at least s, so an empty slice is the smallest possible result.
            const int64_t e = std::clamp<int64_t>(end, s, size);
            TScriptValue r =
                TScriptValue::Array(d->Slice(static_cast<size_t>(s), static_cast<size_t>(e - s)));
            r.Sub = kDynamicArray; // whatever it was copied from
            return r;
        },
        rt);
}

// Copy of a string: characters from a 1-based index.
TScriptExprPtr CopyString(TBuiltinCall& call, TScriptExpr* from, TScriptExpr* cnt) {
    TScriptExpr* a = call.CoerceArg(0, call.C.tString);
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const QString s = a->EvalStr(c);
            const int64_t f = from->EvalInt(c);
            // CopyText applies the 1-based string rules to the start and count.
            return TScriptValue::Str(ScriptLibrary::CopyText(s, f, cnt->EvalInt(c)));
        },
        call.C.tString);
}

TScriptExprPtr Copy(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    const K kind = call.ArgType(0)->Kind;
    const bool array = kind == K::DynArray || kind == K::OpenArray;
    // Copy(A) copies a whole array; a string needs its index
    if (call.Args.size() == 1) {
        if (!array)
            C.Fail(QStringLiteral("Invalid number of parameters"), call.Where);
        call.Args.push_back(N::Const(TScriptValue::Int(0), C.tInteger));
    }
    // A missing count becomes MaxInt, which takes the rest: Copy(s, 3) copies from the third
    // character to the end.
    if (call.Args.size() == 2)
        call.Args.push_back(N::Const(TScriptValue::Int(INT32_MAX), C.tInteger));
    TScriptExpr* from = call.CoerceArg(1, C.tInt64);
    TScriptExpr* cnt = call.CoerceArg(2, C.tInt64);
    if (array)
        return CopyArray(call, from, cnt);
    return CopyString(call, from, cnt);
}

TScriptExprPtr Delete(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    call.RequireVariable(0);
    if (call.ArgType(0)->Kind != K::String)
        call.Mismatch("String");
    TScriptExpr* a = call.Args[0].get();
    TScriptExpr* from = call.CoerceArg(1, C.tInt64);
    TScriptExpr* cnt = call.CoerceArg(2, C.tInt64);
    return call.Lambda(
        [a, from, cnt](TScriptContext& c) {
            const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
            TScriptValue* v = a->Cell(c);
            // Nothing changes unless the start lies in 1..Length and the count is positive. The
            // count is cut to what remains: deleting from 5 with a count of 10 on "abcdef" leaves
            // "abcd".
            if (v->Kind == VK::Str && f >= 1 && f <= v->S.size() && n > 0)
                v->S.remove(static_cast<qsizetype>(f - 1),
                            static_cast<qsizetype>(std::min<int64_t>(n, v->S.size() - f + 1)));
            return TScriptValue();
        },
        nullptr);
}

TScriptExprPtr Insert(TBuiltinCall& call) {
    TCompilerContext& C = call.C;
    // Insert writes into its second argument, so that one must be an assignable String variable.
    call.RequireVariable(1);
    if (call.ArgType(1)->Kind != K::String)
        call.Mismatch("String", 1);
    TScriptExpr* src = call.CoerceArg(0, C.tString);
    TScriptExpr* dst = call.Args[1].get();
    TScriptExpr* at = call.CoerceArg(2, C.tInt64);
    return call.Lambda(
        [src, dst, at](TScriptContext& c) {
            const QString s = src->EvalStr(c);
            int64_t p = at->EvalInt(c);
            TScriptValue* v = dst->Cell(c);
            if (v->Kind != VK::Str)
                v->SetStr(QString());
            // The position is clamped: below 1 inserts at the front, and past the end appends, so
            // p = 10 on a three-character string becomes 4.
            if (p < 1)
                p = 1;
            if (p > v->S.size())
                p = v->S.size() + 1;
            // The combined length is checked before anything is inserted.
            ScriptConv::CheckStringLength(v->S.size() + s.size());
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
        // Every kind not listed, such as Integer, Cardinal, Single and String, takes 4 bytes.
        return 4;
    }
}

TScriptExprPtr SizeOf(TBuiltinCall& call) {
    // Folded from the argument's type alone; the argument expression is never evaluated.
    return N::Const(TScriptValue::Int(SizeOfKind(call.ArgType(0)->Kind)), call.C.tInteger);
}

// Each entry gives the minimum and maximum argument counts; SetLength allows up to seven lengths.
// The last three entries have no compile function, so CompileBuiltin rejects them where an
// expression is expected.
const TBuiltin kBuiltins[] = {
    {"Inc", 1, 2, Inc},
    {"Dec", 1, 2, Dec},
    {"Length", 1, 1, Length},
    {"High", 1, 1, High},
    {"Low", 1, 1, Low},
    {"SetLength", 2, 8, SetLength},
    {"Ord", 1, 1, Ord},
    {"Chr", 1, 1, Chr},
    {"Succ", 1, 1, Succ},
    {"Pred", 1, 1, Pred},
    {"Include", 2, 2, Include},
    {"Exclude", 2, 2, Exclude},
    {"Assigned", 1, 1, Assigned},
    {"Abs", 1, 1, Abs},
    {"Sqr", 1, 1, Sqr},
    {"Copy", 1, 3, Copy},
    {"Delete", 3, 3, Delete},
    {"Insert", 3, 3, Insert},
    {"SizeOf", 1, 1, SizeOf},
    {"Exit", 0, 0, nullptr, TScriptFlow::Exit},
    {"Break", 0, 0, nullptr, TScriptFlow::Break},
    {"Continue", 0, 0, nullptr, TScriptFlow::Continue},
};

} // namespace

void TBuiltinCall::Mismatch(const char* wanted, size_t i) const {
    // The error names the type of argument i, which defaults to the first.
    C.Mismatch(QString::fromLatin1(wanted), Args[i]->Type, Where);
}

void TBuiltinCall::RequireVariable(size_t i) const {
    // The argument must first be assignable at all, then not locked as a const parameter or a
    // for-loop variable.
    if (!Args[i]->Assignable())
        C.Fail(QStringLiteral("Variable expected"), Where);
    C.CheckWritable(*Args[i], Where);
}

TScriptExpr* TBuiltinCall::CoerceArg(size_t i, TScriptType* to) {
    // The converted node replaces the old one in Args; the returned pointer stays valid after
    // Lambda moves Args into the node.
    Args[i] = C.Rules->Coerce(std::move(Args[i]), to, Where);
    return Args[i].get();
}

TScriptExprPtr TBuiltinCall::Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type) {
    // All arguments move into the node, including ones fn never reads, so none of them may be used
    // from call afterwards.
    return N::Lambda(std::move(fn), type, std::move(Args));
}

std::span<const TBuiltin> Builtins() {
    return kBuiltins;
}

TScriptExprPtr CompileBuiltin(TCompilerContext& c, const TBuiltin& b, const QString& name,
                              std::vector<TScriptExprPtr>& args, const TScriptPos& where) {
    // Entries without a compile function are the statement built-ins.
    if (!b.Compile)
        c.Fail(QStringLiteral("'%1' is a statement").arg(name), where);
    if (args.size() < b.MinArgs || args.size() > b.MaxArgs)
        c.Fail(QStringLiteral("Invalid number of parameters"), where);
    TBuiltinCall call{c, args, where};
    return b.Compile(call);
}

} // namespace ScriptCompile
