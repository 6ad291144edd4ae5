/*
 * A list of strings with a parallel vector of object pointers, kept at the same index by the
 * insert, delete, exchange, move and sort methods. When OwnsObjects is set, the list deletes an
 * object when it is replaced, deleted, cleared or destroyed. Mutators bracket their work with
 * Changing and Changed, which fire OnChanging and OnChange only outside a BeginUpdate/EndUpdate
 * pair, so a batch such as AddStrings, Assign or SetText reports one change. A sorted list places
 * new strings through Find and its Duplicates setting, and refuses positional edits. Line,
 * delimited and comma text convert to and from single strings. Files are decoded with
 * byte-order-mark detection and saved with a preamble through SaveFileAtomic.
 */
#include "platform/string_list.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/exception.h"

#include <QFile>
#include <algorithm>
#include <numeric>

// Each line starts with a null object, so both containers begin the same length.
TStringList::TStringList(const QStringList& lines) : FLines(lines), FObjects(lines.size(), nullptr) {}

TStringList::~TStringList() {
    // Without OwnsObjects, the objects are left to whoever created them.
    if (OwnsObjects)
        for (TObject* object : FObjects)
            delete object;
}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

const QString& TStringList::Strings(int Index) const {
    CheckIndex(Index);
    return FLines[Index];
}

void TStringList::SetStrings(int Index, const QString& S) {
    CheckIndex(Index);
    // Overwriting a line could break a sorted list's order, so it is refused.
    if (FSorted)
        throw Exception(QStringLiteral("Operation not allowed on sorted list"));
    Changing();
    FLines[Index] = S;
    Changed();
}

TObject* TStringList::Objects(int Index) const {
    CheckIndex(Index);
    return FObjects[static_cast<size_t>(Index)];
}

void TStringList::SetObjects(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    // Setting the same pointer again skips FreeObject, so an owned object is not deleted while it
    // is kept.
    if (FObjects[static_cast<size_t>(Index)] != AObject)
        FreeObject(Index);
    FObjects[static_cast<size_t>(Index)] = AObject;
    Changed();
}

// The slot is nulled whether or not the object was deleted.
void TStringList::FreeObject(int Index) {
    if (OwnsObjects)
        delete FObjects[static_cast<size_t>(Index)];
    FObjects[static_cast<size_t>(Index)] = nullptr;
}

int TStringList::Add(const QString& S) {
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const QString& S, TObject* AObject) {
    int index = Count();
    // In a sorted list, Find gives the insert position. dupIgnore returns the existing index
    // without inserting, dupError throws, and dupAccept inserts at the position Find returned. An
    // unsorted list appends at Count().
    if (FSorted) {
        if (Find(S, index)) {
            if (Duplicates == TDuplicates::dupIgnore)
                return index;
            if (Duplicates == TDuplicates::dupError)
                throw Exception(QStringLiteral("String list does not allow duplicates"));
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::AddStrings(const TStringList& AStrings) {
    BeginUpdate();
    // Each object pointer is added as it is, next to its line, and the whole batch fires a single
    // change notice.
    for (int i = 0; i < AStrings.Count(); ++i)
        AddObject(AStrings.FLines[i], AStrings.FObjects[static_cast<size_t>(i)]);
    EndUpdate();
}

void TStringList::AddStrings(const QStringList& AStrings) {
    BeginUpdate();
    for (const QString& s : AStrings)
        Add(s);
    EndUpdate();
}

void TStringList::Insert(int Index, const QString& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const QString& S, TObject* AObject) {
    if (FSorted)
        throw Exception(QStringLiteral("Operation not allowed on sorted list"));
    // Index may equal Count(), which appends.
    if (Index < 0 || Index > Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, const QString& S, TObject* AObject) {
    Changing();
    // Both containers change between Changing and Changed at the same index, keeping them aligned.
    FLines.insert(Index, S);
    FObjects.insert(FObjects.begin() + Index, AObject);
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    // The object is freed before its slot is erased, so an owned object goes with its line.
    FreeObject(Index);
    FLines.removeAt(Index);
    FObjects.erase(FObjects.begin() + Index);
    Changed();
}

void TStringList::Clear() {
    // An empty list returns early and fires no notifications.
    if (FLines.isEmpty())
        return;
    Changing();
    for (int i = 0; i < Count(); ++i)
        FreeObject(i);
    FLines.clear();
    FObjects.clear();
    Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    FLines.swapItemsAt(Index1, Index2);
    std::swap(FObjects[static_cast<size_t>(Index1)], FObjects[static_cast<size_t>(Index2)]);
    Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
    // Equal indices return before the bounds checks, so Move(i, i) never throws.
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    Changing();
    // NewIndex counts positions after the removal. Moving 0 to 2 in [a, b, c] takes "a" out,
    // leaving [b, c], then inserts it at 2, giving [b, c, a].
    QString line = FLines.takeAt(CurIndex);
    TObject* object = FObjects[static_cast<size_t>(CurIndex)];
    FObjects.erase(FObjects.begin() + CurIndex);
    FLines.insert(NewIndex, line);
    FObjects.insert(FObjects.begin() + NewIndex, object);
    Changed();
}

void TStringList::Assign(const TStringList& Source) {
    // Without this guard, Clear would empty the source before it is copied.
    if (&Source == this)
        return;
    BeginUpdate();
    Clear();
    NameValueSeparator = Source.NameValueSeparator;
    Delimiter = Source.Delimiter;
    QuoteChar = Source.QuoteChar;
    StrictDelimiter = Source.StrictDelimiter;
    // The sort settings, Duplicates and OwnsObjects are not copied. The lines go through
    // AddObject, so a sorted target places them in its own order.
    AddStrings(Source);
    EndUpdate();
}

int TStringList::CompareStrings(const QString& A, const QString& B) const {
    // Sorting, Find, IndexOf and IndexOfName all compare through this, so CaseSensitive affects
    // each of them.
    return A.compare(B, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::IndexOf(const QString& S) const {
    if (FSorted) {
        int index;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FLines[i], S) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* AObject) const {
    auto it = std::find(FObjects.begin(), FObjects.end(), AObject);
    return it == FObjects.end() ? -1 : static_cast<int>(it - FObjects.begin());
}

bool TStringList::Find(const QString& S, int& Index) const {
    // Binary search that lands on the first equal line, as the sorted-list insert position.
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(FLines[mid], S);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != TDuplicates::dupAccept)
                    low = mid;
            }
        }
    }
    Index = low;
    return found;
}

QString TStringList::Names(int Index) const {
    const QString& line = Strings(Index);
    // The first separator splits the line, so "a=b=c" gives the name "a" and the value "b=c". A
    // line without a separator has an empty name and an empty value.
    int p = line.indexOf(NameValueSeparator);
    return p < 0 ? QString() : line.left(p);
}

QString TStringList::ValueFromIndex(int Index) const {
    const QString& line = Strings(Index);
    int p = line.indexOf(NameValueSeparator);
    return p < 0 ? QString() : line.mid(p + 1);
}

int TStringList::IndexOfName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i) {
        // A line without a separator never matches, not even an empty Name.
        int p = FLines[i].indexOf(NameValueSeparator);
        if (p >= 0 && CompareStrings(FLines[i].left(p), Name) == 0)
            return i;
    }
    return -1;
}

TStringList& TStringList::AddNameValue(const QString& Name, const QString& Value) {
    Add(Name + NameValueSeparator + Value);
    return *this;
}

TStringList& TStringList::AddObj(const QString& S, TObject* AObject) {
    AddObject(S, AObject);
    return *this;
}

TStringList& TStringList::DeleteName(const QString& Name) {
    const int i = IndexOfName(Name);
    if (i >= 0)
        Delete(i);
    return *this;
}

QStringList TStringList::ToArray() const {
    QStringList lines;
    // Each line is trimmed in the copy; the list itself is unchanged.
    for (const QString& line : FLines)
        lines << line.trimmed();
    return lines;
}

QString TStringList::Values(const QString& Name) const {
    int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& Name, const QString& Value) {
    int i = IndexOfName(Name);
    // An empty value removes the entry instead of storing "name=".
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    QString line = Name + NameValueSeparator + Value;
    if (i < 0)
        Add(line);
    else if (FSorted) {
        // SetStrings is refused on a sorted list, so the line is deleted and re-added to land in
        // order.
        Delete(i);
        Add(line);
    } else
        SetStrings(i, line);
}

QString TStringList::Text() const {
    QString result;
    // Every line, the last included, is followed by LineBreak, and an empty list gives an empty
    // string.
    for (const QString& line : FLines)
        result += line + LineBreak;
    return result;
}

void TStringList::SetText(const QString& Value) {
    BeginUpdate();
    Clear();
    int start = 0;
    const int n = Value.size();
    // Breaks are CR, LF or CRLF, and a final break adds no empty line. "a\r\nb\n" gives [a, b],
    // and "a\n\nb" gives [a, "", b].
    while (start < n) {
        int end = start;
        while (end < n && Value[end] != QLatin1Char('\r') && Value[end] != QLatin1Char('\n'))
            ++end;
        Add(Value.mid(start, end - start));
        if (end < n && Value[end] == QLatin1Char('\r'))
            ++end;
        if (end < n && Value[end] == QLatin1Char('\n'))
            ++end;
        start = end;
    }
    EndUpdate();
}

QString TStringList::DelimitedText() const {
    // One empty line becomes two quote characters, because an empty result would read back as no
    // lines at all.
    if (Count() == 1 && FLines[0].isEmpty())
        return QString(QuoteChar) + QuoteChar;
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FLines[i];
        // An item is quoted when it holds the quote, the delimiter or, when not strict, any
        // character up to a space. Inner quotes are doubled: with ',' and '"', say "hi" becomes
        // "say ""hi""".
        bool quote = std::any_of(s.begin(), s.end(), [&](QChar c) {
            return c == QuoteChar || c == Delimiter || (!StrictDelimiter && c <= QLatin1Char(' '));
        });
        if (i)
            result += Delimiter;
        if (quote) {
            QString doubled = s;
            doubled.replace(QuoteChar, QString(2, QuoteChar));
            result += QuoteChar + doubled + QuoteChar;
        } else
            result += s;
    }
    return result;
}

void TStringList::SetDelimitedText(const QString& Value) {
    BeginUpdate();
    Clear();
    const int n = Value.size();
    int p = 0;
    // When not strict, any character up to a space separates items and is passed over around them.
    // So "a b" gives [a, b] even with no delimiter between them.
    auto isBlank = [&](int i) { return !StrictDelimiter && Value[i] <= QLatin1Char(' '); };
    while (p < n && isBlank(p))
        ++p;
    while (p < n) {
        QString item;
        if (Value[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (Value[p] == QuoteChar) {
                    // A doubled quote inside a quoted item gives one quote character. A single
                    // quote ends the item.
                    if (p + 1 < n && Value[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Value[p++];
            }
        } else {
            while (p < n && Value[p] != Delimiter && !isBlank(p))
                item += Value[p++];
        }
        Add(item);
        while (p < n && isBlank(p))
            ++p;
        if (p < n && Value[p] == Delimiter) {
            ++p;
            // A delimiter at the very end means an empty last item, so "a," gives [a, ""].
            if (p == n)
                Add(QString());
            while (p < n && isBlank(p))
                ++p;
        }
    }
    EndUpdate();
}

QString TStringList::CommaText() const {
    // The text is formatted through a fresh list, so the delimiter, quote and strictness are that
    // new list's defaults, not this list's. No object is shared with it.
    TStringList copy;
    copy.FLines = FLines;
    copy.FObjects.assign(FObjects.size(), nullptr);
    return copy.DelimitedText();
}

void TStringList::SetCommaText(const QString& Value) {
    // The settings are switched to comma, double quote and non-strict only for this parse, then
    // restored.
    QChar delimiter = Delimiter, quote = QuoteChar;
    bool strict = StrictDelimiter;
    Delimiter = QLatin1Char(',');
    QuoteChar = QLatin1Char('"');
    StrictDelimiter = false;
    SetDelimitedText(Value);
    Delimiter = delimiter;
    QuoteChar = quote;
    StrictDelimiter = strict;
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    // Turning sorting on sorts the lines first; turning it off keeps the current order.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    // The order depends on the comparison, so a sorted list is sorted again under the new case
    // rule.
    FCaseSensitive = Value;
    if (FSorted)
        Sort();
}

void TStringList::Sort() {
    CustomSort(
        [](TStringList& list, int a, int b) { return list.CompareStrings(list.FLines[a], list.FLines[b]); });
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& Compare) {
    if (Count() < 2)
        return;
    Changing();
    // An index order is sorted and both containers are rebuilt from it, so objects follow their
    // lines. stable_sort keeps equal strings in their earlier order. Fewer than two lines return
    // before any notification.
    std::vector<int> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
    QStringList lines;
    std::vector<TObject*> objects;
    for (int i : order) {
        lines << FLines[i];
        objects.push_back(FObjects[static_cast<size_t>(i)]);
    }
    FLines = std::move(lines);
    FObjects = std::move(objects);
    Changed();
}

void TStringList::BeginUpdate() {
    // The counter nests. Only the outermost BeginUpdate fires OnChanging, and only the matching
    // outermost EndUpdate fires OnChange.
    if (FUpdateCount++ == 0)
        OnChanging(this);
}

void TStringList::EndUpdate() {
    if (--FUpdateCount == 0)
        OnChange(this);
}

void TStringList::Changing() {
    // Inside an update, single changes are not reported; EndUpdate reports them together.
    if (FUpdateCount == 0)
        OnChanging(this);
}

void TStringList::Changed() {
    if (FUpdateCount == 0)
        OnChange(this);
}

QString TStringList::DecodeText(const QByteArray& Bytes, TTextEncoding Encoding) {
    // A byte-order mark overrides Encoding. The UTF-8 mark is stripped, and the UTF-16 marks pick
    // the byte order.
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE"))
        Encoding = TTextEncoding::Unicode;
    else if (Bytes.startsWith("\xFE\xFF"))
        Encoding = TTextEncoding::BigEndianUnicode;
    auto utf16 = [&](bool bigEndian) {
        // The mark is skipped only when present. A trailing odd byte is never read, because each
        // step needs two bytes.
        int skip = (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) ? 2 : 0;
        QString s;
        for (qsizetype i = skip; i + 1 < Bytes.size(); i += 2) {
            auto lo = static_cast<uchar>(Bytes[i + (bigEndian ? 1 : 0)]);
            auto hi = static_cast<uchar>(Bytes[i + (bigEndian ? 0 : 1)]);
            // The two bytes form one UTF-16 code unit. A character outside the basic plane stays
            // as its two surrogate units.
            s += QChar(static_cast<char16_t>(lo | (hi << 8)));
        }
        return s;
    };
    switch (Encoding) {
    case TTextEncoding::UTF8:
        return QString::fromUtf8(Bytes);
    case TTextEncoding::Unicode:
        return utf16(false);
    case TTextEncoding::BigEndianUnicode:
        return utf16(true);
    case TTextEncoding::Default:
        break;
    }
    // Default encoding goes through AnsiToUnicode.
    return AnsiToUnicode(Bytes);
}

QByteArray TStringList::EncodeText(const QString& Text, TTextEncoding Encoding, bool WithPreamble) {
    QByteArray out;
    switch (Encoding) {
    case TTextEncoding::UTF8:
        if (WithPreamble)
            out = "\xEF\xBB\xBF";
        return out + Text.toUtf8();
    case TTextEncoding::Unicode:
    case TTextEncoding::BigEndianUnicode: {
        bool big = Encoding == TTextEncoding::BigEndianUnicode;
        if (WithPreamble)
            out = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : Text) {
            // Each code unit becomes two bytes in the chosen order. 'A' (0x0041) is written 41 00
            // in little-endian and 00 41 in big-endian.
            char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return out;
    }
    case TTextEncoding::Default:
        break;
    }
    // Default encoding writes no preamble, whatever WithPreamble says.
    return UnicodeToAnsi(Text);
}

void TStringList::LoadFromFile(const QString& FileName, TTextEncoding Encoding) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    // The whole file is read, decoded, then split into lines by SetText under a single change
    // notice.
    SetText(DecodeText(file.readAll(), Encoding));
}

void TStringList::SaveToFile(const QString& FileName, TTextEncoding Encoding) const {
    // A preamble is always asked for, so UTF-8 and UTF-16 files start with their mark. Text() ends
    // every line with LineBreak.
    SaveFileAtomic(FileName, EncodeText(Text(), Encoding, true));
}
