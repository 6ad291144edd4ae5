/*
 * Keeps an ini file in memory as its own lines, grouped into sections, so that writing it back
 * keeps comments, blank lines and layout. LoadFromFile decodes the bytes, SplitLines cuts them
 * into lines, and Parse builds FSections, whose first entry is always a headerless section for
 * lines before any "[...]" header; name lookups skip that entry and ignore case. Writers change a
 * line's Text together with its Name and Value and then call Changed. GetStrings joins headers and
 * texts again, and UpdateFile saves them with CR LF endings in the encoding given at construction.
 * Numbers are written with the invariant settings and read under the invariant settings, then the
 * current ones.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/format_float.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace {

// Stateless: each call decodes the whole buffer with no state carried over from an earlier call.
QString DecodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    return QStringDecoder(encoding, QStringConverter::Flag::Stateless)(bytes);
}

// File bytes to text: a byte-order mark wins, then UTF-8 when the bytes are valid UTF-8 (unless the
// file is known to be ANSI), else the system code page.
QString DecodeFile(const QByteArray& bytes, TIniEncoding encoding) {
    // A byte-order mark is stripped and obeyed whatever encoding was asked for, so a UTF-16 file
    // opened as Ansi is still read as UTF-16.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUtf16(bytes.mid(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeUtf16(bytes.mid(2), QStringConverter::Utf16BE);
    // Pure ASCII is valid UTF-8 and decodes to the same text either way; only bytes that are
    // invalid UTF-8 fall through to the code page.
    if (encoding != TIniEncoding::Ansi) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return AnsiToUnicode(bytes);
}

// The Ansi and Utf8Bom cases give bytes that DecodeFile reads back the same way; the default case
// writes UTF-8 with no mark.
QByteArray EncodeFile(const QString& text, TIniEncoding encoding) {
    switch (encoding) {
    case TIniEncoding::Ansi:
        return UnicodeToAnsi(text);
    case TIniEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case TIniEncoding::Utf16:
        return QByteArray("\xFF\xFE") + UnicodeToAnsi(text, 1200);
    default:
        return text.toUtf8();
    }
}

// Lines as the original's string lists split them: at CR LF, LF or a lone CR.
QStringList SplitLines(QString text) {
    // CR LF has to be replaced before a lone CR, or it would turn into two breaks; "a\r\nb\rc"
    // becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A closing break would leave an empty last item: "a\n" gives one line, "a\n\n" gives "a" and
    // "". An empty text gives one empty line.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Stored numbers use "."; files written under the Turkish locale may hold ",".
std::optional<double> ParseIniFloat(const QString& text) {
    double value = 0;
    // The invariant rules come first, so a "." text reads the same under any current settings;
    // only when they refuse the text are the current settings tried.
    if (TryStrToFloat(text, value, InvariantFormatSettings()) || TryStrToFloat(text, value, FormatSettings()))
        return value;
    return std::nullopt;
}

} // namespace

// Loads at once, so the constructor raises Exception when the file exists but cannot be opened.
TMemIniFile::TMemIniFile(const QString& fileName, TIniEncoding encoding)
    : FFileName(fileName), FEncoding(encoding) {
    LoadFromFile();
}

void TMemIniFile::LoadFromFile() {
    QFile file(FFileName);
    // A dangling link names no file yet (QFile::exists takes the link for one); saving makes it.
    if (FFileName.isEmpty() || !QFileInfo::exists(FFileName)) {
        Parse({});
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    Parse(SplitLines(DecodeFile(file.readAll(), FEncoding)));
}

// Restarts with one headerless section at index 0, so FSections is never empty: WriteString's
// back() relies on this, and the lookups start at begin() + 1 to skip it.
void TMemIniFile::Parse(const QStringList& lines) {
    FSections.clear();
    FSections.push_back(TSection{});
    for (const QString& text : lines) {
        const QString line = text.trimmed();
        // Tested on the trimmed line but stored with its raw text as Header, so GetStrings writes
        // it back unchanged; the name is the text between the brackets, untrimmed, so "[ A ]"
        // names " A ".
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            FSections.push_back(TSection{text, line.mid(1, line.size() - 2), {}});
            continue;
        }
        // Every other line, blank or comment, is kept with its raw text; a pair splits at the
        // first "=", so "a = b=c" gives name "a" and value "b=c".
        TLine item{text, {}, {}, false};
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && !line.startsWith(u';') && !line.startsWith(u'#')) {
            item.Name = line.left(eq).trimmed();
            item.Value = line.mid(eq + 1).trimmed();
            item.IsPair = true;
        }
        FSections.back().Lines.push_back(std::move(item));
    }
}

// Returns the first match; a later section with the same name cannot be reached by name.
TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) {
    auto it = std::find_if(FSections.begin() + 1, FSections.end(),
                           [&](const TSection& s) { return SameName(s.Name, name); });
    return it == FSections.end() ? nullptr : &*it;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) const {
    return const_cast<TMemIniFile*>(this)->FindSection(name);
}

TMemIniFile::TLine* TMemIniFile::FindKey(TSection& section, const QString& ident) {
    auto it = std::find_if(section.Lines.begin(), section.Lines.end(),
                           [&](const TLine& l) { return l.IsPair && SameName(l.Name, ident); });
    return it == section.Lines.end() ? nullptr : &*it;
}

const TMemIniFile::TLine* TMemIniFile::FindKey(const TSection& section, const QString& ident) {
    return FindKey(const_cast<TSection&>(section), ident);
}

// Empty when the section or the key is missing; "a=" is present with an empty value, so
// ValueExists is true for it.
std::optional<QString> TMemIniFile::ReadValue(const QString& section, const QString& ident) const {
    const TSection* s = FindSection(section);
    const TLine* line = s ? FindKey(*s, ident) : nullptr;
    return line ? std::optional<QString>(line->Value) : std::nullopt;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& defaultValue) const {
    return ReadValue(section, ident).value_or(defaultValue);
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    TSection* s = FindSection(section);
    if (!s) {
        // A blank line between sections, as the original writes them.
        TSection& last = FSections.back();
        // No blank line goes into an empty file or after a blank last line; "[A]","x=1" plus a key
        // in B gives "[A]","x=1","","[B]","k=v".
        if (FSections.size() > 1 || !last.Lines.empty())
            if (last.Lines.empty() || !last.Lines.back().Text.trimmed().isEmpty())
                last.Lines.push_back(TLine{});
        // The header uses the caller's spelling, which ReadSections then returns.
        FSections.push_back(TSection{'[' + section + ']', section, {}});
        s = &FSections.back();
    }
    if (TLine* line = FindKey(*s, ident)) {
        line->Value = value;
        // Rebuilt from the stored name, so its case stays while any spaces around "=" and any
        // layout the line had are lost.
        line->Text = line->Name + '=' + value;
    } else {
        // After the section's last non-blank line, so that the blank line before the next section stays.
        auto at = s->Lines.end();
        // Lines "x=1","" give the insertion point 1, so the result is "x=1","k=v","".
        while (at != s->Lines.begin() && (at - 1)->Text.trimmed().isEmpty())
            --at;
        s->Lines.insert(at, TLine{ident + '=' + value, ident, value, true});
    }
    Changed();
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    const auto text = ReadValue(section, ident);
    // A value that is not an integer text gives the default as well.
    return text ? StrToIntDef(*text, defaultValue) : defaultValue;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    // Any nonzero integer reads as true; a text such as "yes" is not an integer and gives the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const {
    const auto text = ReadValue(section, ident);
    return text ? ParseIniFloat(*text).value_or(defaultValue) : defaultValue;
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    // Always written with ".", in the general format with 15 significant digits, whatever the
    // current settings are.
    WriteString(section, ident, FloatToStr(value, InvariantFormatSettings()));
}

TDateTime TMemIniFile::ReadDateTime(const QString& section, const QString& ident,
                                    TDateTime defaultValue) const {
    const auto text = ReadValue(section, ident);
    if (!text)
        return defaultValue;
    // A number is taken as the day count itself; only a text that is not a number is read as a
    // date under the current settings.
    if (const auto days = ParseIniFloat(*text))
        return *days;
    TDateTime value = 0;
    return TryStrToDateTime(text->trimmed(), value, FormatSettings()) ? value : defaultValue;
}

void TMemIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value) {
    WriteFloat(section, ident, value);
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.IsPair)
                keys.append(line.Name);
    return keys;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList names;
    for (auto it = FSections.begin() + 1; it != FSections.end(); ++it)
        names.append(it->Name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList values;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.IsPair)
                values.append(line.Name + '=' + line.Value);
    return values;
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    return ReadValue(section, ident).has_value();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    TSection* s = FindSection(section);
    TLine* line = s ? FindKey(*s, ident) : nullptr;
    if (!line)
        return;
    // The pointer's distance from data() turns it into an index for erase.
    s->Lines.erase(s->Lines.begin() + (line - s->Lines.data()));
    Changed();
}

void TMemIniFile::EraseSection(const QString& section) {
    // Moves every section that is not named forward in order, so all sections of that name go,
    // with their lines.
    const auto removed = std::remove_if(FSections.begin() + 1, FSections.end(),
                                        [&](const TSection& s) { return SameName(s.Name, section); });
    if (removed == FSections.end())
        return;
    FSections.erase(removed, FSections.end());
    Changed();
}

void TMemIniFile::Clear() {
    Parse({});
    Changed();
}

QStringList TMemIniFile::GetStrings() const {
    QStringList lines;
    for (const TSection& section : FSections) {
        // Only the headerless first section has an empty Header, since a parsed header always
        // holds its brackets.
        if (!section.Header.isEmpty())
            lines.append(section.Header);
        for (const TLine& line : section.Lines)
            lines.append(line.Text);
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& lines) {
    // An item may itself hold several lines; an empty item is an empty line, also the last one.
    QStringList split;
    for (const QString& line : lines)
        split += line.isEmpty() ? QStringList{QString()} : SplitLines(line);
    Parse(split);
    Changed();
}

void TMemIniFile::Rename(const QString& fileName, bool reload) {
    FFileName = fileName;
    // Without reload the content in memory stays and is saved under the new name; with it the
    // content is replaced, and becomes empty when the new file is missing.
    if (reload)
        LoadFromFile();
}

void TMemIniFile::UpdateFile() {
    QString text;
    for (const QString& line : GetStrings())
        text += line + QStringLiteral("\r\n");
    SaveFileAtomic(FFileName, EncodeFile(text, FEncoding));
}
