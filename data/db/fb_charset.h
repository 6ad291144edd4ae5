#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <string>

// The character sets text crosses a Firebird session in. The server sends and takes text in the session's
// character set (CharacterSet of the connection), except columns of NONE and OCTETS, which pass as they
// are stored; with a session of NONE every column comes in its own set. Each column and parameter names
// its set by number, and these turn it into Unicode and back.
class TFbCharset {
public:
    // Firebird's number of OCTETS, the set of binary text.
    static constexpr unsigned OctetsId = 1;

    // The set of a Firebird character set id, or nullptr when the client cannot convert it.
    static const TFbCharset* ById(unsigned id);
    // The set of a Windows code page (1254 is WIN1254), or nullptr.
    static const TFbCharset* ByCodePage(int codePage);
    // The id of a name the server knows ("WIN1254", "ISO8859_9", "UTF8", "NONE"...), or -1.
    static int IdOfName(const QString& name);

    unsigned Id() const { return FId; }
    const QString& Name() const { return FName; }
    bool IsUtf8() const { return FUtf8; }
    bool IsOctets() const { return FId == OctetsId; }
    int BytesPerChar() const { return FUtf8 ? (FId == 3 ? 3 : 4) : 1; }

    // Appends the text as UTF-8 (the form the row store keeps).
    void AppendUtf8(const char* data, size_t length, std::string& out) const;
    QString ToUnicode(const char* data, size_t length) const;
    // Raises EDBEngineError ("Cannot transliterate character between character sets") for a character
    // the set lacks: nothing is written in its place.
    QByteArray FromUnicode(const QString& text) const;

    TFbCharset(unsigned id, QString name, int codePage);

private:
    unsigned FId;
    QString FName;
    bool FUtf8 = false;
    std::array<std::string, 256> FToUtf8;      // single-byte sets: each byte as UTF-8
    std::array<char16_t, 256> FToUnicode = {}; // and as UTF-16 (U+FFFD where the byte means nothing)
};

// The sets of one session: its own, and the one its NONE text is read and written in (the session's,
// else the database's default set, else the system code page).
struct TFbTextRules {
    const TFbCharset* Session = nullptr;
    const TFbCharset* None = nullptr;

    // The set of a column or parameter; nullptr for a set the client cannot convert.
    const TFbCharset* Find(unsigned id) const;
    // Statement texts go in the session's set (NONE: as NONE text).
    const TFbCharset& Statement() const { return Session->Id() == 0 ? *None : *Session; }
};
