/*
 * Builds conversion tables for the Firebird character sets the client knows. Sets can be looked up
 * by Firebird id, by Windows code page or by name. A single-byte set maps each of its 256 bytes to
 * one UTF-16 unit and to that unit's UTF-8 bytes, so reading is one table look-up a byte, while
 * writing searches the table. UTF-8 sets skip the tables and use Qt's UTF-8 conversion. The sets
 * are built once, on the first ById call, and never freed.
 */
#include "data/db/fb_charset.h"

#include "data/db/db_error.h"
#include "data/db/fb_api.h"
#include "platform/codepage.h"

#include <QHash>
#include <algorithm>

namespace {

// These ids get special handling: NONE and OCTETS have no code page, and UNICODE_FSS and UTF8 both
// go through UTF-8.
constexpr unsigned CharsetNone = 0, CharsetOctets = 1, CharsetUnicodeFss = 3, CharsetUtf8 = 4;
constexpr int CpUtf8 = 65001;

struct TKnownSet {
    unsigned Id;
    const char* Name;
    int CodePage; // Windows code page number of the single-byte sets; 0 for none
};

// Firebird's fixed numbers of the character sets the client converts.
constexpr TKnownSet KnownSets[] = {
    {CharsetNone, "NONE", 0},          {CharsetOctets, "OCTETS", 0},  {2, "ASCII", 28591},
    {CharsetUnicodeFss, "UNICODE_FSS", CpUtf8}, {CharsetUtf8, "UTF8", CpUtf8}, {10, "DOS437", 437},
    {11, "DOS850", 850},               {21, "ISO8859_1", 28591},      {22, "ISO8859_2", 28592},
    {23, "ISO8859_3", 28593},          {34, "ISO8859_4", 28594},      {35, "ISO8859_5", 28595},
    {36, "ISO8859_6", 28596},          {37, "ISO8859_7", 28597},      {38, "ISO8859_8", 28598},
    {39, "ISO8859_9", 28599},          {46, "DOS857", 857},           {51, "WIN1250", 1250},
    {52, "WIN1251", 1251},             {53, "WIN1252", 1252},         {54, "WIN1253", 1253},
    {55, "WIN1254", 1254},             {58, "WIN1255", 1255},         {59, "WIN1256", 1256},
    {60, "WIN1257", 1257},             {65, "WIN1258", 1258},
};

// Other spellings the server takes for the same sets.
constexpr std::pair<const char*, unsigned> Aliases[] = {
    {"UTF-8", CharsetUtf8}, {"BINARY", CharsetOctets}, {"LATIN1", 21}, {"LATIN5", 39}, {"ISO88591", 21},
};

// Raised by FromUnicode with the set's name, SQLCODE -802 and SQLSTATE 22018.
[[noreturn]] void Untranslatable(const QString& set) {
    throw EDBEngineError(
        QStringLiteral("arithmetic exception, numeric overflow, or string truncation\r\n"
                       "Cannot transliterate character between character sets (%1)")
            .arg(set),
        TDBErrorKind::ekInvalidParams, -802, QStringLiteral("22018"),
        {isc_arith_except, isc_transliteration_failed});
}

// Encodes one UTF-16 unit in one to three bytes: é (U+00E9) gives 0xC0|3 = C3, then 0x80|0x29 =
// A9.
void AppendUtf8Char(char16_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

TFbCharset::TFbCharset(unsigned id, QString name, int codePage) : FId(id), FName(std::move(name)) {
    FUtf8 = codePage == CpUtf8;
    // UTF-8 sets fill the tables too, but the UTF-8 paths of AppendUtf8, ToUnicode and FromUnicode
    // never read them.
    if (FUtf8 || codePage == 0) {
        for (int b = 0; b < 256; ++b) {
            FToUnicode[size_t(b)] = char16_t(b); // OCTETS and NONE without a set: bytes as Latin-1
            AppendUtf8Char(char16_t(b), FToUtf8[size_t(b)]);
        }
        return;
    }
    for (int b = 0; b < 256; ++b) {
        // Each byte is converted alone through the code page; a byte that yields anything but
        // exactly one UTF-16 unit is stored as U+FFFD.
        const QString one = AnsiToUnicode(QByteArray(1, char(b)), codePage);
        const char16_t c = one.size() == 1 ? one[0].unicode() : char16_t(0xFFFD);
        FToUnicode[size_t(b)] = c;
        AppendUtf8Char(c, FToUtf8[size_t(b)]);
    }
}

const TFbCharset* TFbCharset::ById(unsigned id) {
    // Never destroyed: connections closed by other statics' destructors still look sets up.
    static const auto* const sets = [] {
        auto* made = new QHash<unsigned, const TFbCharset*>;
        // A set whose code page the platform cannot convert is left out, so ById gives nullptr for
        // it, as for an unknown id.
        for (const TKnownSet& k : KnownSets)
            if (k.CodePage == 0 || k.CodePage == CpUtf8 || CodePageSupported(k.CodePage))
                made->insert(k.Id, new TFbCharset(k.Id, QString::fromLatin1(k.Name), k.CodePage));
        return made;
    }();
    return sets->value(id);
}

const TFbCharset* TFbCharset::ByCodePage(int codePage) {
    // The first matching row wins, with ASCII (2) and UNICODE_FSS (3) skipped: 28591 gives
    // ISO8859_1, 65001 gives UTF8, and 0 gives NONE.
    for (const TKnownSet& k : KnownSets)
        if (k.CodePage == codePage && k.Id != 2 && k.Id != 3)
            return ById(k.Id);
    return nullptr;
}

int TFbCharset::IdOfName(const QString& name) {
    // Blanks around the name and case are ignored, and table names are tried before aliases: "
    // latin1 " gives 21.
    const QString n = name.trimmed().toUpper();
    for (const TKnownSet& k : KnownSets)
        if (n == QLatin1String(k.Name))
            return int(k.Id);
    for (const auto& [alias, id] : Aliases)
        if (n == QLatin1String(alias))
            return int(id);
    return -1;
}

void TFbCharset::AppendUtf8(const char* data, size_t length, std::string& out) const {
    if (FUtf8) {
        out.append(data, length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80)
            out += char(b);
        else
            out += FToUtf8[b];
    }
}

QString TFbCharset::ToUnicode(const char* data, size_t length) const {
    if (FUtf8)
        return QString::fromUtf8(data, qsizetype(length));
    QString text(qsizetype(length), Qt::Uninitialized);
    for (size_t i = 0; i < length; ++i)
        text[qsizetype(i)] = QChar(FToUnicode[static_cast<unsigned char>(data[i])]);
    return text;
}

QByteArray TFbCharset::FromUnicode(const QString& text) const {
    if (FUtf8)
        return text.toUtf8();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A character below 0x80 that its own byte maps to is written as that byte; any other is
        // searched for in the upper half of the table.
        if (c < 0x80 && (FToUnicode[c] == c)) {
            bytes[i] = char(c);
            continue;
        }
        const auto it = std::find(FToUnicode.begin() + 0x80, FToUnicode.end(), c);
        // U+FFFD is refused even when found, since unmapped bytes hold it; for NONE and OCTETS,
        // whose table is Latin-1, any character above U+00FF fails here.
        if (it == FToUnicode.end() || c == 0xFFFD)
            Untranslatable(FName);
        bytes[i] = char(it - FToUnicode.begin());
    }
    return bytes;
}

const TFbCharset* TFbTextRules::Find(unsigned id) const {
    // Id 0 takes the session's NONE set; every other id is looked up by number.
    return id == CharsetNone ? None : TFbCharset::ById(id);
}
