#include "platform/secret_redaction.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

// Words as u"..."sv: their lengths are known when compiled, not counted at each comparison.
using namespace std::string_view_literals;

// ---- names

// A name folded for matching: ASCII letters to lower case, the Turkish letters to their plain Latin
// forms (İ, I and ı are i; Ş s; Ğ g; Ü u; Ö o; Ç c), separators dropped; the parts of the name (split at
// separators and at camel-case humps) are kept as ranges of the folded text.
class TFoldedName {
public:
    explicit TFoldedName(QStringView AName) {
        FText.reserve(AName.size());
        for (qsizetype i = 0; i < AName.size(); ++i) {
            const QChar c = AName[i];
            if (IsSeparator(c)) {
                EndPart();
                continue;
            }
            if (c == QChar(0x0307)) // the combining dot that lower-casing İ leaves
                continue;
            if (i > 0 && StartsHump(AName, i))
                EndPart();
            FText.append(Fold(c));
        }
        EndPart();
    }

    std::u16string_view Text() const { return {FText.constData(), size_t(FText.size())}; }
    qsizetype PartCount() const { return FParts.size(); }
    std::u16string_view Part(qsizetype AIndex) const {
        return Text().substr(size_t(FParts[AIndex].first),
                             size_t(FParts[AIndex].second - FParts[AIndex].first));
    }
    bool PartEndsAt(qsizetype APos) const {
        for (const auto& part : FParts)
            if (part.second == APos)
                return true;
        return false;
    }
    // The parts from AFirst on, joined.
    std::u16string_view From(qsizetype AFirst) const {
        return AFirst < PartCount() ? Text().substr(size_t(FParts[AFirst].first)) : std::u16string_view();
    }

private:
    static bool IsSeparator(QChar c) {
        return c == u'_' || c == u'-' || c == u'.' || c == u' ' || c == u':' || c == u'$' || c == u'@';
    }
    // A capital after a small letter or a digit ("pinCode"), or the last capital of a run before a small
    // letter ("XMLToken").
    static bool StartsHump(QStringView AName, qsizetype i) {
        const QChar c = AName[i], before = AName[i - 1];
        if (!c.isUpper())
            return false;
        if (before.isLower() || before.isDigit())
            return true;
        return before.isUpper() && i + 1 < AName.size() && AName[i + 1].isLower();
    }
    static char16_t Fold(QChar c) {
        static constexpr std::pair<char16_t, char16_t> turkish[] = {
            {u'İ', u'i'}, {u'ı', u'i'}, {u'Ş', u's'}, {u'ş', u's'}, {u'Ğ', u'g'}, {u'ğ', u'g'},
            {u'Ü', u'u'}, {u'ü', u'u'}, {u'Ö', u'o'}, {u'ö', u'o'}, {u'Ç', u'c'}, {u'ç', u'c'}};
        const char16_t u = c.unicode();
        if (u < 0x80)
            return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
        for (const auto& [letter, plain] : turkish)
            if (u == letter)
                return plain;
        return c.toLower().unicode();
    }
    void EndPart() {
        if (FText.size() > FPartStart)
            FParts.append({FPartStart, FText.size()});
        FPartStart = FText.size();
    }

    QVarLengthArray<char16_t, 64> FText;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> FParts;
    qsizetype FPartStart = 0;
};

// Words that make a name secret wherever they stand in it (separators dropped: api_key is apikey).
constexpr std::u16string_view ContainedWords[] = {u"token",
                                                  u"secret",
                                                  u"pass",
                                                  u"pwd",
                                                  u"sifre",
                                                  u"parola",
                                                  u"ticket",
                                                  u"credential",
                                                  u"jwt",
                                                  u"cookie",
                                                  u"sessid",
                                                  u"sessionid",
                                                  u"sesionid",
                                                  u"signature",
                                                  u"apikey",
                                                  u"webkey",
                                                  u"accesskey",
                                                  u"privatekey",
                                                  u"clientkey",
                                                  u"signingkey",
                                                  u"webvalidationkey",
                                                  u"subscriptionkey",
                                                  u"functionskey"};
constexpr qsizetype MaxNameLength = 128;
// Words that make a name secret as a part of their own.
constexpr std::u16string_view PartWords[] = {u"pin", u"otp", u"totp", u"hotp", u"pw", u"sig"};

// Whether a word found at APos of a name makes it secret by what follows it: "pass" when the name or
// one of its parts ends there or a password's word goes on (password, passwd, passphrase, passcode, but
// not PassiveMode or passed); "ticket" unless a number or an id of the ticket follows (TicketNo).
bool SecretByWhatFollows(const TFoldedName& AName, size_t APos, std::u16string_view AWord) {
    const size_t end = APos + AWord.size();
    const std::u16string_view rest = AName.Text().substr(end);
    if (AWord == u"ticket"sv) {
        for (std::u16string_view number :
             {u"no"sv, u"nr"sv, u"id"sv, u"num"sv, u"sayi"sv, u"sira"sv, u"type"sv, u"tip"sv})
            if (rest == number)
                return false;
        return true;
    }
    if (AWord != u"pass"sv || rest.empty() || AName.PartEndsAt(qsizetype(end)))
        return true;
    for (std::u16string_view goesOn : {u"w"sv, u"phrase"sv, u"code"sv, u"kod"sv, u"key"sv, u"hash"sv})
        if (rest.substr(0, goesOn.size()) == goesOn)
            return true;
    return false;
}

// Linear in the name whatever it holds: at each place only the words that start with its letter are
// compared.
bool ContainsSecretWord(const TFoldedName& AName) {
    static const auto byFirst = [] {
        std::array<std::vector<std::u16string_view>, 128> words;
        for (std::u16string_view word : ContainedWords)
            words[word.front()].push_back(word);
        return words;
    }();
    const std::u16string_view text = AName.Text();
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] < 128)
            for (std::u16string_view word : byFirst[text[i]])
                if (text.compare(i, word.size(), word) == 0 && SecretByWhatFollows(AName, i, word))
                    return true;
    return false;
}

// "auth" as a name of its own: Authorization, Proxy-Authorization, X-Auth, auth_key, AuthCode, http_auth.
bool IsAuthName(const TFoldedName& AName) {
    const qsizetype count = AName.PartCount();
    if (count > 1 && AName.Part(count - 1) == u"auth"sv)
        return true;
    qsizetype first = 0;
    if (first < count && AName.Part(first) == u"x"sv)
        ++first;
    if (first < count && AName.Part(first) == u"proxy"sv)
        ++first;
    std::u16string_view rest = AName.From(first);
    for (std::u16string_view stem : {u"authorization"sv, u"authentication"sv, u"auth"sv}) {
        if (rest.substr(0, stem.size()) != stem)
            continue;
        const std::u16string_view suffix = rest.substr(stem.size());
        for (std::u16string_view allowed : {u""sv, u"key"sv, u"code"sv, u"header"sv, u"data"sv, u"info"sv})
            if (suffix == allowed)
                return true;
        return false;
    }
    return false;
}

// Whether c is one of AChars; inline and over a length known when compiled, as the passes ask this of
// most characters.
template <size_t N> inline bool IsAnyOf(QChar c, const char16_t (&AChars)[N]) {
    for (size_t k = 0; k + 1 < N; ++k)
        if (c.unicode() == AChars[k])
            return true;
    return false;
}

// Whether ANeedle stands in AText at APos; a plain loop, as the passes ask this at many places.
template <typename TNeedle> inline bool TextAt(QStringView AText, qsizetype APos, TNeedle ANeedle) {
    if (APos < 0 || APos + ANeedle.size() > AText.size())
        return false;
    if (ANeedle.size() > 0 && AText[APos] != QChar(ANeedle[0])) // most places: no need to go on
        return false;
    for (qsizetype k = 0; k < ANeedle.size(); ++k)
        if (AText[APos + k] != QChar(ANeedle[k]))
            return false;
    return true;
}

// ---- markup

QStringView LocalName(QStringView AName) {
    const qsizetype colon = AName.indexOf(QLatin1Char(':'));
    return colon < 0 ? AName : AName.mid(colon + 1);
}

bool IsMarkupNameChar(QChar c) {
    return !(c.isSpace() || c == u'>' || c == u'/' || c == u'=' || c == u'<' || c == u'"' || c == u'\'');
}

// Copies a text, putting the mask in place of the ranges hidden; each range is past the last.
class TMaskedCopy {
public:
    explicit TMaskedCopy(QStringView AText) : FText(AText) {}

    void Hide(qsizetype AFrom, qsizetype ATo) {
        if (ATo <= AFrom || AFrom < FCopied)
            return;
        if (FOut.isEmpty())
            FOut.reserve(FText.size());
        FOut += FText.mid(FCopied, AFrom - FCopied);
        FOut += RedactionMask;
        FCopied = ATo;
    }
    bool Changed() const { return FCopied > 0; }
    QString Take() {
        FOut += FText.mid(FCopied);
        return std::move(FOut);
    }

private:
    QStringView FText;
    qsizetype FCopied = 0;
    QString FOut;
};

// One forward pass over the text, masking the content of secret elements and the values of secret
// attributes.
class TMarkupRedactor {
public:
    explicit TMarkupRedactor(QStringView AXml) : FXml(AXml), FSize(AXml.size()), FOut(AXml) {}

    bool Run() {
        qsizetype pos = 0;
        while (pos < FSize) {
            const qsizetype lt = FXml.indexOf(u'<', pos);
            if (lt < 0)
                break;
            pos = Markup(lt);
        }
        return FOut.Changed();
    }
    QString Take() { return FOut.Take(); }

private:
    bool At(qsizetype APos, QLatin1StringView AText) const { return TextAt(FXml, APos, AText); }
    // The position just past the next ATerm at or after APos, or the end of the text.
    qsizetype Past(QLatin1StringView ATerm, qsizetype APos) const {
        const qsizetype i = FXml.indexOf(ATerm, APos);
        return i < 0 ? FSize : i + ATerm.size();
    }
    // Past a comment, CDATA section, processing instruction or declaration at APos; -1 when none starts.
    qsizetype PastSpecial(qsizetype APos) const {
        if (At(APos, QLatin1StringView("<!--")))
            return Past(QLatin1StringView("-->"), APos + 4);
        if (At(APos, QLatin1StringView("<![CDATA[")))
            return Past(QLatin1StringView("]]>"), APos + 9);
        if (At(APos, QLatin1StringView("<?")))
            return Past(QLatin1StringView("?>"), APos + 2);
        if (At(APos, QLatin1StringView("<!")))
            return Past(QLatin1StringView(">"), APos + 2);
        return -1;
    }
    qsizetype NameEnd(qsizetype APos) const {
        while (APos < FSize && IsMarkupNameChar(FXml[APos]))
            ++APos;
        return APos;
    }

    qsizetype Markup(qsizetype ALt) {
        const qsizetype special = PastSpecial(ALt);
        if (special >= 0)
            return special;
        if (At(ALt, QLatin1StringView("</")))
            return Past(QLatin1StringView(">"), ALt + 2);
        const qsizetype nameEnd = NameEnd(ALt + 1);
        const QStringView name = FXml.mid(ALt + 1, nameEnd - ALt - 1);
        bool closed = false;
        const qsizetype end = StartTagEnd(nameEnd, closed);
        if (closed || name.isEmpty() || !IsSecretName(LocalName(name)))
            return end;
        if (end == FSize && FXml[FSize - 1] != u'>') { // a start tag cut off: its attributes too
            FOut.Hide(nameEnd, FSize);
            return FSize;
        }
        const qsizetype contentEnd = ContentEnd(end, name);
        FOut.Hide(end, contentEnd);
        return contentEnd;
    }

    // Walks a start tag's attributes from APos, masking secret values; returns the position past the tag.
    qsizetype StartTagEnd(qsizetype APos, bool& AClosed) {
        while (APos < FSize) {
            const QChar c = FXml[APos];
            if (c == u'>')
                return APos + 1;
            if (c == u'/' && APos + 1 < FSize && FXml[APos + 1] == u'>') {
                AClosed = true;
                return APos + 2;
            }
            if (c == u'<')
                return APos; // not a tag after all: the next markup starts here
            const qsizetype nameEnd = NameEnd(APos);
            if (nameEnd == APos) {
                ++APos;
                continue;
            }
            const QStringView name = FXml.mid(APos, nameEnd - APos);
            APos = nameEnd;
            while (APos < FSize && FXml[APos].isSpace())
                ++APos;
            if (APos >= FSize || FXml[APos] != u'=')
                continue;
            ++APos;
            while (APos < FSize && FXml[APos].isSpace())
                ++APos;
            qsizetype valueStart = APos;
            qsizetype valueEnd;
            if (APos < FSize && (FXml[APos] == u'"' || FXml[APos] == u'\'')) {
                ++valueStart;
                valueEnd = FXml.indexOf(FXml[APos], valueStart);
                if (valueEnd < 0)
                    valueEnd = FSize;
                APos = std::min(valueEnd + 1, FSize);
            } else {
                valueEnd = APos;
                while (valueEnd < FSize && !FXml[valueEnd].isSpace() && FXml[valueEnd] != u'>')
                    ++valueEnd;
                APos = valueEnd;
            }
            if (IsSecretName(LocalName(name)))
                FOut.Hide(valueStart, valueEnd);
        }
        return FSize;
    }

    // Where the end tag of the element AName whose content starts at APos begins (or the end of the text).
    qsizetype ContentEnd(qsizetype APos, QStringView AName) const {
        int depth = 0;
        while (APos < FSize) {
            const qsizetype lt = FXml.indexOf(u'<', APos);
            if (lt < 0)
                return FSize;
            const qsizetype special = PastSpecial(lt);
            if (special >= 0) {
                APos = special;
                continue;
            }
            if (At(lt, QLatin1StringView("</"))) {
                const QStringView name = FXml.mid(lt + 2, NameEnd(lt + 2) - lt - 2);
                if (name == AName && depth-- == 0)
                    return lt;
                depth = std::max(depth, 0);
                APos = Past(QLatin1StringView(">"), lt + 2);
                continue;
            }
            qsizetype i = lt + 1;
            while (i < FSize && FXml[i] != u'>')
                ++i;
            if (!(i > lt + 1 && FXml[i - 1] == u'/') && FXml.mid(lt + 1, NameEnd(lt + 1) - lt - 1) == AName)
                ++depth;
            APos = i + 1;
        }
        return FSize;
    }

    QStringView FXml;
    qsizetype FSize;
    TMaskedCopy FOut;
};

// ---- text

bool IsNameStart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool IsNameChar(QChar c) {
    return IsNameStart(c) || c == u'-' || c == u'.';
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r';
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// The characters of credentials after "Bearer" (RFC 6750's b64token).
bool IsCredentialChar(QChar c) {
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'-' || c == u'.' || c == u'_' || c == u'~' ||
           c == u'+' || c == u'/' || c == u'=';
}

// Authorization schemes that stay before the credentials they name.
bool IsScheme(QStringView AWord) {
    for (const char* scheme : {"Bearer", "Basic", "Digest", "Negotiate", "NTLM", "Token", "ApiKey", "Api-Key",
                               "Key", "HMAC", "OAuth", "Hawk", "SharedKey", "SharedKeyLite", "SSWS", "AWS",
                               "AWS4-HMAC-SHA256", "MAC", "GoogleLogin"})
        if (AWord.compare(QLatin1StringView(scheme), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Where a value ends, by where its pair stands.
enum class TValueKind {
    Plain,  // name=value: to the end of the line, "&" or the open quote
    Query,  // ?name=value, &name=value: to a blank, "&" or "#"
    Header, // a line "Name: value" (or an element's text): to the end of the line or markup
    Short,  // name: value after a separator, and unquoted JSON values: to a blank or a separator
};

// One forward pass over the text; each character is looked at a bounded number of times. Without pairs
// only the forms that stand on their own are masked.
class TTextRedactor {
public:
    TTextRedactor(QStringView AText, bool APairs)
        : FText(AText), FSize(AText.size()), FOut(AText), FPairs(APairs) {}

    bool Run() {
        qsizetype i = 0;
        while (i < FSize) {
            const QChar c = FText[i];
            if (IsLineBreak(c)) {
                FOpenQuote = QChar();
                FSecretNamed = false;
                ++i;
            } else if (FSecretNamed && c == u'>') {
                i = NamedContent(i, i + 1);
            } else if (FSecretNamed && StartsAt(i, u"&gt;")) {
                i = NamedContent(i, i + 4);
            } else if (IsNameStart(c)) {
                i = Name(i);
            } else if (FPairs && MayQuote(i) && !QuoteAt(i).isEmpty()) {
                i = Quote(i);
            } else if (c == u'-') {
                i = PrivateKey(i);
            } else if (c == u'&' && FPairs && i + 1 < FSize && FText[i + 1] == u'l' && StartsAt(i, u"&lt;")) {
                i = EscapedElement(i);
            } else {
                ++i;
            }
        }
        return FOut.Changed();
    }
    QString Take() { return FOut.Take(); }

private:
    bool StartsAt(qsizetype APos, QStringView AText) const { return TextAt(FText, APos, AText); }
    qsizetype NameEnd(qsizetype APos) const {
        while (APos < FSize && IsNameChar(FText[APos]))
            ++APos;
        return APos;
    }
    qsizetype SkipBlanks(qsizetype APos) const {
        while (APos < FSize && IsBlank(FText[APos]))
            ++APos;
        return APos;
    }
    // The character before APos and the blanks before it; a line break (or none) at a line's start.
    QChar Before(qsizetype APos) const {
        while (APos > 0 && IsBlank(FText[APos - 1]))
            --APos;
        return APos == 0 ? QChar(u'\n') : FText[APos - 1];
    }

    // A name (or any run of letters and digits) at AStart; returns where the scan goes on.
    qsizetype Name(qsizetype AStart) {
        const qsizetype end = NameEnd(AStart);
        const QStringView name = FText.mid(AStart, end - AStart);
        if (name.size() == 6 && name.compare(QLatin1StringView("Bearer"), Qt::CaseInsensitive) == 0)
            return Bearer(end);
        if (IsJsonWebToken(name)) {
            FOut.Hide(AStart, end);
            return end;
        }
        const qsizetype sep = SkipBlanks(end);
        if (sep >= FSize)
            return end;
        if (FText[sep] == u':' && StartsAt(sep + 1, u"//"))
            return UserInfo(sep + 3);
        if (sep == end && FText[sep] == u':')
            if (const qsizetype past = BareUserInfo(name, sep + 1); past >= 0)
                return past;
        if (!FPairs)
            return end;
        if (sep > end && IsOption(AStart) && FText[sep] != u'=' && IsSecretName(name))
            return Value(sep, TValueKind::Short); // --password x
        const QChar before = Before(AStart);
        TValueKind kind;
        if (FText[sep] == u'=') {
            if (sep + 1 < FSize && (FText[sep + 1] == u'=' || FText[sep + 1] == u'>'))
                return sep + 2; // a comparison or an arrow
            kind = IsAnyOf(before, u"?&#") ? TValueKind::Query : TValueKind::Plain;
        } else if (FText[sep] == u':') {
            if (IsLineBreak(before) || before == u'>') // a line's start, or an element's text
                kind = TValueKind::Header;
            else if (IsAnyOf(before, u"{,;([?&|"))
                kind = TValueKind::Short;
            else if (IsSecretName(name) && OneWordFollows(sep + 1))
                kind = TValueKind::Short; // "Kullanıcı şifresi: x"
            else
                return end; // prose: "Invalid password: the account is locked"
        } else {
            return end;
        }
        if (!IsSecretPair(name, kind)) // the value is looked at, not taken: pairs inside it are found too
            return NamedPair(name, sep + 1);
        return Value(sep + 1, kind);
    }

    // "--password x": an option of a command line.
    bool IsOption(qsizetype AStart) const {
        return AStart >= 2 && FText[AStart - 1] == u'-' && FText[AStart - 2] == u'-' &&
               (AStart == 2 || FText[AStart - 3].isSpace() || IsQuote(FText[AStart - 3]));
    }

    // One word and nothing else from APos up to the end of the line or the next tag.
    bool OneWordFollows(qsizetype APos) const {
        qsizetype i = SkipBlanks(APos);
        const qsizetype word = i;
        while (i < FSize && !FText[i].isSpace() && FText[i] != u'<' && !StartsAt(i, u"&lt;"))
            ++i;
        const qsizetype after = SkipBlanks(i);
        return i > word && (after >= FSize || IsLineBreak(FText[after]) || FText[after] == u'<' ||
                            StartsAt(after, u"&lt;"));
    }

    // Whether a pair's name makes its value secret: a secret name, "key" and "code" in a URL's query, and
    // "value" right after a pair that named a secret (key="DbPassword" value="x").
    bool IsSecretPair(QStringView AName, TValueKind AKind) {
        if (IsSecretName(AName))
            return true;
        if (AKind == TValueKind::Query && IsOneOf(AName, QueryKeyNames))
            return true;
        if (FSecretNamed && IsOneOf(AName, ValueNames)) {
            FSecretNamed = false;
            return true;
        }
        return false;
    }

    // A pair that names a secret in its value (name="password", key="DbPassword", "name": "sifre"): the
    // next "value" pair, or the element's content, is the secret. Returns where the scan goes on.
    qsizetype NamedPair(QStringView AName, qsizetype APos) {
        if (!IsOneOf(AName, NamingNames))
            return APos;
        const qsizetype start = SkipBlanks(APos);
        const QStringView quote = start < FSize ? QuoteAt(start) : QStringView();
        const qsizetype inner = start + quote.size();
        const qsizetype end = NameEnd(inner);
        if (end == inner || !(quote.isEmpty() || StartsAt(end, quote)) ||
            !IsSecretName(FText.mid(inner, end - inner)))
            return APos;
        FSecretNamed = true;
        return end + quote.size();
    }

    // The content of an element whose start tag named a secret, from past its end at AContent (its ">" at
    // AClose, or "&gt;" in markup written as text) to the next tag, escaped or not, or the line's end.
    qsizetype NamedContent(qsizetype AClose, qsizetype AContent) {
        FSecretNamed = false;
        if (AClose > 0 && FText[AClose - 1] == u'/') // an empty element
            return AContent;
        qsizetype end = AContent;
        while (end < FSize && FText[end] != u'<' && !StartsAt(end, u"&lt;") && !IsLineBreak(FText[end]))
            ++end;
        if (!(StartsAt(AContent, RedactionMask) && AContent + RedactionMask.size() == end))
            FOut.Hide(AContent, end);
        return end;
    }

    // A name of a list; the lengths turn most names away before any letter is compared.
    template <size_t N>
    static bool IsOneOf(QStringView AName, const std::array<std::u16string_view, N>& AWords) {
        for (std::u16string_view word : AWords) {
            if (size_t(AName.size()) != word.size())
                continue;
            size_t k = 0;
            while (k < word.size() && (AName[k].unicode() | 0x20) == word[k]) // the words are small letters
                ++k;
            if (k == word.size())
                return true;
        }
        return false;
    }
    static constexpr std::array QueryKeyNames = {u"key"sv, u"code"sv};
    static constexpr std::array ValueNames = {u"value"sv, u"val"sv, u"deger"sv};
    static constexpr std::array NamingNames = {u"name"sv,      u"key"sv,   u"id"sv,      u"param"sv,
                                               u"parameter"sv, u"field"sv, u"setting"sv, u"property"sv};

    // Whether a quote may stand at APos: most "&" join query items, most "\" escape other characters.
    bool MayQuote(qsizetype APos) const {
        const QChar c = FText[APos];
        if (c == u'"' || c == u'\'')
            return true;
        const QChar next = APos + 1 < FSize ? FText[APos + 1] : QChar();
        return (c == u'&' && IsAnyOf(next, u"qa#")) || (c == u'\\' && IsAnyOf(next, u"\"'&"));
    }

    // The quote that stands at APos: a quote character, one escaped by a backslash (JSON held in a string
    // of JSON) or written as markup writes it (&quot;); empty when none does.
    QStringView QuoteAt(qsizetype APos) const {
        static constexpr QStringView entities[] = {u"&quot;", u"&apos;", u"&#34;", u"&#39;"};
        static constexpr QStringView escaped[] = {u"\\\"",     u"\\'",     u"\\&quot;",
                                                  u"\\&apos;", u"\\&#34;", u"\\&#39;"};
        switch (FText[APos].unicode()) {
        case u'"':
            return u"\"";
        case u'\'':
            return u"'";
        case u'&':
            if (!MayQuote(APos))
                return {};
            for (QStringView quote : entities)
                if (StartsAt(APos, quote))
                    return quote;
            return {};
        case u'\\':
            for (QStringView quote : escaped)
                if (StartsAt(APos, quote))
                    return quote;
            return {};
        default:
            return {};
        }
    }

    // A quote: the start of a quoted name ("name": value, 'name' = value, \"name\": value), or of a
    // quoted text.
    qsizetype Quote(qsizetype AStart) {
        const QStringView quote = QuoteAt(AStart);
        const qsizetype nameStart = AStart + quote.size();
        if (nameStart < FSize && IsNameStart(FText[nameStart])) {
            const qsizetype nameEnd = NameEnd(nameStart);
            const qsizetype sep = StartsAt(nameEnd, quote) ? SkipBlanks(nameEnd + quote.size()) : FSize;
            if (sep < FSize && (FText[sep] == u':' || FText[sep] == u'=') &&
                !(sep + 1 < FSize && FText[sep + 1] == u'=')) {
                const QStringView name = FText.mid(nameStart, nameEnd - nameStart);
                if (!IsSecretPair(name, TValueKind::Short))
                    return NamedPair(name, sep + 1);
                return Value(sep + 1, TValueKind::Short);
            }
        }
        const bool apostrophe = quote == u"'" && AStart > 0 && FText[AStart - 1].isLetter() &&
                                nameStart < FSize && FText[nameStart].isLetter(); // Ali'nin
        if (quote.size() == 1 && !apostrophe)
            FOpenQuote = FOpenQuote.isNull()           ? quote.front()
                         : FOpenQuote == quote.front() ? QChar()
                                                       : FOpenQuote;
        return nameStart;
    }

    // The value of a secret pair from APos; returns the position past it. An authorization scheme before
    // the credentials stays ("Token ***").
    qsizetype Value(qsizetype APos, TValueKind AKind) {
        qsizetype start = SkipBlanks(APos);
        if (start >= FSize || IsLineBreak(FText[start]))
            return start;
        if (StartsAt(start, RedactionMask))
            return start + RedactionMask.size();
        const QStringView quote = QuoteAt(start);
        if (!quote.isEmpty() && (quote.size() > 1 || quote.front() != FOpenQuote)) {
            const qsizetype inner = start + quote.size();
            const qsizetype close = ClosingQuote(inner, quote);
            const qsizetype credentials = PastScheme(inner, close);
            if (!StartsAt(credentials, RedactionMask))
                FOut.Hide(credentials, close);
            return std::min(close + quote.size(), FSize);
        }
        if (FText[start] == u'[' || FText[start] == u'{') { // {"password": ["x"]}
            const qsizetype close = BracketEnd(start);
            if (!StartsAt(start + 1, RedactionMask))
                FOut.Hide(start + 1, close);
            return std::min(close + 1, FSize);
        }
        const qsizetype credentials = PastScheme(start, FSize);
        if (AKind == TValueKind::Header && credentials == start && IsProse(start))
            return start; // "Şifre: en az 8 karakter olmalı"
        start = credentials;
        qsizetype end = UnquotedEnd(start, AKind);
        while (end > start && IsBlank(FText[end - 1])) // the blanks before what ends it stay
            --end;
        if (!StartsAt(start, RedactionMask))
            FOut.Hide(start, end);
        return end;
    }

    // The bracket that closes the one at APos, past quoted texts inside; the end of the text when none does.
    qsizetype BracketEnd(qsizetype APos) const {
        const QChar open = FText[APos];
        const QChar close = open == u'[' ? u']' : u'}';
        int depth = 0;
        for (qsizetype i = APos; i < FSize; ++i) {
            const QChar c = FText[i];
            if (c == u'"')
                i = ClosingQuote(i + 1, u"\"");
            else if (c == open)
                ++depth;
            else if (c == close && --depth == 0)
                return i;
        }
        return FSize;
    }

    // Words of prose at APos: a word of small letters, then another.
    bool IsProse(qsizetype APos) const {
        qsizetype i = APos;
        while (i < FSize && FText[i].isLower())
            ++i;
        if (i - APos < 2 || i >= FSize || !IsBlank(FText[i]))
            return false;
        i = SkipBlanks(i);
        return i < FSize && FText[i].isLetter();
    }

    // Where a quoted value that starts at APos ends: at its closing quote, written as the opening one
    // was; inside a plain double-quoted text a backslash escapes the next character.
    qsizetype ClosingQuote(qsizetype APos, QStringView AQuote) const {
        const bool escapes = AQuote == u"\"";
        while (APos < FSize) {
            if (StartsAt(APos, AQuote))
                return APos;
            APos += escapes && FText[APos] == u'\\' ? 2 : 1;
        }
        return FSize;
    }

    // Past an authorization scheme and its blanks at APos, when credentials follow it before ATo.
    qsizetype PastScheme(qsizetype APos, qsizetype ATo) const {
        qsizetype word = APos;
        while (word < ATo && (FText[word].isLetterOrNumber() || FText[word] == u'-'))
            ++word;
        const qsizetype rest = SkipBlanks(word);
        const bool scheme = word > APos && rest > word && rest < ATo && !IsLineBreak(FText[rest]) &&
                            IsScheme(FText.mid(APos, word - APos));
        return scheme ? rest : APos;
    }

    qsizetype UnquotedEnd(qsizetype APos, TValueKind AKind) const {
        for (; APos < FSize; ++APos) {
            const QChar c = FText[APos];
            if (IsLineBreak(c) || (!FOpenQuote.isNull() && c == FOpenQuote))
                return APos;
            switch (AKind) {
            case TValueKind::Plain:
                if ((c == u'&' && AmpersandEnds(APos)) || (c == u'<' && TagAt(APos + 1)))
                    return APos;
                break;
            case TValueKind::Query:
                if (c.isSpace() || c == u'&' || c == u'#' || IsQuote(c) || c == u'<' || c == u'>')
                    return APos;
                break;
            case TValueKind::Header:
                if (c == u'<')
                    return APos;
                break;
            case TValueKind::Short:
                if (c.isSpace() || IsAnyOf(c, u",;})]&<>\"'"))
                    return APos;
                break;
            }
        }
        return FSize;
    }

    // Whether the "&" at APos ends a plain value: before a pair ("&b=2"), a tag written as text
    // ("&lt;/a&gt;") or an entity other than "&gt;" (a quote: "&quot;"); "&amp;" stands for "&".
    bool AmpersandEnds(qsizetype APos) const {
        if (StartsAt(APos, u"&amp;"))
            return PairAt(APos + 5);
        if (StartsAt(APos, u"&lt;"))
            return TagAt(APos + 4);
        if (StartsAt(APos, u"&gt;"))
            return false;
        qsizetype i = APos + 1 < FSize && FText[APos + 1] == u'#' ? APos + 2 : APos + 1;
        const qsizetype from = i;
        while (i < FSize && i - from < 8 && FText[i].isLetterOrNumber())
            ++i;
        return PairAt(APos + 1) || (i > from && i < FSize && FText[i] == u';');
    }

    bool PairAt(qsizetype APos) const {
        const qsizetype end = NameEnd(APos);
        return end > APos && end < FSize && FText[end] == u'=';
    }

    // After "<" (or "&lt;"): an end tag, a comment, or a tag's name closed at once ("<b>", "<br/>").
    bool TagAt(qsizetype APos) const {
        if (APos >= FSize)
            return false;
        if (FText[APos] == u'/' || FText[APos] == u'!')
            return true;
        const qsizetype end = NameEnd(APos);
        return end > APos && end < FSize &&
               (FText[end] == u'>' || FText[end] == u'/' || StartsAt(end, u"&gt;"));
    }

    // "Bearer <credentials>" wherever it stands.
    qsizetype Bearer(qsizetype AEnd) {
        const qsizetype start = SkipBlanks(AEnd);
        if (start == AEnd || StartsAt(start, RedactionMask))
            return start;
        qsizetype end = start;
        while (end < FSize && IsCredentialChar(FText[end]))
            ++end;
        bool letters = true;
        for (qsizetype i = start; i < end && letters; ++i)
            letters = FText[i].isLetter();
        if (end - start >= 4 && !(letters && end - start < 20)) // "The bearer cheque" stays
            FOut.Hide(start, end);
        return end;
    }

    static bool IsJsonWebToken(QStringView AName) {
        if (!TextAt(AName, 0, QStringView(u"eyJ")))
            return false;
        const qsizetype dot = AName.indexOf(u'.');
        const qsizetype second = dot < 0 ? -1 : AName.indexOf(u'.', dot + 1);
        return dot > 3 && second > dot + 1;
    }

    // The user and password part of an address, from just past its "://". The password may hold "@",
    // "/", "?" and "#": the part runs to the last "@" before the host; a "/", "?" or "#" ends the address's
    // authority only after that "@", before any user's ":" or after a port, and another "://" ends it. A
    // blank after "user:password" ends it unless an "@" and a host follow on the same line (a password
    // holding a space); an address without credentials ends at its first blank, so that an e-mail
    // address later in the sentence stays. Credentials are short: the scan looks at a bounded stretch, so
    // that the pass stays linear.
    qsizetype UserInfo(qsizetype APos) {
        const qsizetype limit = std::min(FSize, APos + 256);
        qsizetype at = -1;
        qsizetype colon = -1;
        qsizetype blank = -1; // the first blank inside a password
        for (qsizetype i = APos; i < limit; ++i) {
            const QChar c = FText[i];
            if (IsBlank(c) && at < 0 && colon > APos && i > colon + 1 && !IsPort(colon + 1, i)) {
                if (blank < 0)
                    blank = i;
                continue;
            }
            if (c.isSpace() || IsQuote(c) || c == u'<' || c == u'>' || (c == u':' && StartsAt(i + 1, u"//")))
                break;
            if (c == u'@')
                at = i;
            else if (c == u':' && at < 0 && colon < 0)
                colon = i;
            else if ((c == u'/' || c == u'?' || c == u'#') && (at >= 0 || colon < 0 || IsPort(colon + 1, i)))
                break;
        }
        if (at < 0 || (blank >= 0 && !HostAt(at + 1)))
            return APos;
        if (!StartsAt(APos, RedactionMask))
            FOut.Hide(APos, at);
        return at + 1;
    }

    // A host's name at APos: a name, then the end of the text, a blank, a port, a path, a query or a
    // fragment.
    bool HostAt(qsizetype APos) const {
        if (APos >= FSize || !IsNameStart(FText[APos]))
            return false;
        const qsizetype end = NameEnd(APos);
        return end >= FSize || FText[end].isSpace() || IsAnyOf(FText[end], u":/?#");
    }

    bool IsPort(qsizetype AFrom, qsizetype ATo) const {
        for (qsizetype i = AFrom; i < ATo; ++i)
            if (!FText[i].isDigit())
                return false;
        return ATo > AFrom;
    }

    // "user:password@host:port/..." without a scheme (a connection string, a proxy in libcurl's text): the
    // password from APos (past the user's ":", up to the first "@") when a host with a port or a path
    // follows; -1 when none does.
    qsizetype BareUserInfo(QStringView AUser, qsizetype APos) {
        if (AUser.compare(QLatin1StringView("mailto"), Qt::CaseInsensitive) == 0)
            return -1;
        const qsizetype limit = std::min(FSize, APos + 256);
        qsizetype at = -1;
        for (qsizetype i = APos; i < limit; ++i) {
            const QChar c = FText[i];
            if (c.isSpace() || IsQuote(c) || c == u'<' || c == u'>' || c == u'/' || c == u':')
                break;
            if (c == u'@') {
                at = i;
                break;
            }
        }
        if (at <= APos || at + 1 >= FSize || !IsNameStart(FText[at + 1]))
            return -1;
        qsizetype host = NameEnd(at + 1);
        const bool port = host + 1 < FSize && FText[host] == u':' && FText[host + 1].isDigit();
        if (!port && !(host < FSize && FText[host] == u'/'))
            return -1;
        if (!StartsAt(APos, RedactionMask))
            FOut.Hide(APos, at);
        return at + 1;
    }

    // Markup written as the text of other markup (&lt;Password&gt;x&lt;/Password&gt;): the content of a
    // secret element, up to its end tag.
    qsizetype EscapedElement(qsizetype AStart) {
        const qsizetype nameStart = AStart + 4;
        qsizetype nameEnd = NameEnd(nameStart);
        qsizetype local = nameStart;
        if (nameEnd > nameStart && nameEnd < FSize && FText[nameEnd] == u':') { // a prefix
            local = nameEnd + 1;
            nameEnd = NameEnd(local);
        }
        if (nameEnd == local || !IsSecretName(FText.mid(local, nameEnd - local)))
            return nameStart;
        // Its start tag ends at "&gt;", or at ">" where only "<" and "&" were escaped.
        qsizetype content = nameEnd;
        while (content < FSize && !StartsAt(content, u"&gt;") && FText[content] != u'>' &&
               !StartsAt(content, u"&lt;") && !IsLineBreak(FText[content]) && FText[content] != u'<')
            ++content;
        if (StartsAt(content, u"&gt;"))
            content += 4;
        else if (content < FSize && FText[content] == u'>')
            ++content;
        else
            return nameEnd; // attributes, where pairs are found as anywhere
        const QString endTag = QStringLiteral("&lt;/") + FText.mid(nameStart, nameEnd - nameStart).toString();
        qsizetype end = FText.indexOf(endTag, content);
        if (end < 0)
            end = FSize;
        if (!StartsAt(content, RedactionMask) || content + RedactionMask.size() != end)
            FOut.Hide(content, end);
        return end;
    }

    // The body of a PEM private key, between its BEGIN and END lines.
    qsizetype PrivateKey(qsizetype AStart) {
        static const QString begin = QStringLiteral("-----BEGIN ");
        if (!StartsAt(AStart, begin))
            return AStart + 1;
        qsizetype body = -1; // past "PRIVATE KEY-----" or PGP's "PRIVATE KEY BLOCK-----"
        const QStringView line = FText.mid(AStart, 80);
        for (QStringView label : {QStringView(u"PRIVATE KEY-----"), QStringView(u"PRIVATE KEY BLOCK-----")})
            if (const qsizetype at = line.indexOf(label); at >= 0)
                body = AStart + at + label.size();
        if (body < 0)
            return AStart + begin.size();
        qsizetype end = FText.indexOf(u"-----END", body);
        if (end < 0)
            end = FSize;
        FOut.Hide(body, end);
        return end + 1;
    }

    QStringView FText;
    qsizetype FSize;
    TMaskedCopy FOut;
    bool FPairs;
    QChar FOpenQuote;          // the quote of a quoted text the scan is in, as far as it can tell
    bool FSecretNamed = false; // a pair on this line named a secret whose value comes next
};

} // namespace

bool IsSecretName(QStringView AName) {
    // The shortest secret name is "pw"; a run of letters longer than any name is data (a base64 document,
    // a hex dump), not a name.
    if (AName.size() < 2 || AName.size() > MaxNameLength)
        return false;
    const TFoldedName name(AName);
    if (ContainsSecretWord(name) || IsAuthName(name))
        return true;
    for (qsizetype i = 0; i < name.PartCount(); ++i)
        for (std::u16string_view word : PartWords)
            if (name.Part(i) == word)
                return true;
    return false;
}

QString RedactMarkup(const QString& AXml) {
    TMarkupRedactor redactor(AXml);
    return redactor.Run() ? redactor.Take() : AXml;
}

QString RedactSecrets(const QString& AText) {
    const QString markup = RedactMarkup(AText);
    TTextRedactor redactor(markup, true);
    return redactor.Run() ? redactor.Take() : markup;
}

QString RedactStandaloneSecrets(const QString& AText) {
    TTextRedactor redactor(AText, false);
    return redactor.Run() ? redactor.Take() : AText;
}
