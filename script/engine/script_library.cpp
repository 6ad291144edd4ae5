/*
 * Registers the script engine's built-in library: the TObject and Exception classes with the
 * exception hierarchy, and host functions for strings, file names, math, Currency text, dates and
 * variants. Each registration pairs a Pascal-style header with a lambda that reads its arguments
 * through TScriptCall and returns a TScriptValue. Register runs the groups in a fixed order, and
 * RegisterStrings looks up the Exception class that RegisterCore made. Conversion failures of
 * platform routines become script EConvertError exceptions, either thrown by Guard or returned
 * through call.Fail. The groups share one seeded random generator, and RegisterDates installs the
 * date-to-text hook in ScriptConv.
 */
#include "script/engine/script_library.h"

#include "platform/rtl.h"
#include "platform/string_list.h"
#include "script/engine/script_classes.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_heap.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <chrono>
#include <cmath>

namespace {

using V = TScriptValue;

// Shorthand for wrapping a QString as a script string value, used by nearly every registered
// function below.
V Str(const QString& s) {
    return V::Str(s);
}

// Declares only a name and a parent; no methods or properties are attached to the class here.
void RegisterExceptionClass(TScriptEngine& e, const QString& name, const QString& parent) {
    e.RegisterClass(name, parent);
}

} // namespace

namespace ScriptLibrary {

// RegisterCore must come before RegisterStrings, which finds Exception by name and dereferences
// the result to add CreateFmt.
void Register(TScriptEngine& engine) {
    RegisterCore(engine);
    RegisterStrings(engine);
    RegisterFiles(engine);
    RegisterMath(engine);
    RegisterNumbers(engine);
    RegisterCurrencyTexts(engine);
    RegisterDates(engine);
    RegisterVariants(engine);
    ScriptClasses::Register(engine);
}

void RegisterCore(TScriptEngine& e) {
    // TObject is registered with an empty parent name, so it is the root that every InheritsFrom
    // walk ends at.
    TScriptClass& obj = e.RegisterClassOf<TObject>(QStringLiteral("TObject"), QString());
    // The new TObject is handed to the engine through Own, so the engine, not this lambda, holds
    // it from here on.
    obj.Method("constructor Create;", [](TScriptCall& c) { return c.Engine->Own(new TObject); });
    // Free and Destroy behave the same: both hand the call's self box to FreeObject.
    obj.Method("procedure Free;", [](TScriptCall& c) {
        c.Engine->FreeObject(V::Object(c.SelfBox));
        return V();
    });
    obj.Method("procedure Destroy;", [](TScriptCall& c) {
        c.Engine->FreeObject(V::Object(c.SelfBox));
        return V();
    });
    // Falls back to "TObject" when the call has no self box or the box carries no class.
    obj.Method("function ClassName: string;", [](TScriptCall& c) {
        return Str(c.SelfBox && c.SelfBox->Class ? c.SelfBox->Class->Name() : QStringLiteral("TObject"));
    });
    obj.Method("function ClassNameIs(const Name: string): Boolean;", [](TScriptCall& c) {
        return V::Bool(c.SelfBox && c.SelfBox->Class &&
                       c.SelfBox->Class->Name().compare(c.Str(0), Qt::CaseInsensitive) == 0);
    });
    // Walks from the object's own class up through Parent(), comparing without case. For an
    // EDivByZero object the chain is EDivByZero, EIntError, Exception, TObject, so
    // InheritsFrom('exception') returns True.
    obj.Method("function InheritsFrom(const AClassName: string): Boolean;", [](TScriptCall& c) {
        for (TScriptClass* k = c.SelfBox ? c.SelfBox->Class : nullptr; k; k = k->Parent())
            if (k->Name().compare(c.Str(0), Qt::CaseInsensitive) == 0)
                return V::Bool(true);
        return V::Bool(false);
    });

    TScriptClass& ex =
        e.RegisterClassOf<TScriptExceptionObject>(QStringLiteral("Exception"), QStringLiteral("TObject"));
    ex.Method("constructor Create(const Msg: string);", [](TScriptCall& c) {
        // Uses the class the constructor was called through, so EConvertError.Create('x') yields
        // an object whose class name is EConvertError rather than Exception.
        const QString cls = c.Class ? c.Class->Name() : QStringLiteral("Exception");
        return c.Engine->WrapNew(new TScriptExceptionObject(cls, c.Str(0)), true, c.Class);
    });
    // Message is read and written through a reference cast, so it is only meant for objects whose
    // instance is a TScriptExceptionObject.
    ex.Property(
        "Message", "string", TScriptAccess::ReadWrite,
        [](TObject* self, const std::vector<V>&) {
            return Str(dynamic_cast<TScriptExceptionObject&>(*self).Message);
        },
        [](TObject* self, const std::vector<V>&, const V& v) {
            dynamic_cast<TScriptExceptionObject&>(*self).Message = v.ToStr();
        });
    // Every class in this list is a direct child of Exception; EVariantError and EStreamError are
    // registered here ahead of the children that name them below.
    for (const char* name :
         {"EAbort", "EConvertError", "EVariantError", "EAccessViolation", "EInvalidCast", "EInvalidPointer",
          "EStackOverflow", "EListError", "EStringListError", "EStreamError", "EInOutError", "EExternal"})
        RegisterExceptionClass(e, name, "Exception");
    // These three are registered before the classes at the following lines that name them as
    // parent.
    for (const char* name : {"EMathError", "EIntError", "EHeapException"})
        RegisterExceptionClass(e, name, "Exception");
    RegisterExceptionClass(e, "EOutOfMemory", "EHeapException");
    RegisterExceptionClass(e, "EVariantTypeCastError", "EVariantError");
    RegisterExceptionClass(e, "EDivByZero", "EIntError");
    RegisterExceptionClass(e, "ERangeError", "EIntError");
    RegisterExceptionClass(e, "EIntOverflow", "EIntError");
    RegisterExceptionClass(e, "EZeroDivide", "EMathError");
    RegisterExceptionClass(e, "EInvalidOp", "EMathError");
    RegisterExceptionClass(e, "EOverflow", "EMathError");
    RegisterExceptionClass(e, "EFOpenError", "EStreamError");

    // Abort throws the host EAbort, while RaiseException throws an EScriptError that carries only
    // the message text.
    e.RegisterFunction("procedure Abort;", [](TScriptCall&) -> V { throw EAbort(); });
    e.RegisterFunction("procedure RaiseException(const Msg: string);",
                       [](TScriptCall& c) -> V { throw EScriptError(c.Str(0)); });
    e.RegisterFunction("function ExceptionMessage: string;", [](TScriptCall& c) {
        // The box of the exception currently being handled, as the engine reports it.
        const auto box = c.Engine->CurrentExceptionBox();
        // Gives an empty message when there is no current exception, when its box is no longer
        // Alive, or when its instance is not a TScriptExceptionObject.
        auto* ex = box && box->Alive ? dynamic_cast<TScriptExceptionObject*>(box->Instance) : nullptr;
        return Str(ex ? ex->Message : QString());
    });
    e.RegisterFunction("function ExceptionClassName: string;", [](TScriptCall& c) {
        // Looks only at the box and its class, not at Alive, and returns an empty string when
        // either is missing.
        const auto box = c.Engine->CurrentExceptionBox();
        return Str(box && box->Class ? box->Class->Name() : QString());
    });
    // Obj is a var argument, so after freeing the object the nil written into Arg(0) reaches the
    // caller's variable.
    e.RegisterFunction("procedure FreeAndNil(var Obj: TObject);", [](TScriptCall& c) {
        c.Engine->FreeObject(c.Arg(0));
        c.Arg(0) = V::NilObject();
        return V();
    });
}

} // namespace ScriptLibrary

namespace {

V VInt(int64_t v) {
    return V::Int(v);
}
V VFlt(long double v) {
    return V::Float(v);
}
V VBool(bool v) {
    return V::Bool(v);
}
// Tagging the float with the Date kind is what lets VarType report 7 (varDate) for these values
// instead of 5.
V VDate(double v) {
    return V::Float(v, TScriptFloatKind::Date);
}

// Marked noreturn, so a lambda that ends by calling it needs no return statement after it.
[[noreturn]] void ConvertError(const QString& text) {
    throw EScriptError(text, QStringLiteral("EConvertError"));
}

// Runs a platform routine, turning its conversion errors into the script's EConvertError.
template <typename F> V Guard(F f) {
    // Only EConvertError and EOutOfMemory are translated; any other exception passes through
    // unchanged.
    try {
        return f();
    } catch (const EConvertError& e) {
        ConvertError(e.Message());
    } catch (const EOutOfMemory& e) {
        throw EScriptError(e.Message(), QStringLiteral("EOutOfMemory"));
    }
}

// The same for the host routine of call, which returns the failure instead of throwing it.
template <typename F> V Guard(TScriptCall& call, F f) {
    // Unlike the first Guard, this one catches only EConvertError, and reports it through
    // call.Fail instead of throwing.
    try {
        return f();
    } catch (const EConvertError& e) {
        return call.Fail(e.Message(), QStringLiteral("EConvertError"));
    }
}

// A text that is no integer: the value, or the failure to raise.
V IntOrFail(TScriptCall& call, const QString& text, bool ok, int64_t value) {
    // For StrToInt('12x') the failure carries the text "'12x' is not a valid integer value" and
    // the class EConvertError.
    return ok ? VInt(value)
              : call.Fail(QStringLiteral("'%1' is not a valid integer value").arg(text),
                          QStringLiteral("EConvertError"));
}

// Caps the number of dimensions VarArrayCreate accepts; bounds come in pairs, so up to 16 bound
// values.
constexpr size_t kMaxVarArrayDims = 8;

// One dimension of VarArrayCreate's bounds (low, high pairs); rows of the next dimension inside.
V VarArrayDim(const std::vector<V>& bounds, size_t i) {
    // Each level is an array of (high - low + 1) cells, or none when high < low. For bounds
    // [1,3,0,1], level 0 has 3 cells with Low 1 and Dims 2, and each cell holds a 2-cell array
    // with Low 0 and Dims 1. Cells of the innermost level keep their default value.
    const int64_t low = bounds[i].ToInt();
    auto* data =
        new TScriptArrayData(static_cast<size_t>(std::max<int64_t>(bounds[i + 1].ToInt() - low + 1, 0)));
    V v = V::Array(data);
    v.Sub = kVariantArray;
    data->Low = low;
    // The number of bound pairs from this one to the end, so the outermost array reports the full
    // dimension count and each inner row one less.
    data->Dims = static_cast<int>((bounds.size() - i) / 2);
    if (i + 2 < bounds.size())
        for (size_t k = 0; k < data->Count(); ++k)
            data->Cells()[k] = VarArrayDim(bounds, i + 2);
    return v;
}

std::vector<V> Items(const V& v0) {
    // Dereferences first, so a var or reference argument yields the elements of the array it
    // points at; a value with no array data yields an empty vector.
    const V v = v0.Deref();
    const TScriptArrayData* a = v.ArrayData();
    return a ? a->Values() : std::vector<V>{};
}

// One element of an array of const as Format takes it: a Currency keeps its exact digits.
TVarRec FormatArg(const V& value) {
    const V v = value.Deref();
    // Strings and every kind not listed fall to the default case and are passed as their text.
    switch (v.Kind) {
    case TScriptValueKind::Int:
        return TVarRec(static_cast<qint64>(v.I));
    case TScriptValueKind::Float:
        return TVarRec(v.Flt());
    case TScriptValueKind::Currency:
        // The raw scaled integer goes in, so Format sees the Currency digits without a round trip
        // through a float.
        return TVarRec::Currency(v.I);
    case TScriptValueKind::Bool:
        return TVarRec(v.I != 0);
    default:
        return TVarRec(v.ToStr());
    }
}

// Format with the arguments of an array of const.
QString FormatArgs(const QString& format, const V& arguments) {
    std::vector<TVarRec> args;
    for (const V& a : Items(arguments))
        args.push_back(FormatArg(a));
    // Conversion errors raised while formatting are rethrown as the script's EConvertError through
    // the first Guard.
    return Guard([&] { return Str(::Format(format, args)); }).ToStr();
}

const TScriptType* CurrencyType() {
    // Built once, on the first call; the returned pointer stays valid for the rest of the program
    // and serves as the conversion target for Currency arguments.
    static const TScriptType t = [] {
        TScriptType c;
        c.Kind = TScriptTypeKind::Currency;
        c.Name = QStringLiteral("Currency");
        return c;
    }();
    return &t;
}

// A date the date routines can take apart: 0001-01-01 to 9999-12-31, as EncodeDate makes them.
double DecodableDate(TScriptCall& c, int i) {
    const long double v = c.Float(i);
    // Open interval on the long double argument; a value outside it, or NaN, raises EConvertError
    // with the number's FloatToStr text, and only then is it narrowed to double.
    if (!(v > -693594.0L && v < 2958466.0L))
        ConvertError(QStringLiteral("'%1' is not a valid date").arg(::FloatToStr(v)));
    return static_cast<double>(v);
}

int64_t CurrencyArg(TScriptCall& c, int i) {
    // Converts whatever was passed to Currency and returns its scaled integer field I.
    return ScriptConv::ConvertTo(c.Arg(i), CurrencyType()).I;
}

QRandomGenerator& Rng() {
    // A function-local static with a fixed seed, so the sequence of Random results repeats on
    // every run until Randomize reseeds it.
    static QRandomGenerator rng(5489u);
    return rng;
}

} // namespace

namespace ScriptLibrary {

// Copies with 1-based indexing: an index below 1 becomes 1, and count is cut to what is left.
// CopyText("Hello", 4, 10) gives count min(10, 5 - 4 + 1) = 2 and returns "lo"; an index past the
// end or a count of 0 or less gives an empty string.
QString CopyText(const QString& text, int64_t index, int64_t count) {
    if (index < 1)
        index = 1;
    if (index > text.size() || count <= 0)
        return QString();
    count = std::min<int64_t>(count, text.size() - index + 1);
    return text.mid(static_cast<qsizetype>(index - 1), static_cast<qsizetype>(count));
}

// A Currency formatted from its exact digits, where a conversion to a float would lose some.
void RegisterCurrencyTexts(TScriptEngine& e) {
    e.RegisterFunction("function FormatFloat(const Format: string; Value: Currency): string; overload;",
                       [](TScriptCall& c) { return Str(FormatCurrency(c.Str(0), CurrencyArg(c, 1))); });
    e.RegisterFunction("function FormatCurr(const Format: string; Value: Currency): string;",
                       [](TScriptCall& c) { return Str(FormatCurrency(c.Str(0), CurrencyArg(c, 1))); });
    e.RegisterFunction("function FloatToStrF(Value: Currency; Format: TFloatFormat; Precision, Digits: "
                       "Integer): string; overload;",
                       [](TScriptCall& c) {
                           return Str(CurrencyToStrF(CurrencyArg(c, 0), static_cast<TFloatFormat>(c.Int(1)),
                                                     static_cast<int>(c.Int(2)), static_cast<int>(c.Int(3))));
                       });
    e.RegisterFunction("function CurrToStrF(Value: Currency; Format: TFloatFormat; Digits: Integer): string;",
                       [](TScriptCall& c) {
                           // CurrToStrF has no Precision argument, so CurrencyDigits fills that
                           // slot and the script's Digits goes last.
                           return Str(CurrencyToStrF(CurrencyArg(c, 0), static_cast<TFloatFormat>(c.Int(1)),
                                                     CurrencyDigits, static_cast<int>(c.Int(2))));
                       });
}

void RegisterStrings(TScriptEngine& e) {
    e.RegisterFunction("function IntToStr(Value: Int64): string;",
                       [](TScriptCall& c) { return Str(QString::number(c.Int(0))); });
    e.RegisterFunction("function StrToInt(const S: string): Integer;", [](TScriptCall& c) {
        const QString s = c.Str(0);
        int v = 0;
        // Parses into an int, so StrToInt fails on text that fits only in Int64; StrToInt64 below
        // parses the wider type.
        const bool ok = ::TryStrToInt(s, v);
        return IntOrFail(c, s, ok, v);
    });
    e.RegisterFunction("function StrToInt64(const S: string): Int64;", [](TScriptCall& c) {
        const QString s = c.Str(0);
        qint64 v = 0;
        const bool ok = ::TryStrToInt64(s, v);
        return IntOrFail(c, s, ok, v);
    });
    e.RegisterFunction(
        "function StrToIntDef(const S: string; Default: Integer): Integer;",
        [](TScriptCall& c) { return VInt(::StrToIntDef(c.Str(0), static_cast<int>(c.Int(1)))); });
    e.RegisterFunction("function StrToInt64Def(const S: string; Default: Int64): Int64;",
                       [](TScriptCall& c) { return VInt(::StrToInt64Def(c.Str(0), c.Int(1))); });
    e.RegisterFunction("function IntToHex(Value: Integer; Digits: Integer): string; overload;",
                       [](TScriptCall& c) {
                           // The requested digit count is checked as a string length before any
                           // text is built.
                           ScriptConv::CheckStringLength(c.Int(1));
                           return Str(::IntToHex(static_cast<int>(c.Int(0)), static_cast<int>(c.Int(1))));
                       });
    e.RegisterFunction("function IntToHex(Value: Int64; Digits: Integer): string; overload;",
                       [](TScriptCall& c) {
                           ScriptConv::CheckStringLength(c.Int(1));
                           return Str(::IntToHex(static_cast<qint64>(c.Int(0)), static_cast<int>(c.Int(1))));
                       });
    e.RegisterFunction("function FloatToStr(Value: Extended): string;",
                       [](TScriptCall& c) { return Str(::FloatToStr(c.Float(0))); });
    e.RegisterFunction("function CurrToStr(Value: Currency): string;", [](TScriptCall& c) {
        // Renders from the scaled integer, so the Currency digits are not routed through a float.
        return Str(ScriptConv::CurrToText(ScriptConv::ConvertTo(c.Arg(0), CurrencyType()).I));
    });
    e.RegisterFunction("function StrToCurr(const S: string): Currency;", [](TScriptCall& c) {
        int64_t scaled = 0;
        // The locale's decimal separator is mapped to '.' before parsing; with ',' as separator,
        // "1,5" is parsed as "1.5". On failure this throws, whereas StrToInt returns the failure
        // through call.Fail.
        if (!ScriptConv::TextToCurrency(QString(c.Str(0)).replace(FormatSettings().DecimalSeparator, '.'),
                                        scaled))
            ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(c.Str(0)));
        return V::Curr(scaled);
    });
    e.RegisterFunction("function FormatFloat(const Format: string; Value: Extended): string; overload;",
                       [](TScriptCall& c) { return Str(::FormatFloat(c.Str(0), c.Float(1))); });
    e.RegisterFunction("function StrToFloat(const S: string): Extended;",
                       [](TScriptCall& c) { return Guard(c, [&] { return VFlt(::StrToFloat(c.Str(0))); }); });
    e.RegisterFunction("function StrToFloatDef(const S: string; Default: Extended): Extended;",
                       [](TScriptCall& c) {
                           double v = 0;
                           // Any text TryStrToFloat rejects gives the Default argument back as a
                           // float.
                           return ::TryStrToFloat(c.Str(0), v) ? VFlt(v) : VFlt(c.Float(1));
                       });
    e.RegisterFunction("function Format(const Fmt: string; const Args: array of const): string;",
                       [](TScriptCall& c) { return Str(FormatArgs(c.Str(0), c.Arg(1))); });
    // the exception classes' formatting constructor, as the script's Format formats
    e.FindClass(QStringLiteral("Exception"))
        ->Method("constructor CreateFmt(const Msg: string; const Args: array of const);", [](TScriptCall& c) {
            // Same class choice as Create: the constructor's own class names the object, and only
            // the message differs, formatted like the script's Format.
            const QString cls = c.Class ? c.Class->Name() : QStringLiteral("Exception");
            const QString message = FormatArgs(c.Str(0), c.Arg(1));
            return c.Engine->WrapNew(new TScriptExceptionObject(cls, message), true, c.Class);
        });
    e.RegisterFunction("function UpCase(Ch: Char): Char;",
                       [](TScriptCall& c) { return Str(ScriptCase::AsciiUpper(c.Str(0))); });
    e.RegisterFunction("function UpperCase(const S: string): string;",
                       [](TScriptCall& c) { return Str(ScriptCase::AsciiUpper(c.Str(0))); });
    e.RegisterFunction("function LowerCase(const S: string): string;",
                       [](TScriptCall& c) { return Str(ScriptCase::AsciiLower(c.Str(0))); });
    e.RegisterFunction("function AnsiUpperCase(const S: string): string;", [](TScriptCall& c) {
        // The Ansi forms pass the engine's CaseRules, so letters beyond ASCII are converted as
        // well.
        return Str(ScriptCase::Upper(c.Str(0), c.Engine->CaseRules()));
    });
    e.RegisterFunction("function AnsiLowerCase(const S: string): string;", [](TScriptCall& c) {
        return Str(ScriptCase::Lower(c.Str(0), c.Engine->CaseRules()));
    });
    // Every code up to 32 counts as blank, so tab, CR, LF and the other control characters are
    // trimmed along with the space.
    auto isBlank = [](QChar ch) { return ch.unicode() <= 32; };
    e.RegisterFunction("function Trim(const S: string): string;", [isBlank](TScriptCall& c) {
        const QString s = c.Str(0);
        qsizetype a = 0, b = s.size();
        // For "\t a b \r\n" the start moves past tab and space, the end back past LF, CR and
        // space, leaving "a b".
        while (a < b && isBlank(s[a]))
            ++a;
        while (b > a && isBlank(s[b - 1]))
            --b;
        return Str(s.mid(a, b - a));
    });
    e.RegisterFunction("function TrimLeft(const S: string): string;", [isBlank](TScriptCall& c) {
        const QString s = c.Str(0);
        qsizetype a = 0;
        while (a < s.size() && isBlank(s[a]))
            ++a;
        return Str(s.mid(a));
    });
    e.RegisterFunction("function TrimRight(const S: string): string;", [isBlank](TScriptCall& c) {
        const QString s = c.Str(0);
        qsizetype b = s.size();
        while (b > 0 && isBlank(s[b - 1]))
            --b;
        return Str(s.left(b));
    });
    e.RegisterFunction("function Pos(const SubStr, S: string): Integer;", [](TScriptCall& c) {
        const QString sub = c.Str(0);
        // indexOf gives -1 when there is no match, which +1 turns into 0; Pos('lo','Hello') is 3 +
        // 1 = 4. An empty SubStr gives 0.
        return VInt(sub.isEmpty() ? 0 : c.Str(1).indexOf(sub) + 1);
    });
    e.RegisterFunction("function PosEx(const SubStr, S: string; Offset: Integer): Integer;",
                       [](TScriptCall& c) {
                           const QString sub = c.Str(0);
                           const int64_t off = c.Int(2);
                           // An empty SubStr or an Offset below 1 gives 0; an Offset past the end
                           // finds nothing and also gives 0.
                           if (sub.isEmpty() || off < 1)
                               return VInt(0);
                           return VInt(c.Str(1).indexOf(sub, static_cast<qsizetype>(off - 1)) + 1);
                       });
    // The two flags get ordinals 0 and 1, which are the numbers StringReplace tests in the set
    // below.
    e.RegisterType("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
    e.RegisterType("TReplaceFlags", "set of TReplaceFlag");
    e.RegisterFunction(
        "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;",
        [](TScriptCall& c) {
            const QString s = c.Str(0), from = c.Str(1), to = c.Str(2);
            const V& flags = c.Arg(3);
            // A missing set value counts as no flags, so only the first match is replaced, and
            // case must agree.
            const bool all = flags.SetData() && flags.SetData()->Has(0);
            const bool ignoreCase = flags.SetData() && flags.SetData()->Has(1);
            // An empty pattern returns S unchanged, since an empty needle would match at every
            // position.
            if (from.isEmpty())
                return Str(s);
            // ignoring case searches the upper-case forms, which keep every position
            const QString hay = ignoreCase ? ScriptCase::Upper(s, c.Engine->CaseRules()) : s;
            const QString needle = ignoreCase ? ScriptCase::Upper(from, c.Engine->CaseRules()) : from;
            QString r;
            qsizetype at = 0;
            // Positions come from the searched text, the copied pieces from the original S, so
            // case is kept outside the matches. Without rfReplaceAll the next index is -1 and the
            // loop ends after one match; StringReplace('aXbx','x','-',[rfReplaceAll,rfIgnoreCase])
            // gives 'a-b-'.
            for (qsizetype i = hay.indexOf(needle); i >= 0; i = all ? hay.indexOf(needle, at) : -1) {
                // The length the result will have after this piece and the replacement is checked
                // before anything is appended.
                ScriptConv::CheckStringLength(r.size() + (i - at) + to.size());
                r += QStringView(s).mid(at, i - at);
                r += to;
                at = i + needle.size();
            }
            // Whatever follows the last match, or all of S when nothing matched, is copied as it
            // stands.
            r += QStringView(s).mid(at);
            return Str(r);
        });
    e.RegisterFunction("function StringOfChar(Ch: Char; Count: Integer): string;", [](TScriptCall& c) {
        const int64_t n = c.Int(1);
        ScriptConv::CheckStringLength(n);
        // Repeats the first character of Ch; a Count of 0 or below gives an empty string.
        return Str(n > 0 ? QString(static_cast<qsizetype>(n), c.Str(0).at(0)) : QString());
    });
    e.RegisterFunction("function DupeString(const S: string; Count: Integer): string;", [](TScriptCall& c) {
        const int64_t n = c.Int(1);
        const QString s = c.Str(0);
        if (n <= 0)
            return Str(QString());
        // The total length Count times the length of S is checked first; DupeString('ab', 3)
        // checks 6 and returns 'ababab'.
        ScriptConv::CheckStringLength(n * s.size());
        return Str(s.repeated(static_cast<qsizetype>(n)));
    });
    e.RegisterFunction("function ReverseString(const S: string): string;", [](TScriptCall& c) {
        QString s = c.Str(0);
        // Reverses UTF-16 code units one by one.
        std::reverse(s.begin(), s.end());
        return Str(s);
    });
    e.RegisterFunction("function MidStr(const AText: string; const AStart, ACount: Integer): string;",
                       [](TScriptCall& c) { return Str(CopyText(c.Str(0), c.Int(1), c.Int(2))); });
    // a set of AnsiChar holds the codes below 256; wider characters are never in it
    e.RegisterType("TSysCharSet", "set of AnsiChar");
    e.RegisterFunction(
        "function CharInSet(C: Char; const CharSet: TSysCharSet): Boolean;", [](TScriptCall& c) {
            const V v = c.Arg(0).Deref();
            // C may arrive as a string or as an ordinal; an empty string counts as code 0.
            const int64_t ch =
                v.Kind == TScriptValueKind::Str ? (v.S.isEmpty() ? 0 : v.S[0].unicode()) : v.ToInt();
            const TScriptSetData* set = c.Arg(1).Deref().SetData();
            return VBool(ch < 256 && set && set->Has(ch));
        });
    e.RegisterFunction("function LeftStr(const S: string; Count: Integer): string;", [](TScriptCall& c) {
        // A negative Count is raised to 0 so that left() receives no negative length.
        return Str(c.Str(0).left(static_cast<qsizetype>(std::max<int64_t>(c.Int(1), 0))));
    });
    e.RegisterFunction("function RightStr(const S: string; Count: Integer): string;", [](TScriptCall& c) {
        return Str(c.Str(0).right(static_cast<qsizetype>(std::max<int64_t>(c.Int(1), 0))));
    });
    e.RegisterFunction("function QuotedStr(const S: string): string;", [](TScriptCall& c) {
        QString s = c.Str(0);
        // The result grows by one character per quote plus the two enclosing quotes: O'Neil, 6
        // characters with one quote, becomes 'O''Neil', 9 characters.
        ScriptConv::CheckStringLength(s.size() + s.count('\'') + 2);
        return Str("'" + s.replace("'", "''") + "'");
    });
    e.RegisterFunction("function CompareStr(const S1, S2: string): Integer;", [](TScriptCall& c) {
        // Returns QString::compare's value as is: any negative number, zero or any positive
        // number, not only -1, 0 and 1.
        return VInt(QString::compare(c.Str(0), c.Str(1), Qt::CaseSensitive));
    });
    // CompareText and SameText fold "a".."z" only; the Ansi* forms follow the language
    auto compareText = [](TScriptCall& c) {
        return QString::compare(ScriptCase::AsciiUpper(c.Str(0)), ScriptCase::AsciiUpper(c.Str(1)));
    };
    e.RegisterFunction("function CompareText(const S1, S2: string): Integer;",
                       [compareText](TScriptCall& c) { return VInt(compareText(c)); });
    e.RegisterFunction("function SameText(const S1, S2: string): Boolean;",
                       [compareText](TScriptCall& c) { return VBool(compareText(c) == 0); });
    auto ansiCompare = [](TScriptCall& c, bool ignoreCase) {
        return ScriptCase::Compare(c.Str(0), c.Str(1), ignoreCase, c.Engine->CaseRules());
    };
    e.RegisterFunction("function AnsiCompareText(const S1, S2: string): Integer;",
                       [ansiCompare](TScriptCall& c) { return VInt(ansiCompare(c, true)); });
    e.RegisterFunction("function AnsiSameText(const S1, S2: string): Boolean;",
                       [ansiCompare](TScriptCall& c) { return VBool(ansiCompare(c, true) == 0); });
    e.RegisterFunction("function AnsiCompareStr(const S1, S2: string): Integer;",
                       [ansiCompare](TScriptCall& c) { return VInt(ansiCompare(c, false)); });
    e.RegisterFunction("function AnsiSameStr(const S1, S2: string): Boolean;",
                       [](TScriptCall& c) { return VBool(c.Str(0) == c.Str(1)); });
    e.RegisterFunction("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string;",
                       [](TScriptCall& c) {
                           // With the default UseBoolStrs of False the result is "-1" or "0".
                           if (c.Bool(1))
                               return Str(c.Bool(0) ? "True" : "False");
                           return Str(c.Bool(0) ? "-1" : "0");
                       });
    e.RegisterFunction("function StrToBool(const S: string): Boolean;", [](TScriptCall& c) {
        // Surrounding whitespace is ignored; True and False match in any case, and any integer
        // text counts as True unless it is 0, so '2' gives True and ' FALSE ' gives False.
        const QString s = c.Str(0).trimmed();
        if (s.compare("true", Qt::CaseInsensitive) == 0)
            return VBool(true);
        if (s.compare("false", Qt::CaseInsensitive) == 0)
            return VBool(false);
        int64_t n = 0;
        if (ScriptConv::TextToInt(s, n))
            return VBool(n != 0);
        // Any other text raises EConvertError.
        ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    });
    e.RegisterFunction("function IsNumeric(const S: string): Boolean;", [](TScriptCall& c) {
        double v = 0;
        // True for exactly the texts TryStrToFloat accepts.
        return VBool(::TryStrToFloat(c.Str(0), v));
    });
    // Always CR LF, whatever platform the engine runs on.
    e.RegisterConstant("sLineBreak", Str("\r\n"));
}

void RegisterFiles(TScriptEngine& e) {
    // both separators count: scripts carry Windows paths, the files live on Linux
    auto lastSeparator = [](const QString& s) { return std::max(s.lastIndexOf('/'), s.lastIndexOf('\\')); };
    e.RegisterFunction("function ExtractFileName(const FileName: string): string;",
                       [lastSeparator](TScriptCall& c) {
                           const QString s = c.Str(0);
                           // lastSeparator gives -1 when there is none, so ExtractFileName returns
                           // the whole text and ExtractFilePath an empty one; for
                           // 'C:\dir/file.txt' they give 'file.txt' and 'C:\dir/'.
                           return Str(s.mid(lastSeparator(s) + 1));
                       });
    e.RegisterFunction("function ExtractFilePath(const FileName: string): string;",
                       [lastSeparator](TScriptCall& c) {
                           const QString s = c.Str(0);
                           return Str(s.left(lastSeparator(s) + 1));
                       });
    auto extStart = [lastSeparator](const QString& s) {
        const qsizetype dot = s.lastIndexOf('.');
        // A dot only starts an extension when it follows the last separator, so 'a.b\c' has none
        // and the end of the text is returned.
        return dot > lastSeparator(s) ? dot : s.size();
    };
    e.RegisterFunction("function ExtractFileExt(const FileName: string): string;",
                       [extStart](TScriptCall& c) {
                           const QString s = c.Str(0);
                           // The extension keeps its dot: 'name.txt' gives '.txt'.
                           return Str(s.mid(extStart(s)));
                       });
    e.RegisterFunction("function ChangeFileExt(const FileName, Extension: string): string;",
                       [extStart](TScriptCall& c) {
                           const QString s = c.Str(0);
                           // Replaces from the dot onward, or appends when there is no extension:
                           // ChangeFileExt('a.txt', '.bak') gives 'a.bak'.
                           return Str(s.left(extStart(s)) + c.Str(1));
                       });
    e.RegisterFunction("function FileExists(const FileName: string): Boolean;",
                       [](TScriptCall& c) { return VBool(QFileInfo(c.Str(0)).isFile()); });
    e.RegisterFunction("function DirectoryExists(const Directory: string): Boolean;",
                       [](TScriptCall& c) { return VBool(QFileInfo(c.Str(0)).isDir()); });
    // sleeps in slices, so that a stop request or the time budget ends it and the GUI is served
    e.RegisterFunction("procedure Sleep(Milliseconds: Cardinal);", [](TScriptCall& c) {
        using Clock = std::chrono::steady_clock;
        // The requested time is clamped to 0..600000 ms; a negative or zero value returns at once.
        const auto end = Clock::now() + std::chrono::milliseconds(std::clamp<int64_t>(c.Int(0), 0, 600000));
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            // Each slice lasts between 1 and 10 ms, so the engine is polled at least every 10 ms.
            QThread::msleep(static_cast<unsigned long>(std::clamp<int64_t>(left, 1, 10)));
            c.Engine->PollRun();
        }
        return V();
    });
}

void RegisterMath(TScriptEngine& e) {
    e.RegisterFunction("function Round(X: Extended): Int64;", [](TScriptCall& c) {
        const long double x = c.Float(0);
        // NaN, infinities and magnitudes above 9.2e18, which is near the Int64 limit, raise
        // EInvalidOp before any conversion to an integer.
        if (!std::isfinite(x) || std::fabs(x) > 9.2e18L)
            throw EScriptError(QStringLiteral("Invalid floating point operation"),
                               QStringLiteral("EInvalidOp"));
        return VInt(::Round(static_cast<double>(x)));
    });
    e.RegisterFunction("function Trunc(X: Extended): Int64;", [](TScriptCall& c) {
        const long double x = c.Float(0);
        if (!std::isfinite(x) || std::fabs(x) > 9.2e18L)
            throw EScriptError(QStringLiteral("Invalid floating point operation"),
                               QStringLiteral("EInvalidOp"));
        // std::trunc cuts toward zero, so Trunc(-2.7) is -2.
        return VInt(static_cast<int64_t>(std::trunc(x)));
    });
    e.RegisterFunction("function Int(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::trunc(c.Float(0))); });
    e.RegisterFunction("function Frac(X: Extended): Extended;", [](TScriptCall& c) {
        const long double x = c.Float(0);
        // Keeps the sign of X: Frac(-2.5) is -0.5.
        return VFlt(x - std::trunc(x));
    });
    e.RegisterFunction("function Ceil(const X: Extended): Integer;",
                       [](TScriptCall& c) { return VInt(static_cast<int64_t>(std::ceil(c.Float(0)))); });
    e.RegisterFunction("function Floor(const X: Extended): Integer;",
                       [](TScriptCall& c) { return VInt(static_cast<int64_t>(std::floor(c.Float(0)))); });
    // Only a NaN result raises EInvalidOp; infinities are returned as they are.
    auto domain = [](long double v) {
        if (std::isnan(v))
            throw EScriptError(QStringLiteral("Invalid floating point operation"),
                               QStringLiteral("EInvalidOp"));
        return VFlt(v);
    };
    e.RegisterFunction("function Sqrt(X: Extended): Extended;",
                       [domain](TScriptCall& c) { return domain(std::sqrt(c.Float(0))); });
    e.RegisterFunction("function Exp(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::exp(c.Float(0))); });
    e.RegisterFunction("function Ln(X: Extended): Extended;", [domain](TScriptCall& c) {
        const long double x = c.Float(0);
        if (x == 0) // the logarithm's pole, which the processor reports as a division by zero
            throw EScriptError(QStringLiteral("Floating point division by zero"),
                               QStringLiteral("EZeroDivide"));
        // Negative arguments give NaN from std::log and so raise EInvalidOp through domain.
        return domain(std::log(x));
    });
    e.RegisterFunction("function Sin(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::sin(c.Float(0))); });
    e.RegisterFunction("function Cos(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::cos(c.Float(0))); });
    e.RegisterFunction("function Tan(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::tan(c.Float(0))); });
    e.RegisterFunction("function ArcTan(X: Extended): Extended;",
                       [](TScriptCall& c) { return VFlt(std::atan(c.Float(0))); });
    e.RegisterFunction("function Pi: Extended;",
                       [](TScriptCall&) { return VFlt(3.14159265358979323846264338327950288L); });
    e.RegisterFunction("function Power(const Base, Exponent: Extended): Extended;",
                       [domain](TScriptCall& c) { return domain(std::pow(c.Float(0), c.Float(1))); });
    e.RegisterFunction("function Min(A, B: Int64): Int64; overload;",
                       [](TScriptCall& c) { return VInt(std::min(c.Int(0), c.Int(1))); });
    e.RegisterFunction("function Min(A, B: Extended): Extended; overload;",
                       [](TScriptCall& c) { return VFlt(std::min(c.Float(0), c.Float(1))); });
    e.RegisterFunction("function Max(A, B: Int64): Int64; overload;",
                       [](TScriptCall& c) { return VInt(std::max(c.Int(0), c.Int(1))); });
    e.RegisterFunction("function Max(A, B: Extended): Extended; overload;",
                       [](TScriptCall& c) { return VFlt(std::max(c.Float(0), c.Float(1))); });
    // both branches are arguments, so both are evaluated, as in Delphi
    e.RegisterFunction("function IfThen(AValue: Boolean; const ATrue: Integer; const AFalse: Integer = 0): "
                       "Integer; overload;",
                       [](TScriptCall& c) { return c.Arg(c.Bool(0) ? 1 : 2); });
    e.RegisterFunction(
        "function IfThen(AValue: Boolean; const ATrue: Int64; const AFalse: Int64 = 0): Int64; overload;",
        [](TScriptCall& c) { return c.Arg(c.Bool(0) ? 1 : 2); });
    e.RegisterFunction("function IfThen(AValue: Boolean; const ATrue: Extended; const AFalse: Extended = 0): "
                       "Extended; overload;",
                       [](TScriptCall& c) { return c.Arg(c.Bool(0) ? 1 : 2); });
    e.RegisterFunction("function IfThen(AValue: Boolean; const ATrue: string; const AFalse: string = ''): "
                       "string; overload;",
                       [](TScriptCall& c) { return c.Arg(c.Bool(0) ? 1 : 2); });
    e.RegisterFunction("function Odd(X: Int64): Boolean;",
                       [](TScriptCall& c) { return VBool((c.Int(0) & 1) != 0); });
    e.RegisterFunction("function Random(const ARange: Integer): Integer;", [](TScriptCall& c) {
        const int64_t n = c.Int(0);
        // bounded(n) yields 0..n-1; a Range of 0 or below gives 0.
        return VInt(n > 0 ? static_cast<int64_t>(Rng().bounded(static_cast<quint32>(n))) : 0);
    });
    e.RegisterFunction("function RandomRange(const AFrom, ATo: Integer): Integer;", [](TScriptCall& c) {
        int64_t a = c.Int(0), b = c.Int(1);
        // The bounds are swapped when given in reverse, so RandomRange(5, 2) draws from 2..4.
        if (a > b)
            std::swap(a, b);
        // bounded(b - a) excludes ATo itself; equal bounds give that value.
        return VInt(a == b ? a : a + static_cast<int64_t>(Rng().bounded(static_cast<quint32>(b - a))));
    });
    e.RegisterFunction("procedure Randomize;", [](TScriptCall&) {
        // Seeds from Qt's global generator, ending the repeating sequence that the fixed seed
        // gives.
        Rng().seed(QRandomGenerator::global()->generate());
        return V();
    });
}

void RegisterDates(TScriptEngine& e) {
    // Installs DateTimeToStr as ScriptConv's routine for turning a date number into text.
    ScriptConv::DateToText = [](long double v) { return ::DateTimeToStr(static_cast<double>(v)); };
    e.RegisterFunction("function Now: TDateTime;", [](TScriptCall&) { return VDate(::Now()); });
    e.RegisterFunction("function Date: TDateTime;", [](TScriptCall&) { return VDate(::Date()); });
    e.RegisterFunction("function Time: TDateTime;", [](TScriptCall&) { return VDate(::Time()); });
    e.RegisterFunction("function EncodeDate(Year, Month, Day: Word): TDateTime;", [](TScriptCall& c) {
        // An invalid year, month or day comes back through call.Fail as EConvertError.
        return Guard(c, [&] { return VDate(::EncodeDate(c.Int(0), c.Int(1), c.Int(2))); });
    });
    e.RegisterFunction("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](TScriptCall& c) {
        return Guard(c, [&] { return VDate(::EncodeTime(c.Int(0), c.Int(1), c.Int(2), c.Int(3))); });
    });
    e.RegisterFunction("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);",
                       [](TScriptCall& c) {
                           int y = 0, m = 0, d = 0;
                           ::DecodeDate(DecodableDate(c, 0), y, m, d);
                           c.Arg(1) = VInt(y);
                           c.Arg(2) = VInt(m);
                           c.Arg(3) = VInt(d);
                           return V();
                       });
    e.RegisterFunction("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
                       [](TScriptCall& c) {
                           int h = 0, m = 0, s = 0, ms = 0;
                           ::DecodeTime(DecodableDate(c, 0), h, m, s, ms);
                           c.Arg(1) = VInt(h);
                           c.Arg(2) = VInt(m);
                           c.Arg(3) = VInt(s);
                           c.Arg(4) = VInt(ms);
                           return V();
                       });
    // Registers a one-argument date query; the plain function pointer is captured by value, and
    // each query checks its argument with DecodableDate before calling it.
    auto dateInt = [&e](const char* header, int (*fn)(TDateTime)) {
        e.RegisterFunction(header, [fn](TScriptCall& c) { return VInt(fn(DecodableDate(c, 0))); });
    };
    dateInt("function DayOfWeek(const DateTime: TDateTime): Word;", ::DayOfWeek);
    dateInt("function YearOf(const AValue: TDateTime): Word;", ::YearOf);
    dateInt("function MonthOf(const AValue: TDateTime): Word;", ::MonthOf);
    dateInt("function DayOf(const AValue: TDateTime): Word;", ::DayOf);
    dateInt("function HourOf(const AValue: TDateTime): Word;", ::HourOf);
    dateInt("function MinuteOf(const AValue: TDateTime): Word;", ::MinuteOf);
    dateInt("function SecondOf(const AValue: TDateTime): Word;", ::SecondOf);
    dateInt("function MilliSecondOf(const AValue: TDateTime): Word;", ::MilliSecondOf);
    // the ISO 8601 week: Monday first, week 1 holds the year's first Thursday
    auto isoWeek = [](TScriptCall& c) {
        int y = 0, m = 0, d = 0;
        ::DecodeDate(DecodableDate(c, 0), y, m, d);
        // QDate::weekNumber supplies the week, so WeekOf and WeekOfTheYear give the same number.
        return VInt(QDate(y, m, d).weekNumber());
    };
    e.RegisterFunction("function WeekOf(const AValue: TDateTime): Word;", isoWeek);
    e.RegisterFunction("function WeekOfTheYear(const AValue: TDateTime): Word;", isoWeek);
    // milliseconds since an arbitrary start, wrapping at 32 bits as the Windows call does
    e.RegisterFunction("function GetTickCount: Cardinal;", [](TScriptCall&) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // The cast keeps the low 32 bits of the millisecond count.
        return VInt(static_cast<uint32_t>(ms.count()));
    });
    e.RegisterFunction(
        "function IncDay(const AValue: TDateTime; ANumberOfDays: Integer = 1): TDateTime;",
        [](TScriptCall& c) { return VDate(::IncDay(static_cast<double>(c.Float(0)), c.Int(1))); });
    e.RegisterFunction("function IncMonth(const AValue: TDateTime; NumberOfMonths: Integer = 1): TDateTime;",
                       [](TScriptCall& c) {
                           // The start date is range-checked first; a failure inside IncMonth
                           // itself comes back through call.Fail.
                           return Guard(c, [&] { return VDate(::IncMonth(DecodableDate(c, 0), c.Int(1))); });
                       });
    e.RegisterFunction("function IsLeapYear(Year: Word): Boolean;",
                       [](TScriptCall& c) { return VBool(::IsLeapYear(c.Int(0))); });
    e.RegisterFunction("function DaysBetween(const ANow, AThen: TDateTime): Integer;", [](TScriptCall& c) {
        return VInt(::DaysBetween(static_cast<double>(c.Float(0)), static_cast<double>(c.Float(1))));
    });
    e.RegisterFunction("function DateToStr(const DateTime: TDateTime): string;",
                       [](TScriptCall& c) { return Str(::DateToStr(DecodableDate(c, 0))); });
    e.RegisterFunction("function TimeToStr(const DateTime: TDateTime): string;",
                       [](TScriptCall& c) { return Str(::TimeToStr(DecodableDate(c, 0))); });
    e.RegisterFunction("function DateTimeToStr(const DateTime: TDateTime): string;",
                       [](TScriptCall& c) { return Str(::DateTimeToStr(DecodableDate(c, 0))); });
    e.RegisterFunction("function StrToDate(const S: string): TDateTime;",
                       [](TScriptCall& c) { return Guard(c, [&] { return VDate(::StrToDate(c.Str(0))); }); });
    e.RegisterFunction("function StrToDateTime(const S: string): TDateTime;", [](TScriptCall& c) {
        return Guard(c, [&] { return VDate(::StrToDateTime(c.Str(0))); });
    });
    e.RegisterFunction("function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
                       [](TScriptCall& c) { return Str(::FormatDateTime(c.Str(0), DecodableDate(c, 1))); });
}

void RegisterVariants(TScriptEngine& e) {
    // Name and code pairs for the script's var* constants; VarType below returns codes drawn from
    // this table, except its fallback.
    const std::pair<const char*, int> types[] = {
        {"varEmpty", 0},  {"varNull", 1},     {"varSmallint", 2},  {"varInteger", 3},
        {"varSingle", 4}, {"varDouble", 5},   {"varCurrency", 6},  {"varDate", 7},
        {"varOleStr", 8}, {"varBoolean", 11}, {"varVariant", 12},  {"varByte", 17},
        {"varInt64", 20}, {"varString", 256}, {"varUString", 258}, {"varArray", 0x2000}};
    for (auto& [n, v] : types)
        e.RegisterConstant(n, VInt(v));
    e.RegisterFunction("function VarType(const V: Variant): Integer;", [](TScriptCall& c) {
        // Dereferences first, so a var argument reports the type of the value it refers to.
        const V v = c.Arg(0).Deref();
        switch (v.Kind) {
        case TScriptValueKind::Empty:
            return VInt(0);
        case TScriptValueKind::Null:
            return VInt(1);
        case TScriptValueKind::Int:
            // Integers that fit in 32 bits report 3 (varInteger), wider ones 20 (varInt64): 5
            // gives 3, 2^40 gives 20.
            return VInt(v.I >= INT32_MIN && v.I <= INT32_MAX ? 3 : 20);
        case TScriptValueKind::Float:
            // Only floats tagged with the Date kind, as VDate makes them, report 7; all others
            // report 5.
            return VInt(v.FloatKind() == TScriptFloatKind::Date ? 7 : 5);
        case TScriptValueKind::Currency:
            return VInt(6);
        case TScriptValueKind::Bool:
            return VInt(11);
        case TScriptValueKind::Str:
            return VInt(258);
        case TScriptValueKind::Array:
            // Arrays report varArray combined with varVariant.
            return VInt(0x2000 | 12);
        default:
            // Every other kind reports 9, which has no name among the constants registered above.
            return VInt(9);
        }
    });
    e.RegisterFunction("function VarIsNull(const V: Variant): Boolean;",
                       [](TScriptCall& c) { return VBool(c.Arg(0).IsNull()); });
    e.RegisterFunction("function VarIsEmpty(const V: Variant): Boolean;",
                       [](TScriptCall& c) { return VBool(c.Arg(0).IsEmpty()); });
    e.RegisterFunction("function VarIsArray(const V: Variant): Boolean;",
                       [](TScriptCall& c) { return VBool(c.Arg(0).Kind == TScriptValueKind::Array); });
    e.RegisterFunction("function VarToStr(const V: Variant): string;",
                       [](TScriptCall& c) { return Str(c.Arg(0).ToStr()); });
    e.RegisterFunction("function VarToStrDef(const V: Variant; const ADefault: string): string;",
                       [](TScriptCall& c) {
                           // A Null or Empty variant yields ADefault; anything else is converted
                           // with ToStr.
                           return Str(c.Arg(0).IsNull() || c.Arg(0).IsEmpty() ? c.Str(1) : c.Arg(0).ToStr());
                       });
    e.RegisterFunction("function VarArrayOf(const Values: array of Variant): Variant;", [](TScriptCall& c) {
        const std::vector<V> items = Items(c.Arg(0));
        // Builds a one-dimensional variant array holding a copy of each passed element, in order.
        auto* data = new TScriptArrayData(items.size());
        V v = V::Array(data);
        v.Sub = kVariantArray;
        std::copy(items.begin(), items.end(), data->Cells());
        return v;
    });
    e.RegisterFunction(
        "function VarArrayCreate(const Bounds: array of Integer; VarType: Integer): Variant;",
        [](TScriptCall& c) {
            const std::vector<V> b = Items(c.Arg(0));
            // Bounds must come as low, high pairs, from one pair up to kMaxVarArrayDims pairs;
            // otherwise EVariantError is raised.
            if (b.empty() || b.size() % 2 != 0 || b.size() > 2 * kMaxVarArrayDims)
                throw EScriptError(QStringLiteral("Invalid argument"), QStringLiteral("EVariantError"));
            int64_t cells = 1;
            for (size_t i = 0; i < b.size(); i += 2) {
                // Each dimension counts at least one cell here, and a single span or the running
                // product above 10000000 is rejected. [0,999,0,9999] gives 1000 × 10000 = 10000000
                // and passes; [0,9999,0,9999] gives 100000000 and fails.
                cells *= std::max<int64_t>(b[i + 1].ToInt() - b[i].ToInt() + 1, 1);
                if (b[i + 1].ToInt() - b[i].ToInt() > 10000000 || cells > 10000000)
                    throw EScriptError(QStringLiteral("Invalid argument"), QStringLiteral("EVariantError"));
            }
            // The checked bounds are built level by level by VarArrayDim; the VarType argument is
            // not read.
            return VarArrayDim(b, 0);
        });
    e.RegisterFunction("function VarArrayDimCount(const A: Variant): Integer;", [](TScriptCall& c) {
        const V d = c.Arg(0).Deref();
        // A value that is not an array reports 0 dimensions.
        return VInt(d.ArrayData() ? d.ArrayData()->Dims : 0);
    });
    // the bounds of dimension `dim` (from 1) are those of the first row at that depth
    auto bound = [](const V& v, int64_t dim, bool high) {
        const V top = v.Deref();
        const TScriptArrayData* a = top.ArrayData();
        if (!a)
            throw EScriptError(QStringLiteral("Variant is not an array"), QStringLiteral("EVariantError"));
        // Dim is 1-based and must lie within the Dims recorded on the outermost array.
        if (dim < 1 || dim > a->Dims)
            throw EScriptError(QStringLiteral("Variant array bounds error"), QStringLiteral("EVariantError"));
        // Descends through the first cell of each level, failing when a level is empty, is not
        // stored as values, or its first cell holds no array.
        for (int64_t i = 1; i < dim; ++i) {
            if (a->Count() == 0 || a->Store() != TScriptStore::Value || !a->Cells()[0].ArrayData())
                throw EScriptError(QStringLiteral("Variant array bounds error"),
                                   QStringLiteral("EVariantError"));
            a = a->Cells()[0].ArrayData();
        }
        // For VarArrayCreate([1,3,0,1]), dimension 2 has Low 0 and 2 cells, so its high bound is 0
        // + 2 - 1 = 1, and dimension 1 has low bound 1.
        return VInt(high ? a->Low + static_cast<int64_t>(a->Count()) - 1 : a->Low);
    };
    e.RegisterFunction("function VarArrayHighBound(const A: Variant; Dim: Integer): Integer;",
                       [bound](TScriptCall& c) { return bound(c.Arg(0), c.Int(1), true); });
    e.RegisterFunction("function VarArrayLowBound(const A: Variant; Dim: Integer): Integer;",
                       [bound](TScriptCall& c) { return bound(c.Arg(0), c.Int(1), false); });
}

} // namespace ScriptLibrary
