/*
 * Converts between Unicode text and Windows code-page bytes through iconv, and holds two
 * process-wide settings for the default ANSI and OEM pages. A code page number maps to an iconv
 * name. Each page and direction gets one cached TIconv that lives for the rest of the process and
 * runs its conversions under its own mutex. UTF-16 and pure ASCII text skip iconv; everything else
 * goes through TIconv::Convert, which writes a replacement for each sequence it cannot convert and
 * steps over it instead of stopping.
 */
#include "platform/codepage.h"

#include "platform/exception.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace {

constexpr int DefaultCodePage = 1254;
// Turkish Windows writes console and zip-tool names in its OEM code page.
constexpr int DefaultOemCodePage = 857;
constexpr int CpUtf8 = 65001;
constexpr int CpUtf16 = 1200;
constexpr char16_t ReplacementChar = 0xFFFD;

// The iconv name of a Windows code page; empty when the code page is not one we know.
QByteArray IconvName(int codePage) {
    // For example, 1254 gives "CP1254", 28599 gives "ISO-8859-9" and 1200 gives "UTF-16LE".
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 932 || codePage == 936 ||
        codePage == 949 || codePage == 950 || codePage == 437 || codePage == 850 || codePage == 857)
        return "CP" + QByteArray::number(codePage);
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    if (codePage == CpUtf8)
        return "UTF-8";
    if (codePage == CpUtf16)
        return "UTF-16LE";
    return {};
}

int InitialCodePage(const char* variable, int fallback) {
    bool ok = false;
    // A value that is not a number, or not a page IconvName knows, falls back to the default.
    // Whether iconv can actually open the page is not checked here.
    const int cp = qEnvironmentVariableIntValue(variable, &ok);
    return ok && !IconvName(cp).isEmpty() ? cp : fallback;
}

std::atomic<int>& CodePageSetting() {
    // A function-local static is initialized on first call, so the environment is read once,
    // lazily. The atomic lets readers and the setters run on different threads.
    static std::atomic<int> setting{InitialCodePage("QZ_CODEPAGE", DefaultCodePage)};
    return setting;
}

std::atomic<int>& OemCodePageSetting() {
    static std::atomic<int> setting{InitialCodePage("QZ_OEM_CODEPAGE", DefaultOemCodePage)};
    return setting;
}

// One open iconv descriptor. A descriptor keeps shift state, so a conversion holds its lock throughout.
class TIconv {
public:
    TIconv(const QByteArray& to, const QByteArray& from)
        : FHandle(iconv_open(to.constData(), from.constData())) {}
    ~TIconv() {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts everything; on a sequence the source or target cannot handle, writes `replacement` and
    // steps over skip(position, bytes left) input bytes.
    template <typename TSkip>
    QByteArray Convert(const QByteArray& input, const QByteArray& replacement, TSkip skip) {
        std::lock_guard lock(FMutex);
        // Resets any shift state left on this shared descriptor by an earlier conversion.
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.reserve(input.size() * 2 + 16);
        char buffer[4096];
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(FHandle, &in, &inLeft, &dst, &dstLeft);
            // errno is saved at once because appending to the output may change it.
            const int error = errno;
            out.append(buffer, dst - buffer);
            // E2BIG only means the 4096-byte buffer filled up; its bytes are already appended, so
            // the loop simply calls iconv again.
            if (rc != size_t(-1) || error == E2BIG)
                continue;
            // EILSEQ: unmappable or invalid; EINVAL: cut sequence at the end.
            out.append(replacement);
            // Each failure consumes at least what skip returns, capped at the bytes left, so the
            // loop always moves forward. A sequence cut off at the end consumes all the remaining
            // input.
            const size_t step = error == EINVAL ? inLeft : std::min(inLeft, skip(in, inLeft));
            in += step;
            inLeft -= step;
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // The final call with no input writes any closing shift sequence the target needs.
        iconv(FHandle, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
        return out;
    }

private:
    iconv_t FHandle;
    std::mutex FMutex;
};

enum class TDirection { ToAnsi, FromAnsi };

TIconv& Converter(int codePage, TDirection direction) {
    static std::mutex cacheMutex;
    static QHash<qint64, std::shared_ptr<TIconv>> cache;
    // The low bit holds the direction, so code page 1254 uses key 2508 for reading and 2509 for
    // writing.
    const qint64 key = qint64(codePage) * 2 + (direction == TDirection::ToAnsi ? 1 : 0);
    std::lock_guard lock(cacheMutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QByteArray name = IconvName(codePage);
        auto conv = name.isEmpty()
                        ? nullptr
                        : (direction == TDirection::ToAnsi ? std::make_shared<TIconv>(name, "UTF-16LE")
                                                           : std::make_shared<TIconv>("UTF-16LE", name));
        // An unknown or unopenable page is never cached, so every later call tries again and
        // raises again.
        if (!conv || !conv->Valid())
            throw Exception(QStringLiteral("Code page %1 is not supported").arg(codePage));
        it = cache.insert(key, conv);
    }
    // The TIconv lives on the heap behind a shared_ptr that is never removed from the cache, so
    // the reference stays valid after cacheMutex is released, even if the hash grows.
    return **it;
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
}

QByteArray Utf16Bytes(const QString& text) {
    // Two bytes per UTF-16 unit; a surrogate pair stays two units.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString FromUtf16Bytes(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    memcpy(text.data(), bytes.constData(), size_t(text.size()) * 2);
    // A trailing odd byte cannot form a unit, so it becomes U+FFFD.
    if (bytes.size() % 2)
        text.append(QChar(ReplacementChar));
    return text;
}

} // namespace

int SystemCodePage() {
    return CodePageSetting().load();
}

void SetSystemCodePage(int codePage) {
    if (!CodePageSupported(codePage))
        throw Exception(QStringLiteral("Code page %1 is not supported").arg(codePage));
    CodePageSetting().store(codePage);
}

int OemCodePage() {
    return OemCodePageSetting().load();
}

void SetOemCodePage(int codePage) {
    if (!CodePageSupported(codePage))
        throw Exception(QStringLiteral("Code page %1 is not supported").arg(codePage));
    OemCodePageSetting().store(codePage);
}

bool CodePageSupported(int codePage) {
    try {
        // A page counts as supported when a converter from it into UTF-16 opens. The other
        // direction is opened only when it is first used.
        Converter(codePage, TDirection::FromAnsi);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

QByteArray UnicodeToAnsi(const QString& text, int codePage) {
    // UTF-16 needs no iconv: the text's own units are the bytes.
    if (codePage == CpUtf16)
        return Utf16Bytes(text);
    if (text.isEmpty())
        return {};
    // Every code page known here keeps ASCII as it is: no converter loaded for it.
    if (!IconvName(codePage).isEmpty() && IsAscii(text))
        return text.toLatin1();
    // UTF-8 output gets U+FFFD as its UTF-8 bytes; other pages get "?".
    const QByteArray replacement = codePage == CpUtf8 ? QByteArray("\xEF\xBF\xBD") : QByteArray("?");
    // A character the code page lacks becomes one replacement, also when it is a surrogate pair.
    const auto skip = [](const char* at, size_t left) -> size_t {
        char16_t unit = 0;
        memcpy(&unit, at, 2);
        // Steps over a whole surrogate pair (4 bytes) when the unit is a high surrogate and both
        // units remain, otherwise over one unit (2 bytes).
        return QChar::isHighSurrogate(unit) && left >= 4 ? 4 : 2;
    };
    return Converter(codePage, TDirection::ToAnsi).Convert(Utf16Bytes(text), replacement, skip);
}

QString AnsiToUnicode(const QByteArray& bytes, int codePage) {
    if (codePage == CpUtf16)
        return FromUtf16Bytes(bytes);
    if (bytes.isEmpty())
        return {};
    if (!IconvName(codePage).isEmpty() && IsAscii(bytes))
        return QString::fromLatin1(bytes);
    const char16_t fffd = ReplacementChar;
    const QByteArray replacement(reinterpret_cast<const char*>(&fffd), 2);
    return FromUtf16Bytes(Converter(codePage, TDirection::FromAnsi)
                              .Convert(bytes, replacement, [](const char*, size_t) -> size_t { return 1; }));
}
