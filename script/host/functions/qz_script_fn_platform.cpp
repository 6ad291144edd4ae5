// The routines scripts know from the platform's run-time library: numbers, dates, variants, random
// numbers, texts, properties and the clipboard.
#include "platform/exception.h"
#include "platform/rtl.h"
#include "script/host/functions/qz_script_functions.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeySequence>
#include <QObject>
#include <algorithm>

namespace QzScriptFunctions {

namespace {

using V = TScriptValue;

// The clipboard as scripts see it: its text.
class TScriptClipboard : public TObject {
public:
    // Raises instead of returning a board when the running application object is not a
    // QGuiApplication, including when there is none, since qobject_cast yields null then; every
    // clipboard property and method goes through here, so the check runs on each use.
    static QClipboard* Board() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw Exception(QStringLiteral("The clipboard needs the application's window system"));
        return QGuiApplication::clipboard();
    }
};

void RegisterClipboardClass(TScriptEngine& AEngine) {
    // Returns early when a TClipboard class is already known, so running the registration again
    // for the same engine does not declare the class twice.
    if (AEngine.FindClass(QStringLiteral("TClipboard")))
        return;
    TScriptClass& c = AEngine.RegisterClassOf<TScriptClipboard>(QStringLiteral("TClipboard"));
    // AsText reads and writes the whole clipboard text; the object and index arguments are ignored
    // because every instance reaches the same application clipboard.
    c.Property(
        "AsText", "string", TScriptAccess::ReadWrite,
        [](TObject*, const std::vector<V>&) { return V::Str(TScriptClipboard::Board()->text()); },
        [](TObject*, const std::vector<V>&, const V& v) { TScriptClipboard::Board()->setText(v.ToStr()); });
    c.Method("procedure Clear;", [](TScriptCall&) {
        TScriptClipboard::Board()->clear();
        return V();
    });
}

QObject* AsQObject(TObject* AObject) {
    // Null for objects that are not Qt objects; the property routines below report that as a
    // missing property.
    return dynamic_cast<QObject*>(AObject);
}

} // namespace

void AddPlatform(TEntries& o, TScriptEngine& e) {
    // the stock routines under the table's headers
    struct TStockRow {
        const char* Name;
        const char* Header;
    };
    static const TStockRow rows[] = {
        {"Ceil", "function Ceil(const X: Extended): Integer;"},
        {"Floor", "function Floor(const X: Extended): Integer;"},
        {"Frac", "function Frac(X: Extended): Extended;"},
        {"Exp", "function Exp(X: Extended): Extended;"},
        {"Int", "function Int(X: Extended): Extended;"},
        {"Power", "function Power(const Base, Exponent: Extended): Extended;"},
        {"Sqrt", "function Sqrt(X: Extended): Extended;"},
        {"YearOf", "function YearOf(const AValue: TDateTime): Word;"},
        {"MonthOf", "function MonthOf(const AValue: TDateTime): Word;"},
        {"WeekOf", "function WeekOf(const AValue: TDateTime): Word;"},
        {"DayOf", "function DayOf(const AValue: TDateTime): Word;"},
        {"HourOf", "function HourOf(const AValue: TDateTime): Word;"},
        {"MinuteOf", "function MinuteOf(const AValue: TDateTime): Word;"},
        {"SecondOf", "function SecondOf(const AValue: TDateTime): Word;"},
        {"MilliSecondOf", "function MilliSecondOf(const AValue: TDateTime): Word;"},
        {"GetTickCount", "function GetTickCount: Cardinal;"},
        {"VarArrayOf", "function VarArrayOf(const Values: array of Variant): Variant;"},
    };
    // Each stock routine the engine already has is taken under the header from the table; a name
    // with no stock routine is skipped and never appears among the entries.
    for (const TStockRow& r : rows)
        if (TScriptNative fn = Stock(e, QString::fromLatin1(r.Name)))
            Add(o, r.Header, fn);

    // Both results arrive as already evaluated arguments, so IfThen picks between values and does
    // not delay either one.
    Add(o, "function IfThen(AValue: Boolean; const ATrue: Integer; const AFalse: Integer): Integer;",
        [](TScriptCall& c) { return V::Int(c.Bool(0) ? c.Int(1) : c.Int(2)); });
    Add(o, "function IfThenStr(AValue: Boolean; const ATrue: string; const AFalse: string): string;",
        [](TScriptCall& c) { return V::Str(c.Bool(0) ? c.Str(1) : c.Str(2)); });
    Add(o, "procedure Abort;", [](TScriptCall&) -> V { throw EAbort(); });
    // Min and Max work on floats, so integer arguments come back as Extended values.
    Add(o, "function Min(const A, B:Extended):Extended;",
        [](TScriptCall& c) { return V::Float(std::min(c.Float(0), c.Float(1))); });
    Add(o, "function Max(const A, B:Extended):Extended;",
        [](TScriptCall& c) { return V::Float(std::max(c.Float(0), c.Float(1))); });

    // Random draws from the shared seed; see Random for how the range is applied.
    Add(o, "function Random(const ARange:Integer):Integer;",
        [](TScriptCall& c) { return V::Int(Random(static_cast<int32_t>(c.Int(0)))); });
    Add(o, "function RandomRange(const AFrom,ATo:Integer):Integer;", [](TScriptCall& c) {
        const auto from = static_cast<int32_t>(c.Int(0)), to = static_cast<int32_t>(c.Int(1));
        // The order of the bounds does not matter: RandomRange(5, 2) and RandomRange(2, 5) both
        // take Random(3) + 2, giving 2, 3 or 4, with the upper bound left out.
        return V::Int(from > to ? Random(from - to) + to : Random(to - from) + from);
    });
    Add(o, "procedure Randomize;", [](TScriptCall&) {
        // Seeds from the current milliseconds cut to 32 bits; without this call the seed starts at
        // zero and every run repeats the same sequence.
        RandSeed() = static_cast<int32_t>(QDateTime::currentMSecsSinceEpoch());
        return V();
    });

    // published properties of Qt objects (their meta-object properties)
    Add(o, "procedure SetPropValue(Instance: TObject; const PropName: string; const Value: Variant);",
        [](TScriptCall& c) {
            QObject* q = AsQObject(ObjectArg(c, 0));
            // Checking the meta-object first matters because QObject::setProperty with an unknown
            // name would add a dynamic property instead of failing.
            if (!q || q->metaObject()->indexOfProperty(c.Str(1).toUtf8().constData()) < 0)
                throw Exception(QStringLiteral("Property %1 does not exist").arg(c.Str(1)));
            q->setProperty(c.Str(1).toUtf8().constData(), ToVariant(c.Arg(2)));
            return V();
        });
    Add(o, "function GetPropValue(Instance: TObject; const PropName: string): Variant;", [](TScriptCall& c) {
        QObject* q = AsQObject(ObjectArg(c, 0));
        // An unknown name would make property() return an invalid QVariant; here it raises
        // instead, with the same message as SetPropValue.
        if (!q || q->metaObject()->indexOfProperty(c.Str(1).toUtf8().constData()) < 0)
            throw Exception(QStringLiteral("Property %1 does not exist").arg(c.Str(1)));
        return FromVariant(q->property(c.Str(1).toUtf8().constData()));
    });

    RegisterClipboardClass(e);
    Add(o, "function Clipboard: TClipboard;", [](TScriptCall& c) {
        // One static instance serves every call, so all scripts share a single clipboard object
        // that lives until the process ends.
        static TScriptClipboard clipboard;
        return WrapObject(c, &clipboard);
    });

    Add(o, "function OrdToChar(AKeyVal: Integer): Char;",
        [](TScriptCall& c) { return V::Str(QString(QChar(static_cast<char16_t>(c.Int(0))))); });
    Add(o, "function StringToLineText(AValue: Array of String): String;", [](TScriptCall& c) {
        QStringList lines;
        for (const V& v : ArrayValues(c.Arg(0)))
            lines << v.ToStr();
        // Lines are joined with CR LF and no trailing break; an empty array or a value that is not
        // an array gives an empty string.
        return V::Str(lines.join(QStringLiteral("\r\n")));
    });
    Add(o, "function Base64Encode(const Input : AnsiString) : AnsiString;",
        [](TScriptCall& c) { return V::Str(QString::fromLatin1(c.Str(0).toUtf8().toBase64())); });
    Add(o, "function Base64Decode(const Input : AnsiString) : AnsiString;", [](TScriptCall& c) {
        QByteArray bytes = c.Str(0).toLatin1();
        // Line breaks are dropped first so Base64 input wrapped over several lines decodes as one
        // block.
        bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
        return V::Str(QString::fromUtf8(QByteArray::fromBase64(bytes)));
    });
    Add(o, "function TextToShortCut(Text: string): Integer;", [](TScriptCall& c) {
        const QKeySequence seq = QKeySequence::fromString(c.Str(0), QKeySequence::PortableText);
        // An empty or unparsable text yields 0.
        if (seq.isEmpty())
            return V::Int(0);
        // the platform's shortcut value: the key with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000
        const QKeyCombination k = seq[0];
        // Only the first key of the sequence counts; other keys keep Qt's key code in the low 16
        // bits.
        int value = static_cast<int>(k.key()) & 0xFFFF;
        if (value >= Qt::Key_F1 && value <= Qt::Key_F24)
            value = 0x70 + (value - Qt::Key_F1);
        const Qt::KeyboardModifiers m = k.keyboardModifiers();
        if (m & Qt::ShiftModifier)
            value |= 0x2000;
        if (m & Qt::ControlModifier)
            value |= 0x4000;
        if (m & Qt::AltModifier)
            value |= 0x8000;
        return V::Int(value);
    });
}

} // namespace QzScriptFunctions
