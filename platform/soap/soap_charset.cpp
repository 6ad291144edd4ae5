#include "platform/soap/soap_charset.h"

#include "platform/soap/soap_error.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool StartsWith(std::string_view AText, std::string_view APrefix) {
    return AText.substr(0, APrefix.size()) == APrefix;
}

std::string Lower(std::string_view AText) {
    std::string text(AText);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string_view Trim(std::string_view AText) {
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t'))
        AText.remove_prefix(1);
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t'))
        AText.remove_suffix(1);
    return AText;
}

std::string_view Unquote(std::string_view AText) {
    AText = Trim(AText);
    if (AText.size() >= 2 && (AText.front() == '"' || AText.front() == '\'') && AText.back() == AText.front())
        return AText.substr(1, AText.size() - 2);
    return AText;
}

QStringView TrimView(QStringView AText) {
    while (!AText.isEmpty() && (AText.front() == u' ' || AText.front() == u'\t'))
        AText = AText.mid(1);
    while (!AText.isEmpty() && (AText.back() == u' ' || AText.back() == u'\t'))
        AText.chop(1);
    return AText;
}

bool IsCharsetName(QStringView AName) {
    constexpr std::string_view charset = "charset";
    return AName.size() == qsizetype(charset.size()) &&
           std::equal(AName.begin(), AName.end(), charset.begin(), [](QChar a, char b) {
               const char16_t c = a.unicode();
               return (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) == char16_t(b);
           });
}

std::string Utf8Of(QStringView AText) {
    if (!std::all_of(AText.begin(), AText.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return AText.toString().toStdString();
    std::string text(size_t(AText.size()), '\0');
    std::transform(AText.begin(), AText.end(), text.begin(), [](QChar c) { return char(c.unicode()); });
    return text;
}

// The charset parameter of a content type ("text/xml; charset=ISO-8859-9").
std::string Charset(QStringView AContentType) {
    for (const QChar* at = AContentType.begin(); at != AContentType.end();) {
        const QChar* semicolon = std::find(at, AContentType.end(), u';');
        const QStringView param = TrimView(QStringView(at, semicolon));
        at = semicolon == AContentType.end() ? semicolon : semicolon + 1;
        const QChar* equals = std::find(param.begin(), param.end(), u'=');
        if (equals != param.end() && IsCharsetName(TrimView(QStringView(param.begin(), equals))))
            return std::string(Unquote(Utf8Of(QStringView(equals + 1, param.end()))));
    }
    return {};
}

// Charset, remembered for the content type this thread saw last: a service answers each call with the
// same one.
const std::string& KnownCharset(QStringView AContentType) {
    thread_local struct {
        QString ContentType;
        std::string Charset; // an empty content type's: none
    } last;
    if (last.ContentType != AContentType) {
        last.Charset = Charset(AContentType);
        last.ContentType = AContentType.toString();
    }
    return last.Charset;
}

// The encoding an XML declaration at the start names: a view into ABody.
std::string_view DeclaredInXml(std::string_view ABody) {
    if (!StartsWith(ABody, "<?xml"))
        return {};
    const std::string_view declaration = ABody.substr(0, ABody.find("?>"));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = Trim(declaration.substr(at + 8));
    if (rest.empty() || rest.front() != '=')
        return {};
    rest = Trim(rest.substr(1));
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
        return {};
    const size_t end = rest.find(rest.front(), 1);
    return end == std::string_view::npos ? std::string_view() : rest.substr(1, end - 1);
}

// A byte order mark of UTF-16 or UTF-32, which decides over any charset.
bool HasWideByteOrderMark(std::string_view ABody) {
    return StartsWith(ABody, "\xFF\xFE") || StartsWith(ABody, "\xFE\xFF") ||
           StartsWith(ABody, std::string_view("\0\0\xFE\xFF", 4));
}

// Whether some byte of AWord (all below 0x80) is below 0x20.
bool HasControl(uint64_t AWord) {
    return ((AWord - 0x2020202020202020ull) & ~AWord & 0x8080808080808080ull) != 0;
}

// How many bytes from p on are characters from the blank to 0x7F, counted 16 at a time (a reply is
// mostly such): the bytes after the run are left to the checks that follow.
size_t PlainAsciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* at = p;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(0x20);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Compared as signed bytes, one from 0x80 on is below the blank too.
        if (_mm_movemask_epi8(_mm_cmplt_epi8(bytes, blank)) != 0)
            break;
        at += 16;
    }
#endif
    return size_t(at - p);
}

bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of an XML character at p, or 0.
size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    if (c < 0x80)
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    const size_t left = size_t(end - p);
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return left >= 2 && Continuation(p[1]) ? 2 : 0;
    if (c < 0xF0) {
        if (left < 3 || !Continuation(p[1]) || !Continuation(p[2]))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) // overlong, surrogate
            return 0;
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) // U+FFFE, U+FFFF
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (left < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3]))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) // overlong, past U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

class TIconv {
public:
    explicit TIconv(const std::string& AFrom) : FHandle(iconv_open("UTF-8", AFrom.c_str())) {
        if (FHandle == iconv_t(-1))
            throw ESOAPError(QStringLiteral("The reply is in the encoding \"%1\", which is not known")
                                 .arg(QString::fromStdString(AFrom)));
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    std::string Convert(std::string_view AText, const std::string& AName) {
        std::string out(AText.size() * 3 + 16, '\0'); // no byte or pair of bytes takes more than three
        char* in = const_cast<char*>(AText.data());
        size_t inLeft = AText.size();
        char* to = out.data();
        size_t outLeft = out.size();
        if (iconv(FHandle, &in, &inLeft, &to, &outLeft) == size_t(-1))
            throw ESOAPError(QStringLiteral("The reply holds bytes that are not valid %1 (at byte %2)")
                                 .arg(QString::fromStdString(AName))
                                 .arg(in - AText.data()));
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t FHandle;
};

} // namespace

bool TSoapCharset::IsUtf8(std::string_view AName) {
    const auto is = [AName](std::string_view AWord) {
        return AName.size() == AWord.size() &&
               std::equal(AName.begin(), AName.end(), AWord.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
               });
    };
    return is("utf-8") || is("utf8");
}

std::string TSoapCharset::Declared(std::string_view ABody, QStringView AContentType) {
    return Declared(ABody, Charset(AContentType));
}

// ACharset: the content type's.
std::string TSoapCharset::Declared(std::string_view ABody, std::string ACharset) {
    if (StartsWith(ABody, "\xEF\xBB\xBF"))
        return "UTF-8";
    if (StartsWith(ABody, std::string_view("\xFF\xFE\0\0", 4)))
        return "UTF-32LE";
    if (StartsWith(ABody, std::string_view("\0\0\xFE\xFF", 4)))
        return "UTF-32BE";
    if (StartsWith(ABody, "\xFF\xFE"))
        return "UTF-16LE";
    if (StartsWith(ABody, "\xFE\xFF"))
        return "UTF-16BE";
    if (!ACharset.empty())
        return ACharset;
    if (StartsWith(ABody, std::string_view("<\0?\0", 4)))
        return "UTF-16LE";
    if (StartsWith(ABody, std::string_view("\0<\0?", 4)))
        return "UTF-16BE";
    return std::string(DeclaredInXml(ABody));
}

size_t TSoapCharset::FirstInvalid(std::string_view AText) {
    const auto* begin = reinterpret_cast<const unsigned char*>(AText.data());
    const auto* end = begin + AText.size();
    const auto* p = begin;
    while (p < end) {
        p += PlainAsciiRun(p, end);
        if (p == end)
            break;
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0 && !HasControl(word)) {
                p += 8;
                continue;
            }
        }
        const size_t length = SequenceLength(p, end);
        if (length == 0)
            return size_t(p - begin);
        p += length;
    }
    return std::string_view::npos;
}

namespace {

// Converts ABody from AName to UTF-8 and checks it; raises ESOAPError.
void ConvertReply(TSoapBody& ABody, const std::string& AName) {
    if (!AName.empty() && !TSoapCharset::IsUtf8(AName)) {
        TIconv converter(AName);
        ABody.assign(converter.Convert(ABody, AName));
    }
    const size_t invalid = TSoapCharset::FirstInvalid(ABody);
    if (invalid != std::string_view::npos)
        throw ESOAPError(
            QStringLiteral("The reply holds bytes that are not valid UTF-8 or a character XML does not allow "
                           "(at byte %1)")
                .arg(invalid));
}

bool IsKnown(const std::string& AName) {
    if (TSoapCharset::IsUtf8(AName))
        return true;
    const iconv_t handle = iconv_open("UTF-8", AName.c_str());
    if (handle == iconv_t(-1))
        return false;
    iconv_close(handle);
    return true;
}

bool IsAscii(std::string_view AText) {
    return std::all_of(AText.begin(), AText.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Whether two encoding names mean the same ("UTF-8" and "utf8", "ISO-8859-9" and "iso_8859-9").
bool IsSameEncoding(std::string_view A, std::string_view B) {
    if (A == B)
        return true;
    const auto key = [](std::string_view AName) {
        std::string key;
        for (char c : Lower(AName))
            if (c != '-' && c != '_')
                key += c;
        return key;
    };
    return key(A) == key(B);
}

} // namespace

void TSoapCharset::ToUtf8(TSoapBody& ABody, QStringView AContentType) {
    const std::string charset = KnownCharset(AContentType);
    // The common reply: UTF-8 by its charset and its declaration alike (or by the charset alone), with
    // no wide byte order mark. Nothing to convert or to weigh, only the check.
    if (IsUtf8(charset) && !HasWideByteOrderMark(ABody)) {
        const std::string_view declared = DeclaredInXml(ABody);
        if (declared.empty() || IsUtf8(declared))
            return ConvertReply(ABody, charset);
    }
    const std::string name = Declared(ABody, charset);
    const std::string declaration = charset.empty() ? std::string() : std::string(DeclaredInXml(ABody));
    // A charset no converter knows says nothing about a body of plain ASCII, which the common encodings
    // all read alike: the document's own declaration decides, else UTF-8 (as XML parsers given the
    // bytes alone read it).
    if (!charset.empty() && name == charset && !IsKnown(charset) && IsAscii(ABody))
        return ConvertReply(ABody, declaration);
    // A byte order mark decides; so does a charset the declaration agrees with or leaves open.
    if (name != charset || declaration.empty() || IsSameEncoding(charset, declaration))
        return ConvertReply(ABody, name);
    // They disagree: the declaration is what the document's author wrote.
    TSoapBody body = ABody;
    try {
        ConvertReply(body, declaration);
    } catch (const ESOAPError& e) {
        throw ESOAPError(
            QStringLiteral("The reply is sent as %1 but declares itself %2, and is not valid %2 (%3)")
                .arg(QString::fromStdString(charset), QString::fromStdString(declaration), e.Message()));
    }
    ABody = std::move(body);
}
