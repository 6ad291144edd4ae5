#pragma once

#include "platform/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Encoding of an ini file on disk. A byte-order mark on read always wins. Without one, Auto and Utf8 read
// UTF-8 and fall back to the system ANSI code page for bytes that are not UTF-8, Ansi reads the code page.
// Writing: Auto and Utf8 give UTF-8 without a BOM, Utf8Bom with one, Utf16 UTF-16LE with a BOM, Ansi the
// system code page.
enum class TIniEncoding { Auto, Utf8, Utf8Bom, Utf16, Ansi };

// In-memory ini file: the whole file is kept as lines, so section order, key order, foreign sections,
// comments and odd lines survive a load and save. Sections and keys are matched ignoring case.
class TMemIniFile {
public:
    explicit TMemIniFile(const QString& fileName, TIniEncoding encoding = TIniEncoding::Auto);
    virtual ~TMemIniFile() = default;
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    TIniEncoding Encoding() const { return FEncoding; }

    // Values are trimmed but not unquoted; a key that is present but empty reads as "".
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Numbers are written with "." whatever the locale; reading also takes the locale's separator.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    // Date-times are written as their day count; reading also takes a date text in the locale's format.
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime defaultValue) const;
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);

    // Keys of a section in file order; comments and lines without "=" are not keys.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "name=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    void DeleteKey(const QString& section, const QString& ident);
    void EraseSection(const QString& section);
    void Clear();

    // The file as text lines, as it would be written.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    // Switches to another file; with reload the new file's contents replace the current ones.
    void Rename(const QString& fileName, bool reload);
    // Writes the file atomically (a failed write keeps the old file); raises Exception on failure.
    void UpdateFile();

protected:
    // Called after every change of the contents.
    virtual void Changed() {}

private:
    struct TLine {
        QString Text;  // the line as read, or as built for a written key
        QString Name;  // key name when the line is "name=value", else empty
        QString Value; // value part
        bool IsPair = false;
    };
    struct TSection {
        QString Header; // the header line as read ("" for lines before the first section)
        QString Name;
        std::vector<TLine> Lines;
    };

    void LoadFromFile();
    void Parse(const QStringList& lines);
    TSection* FindSection(const QString& name);
    const TSection* FindSection(const QString& name) const;
    static TLine* FindKey(TSection& section, const QString& ident);
    static const TLine* FindKey(const TSection& section, const QString& ident);
    std::optional<QString> ReadValue(const QString& section, const QString& ident) const;

    QString FFileName;
    TIniEncoding FEncoding;
    std::vector<TSection> FSections;
};

// Ini file whose every change is written to disk at once.
class TIniFile : public TMemIniFile {
public:
    using TMemIniFile::TMemIniFile;

protected:
    void Changed() override { UpdateFile(); }
};
