/*
 * Registers TStrings/TStringList, TList and the TStream family on a script engine, each method as
 * a declaration text plus a callable. String-list members forward to the platform TStringList, and
 * ListGuard turns its plain errors into EStringListError. TList keeps object slots in a vector.
 * Every stream kind is one TScriptStream: a byte buffer with a position that a file stream loads
 * at creation and writes back when flushed. Register runs the string-list, list and stream
 * registrations in that order, because the stream step looks up TStrings. It then installs the
 * Objects and Items accessors, which need the engine to wrap objects.
 */
#include "script/engine/script_classes.h"

#include "platform/string_list.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_number_object.h"

#include <QFile>

namespace {

using V = TScriptValue;
using Idx = std::vector<V>;

// The list of object references scripts know as TList.
class TScriptList : public TObject {
public:
    // The slots come from TScriptNumberObject::SlotOf, and clearing or erasing them never deletes
    // the objects.
    std::vector<TObject*> Items;
    TObject*& At(int64_t i) {
        // Every indexed access is bounds-checked here. For example, index 3 in a three-item list
        // raises "List index out of bounds (3)" as EListError.
        if (i < 0 || i >= static_cast<int64_t>(Items.size()))
            throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(i),
                               QStringLiteral("EListError"));
        return Items[static_cast<size_t>(i)];
    }
};

// The byte stream behind TStream and its descendants: memory, string and file streams share one
// buffer model; a file stream reads its file at creation and writes it back when written to.
class TScriptStream : public TObject {
public:
    QByteArray Data;
    qint64 Position = 0;
    QString FileName; // file streams only
    bool Dirty = false;
    // Flushing on destruction is what writes a file stream's changes back to its file.
    ~TScriptStream() override { Flush(); }
    void Flush() {
        // Memory and string streams have no FileName and are never written to disk. If the file
        // cannot be opened, the write is skipped silently and Dirty is still cleared.
        if (FileName.isEmpty() || !Dirty)
            return;
        QFile f(FileName);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(Data);
        Dirty = false;
    }
    QByteArray Read(qint64 count) {
        // The count is cut to the bytes left after Position. For example, with 10 bytes at
        // position 7, Read(5) returns 3 bytes and leaves Position at 10.
        count = std::clamp<qint64>(count, 0, Data.size() - Position);
        const QByteArray r = Data.mid(Position, count);
        Position += count;
        return r;
    }
    void Write(const QByteArray& bytes) {
        // A position set past the end, by Seek or by the Position property, first zero-fills the
        // gap. For example, size 4 at position 6 grows to 6 zero-padded bytes before writing.
        if (Position > Data.size())
            Data.resize(Position, '\0');
        // Bytes overlapping existing data replace it, and the rest is appended. For example, 10
        // bytes at position 8 with 5 bytes written replaces 2 and ends at size 13.
        Data.replace(Position, std::min<qint64>(bytes.size(), Data.size() - Position), bytes);
        Position += bytes.size();
        Dirty = true;
    }
};

TScriptStream& ST(TObject* o) {
    auto* s = dynamic_cast<TScriptStream*>(o);
    if (!s)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return *s;
}

// Stream bytes as a script string: one character per byte, as the byte-string API expects.
QString BytesToText(const QByteArray& b) {
    // Latin-1 turns each byte 0..255 into one character with the same code, and TextToBytes turns
    // it back.
    return QString::fromLatin1(b);
}
QByteArray TextToBytes(const QString& s) {
    return s.toLatin1();
}

TStringList& SL(TObject* o) {
    auto* l = dynamic_cast<TStringList*>(o);
    if (!l)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return *l;
}

// An object argument as a slot keeps it: a number cast to an object stays that number.
TObject* Slot(const TScriptCall& c, int i) {
    // The argument goes through SlotOf, so a number cast to an object survives as that number in
    // the list.
    return TScriptNumberObject::SlotOf(c.Arg(i));
}

TScriptList& TL(TObject* o) {
    auto* l = dynamic_cast<TScriptList*>(o);
    if (!l)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return *l;
}

// The platform list raises plain errors; scripts see them as EStringListError.
template <typename F> V ListGuard(F f) {
    try {
        return f();
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        throw EScriptError(e.Message(), QStringLiteral("EStringListError"));
    }
}

void RegisterStringList(TScriptEngine& e) {
    // Most members go on TStrings so that descendants inherit them. TStringList adds Create, Sort,
    // Find, Sorted, CaseSensitive and Duplicates.
    TScriptClass& strings = e.RegisterClass(QStringLiteral("TStrings"), QStringLiteral("TObject"));
    TScriptClass& list =
        e.RegisterClassOf<TStringList>(QStringLiteral("TStringList"), QStringLiteral("TStrings"));
    list.Method("constructor Create;", [](TScriptCall& c) { return c.Engine->Own(new TStringList); });
    strings.Method("function Add(const S: string): Integer;", [](TScriptCall& c) {
        return ListGuard([&] { return V::Int(SL(c.Self).Add(c.Str(0))); });
    });
    strings.Method("function AddObject(const S: string; AObject: TObject): Integer;", [](TScriptCall& c) {
        return ListGuard([&] { return V::Int(SL(c.Self).AddObject(c.Str(0), Slot(c, 1))); });
    });
    strings.Method("procedure Append(const S: string);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).Add(c.Str(0));
            return V();
        });
    });
    // AddStrings and Assign run without ListGuard. A source that is not a TStringList raises
    // EInvalidCast through SL.
    strings.Method("procedure AddStrings(Strings: TStrings);", [](TScriptCall& c) {
        SL(c.Self).AddStrings(SL(c.Obj(0)));
        return V();
    });
    strings.Method("procedure Assign(Source: TStrings);", [](TScriptCall& c) {
        SL(c.Self).Assign(SL(c.Obj(0)));
        return V();
    });
    strings.Method("procedure Insert(Index: Integer; const S: string);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).Insert(static_cast<int>(c.Int(0)), c.Str(1));
            return V();
        });
    });
    strings.Method("procedure Delete(Index: Integer);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).Delete(static_cast<int>(c.Int(0)));
            return V();
        });
    });
    strings.Method("procedure Clear;", [](TScriptCall& c) {
        SL(c.Self).Clear();
        return V();
    });
    strings.Method("procedure Exchange(Index1, Index2: Integer);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).Exchange(static_cast<int>(c.Int(0)), static_cast<int>(c.Int(1)));
            return V();
        });
    });
    strings.Method("procedure Move(CurIndex, NewIndex: Integer);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).Move(static_cast<int>(c.Int(0)), static_cast<int>(c.Int(1)));
            return V();
        });
    });
    strings.Method("function IndexOf(const S: string): Integer;",
                   [](TScriptCall& c) { return V::Int(SL(c.Self).IndexOf(c.Str(0))); });
    strings.Method("function IndexOfName(const Name: string): Integer;",
                   [](TScriptCall& c) { return V::Int(SL(c.Self).IndexOfName(c.Str(0))); });
    strings.Method("function IndexOfObject(AObject: TObject): Integer;",
                   [](TScriptCall& c) { return V::Int(SL(c.Self).IndexOfObject(Slot(c, 0))); });
    strings.Method("procedure BeginUpdate;", [](TScriptCall& c) {
        SL(c.Self).BeginUpdate();
        return V();
    });
    strings.Method("procedure EndUpdate;", [](TScriptCall& c) {
        SL(c.Self).EndUpdate();
        return V();
    });
    strings.Method("procedure LoadFromFile(const FileName: string);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).LoadFromFile(c.Str(0));
            return V();
        });
    });
    strings.Method("procedure SaveToFile(const FileName: string);", [](TScriptCall& c) {
        return ListGuard([&] {
            SL(c.Self).SaveToFile(c.Str(0));
            return V();
        });
    });
    list.Method("procedure Sort;", [](TScriptCall& c) {
        SL(c.Self).Sort();
        return V();
    });
    list.Method("function Find(const S: string; var Index: Integer): Boolean;", [](TScriptCall& c) {
        int i = 0;
        const bool found = SL(c.Self).Find(c.Str(0), i);
        // The var parameter receives whatever index Find left in i, whether or not S was found.
        c.Arg(1) = V::Int(i);
        return V::Bool(found);
    });
    strings.Property("Count", "Integer", TScriptAccess::Read,
                     [](TObject* o, const Idx&) { return V::Int(SL(o).Count()); });
    strings.DefaultProperty(
        "Strings", "Index: Integer", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx& i) {
            // Indexed accessors read only the first index value, as the single "Index" parameter
            // declares.
            return ListGuard([&] { return V::Str(SL(o).Strings(static_cast<int>(i[0].ToInt()))); });
        },
        [](TObject* o, const Idx& i, const V& v) {
            ListGuard([&] {
                SL(o).SetStrings(static_cast<int>(i[0].ToInt()), v.ToStr());
                return V();
            });
        });
    // Registered without accessors here, because Register installs them once the engine pointer
    // can be captured.
    strings.Property("Objects[Index: Integer]", "TObject", TScriptAccess::ReadWrite, {}, {});
    strings.Property("Names[Index: Integer]", "string", TScriptAccess::Read, [](TObject* o, const Idx& i) {
        return V::Str(SL(o).Names(static_cast<int>(i[0].ToInt())));
    });
    strings.Property("ValueFromIndex[Index: Integer]", "string", TScriptAccess::Read,
                     [](TObject* o, const Idx& i) {
                         return V::Str(SL(o).ValueFromIndex(static_cast<int>(i[0].ToInt())));
                     });
    strings.Property(
        "Values[Name: string]", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx& i) { return V::Str(SL(o).Values(i[0].ToStr())); },
        [](TObject* o, const Idx& i, const V& v) { SL(o).SetValues(i[0].ToStr(), v.ToStr()); });
    strings.Property(
        "Text", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Str(SL(o).Text()); },
        [](TObject* o, const Idx&, const V& v) { SL(o).SetText(v.ToStr()); });
    strings.Property(
        "CommaText", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Str(SL(o).CommaText()); },
        [](TObject* o, const Idx&, const V& v) { SL(o).SetCommaText(v.ToStr()); });
    strings.Property(
        "DelimitedText", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Str(SL(o).DelimitedText()); },
        [](TObject* o, const Idx&, const V& v) { SL(o).SetDelimitedText(v.ToStr()); });
    strings.Property(
        "Delimiter", "Char", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Int(SL(o).Delimiter.unicode()); },
        [](TObject* o, const Idx&, const V& v) {
            SL(o).Delimiter = QChar(static_cast<char16_t>(v.ToInt()));
        });
    strings.Property(
        "StrictDelimiter", "Boolean", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Bool(SL(o).StrictDelimiter); },
        [](TObject* o, const Idx&, const V& v) { SL(o).StrictDelimiter = v.ToBool(); });
    list.Property(
        "Sorted", "Boolean", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Bool(SL(o).Sorted()); },
        [](TObject* o, const Idx&, const V& v) { SL(o).SetSorted(v.ToBool()); });
    list.Property(
        "CaseSensitive", "Boolean", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Bool(SL(o).CaseSensitive()); },
        [](TObject* o, const Idx&, const V& v) { SL(o).SetCaseSensitive(v.ToBool()); });
    // The ordinal is cast directly to TDuplicates, so this enumerator order must match the
    // platform TDuplicates.
    e.RegisterType("TDuplicates", "(dupIgnore, dupAccept, dupError)");
    list.Property(
        "Duplicates", "TDuplicates", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Int(static_cast<int>(SL(o).Duplicates)); },
        [](TObject* o, const Idx&, const V& v) { SL(o).Duplicates = static_cast<TDuplicates>(v.ToInt()); });
}

void RegisterList(TScriptEngine& e) {
    TScriptClass& list = e.RegisterClassOf<TScriptList>(QStringLiteral("TList"), QStringLiteral("TObject"));
    list.Method("constructor Create;", [](TScriptCall& c) { return c.Engine->Own(new TScriptList); });
    list.Method("function Add(Item: TObject): Integer;", [](TScriptCall& c) {
        auto& l = TL(c.Self);
        l.Items.push_back(Slot(c, 0));
        // Returns the new item's index, so the first Add returns 0.
        return V::Int(static_cast<int64_t>(l.Items.size()) - 1);
    });
    list.Method("procedure Delete(Index: Integer);", [](TScriptCall& c) {
        auto& l = TL(c.Self);
        // At is called only for its bounds check, so a bad index raises EListError before erase
        // runs.
        l.At(c.Int(0));
        l.Items.erase(l.Items.begin() + c.Int(0));
        return V();
    });
    list.Method("function Remove(Item: TObject): Integer;", [](TScriptCall& c) {
        auto& l = TL(c.Self);
        // Only the first matching slot is removed, and its former index is returned, or -1 if none
        // matches.
        const auto it = std::find(l.Items.begin(), l.Items.end(), Slot(c, 0));
        if (it == l.Items.end())
            return V::Int(-1);
        const int64_t i = it - l.Items.begin();
        l.Items.erase(it);
        return V::Int(i);
    });
    list.Method("function IndexOf(Item: TObject): Integer;", [](TScriptCall& c) {
        auto& l = TL(c.Self);
        const auto it = std::find(l.Items.begin(), l.Items.end(), Slot(c, 0));
        return V::Int(it == l.Items.end() ? -1 : it - l.Items.begin());
    });
    list.Method("procedure Clear;", [](TScriptCall& c) {
        TL(c.Self).Items.clear();
        return V();
    });
    list.Method("procedure Exchange(Index1, Index2: Integer);", [](TScriptCall& c) {
        auto& l = TL(c.Self);
        // Both indices are checked before anything is swapped.
        std::swap(l.At(c.Int(0)), l.At(c.Int(1)));
        return V();
    });
    list.Property("Count", "Integer", TScriptAccess::Read,
                  [](TObject* o, const Idx&) { return V::Int(static_cast<int64_t>(TL(o).Items.size())); });
    // The getter is left empty here and installed by Register.
    list.DefaultProperty("Items", "Index: Integer", "TObject", TScriptAccess::ReadWrite, {},
                         [](TObject* o, const Idx& i, const V& v) {
                             TL(o).At(i[0].ToInt()) = TScriptNumberObject::SlotOf(v);
                         });
}

void RegisterStreams(TScriptEngine& e) {
    // These origins match Seek's base choice: 1 means current, 2 means end, and any other value
    // means beginning.
    e.RegisterConstant("soFromBeginning", V::Int(0));
    e.RegisterConstant("soFromCurrent", V::Int(1));
    e.RegisterConstant("soFromEnd", V::Int(2));
    // TFileStream.Create tests only whether all of these bits are set. No other mode or share bit
    // changes its behaviour.
    e.RegisterConstant("fmCreate", V::Int(0xFF00));
    e.RegisterConstant("fmOpenRead", V::Int(0));
    e.RegisterConstant("fmOpenWrite", V::Int(1));
    e.RegisterConstant("fmOpenReadWrite", V::Int(2));
    e.RegisterConstant("fmShareDenyNone", V::Int(0x40));
    e.RegisterConstant("fmShareDenyWrite", V::Int(0x20));
    TScriptClass& stream =
        e.RegisterClassOf<TScriptStream>(QStringLiteral("TStream"), QStringLiteral("TObject"));
    stream.Method("function Read(var Buffer: string; Count: Longint): Longint;", [](TScriptCall& c) {
        // The bytes read are returned through the var Buffer argument, and the result is the count
        // actually read.
        const QByteArray b = ST(c.Self).Read(c.Int(1));
        c.Arg(0) = V::Str(BytesToText(b));
        return V::Int(b.size());
    });
    stream.Method("function Write(const Buffer: string; Count: Longint): Longint;", [](TScriptCall& c) {
        // The buffer is cut to Count bytes, and a negative Count counts as 0. For example,
        // "abcdef" with Count 4 writes "abcd" and returns 4, while Count 10 writes and returns 6.
        const QByteArray b =
            TextToBytes(c.Str(0)).left(static_cast<qsizetype>(std::max<int64_t>(c.Int(1), 0)));
        ST(c.Self).Write(b);
        return V::Int(b.size());
    });
    stream.Method("function Seek(Offset: Longint; Origin: Word): Longint;", [](TScriptCall& c) {
        TScriptStream& s = ST(c.Self);
        // For example, with size 100, Seek(-10, 2) gives 90. A result below zero is clamped to 0,
        // but a result past the end is kept.
        const int64_t base = c.Int(1) == 1 ? s.Position : c.Int(1) == 2 ? s.Data.size() : 0;
        s.Position = std::max<int64_t>(base + c.Int(0), 0);
        return V::Int(s.Position);
    });
    stream.Method("function CopyFrom(Source: TStream; Count: Int64): Int64;", [](TScriptCall& c) {
        TScriptStream& src = ST(c.Obj(0));
        int64_t n = c.Int(1);
        // A Count of 0 copies the whole source from its start. Otherwise the copy starts at the
        // source's position, limited to the bytes it has left.
        if (n == 0) {
            src.Position = 0;
            n = src.Data.size();
        }
        const QByteArray b = src.Read(n);
        ST(c.Self).Write(b);
        return V::Int(b.size());
    });
    stream.Property(
        "Position", "Int64", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Int(ST(o).Position); },
        [](TObject* o, const Idx&, const V& v) { ST(o).Position = std::max<int64_t>(v.ToInt(), 0); });
    stream.Property(
        "Size", "Int64", TScriptAccess::ReadWrite,
        [](TObject* o, const Idx&) { return V::Int(ST(o).Data.size()); },
        [](TObject* o, const Idx&, const V& v) {
            const int64_t n = v.ToInt();
            // The size is limited to 0..256 MiB. Growing the stream zero-fills, and Position is
            // left as it is even if it now lies past the end.
            if (n < 0 || n > 256 * 1024 * 1024)
                throw EScriptError(QStringLiteral("Stream size out of range"),
                                   QStringLiteral("EStreamError"));
            ST(o).Data.resize(static_cast<qsizetype>(n), '\0');
            ST(o).Dirty = true;
        });

    TScriptClass& memory = e.RegisterClass(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"));
    memory.Method("constructor Create;",
                  [](TScriptCall& c) { return c.Engine->Wrap(new TScriptStream, true, c.Class); });
    memory.Method("procedure Clear;", [](TScriptCall& c) {
        // Clear empties the buffer and rewinds, but does not set Dirty.
        ST(c.Self).Data.clear();
        ST(c.Self).Position = 0;
        return V();
    });
    memory.Method("procedure LoadFromFile(const FileName: string);", [](TScriptCall& c) {
        QFile f(c.Str(0));
        if (!f.open(QIODevice::ReadOnly))
            throw EScriptError(QStringLiteral("Cannot open file \"%1\"").arg(c.Str(0)),
                               QStringLiteral("EFOpenError"));
        // Loading replaces the buffer and rewinds, but does not set Dirty.
        ST(c.Self).Data = f.readAll();
        ST(c.Self).Position = 0;
        return V();
    });
    memory.Method("procedure SaveToFile(const FileName: string);", [](TScriptCall& c) {
        QFile f(c.Str(0));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EScriptError(QStringLiteral("Cannot create file \"%1\"").arg(c.Str(0)),
                               QStringLiteral("EFCreateError"));
        f.write(ST(c.Self).Data);
        return V();
    });

    TScriptClass& str = e.RegisterClass(QStringLiteral("TStringStream"), QStringLiteral("TStream"));
    str.Method("constructor Create(const AString: string);", [](TScriptCall& c) {
        auto* s = new TScriptStream;
        // TStringStream stores its text as UTF-8, but the inherited Read and Write use one byte
        // per character. For example, "é" is 2 bytes here but 1 byte through Write.
        s->Data = c.Str(0).toUtf8();
        return c.Engine->Wrap(s, true, c.Class);
    });
    str.Property("DataString", "string", TScriptAccess::Read,
                 [](TObject* o, const Idx&) { return V::Str(QString::fromUtf8(ST(o).Data)); });
    str.Method("function ReadString(Count: Longint): string;",
               [](TScriptCall& c) { return V::Str(QString::fromUtf8(ST(c.Self).Read(c.Int(0)))); });
    str.Method("procedure WriteString(const AString: string);", [](TScriptCall& c) {
        ST(c.Self).Write(c.Str(0).toUtf8());
        return V();
    });

    TScriptClass& file = e.RegisterClass(QStringLiteral("TFileStream"), QStringLiteral("TStream"));
    file.Method("constructor Create(const FileName: string; Mode: Word);", [](TScriptCall& c) {
        const QString name = c.Str(0);
        const int64_t mode = c.Int(1);
        auto s = std::make_unique<TScriptStream>();
        s->FileName = name;
        // With fmCreate, the file is truncated now and the buffer starts empty. Any other mode
        // reads the whole file. In both cases the file is rewritten only if the stream becomes
        // Dirty.
        if ((mode & 0xFF00) == 0xFF00) {
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EScriptError(QStringLiteral("Cannot create file \"%1\"").arg(name),
                                   QStringLiteral("EFCreateError"));
        } else {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly))
                throw EScriptError(QStringLiteral("Cannot open file \"%1\"").arg(name),
                                   QStringLiteral("EFOpenError"));
            s->Data = f.readAll();
        }
        // The unique_ptr frees the stream if opening the file throws, and ownership passes to Wrap
        // only on success.
        return c.Engine->Wrap(s.release(), true, c.Class);
    });

    // This lookup depends on RegisterStringList having already registered TStrings.
    TScriptClass& strings = *e.FindClass(QStringLiteral("TStrings"));
    strings.Method("procedure LoadFromStream(Stream: TStream);", [](TScriptCall& c) {
        TScriptStream& s = ST(c.Obj(0));
        // Reads from the stream's position to its end, decodes as UTF-8 and replaces the list's
        // text, leaving the stream positioned at its end.
        SL(c.Self).SetText(TStringList::DecodeText(s.Read(s.Data.size() - s.Position), TTextEncoding::UTF8));
        return V();
    });
    strings.Method("procedure SaveToStream(Stream: TStream);", [](TScriptCall& c) {
        // The list's text is encoded as UTF-8 and written at the stream's current position.
        ST(c.Obj(0)).Write(TStringList::EncodeText(SL(c.Self).Text(), TTextEncoding::UTF8, false));
        return V();
    });
}

} // namespace

namespace ScriptClasses {

void Register(TScriptEngine& e) {
    RegisterStringList(e);
    RegisterList(e);
    RegisterStreams(e);
    // object-valued properties need the engine to box their results
    TScriptEngine* engine = &e;
    for (const auto& cls : e.Classes()) {
        // Properties() returns a const reference, so the cast is what lets these accessors be
        // replaced in place after registration.
        for (auto& p : const_cast<std::vector<TScriptClass::PropertyDef>&>(cls->Properties())) {
            // Entries are matched by property name and owning class name, so only the TStrings
            // Objects entry and the TList Items entry are changed.
            if (p.Name == "Objects" && cls->Name() == "TStrings") {
                p.Get = [engine](TObject* o, const Idx& i) {
                    // The slot is wrapped through the captured engine, so the engine must still
                    // exist whenever a script reads this property.
                    return ListGuard(
                        [&] { return engine->Wrap(SL(o).Objects(static_cast<int>(i[0].ToInt()))); });
                };
                p.Set = [](TObject* o, const Idx& i, const V& v) {
                    ListGuard([&] {
                        SL(o).SetObjects(static_cast<int>(i[0].ToInt()), TScriptNumberObject::SlotOf(v));
                        return V();
                    });
                };
            } else if (p.Name == "Items" && cls->Name() == "TList") {
                // Only a getter is installed here, because the setter was already given when the
                // Items default property was registered.
                p.Get = [engine](TObject* o, const Idx& i) { return engine->Wrap(TL(o).At(i[0].ToInt())); };
            }
        }
    }
}

} // namespace ScriptClasses
