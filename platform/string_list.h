#pragma once

#include "platform/event.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The text encodings a string list reads and writes: Default is the system ANSI code page.
enum class TTextEncoding { Default, UTF8, Unicode, BigEndianUnicode };

// The original library's string list: lines with optional objects, name=value access, sorting with
// duplicate handling, the Text/CommaText/DelimitedText forms and file I/O with byte-order marks.
class TStringList : public TObject {
public:
    TStringList() = default;
    explicit TStringList(const QStringList& lines);
    ~TStringList() override;

    // Lines and objects.
    int Count() const { return static_cast<int>(FLines.size()); }
    const QString& Strings(int Index) const;
    const QString& operator[](int Index) const { return Strings(Index); }
    void SetStrings(int Index, const QString& S);
    TObject* Objects(int Index) const;
    void SetObjects(int Index, TObject* AObject);
    int Add(const QString& S);
    int AddObject(const QString& S, TObject* AObject);
    void AddStrings(const TStringList& AStrings);
    void AddStrings(const QStringList& AStrings);
    void Insert(int Index, const QString& S);
    void InsertObject(int Index, const QString& S, TObject* AObject);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void Assign(const TStringList& Source);
    int IndexOf(const QString& S) const;
    int IndexOfObject(const TObject* AObject) const;
    bool Find(const QString& S, int& Index) const;
    QStringList ToStringList() const { return FLines; }

    // name=value lines.
    QChar NameValueSeparator = QLatin1Char('=');
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    QString Values(const QString& Name) const;
    void SetValues(const QString& Name, const QString& Value);
    int IndexOfName(const QString& Name) const;
    // Chainable helpers: add a name=value line or a line with its object, delete the first line of a name.
    TStringList& AddNameValue(const QString& Name, const QString& Value);
    TStringList& AddObj(const QString& S, TObject* AObject);
    TStringList& DeleteName(const QString& Name);
    // The lines, each trimmed.
    QStringList ToArray() const;

    // Whole-list text forms.
    QString LineBreak = QStringLiteral("\r\n");
    QString Text() const;
    void SetText(const QString& Value);
    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    bool StrictDelimiter = false;
    QString DelimitedText() const;
    void SetDelimitedText(const QString& Value);
    QString CommaText() const;
    void SetCommaText(const QString& Value);

    // Ordering.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    void Sort();
    void CustomSort(const std::function<int(TStringList&, int, int)>& Compare);

    // Objects are freed with the list (and when their line is deleted) when OwnsObjects is set.
    bool OwnsObjects = false;

    void BeginUpdate();
    void EndUpdate();
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    // A missing byte-order mark means the given encoding; a present one always wins.
    void LoadFromFile(const QString& FileName, TTextEncoding Encoding = TTextEncoding::Default);
    void SaveToFile(const QString& FileName, TTextEncoding Encoding = TTextEncoding::Default) const;
    static QString DecodeText(const QByteArray& Bytes, TTextEncoding Encoding);
    static QByteArray EncodeText(const QString& Text, TTextEncoding Encoding, bool WithPreamble);

private:
    int CompareStrings(const QString& A, const QString& B) const;
    void CheckIndex(int Index) const;
    void Changing();
    void Changed();
    void FreeObject(int Index);
    void InsertItem(int Index, const QString& S, TObject* AObject);

    QStringList FLines;
    std::vector<TObject*> FObjects;
    bool FSorted = false;
    bool FCaseSensitive = false;
    int FUpdateCount = 0;
};
