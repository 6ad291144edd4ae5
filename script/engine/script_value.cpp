/*
 * Implements the runtime side of script values: the lifetime of each payload kind, the bounds of
 * ordinal types, and the conversions, arithmetic and comparisons that variants need. A
 * TScriptValue is a tagged union whose Kind picks the live member. Drop and CopyFrom pair retain
 * and release on heap payloads, and they keep the global pin count in step with each pinned
 * reference. Ref values are read through ScriptStore::Load before any conversion, so every
 * converter works on the stored value. Failed conversions and faulting operations throw
 * EScriptError carrying the script exception class name (EVariantTypeCastError, EOverflow,
 * EInvalidOp and so on).
 */
#include "script/engine/script_value.h"

#include "platform/format_settings.h"
#include "script/engine/script_heap.h"
#include "script/engine/script_memory.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

// Linear search that ignores case. The first field whose name matches wins, and the result is -1
// when none matches.
int TScriptType::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// A subrange's own bounds take precedence. Unsigned kinds, Boolean, Char and Enum all start at 0
// unless they are a subrange.
int64_t TScriptType::OrdLow() const {
    if (Subrange)
        return Low;
    switch (Kind) {
    case TScriptTypeKind::Integer:
        return INT32_MIN;
    case TScriptTypeKind::Int64:
        return INT64_MIN;
    case TScriptTypeKind::ShortInt:
        return -128;
    case TScriptTypeKind::SmallInt:
        return -32768;
    default:
        return 0;
    }
}

// An enum's high bound comes from its name count, so three names give 2. Kinds not listed fall
// back to the stored High field.
int64_t TScriptType::OrdHigh() const {
    if (Subrange)
        return High;
    switch (Kind) {
    case TScriptTypeKind::Integer:
        return INT32_MAX;
    case TScriptTypeKind::Int64:
        return INT64_MAX;
    case TScriptTypeKind::Byte:
        return 255;
    case TScriptTypeKind::ShortInt:
        return 127;
    case TScriptTypeKind::Word:
        return 65535;
    case TScriptTypeKind::SmallInt:
        return 32767;
    case TScriptTypeKind::Cardinal:
        return UINT32_MAX;
    case TScriptTypeKind::Boolean:
        return 1;
    case TScriptTypeKind::Char:
        return 65535;
    case TScriptTypeKind::Enum:
        return EnumNames.size() - 1;
    default:
        return High;
    }
}

QString TScriptType::DisplayName() const {
    return Name;
}

// The union members with non-trivial destructors are destroyed explicitly, because the union
// cannot know which one is live. A pinned Ref (Aux set) first undoes the two pin counts that RefTo
// or CopyFrom added, and then releases its keep-alive heap.
void TScriptValue::Drop() {
    switch (Kind) {
    case TScriptValueKind::Str:
        S.~QString();
        break;
    case TScriptValueKind::Obj:
        O.~shared_ptr();
        break;
    case TScriptValueKind::Ref:
        if (Aux) {
            --ScriptConv::Pins();
            if (To.Keep)
                --To.Keep->Pinned;
        }
        ScriptRelease(To.Keep);
        break;
    default:
        ScriptRelease(H);
        break;
    }
}

// Builds members with placement new and does not destroy an old payload, so the target is expected
// to hold no live member. Ref copies repeat the pin bookkeeping so that each copy's Drop has its
// own decrements to balance.
void TScriptValue::CopyFrom(const TScriptValue& o) {
    switch (o.Kind) {
    case TScriptValueKind::Str:
        new (&S) QString(o.S);
        break;
    case TScriptValueKind::Obj:
        new (&O) std::shared_ptr<TScriptObjectBox>(o.O);
        break;
    case TScriptValueKind::Ref:
        To = o.To;
        ScriptRetain(To.Keep);
        if (o.Aux) {
            ++ScriptConv::Pins();
            if (To.Keep)
                ++To.Keep->Pinned;
        }
        break;
    case TScriptValueKind::Array:
    case TScriptValueKind::Record:
    case TScriptValueKind::Set:
    case TScriptValueKind::Proc:
        H = o.H;
        ScriptRetain(H);
        break;
    default:
        // Scalar kinds copy the raw bytes of the union as wide as To, so whatever member the kind
        // uses travels along without a per-kind case.
        std::memcpy(static_cast<void*>(&I), static_cast<const void*>(&o.I), sizeof(To));
        break;
    }
    // Kind, Sub and Aux are copied after the payload, and Sub carries the array marker or the
    // store kind.
    Kind = o.Kind;
    Sub = o.Sub;
    Aux = o.Aux;
}

// Aux stays 0, so a null box made here reads as plain nil in Obj rather than as a number cast to
// an object.
TScriptValue TScriptValue::Object(const std::shared_ptr<TScriptObjectBox>& box) {
    TScriptValue r;
    new (&r.O) std::shared_ptr<TScriptObjectBox>(box);
    r.Kind = TScriptValueKind::Obj;
    return r;
}

// The value takes its own reference on h. DefaultValue passes null here for empty dynamic arrays
// and procedures.
TScriptValue TScriptValue::Heap(TScriptValueKind kind, TScriptHeap* h) {
    TScriptValue r;
    r.H = h;
    ScriptRetain(h);
    r.Kind = kind;
    return r;
}

// The store kind is kept in Sub so that Deref knows how to read addr. A pin sets Aux and raises
// both the global count and the heap's own count, and Drop lowers both again.
TScriptValue TScriptValue::RefTo(void* addr, TScriptStore store, TScriptHeap* keep, bool pin,
                                 const TScriptType* type) {
    TScriptValue r;
    r.To.Addr = addr;
    r.To.Keep = keep;
    r.To.Type = type;
    ScriptRetain(keep);
    r.Kind = TScriptValueKind::Ref;
    r.Sub = static_cast<uint8_t>(store);
    if (pin) {
        r.Aux = 1;
        ++ScriptConv::Pins();
        if (keep)
            ++keep->Pinned;
    }
    return r;
}

// Non-references are returned as a copy. A reference yields a fresh value loaded from its address,
// so later writes through the reference do not change it.
TScriptValue TScriptValue::Deref() const& {
    if (Kind != TScriptValueKind::Ref)
        return *this;
    return ScriptStore::Load(To.Addr, static_cast<TScriptStore>(Sub), To.Type);
}

// Reads through references first. A null box is nil unless Aux records a number cast to an object,
// and that case, like a box whose object is no longer Alive, raises EAccessViolation instead of
// returning a dangling instance.
TObject* TScriptValue::Obj() const {
    if (Kind == TScriptValueKind::Ref)
        return Deref().Obj();
    if (Kind != TScriptValueKind::Obj)
        return nullptr;
    if (!O) {
        // nil, or a number cast to an object (TObject(5)) that names no live object
        if (Aux != 0)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        return nullptr;
    }
    if (!O->Alive)
        throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
    return O->Instance;
}

// Floats and Currency are rounded with nearbyintl, which gives ties to even in the default mode,
// so 2.5 and Currency 25000 both give 2. The 9.2e18 bound keeps the cast inside int64.
int64_t TScriptValue::ToInt() const {
    switch (Kind) {
    case TScriptValueKind::Empty:
        return 0;
    case TScriptValueKind::Int:
        return I;
    case TScriptValueKind::Bool:
        return I != 0 ? 1 : 0;
    case TScriptValueKind::Float: {
        if (!std::isfinite(Flt()) || std::fabs(Flt()) > 9.2e18L)
            ScriptConv::CannotConvert(*this, "Int64");
        return static_cast<int64_t>(std::nearbyintl(Flt()));
    }
    case TScriptValueKind::Currency:
        return static_cast<int64_t>(std::nearbyintl(static_cast<long double>(I) / 10000));
    // Integer text is tried first (decimal, $hex or 0x hex). Float text such as "3.7" is rounded
    // next, to 4. Anything else throws, so control never falls into the next case.
    case TScriptValueKind::Str: {
        int64_t v = 0;
        if (ScriptConv::TextToInt(S, v))
            return v;
        long double f = 0;
        if (ScriptConv::TextToFloat(S, f) && std::fabs(f) < 9.2e18L)
            return static_cast<int64_t>(std::nearbyintl(f));
        ScriptConv::CannotConvert(*this, "Integer");
    }
    case TScriptValueKind::Ref:
        return Deref().ToInt();
    default:
        ScriptConv::CannotConvert(*this, "Integer");
    }
}

// Currency is stored scaled by 10000, so 12345 reads as 1.2345.
long double TScriptValue::ToFloat() const {
    switch (Kind) {
    case TScriptValueKind::Empty:
        return 0;
    case TScriptValueKind::Int:
        return static_cast<long double>(I);
    case TScriptValueKind::Bool:
        return I != 0 ? 1 : 0;
    case TScriptValueKind::Float:
        return Flt();
    case TScriptValueKind::Currency:
        return static_cast<long double>(I) / 10000;
    case TScriptValueKind::Str: {
        long double f = 0;
        if (ScriptConv::TextToFloat(S, f))
            return f;
        ScriptConv::CannotConvert(*this, "Double");
    }
    case TScriptValueKind::Ref:
        return Deref().ToFloat();
    default:
        ScriptConv::CannotConvert(*this, "Double");
    }
}

// Text accepts "true" or "false" in any case, or numeric text that is true when nonzero. "abc"
// raises EVariantTypeCastError.
bool TScriptValue::ToBool() const {
    switch (Kind) {
    case TScriptValueKind::Empty:
        return false;
    case TScriptValueKind::Bool:
        return I != 0;
    case TScriptValueKind::Int:
        return I != 0;
    case TScriptValueKind::Float:
        return Flt() != 0;
    case TScriptValueKind::Currency:
        return I != 0;
    case TScriptValueKind::Str: {
        if (S.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (S.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        long double f = 0;
        if (ScriptConv::TextToFloat(S, f))
            return f != 0;
        ScriptConv::CannotConvert(*this, "Boolean");
    }
    case TScriptValueKind::Ref:
        return Deref().ToBool();
    default:
        ScriptConv::CannotConvert(*this, "Boolean");
    }
}

// Empty and Null both become an empty string. Date floats use the DateToText hook when one is
// installed, and plain float text otherwise.
QString TScriptValue::ToStr() const {
    switch (Kind) {
    case TScriptValueKind::Empty:
    case TScriptValueKind::Null:
        return QString();
    case TScriptValueKind::Str:
        return S;
    case TScriptValueKind::Int:
        return QString::number(I);
    case TScriptValueKind::Bool:
        return I != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case TScriptValueKind::Float:
        if (FloatKind() == TScriptFloatKind::Date && ScriptConv::DateToText)
            return ScriptConv::DateToText(Flt());
        return ScriptConv::FloatToText(Flt());
    case TScriptValueKind::Currency:
        return ScriptConv::CurrToText(I);
    case TScriptValueKind::Ref:
        return Deref().ToStr();
    default:
        ScriptConv::CannotConvert(*this, "UnicodeString");
    }
}

// Deleting one payload can release the last reference to nested payloads, which re-enters this
// function. Those inner deletions are queued through FNextDead and run by the outer loop, so deep
// nesting does not deepen the call stack. The state is thread_local, so each thread drains only
// its own queue.
void ScriptDelete(TScriptHeap* h) noexcept {
    // payloads freed while one is being deleted wait in a list through themselves
    thread_local TScriptHeap* waiting = nullptr;
    thread_local bool deleting = false;
    if (deleting) {
        h->FNextDead = waiting;
        waiting = h;
        return;
    }
    deleting = true;
    delete h;
    while (waiting) {
        TScriptHeap* next = waiting;
        waiting = next->FNextDead;
        delete next;
    }
    deleting = false;
}

namespace ScriptConv {

// Hook for formatting Date values. It stays null until something assigns it, and ToStr then falls
// back to FloatToText.
QString (*DateToText)(long double) = nullptr;

// Raises EOutOfMemory past kMaxStringLength, and otherwise reserves two bytes per character with
// ScriptMemory, so 1000 characters reserve 2000 bytes.
void CheckStringLength(int64_t length) {
    if (length > kMaxStringLength)
        throw EScriptError(QStringLiteral("String too long: more than %1 characters").arg(kMaxStringLength),
                           QStringLiteral("EOutOfMemory"));
    ScriptMemory::Reserve(static_cast<size_t>(length) * sizeof(QChar));
}

void OutOfMemory() {
    throw EScriptError(QStringLiteral("Out of memory"), QStringLiteral("EOutOfMemory"));
}

void FloatOverflow() {
    throw EScriptError(QStringLiteral("Floating point overflow"), QStringLiteral("EOverflow"));
}

void InvalidFloatOp() {
    throw EScriptError(QStringLiteral("Invalid floating point operation"), QStringLiteral("EInvalidOp"));
}

// r is the result of an operation on a and b, and callers pass it when it is not finite. NaN from
// non-NaN operands raises EInvalidOp, and NaN carried in from an operand passes quietly. An
// infinity raises EOverflow only when both operands were finite.
void CheckFloatFault(long double r, long double a, long double b) {
    if (std::isnan(r)) {
        if (!std::isnan(a) && !std::isnan(b))
            InvalidFloatOp();
    } else if (std::isfinite(a) && std::isfinite(b)) {
        FloatOverflow();
    }
}

void InvalidCast() {
    throw EScriptError(QStringLiteral("Invalid variant type conversion"),
                       QStringLiteral("EVariantTypeCastError"));
}

// Integers report Integer or Int64 by their range, so 5 gives Integer and 2^40 gives Int64.
// Records, sets, procedures and objects all fall to "Object".
QString VarTypeName(const TScriptValue& v) {
    switch (v.Kind) {
    case TScriptValueKind::Empty:
        return QStringLiteral("Empty");
    case TScriptValueKind::Null:
        return QStringLiteral("Null");
    case TScriptValueKind::Int:
        return v.I >= INT32_MIN && v.I <= INT32_MAX ? QStringLiteral("Integer") : QStringLiteral("Int64");
    case TScriptValueKind::Float:
        return v.FloatKind() == TScriptFloatKind::Date ? QStringLiteral("Date") : QStringLiteral("Double");
    case TScriptValueKind::Currency:
        return QStringLiteral("Currency");
    case TScriptValueKind::Bool:
        return QStringLiteral("Boolean");
    case TScriptValueKind::Str:
        return QStringLiteral("UnicodeString");
    case TScriptValueKind::Array:
        return QStringLiteral("Array Variant");
    case TScriptValueKind::Ref:
        return VarTypeName(v.Deref());
    default:
        return QStringLiteral("Object");
    }
}

void CannotConvert(const TScriptValue& v, const char* into) {
    throw EScriptError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                           .arg(VarTypeName(v), QLatin1String(into)),
                       QStringLiteral("EVariantTypeCastError"));
}

// Uses 15 significant digits, then rewrites the C exponent: "1.5e+20" becomes "1.5E20" and "1e-05"
// becomes "1E-5". The sign character is always removed before the leading zeros are stripped, and
// only "-" is put back.
QString FloatToText(long double v) {
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    QString s = QString::fromLatin1(buf);
    const int e = s.indexOf('e');
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith('-');
        exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith('0'))
            exp.remove(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    // A negative zero prints as "0".
    if (s == "-0")
        s = "0";
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != '.')
        s.replace('.', sep);
    return s;
}

// The magnitude is taken by unsigned negation so that INT64_MIN has a value. Trailing zeros of the
// four places are dropped: -12500 gives "-1.25" and 30000 gives "3".
QString CurrToText(int64_t scaled) {
    const bool neg = scaled < 0;
    const uint64_t m = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    QString r = QString::number(m / 10000);
    QString frac = QString::number(m % 10000).rightJustified(4, QChar('0'));
    while (frac.endsWith('0'))
        frac.chop(1);
    if (!frac.isEmpty())
        r += FormatSettings().DecimalSeparator + frac;
    return neg ? "-" + r : r;
}

// Accepts only '.' as the point, with an optional exponent of up to three digits, and needs at
// least one digit before or after the point. Callers replace the locale separator first.
bool TextToCurrency(const QString& text, int64_t& scaled) {
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;
    // the value is digits * 10^(point - digits' length); four more places make it whole
    const QString digits = m.captured(2) + m.captured(3);
    // cut is where the digit string splits into whole ten-thousandths. For "12.345e1" the digits
    // are "12345" and cut is 2+1+4=7, so kept becomes "1234500", which is 123.45 scaled.
    const int cut = static_cast<int>(m.captured(2).size()) + m.captured(4).toInt() + 4;
    QString kept, rest;
    // A cut at or below zero leaves nothing kept: "1e-5" gives cut 0, so v is 0 and rest starts
    // with '1'.
    if (cut <= 0) {
        rest = QString(-cut, QChar('0')) + digits;
    } else if (cut >= digits.size()) {
        kept = digits + QString(cut - digits.size(), QChar('0'));
    } else {
        kept = digits.left(cut);
        rest = digits.mid(cut);
    }
    while (kept.startsWith('0'))
        kept.remove(0, 1);
    // More than 19 significant digits can never fit in int64, and toULongLong rejects anything
    // above uint64.
    if (kept.size() > 19)
        return false;
    bool ok = true;
    uint64_t v = kept.isEmpty() ? 0 : kept.toULongLong(&ok);
    if (!ok)
        return false;
    // the places beyond the fourth round to even
    const bool tail = std::any_of(rest.begin() + std::min<qsizetype>(rest.size(), 1), rest.end(),
                                  [](QChar ch) { return ch != '0'; });
    // Ties round to even: "0.00015" keeps 1 with rest "5", and since 1 is odd the result is 2.
    // "0.00025" keeps 2, which stays 2.
    if (!rest.isEmpty() && (rest[0] > '5' || (rest[0] == '5' && (tail || (v & 1)))))
        ++v;
    const bool neg = m.captured(1) == "-";
    // A negative value may reach one past INT64_MAX, which is INT64_MIN.
    if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0))
        return false;
    scaled = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

// Rounds to the nearest whole scaled unit. The negated test also rejects NaN, and the upper bound
// 2^63 is exclusive. Out-of-range values raise EInvalidOp.
int64_t ScaledToCurrency(long double scaled) {
    const long double s = std::nearbyintl(scaled);
    if (!(s >= -9223372036854775808.0L && s < 9223372036854775808.0L))
        throw EScriptError(QStringLiteral("Invalid floating point operation"), QStringLiteral("EInvalidOp"));
    return static_cast<int64_t>(s);
}

// 1.23456 becomes 12345.6 scaled, which rounds to 12346.
int64_t FloatToCurrency(long double v) {
    return ScaledToCurrency(v * 10000);
}

namespace {

// A result of Currency arithmetic computed on scaled values, rounded to even: one past the range is
// an overflow of the operation, not an invalid operand.
int64_t CurrencyResult(long double scaled) {
    // Same range test as ScaledToCurrency, but a result out of range counts as EOverflow.
    const long double r = std::nearbyintl(scaled);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        FloatOverflow();
    return static_cast<int64_t>(r);
}

} // namespace

// Both factors carry the scale, so the raw product carries it twice and one division removes it:
// 25000 times 30000 over 10000 is 75000, that is 2.5 times 3 equals 7.5.
int64_t CurrencyProduct(int64_t x, int64_t y) {
    return CurrencyResult(static_cast<long double>(x) * static_cast<long double>(y) / 10000);
}

// A '.' is rejected outright when the locale uses another separator, so "1.5" fails under a comma
// locale. The whitelist keeps strtold from accepting words such as inf or nan, hex forms or
// grouping characters, and the end check requires the whole text to be consumed.
bool TextToFloat(const QString& text, long double& out) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != '.') {
        if (t.contains('.'))
            return false;
        t.replace(sep, '.');
    }
    const QByteArray latin = t.toLatin1();
    for (char ch : latin)
        if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+' ||
              ch == 'e' || ch == 'E'))
            return false;
    char* end = nullptr;
    out = std::strtold(latin.constData(), &end);
    return end && *end == 0;
}

// "$FF" gives 255, while a bare "$" fails the length check. Hex is parsed unsigned and cast, so
// "$FFFFFFFFFFFFFFFF" gives -1. Decimal text uses toLongLong, so empty or fractional text fails.
bool TextToInt(const QString& text, int64_t& out) {
    QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith('$')) {
        out = static_cast<int64_t>(t.mid(1).toULongLong(&ok, 16));
        return ok && t.size() > 1;
    }
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        out = static_cast<int64_t>(t.mid(2).toULongLong(&ok, 16));
        return ok;
    }
    out = t.toLongLong(&ok);
    return ok;
}

// A null type yields an Empty variant. Kinds not listed, such as the integer kinds, Char and Enum,
// start as Int 0.
TScriptValue DefaultValue(const TScriptType* type) {
    if (!type)
        return {};
    switch (type->Kind) {
    case TScriptTypeKind::Boolean:
        return TScriptValue::Bool(false);
    case TScriptTypeKind::String:
        return TScriptValue::Str(QString());
    case TScriptTypeKind::Extended:
    case TScriptTypeKind::Double:
    case TScriptTypeKind::Single:
        return TScriptValue::Float(0);
    case TScriptTypeKind::Currency:
        return TScriptValue::Curr(0);
    case TScriptTypeKind::DateTime:
        return TScriptValue::Float(0, TScriptFloatKind::Date);
    case TScriptTypeKind::Variant:
        return {};
    case TScriptTypeKind::Class:
    case TScriptTypeKind::Nil:
    case TScriptTypeKind::Pointer:
        return TScriptValue::NilObject();
    case TScriptTypeKind::Set:
        return TScriptValue::Heap(TScriptValueKind::Set, new TScriptSetData);
    case TScriptTypeKind::Record:
        return TScriptValue::Heap(TScriptValueKind::Record, TScriptRecordData::Make(type));
    // A static array is allocated at full size, High-Low+1 cells with a negative count clamped to
    // 0, so [1..5] gives 5 cells. Sub marks it static for later unsharing.
    case TScriptTypeKind::StaticArray: {
        TScriptValue v = TScriptValue::Array(new TScriptArrayData(
            type->Elem, static_cast<size_t>(std::max<int64_t>(type->High - type->Low + 1, 0))));
        v.Sub = kStaticArray;
        return v;
    }
    case TScriptTypeKind::DynArray:
    case TScriptTypeKind::OpenArray:
        return TScriptValue::Heap(TScriptValueKind::Array, nullptr);
    case TScriptTypeKind::Procedure:
        return TScriptValue::Heap(TScriptValueKind::Proc, nullptr);
    default:
        return TScriptValue::Int(0);
    }
}

namespace {
// Values without a heap payload, or that are not aggregates, are returned as is, which only adds a
// reference. Arrays keep their Sub marker, so a static array stays static after cloning.
TScriptValue Cloned(const TScriptValue& v, bool deep) {
    if (!IsValueAggregate(v) || !v.HasHeap())
        return v;
    if (v.Kind == TScriptValueKind::Record)
        return TScriptValue::Heap(TScriptValueKind::Record, v.RecordData()->Clone(deep));
    if (v.Kind == TScriptValueKind::Array) {
        TScriptValue r = TScriptValue::Array(v.ArrayData()->Slice(0, v.ArrayData()->Count(), deep));
        r.Sub = v.Sub;
        return r;
    }
    return v;
}
} // namespace

TScriptValue CloneAggregate(const TScriptValue& v) {
    return Cloned(v, true);
}

// Replaces the cell's payload with a private copy. The copy is deep whenever any pinned reference
// exists anywhere, and shallow otherwise.
void UnshareSlow(TScriptValue& cell) {
    // what this level holds stays shared until it is written in turn, unless references pin
    cell = Cloned(cell, Pins() != 0);
}

namespace {
// A typed array in a variant: a variant array of its elements' values, copied as Delphi copies it
// (a variant array of a temporary array of variants takes its cells).
TScriptValue VariantArrayOf(const TScriptValue& v) {
    // The cells are taken over only when the source is a dynamic array of plain values with a
    // single owner. Every other array is copied element by element into a new array of values.
    const TScriptArrayData* a = v.ArrayData();
    TScriptValue r;
    if (a->Store() == TScriptStore::Value && a->Refs == 1 && v.Sub == kDynamicArray) {
        r = v;
    } else {
        auto* d = new TScriptArrayData(a->Count());
        r = TScriptValue::Array(d);
        for (size_t i = 0; i < a->Count(); ++i)
            d->Cells()[i] = a->Get(i);
    }
    r.Sub = kVariantArray;
    return r;
}

// A variant array in a typed dynamic array: its elements converted into a new array of that type.
TScriptValue TypedArrayOf(const TScriptValue& v, const TScriptType* type) {
    // Each element goes through ConvertTo, so a variant array of strings becomes a typed array of
    // numbers when the element type asks for it.
    const TScriptArrayData* a = v.ArrayData();
    auto* d = new TScriptArrayData(type->Elem, a->Count());
    TScriptValue r = TScriptValue::Array(d);
    for (size_t i = 0; i < a->Count(); ++i)
        d->Loc(i).Put(ConvertTo(a->Get(i), type->Elem));
    return r;
}
} // namespace

// A reference is converted through the value it points at. A null type leaves the value unchanged.
TScriptValue ConvertTo(const TScriptValue& src, const TScriptType* type) {
    if (src.Kind == TScriptValueKind::Ref)
        return ConvertTo(src.Deref(), type);
    const TScriptValue& v = src;
    if (!type)
        return v;
    switch (type->Kind) {
    case TScriptTypeKind::Integer:
    case TScriptTypeKind::Int64:
    case TScriptTypeKind::Byte:
    case TScriptTypeKind::ShortInt:
    case TScriptTypeKind::Word:
    case TScriptTypeKind::SmallInt:
    case TScriptTypeKind::Cardinal:
    case TScriptTypeKind::Enum:
        return TScriptValue::Int(WrapToType(v.ToInt(), type->Kind));
    case TScriptTypeKind::Char:
        // Text gives its first UTF-16 unit, and empty text gives 0. Other values keep their low 16
        // bits, so 65601 gives 65.
        if (v.Kind == TScriptValueKind::Str)
            return TScriptValue::Int(v.S.isEmpty() ? 0 : v.S[0].unicode());
        return TScriptValue::Int(static_cast<uint16_t>(v.ToInt()));
    case TScriptTypeKind::Boolean:
        return TScriptValue::Bool(v.ToBool());
    case TScriptTypeKind::String:
        return TScriptValue::Str(v.ToStr());
    case TScriptTypeKind::Extended:
        return TScriptValue::Float(v.ToFloat());
    case TScriptTypeKind::Double:
        return TScriptValue::Float(static_cast<double>(v.ToFloat()));
    case TScriptTypeKind::Single:
        return TScriptValue::Float(static_cast<float>(v.ToFloat()));
    case TScriptTypeKind::Currency: {
        if (v.Kind == TScriptValueKind::Currency)
            return v;
        // Integers within about ±9.2e14 scale exactly without overflowing int64. Text is parsed
        // exactly after the locale separator is replaced, and everything else goes through a float
        // and rounds.
        if (v.Kind == TScriptValueKind::Int && v.I >= -922337203685477 && v.I <= 922337203685477)
            return TScriptValue::Curr(v.I * 10000);
        int64_t scaled = 0;
        if (v.Kind == TScriptValueKind::Str &&
            TextToCurrency(QString(v.S).replace(FormatSettings().DecimalSeparator, '.'), scaled))
            return TScriptValue::Curr(scaled);
        return TScriptValue::Curr(FloatToCurrency(v.ToFloat()));
    }
    case TScriptTypeKind::DateTime:
        return TScriptValue::Float(static_cast<double>(v.ToFloat()), TScriptFloatKind::Date);
    case TScriptTypeKind::Variant:
        // Typed arrays entering a variant become variant arrays, while variant arrays and
        // non-arrays pass through.
        return v.Kind == TScriptValueKind::Array && v.Sub != kVariantArray && v.HasHeap() ? VariantArrayOf(v)
                                                                                          : v;
    case TScriptTypeKind::DynArray:
        return v.Kind == TScriptValueKind::Array && v.Sub == kVariantArray && v.HasHeap()
                   ? TypedArrayOf(v, type)
                   : v;
    case TScriptTypeKind::Procedure:
        if (v.Kind == TScriptValueKind::Proc)
            return v;
        // Empty or nil gives a null procedure. Anything else throws, so control never reaches the
        // Class case below.
        if (v.Kind == TScriptValueKind::Empty || (v.Kind == TScriptValueKind::Obj && !v.O))
            return DefaultValue(type);
        InvalidCast();
    case TScriptTypeKind::Class:
    case TScriptTypeKind::Pointer:
        if (v.Kind == TScriptValueKind::Obj)
            return v;
        // Empty or the integer 0 becomes nil. Any other non-object raises EVariantTypeCastError.
        if (v.Kind == TScriptValueKind::Empty || (v.Kind == TScriptValueKind::Int && v.I == 0))
            return TScriptValue::NilObject();
        InvalidCast();
    // Records, sets, static arrays and other kinds are returned unchanged.
    default:
        return v;
    }
}

namespace {

// Boolean and Empty count as numbers here, so they take part in arithmetic as 1, 0 or 0.
bool IsNumber(const TScriptValue& v) {
    return v.Kind == TScriptValueKind::Int || v.Kind == TScriptValueKind::Float ||
           v.Kind == TScriptValueKind::Currency || v.Kind == TScriptValueKind::Bool ||
           v.Kind == TScriptValueKind::Empty;
}

// Currency with Currency or an integer stays Currency: sums exact, products rounded to even, as
// the processor computes them on the scaled values.
bool CurrencyBinary(int op, const TScriptValue& a, const TScriptValue& b, TScriptValue& out) {
    // These codes line up with the first three codes of VariantBinary's operation enum.
    enum { Add, Sub, Mul };
    const bool ac = a.Kind == TScriptValueKind::Currency, bc = b.Kind == TScriptValueKind::Currency;
    // Only addition, subtraction and multiplication with at least one Currency operand, and the
    // other Currency or Int, take this path. Currency division falls to the float path.
    if (!(ac || bc) || op > Mul || !(ac || a.Kind == TScriptValueKind::Int) ||
        !(bc || b.Kind == TScriptValueKind::Int))
        return false;
    // An integer operand is scaled up: Currency 1.5 (15000) plus Int 2 gives 15000+20000=35000,
    // which is 3.5.
    const long double x = ac ? static_cast<long double>(a.I) : static_cast<long double>(a.I) * 10000;
    const long double y = bc ? static_cast<long double>(b.I) : static_cast<long double>(b.I) * 10000;
    out = TScriptValue::Curr(CurrencyResult(op == Add ? x + y : op == Sub ? x - y : x * y / 10000));
    return true;
}

// Strings meet numbers as numbers; a string that is no number cannot be cast.
long double NumberOf(const TScriptValue& v) {
    // Text that is not numeric throws from ToFloat.
    return v.ToFloat();
}

// A variant's floating value is a Double, so its arithmetic is Double's: computed in Double when
// both operands are Doubles (in Extended when one is not, then rounded), a result beyond Double's
// range raising EOverflow as the typed Double's does.
template <typename Op> long double InDouble(long double x, long double y, Op op) {
    // The narrow path is taken only when both operands are exact Doubles, so it matches typed
    // Double arithmetic bit for bit.
    const auto dx = static_cast<double>(x), dy = static_cast<double>(y);
    if (dx == x && dy == y)
        return FloatResult(op(dx, dy), dx, dy);
    return Narrowed<double>(FloatResult(op(x, y), x, y));
}

// Integer-looking text counts, so "12" and 3 are added as integers to give 15 rather than 15.0.
bool BothInt(const TScriptValue& a, const TScriptValue& b) {
    auto intLike = [](const TScriptValue& v) {
        if (v.Kind == TScriptValueKind::Int || v.Kind == TScriptValueKind::Bool ||
            v.Kind == TScriptValueKind::Empty)
            return true;
        int64_t i = 0;
        return v.Kind == TScriptValueKind::Str && TextToInt(v.S, i);
    };
    return intLike(a) && intLike(b);
}

} // namespace

// A Null operand makes the result Null before any type check.
TScriptValue VariantBinary(int op, const TScriptValue& a0, const TScriptValue& b0) {
    if (a0.Kind == TScriptValueKind::Ref || b0.Kind == TScriptValueKind::Ref)
        return VariantBinary(op, a0.Deref(), b0.Deref());
    const TScriptValue& a = a0;
    const TScriptValue& b = b0;
    enum { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };
    if (a.IsNull() || b.IsNull())
        return TScriptValue::Null();
    // Two strings concatenate, so "1"+"2" is "12". A string mixed with a number is added as a
    // number.
    if (op == Add && a.Kind == TScriptValueKind::Str && b.Kind == TScriptValueKind::Str)
        return TScriptValue::Str(a.S + b.S);
    if ((op == And || op == Or || op == Xor) && a.Kind == TScriptValueKind::Bool &&
        b.Kind == TScriptValueKind::Bool) {
        const bool x = a.I != 0, y = b.I != 0;
        const bool r = op == And ? (x && y) : op == Or ? (x || y) : (x != y);
        return TScriptValue::Bool(r);
    }
    // Objects, arrays, sets and procedures cannot take part and raise EVariantTypeCastError.
    if (!IsNumber(a) && a.Kind != TScriptValueKind::Str)
        InvalidCast();
    if (!IsNumber(b) && b.Kind != TScriptValueKind::Str)
        InvalidCast();
    if (TScriptValue r; CurrencyBinary(op, a, b, r))
        return r;
    // div, mod, the bitwise operations and the shifts always work on integers, with float operands
    // rounded by ToInt. +, - and * stay integral only when both sides are integer-like. / never
    // does.
    if (op >= IntDiv || (op != Div && BothInt(a, b))) {
        const int64_t x = a.ToInt(), y = b.ToInt();
        // Unsigned arithmetic wraps on overflow instead of being undefined.
        const auto ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
        switch (op) {
        case Add:
            return TScriptValue::Int(static_cast<int64_t>(ux + uy));
        case Sub:
            return TScriptValue::Int(static_cast<int64_t>(ux - uy));
        case Mul:
            return TScriptValue::Int(static_cast<int64_t>(ux * uy));
        case IntDiv:
        case Mod:
            if (y == 0)
                throw EScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
            // Dividing by -1 is handled apart because INT64_MIN div -1 would overflow. The
            // negation wraps, and mod is always 0.
            if (y == -1)
                return TScriptValue::Int(op == Mod ? 0 : static_cast<int64_t>(0 - ux));
            return TScriptValue::Int(op == IntDiv ? x / y : x % y);
        case And:
            return TScriptValue::Int(x & y);
        case Or:
            return TScriptValue::Int(x | y);
        case Xor:
            return TScriptValue::Int(x ^ y);
        case Shl:
            // Shift counts are masked to 0..63, so shl 65 acts as shl 1. shr is logical, so -1 shr
            // 60 gives 15.
            return TScriptValue::Int(static_cast<int64_t>(ux << (y & 63)));
        case Shr:
            return TScriptValue::Int(static_cast<int64_t>(ux >> (y & 63)));
        default:
            break;
        }
    }
    const long double x = NumberOf(a), y = NumberOf(b);
    auto isDate = [](const TScriptValue& v) {
        return v.Kind == TScriptValueKind::Float && v.FloatKind() == TScriptFloatKind::Date;
    };
    // Only + and - keep a Date kind when one operand is a date. Products and quotients are plain
    // floats.
    const TScriptFloatKind kind = (op == Add || op == Sub) && (isDate(a) || isDate(b))
                                      ? TScriptFloatKind::Date
                                      : TScriptFloatKind::Plain;
    switch (op) {
    case Add:
        return TScriptValue::Float(InDouble(x, y, std::plus<>()), kind);
    case Sub:
        return TScriptValue::Float(InDouble(x, y, std::minus<>()), kind);
    case Mul:
        return TScriptValue::Float(InDouble(x, y, std::multiplies<>()));
    case Div:
        // 0/0 raises EInvalidOp, and any other division by zero raises EZeroDivide.
        if (y == 0) {
            if (x == 0)
                throw EScriptError(QStringLiteral("Invalid floating point operation"),
                                   QStringLiteral("EInvalidOp"));
            throw EScriptError(QStringLiteral("Floating point division by zero"),
                               QStringLiteral("EZeroDivide"));
        }
        return TScriptValue::Float(InDouble(x, y, std::divides<>()));
    default:
        InvalidCast();
    }
}

// Returns -1, 0 or 1. unordered is set when exactly one side is Null, and two Nulls compare equal.
int VariantCompare(const TScriptValue& a0, const TScriptValue& b0, bool& unordered) {
    if (a0.Kind == TScriptValueKind::Ref || b0.Kind == TScriptValueKind::Ref)
        return VariantCompare(a0.Deref(), b0.Deref(), unordered);
    const TScriptValue& a = a0;
    const TScriptValue& b = b0;
    unordered = false;
    if (a.IsNull() || b.IsNull()) {
        unordered = !(a.IsNull() && b.IsNull());
        return 0;
    }
    // Strings compare by UTF-16 code units and respect case.
    if (a.Kind == TScriptValueKind::Str && b.Kind == TScriptValueKind::Str) {
        const int c = QString::compare(a.S, b.S, Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // references (objects, procedure values, dynamic arrays) meet one another or nil
    auto isReference = [](const TScriptValue& v) {
        return v.Kind == TScriptValueKind::Obj || v.Kind == TScriptValueKind::Proc ||
               v.Kind == TScriptValueKind::Array;
    };
    // References only test identity: the result is 0 or 1, never -1. A nil object compares by its
    // Aux, so nil equals Empty or the integer 0, and a number cast to an object equals the same
    // cast elsewhere.
    if (isReference(a) || isReference(b)) {
        auto identity = [](const TScriptValue& v) -> intptr_t {
            switch (v.Kind) {
            case TScriptValueKind::Obj:
                return v.O ? reinterpret_cast<intptr_t>(v.O.get()) : static_cast<intptr_t>(v.Aux);
            case TScriptValueKind::Proc:
                return v.H ? reinterpret_cast<intptr_t>(v.ProcData()->Identity()) : 0;
            case TScriptValueKind::Array:
                return reinterpret_cast<intptr_t>(v.H);
            default:
                return 0;
            }
        };
        return identity(a) == identity(b) ? 0 : 1;
    }
    if (a.Kind == TScriptValueKind::Currency && b.Kind == TScriptValueKind::Currency)
        return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
    // Empty equals the empty string and sorts below any other string.
    if (a.Kind == TScriptValueKind::Empty && b.Kind == TScriptValueKind::Str)
        return b.S.isEmpty() ? 0 : -1;
    if (b.Kind == TScriptValueKind::Empty && a.Kind == TScriptValueKind::Str)
        return a.S.isEmpty() ? 0 : 1;
    // Integer-like pairs compare as int64, so large integers are not rounded through floating
    // point.
    if (BothInt(a, b)) {
        const int64_t x = a.ToInt(), y = b.ToInt();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Any remaining pair compares as floats. Non-numeric text throws, and a NaN operand compares
    // equal since neither test holds.
    const long double x = NumberOf(a), y = NumberOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace ScriptConv
