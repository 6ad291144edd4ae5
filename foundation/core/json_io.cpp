// TJSON's text and file forms: parsing into a node and writing one out.
#include "foundation/core/json.h"
#include "foundation/core/json_parser.h"
#include "foundation/core/json_pool.h"
#include "foundation/core/json_writer.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/format.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace {

// The file's lines, each trimmed of characters up to the blank at both ends, joined without separators,
// in place; the new size.
size_t JoinTrimmedLines(char* Bytes, size_t Size) {
    char* out = Bytes;
    const char* p = Bytes;
    const char* const end = Bytes + Size;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        if (const void* cr = std::memchr(p, '\r', size_t(lineEnd - p)))
            lineEnd = static_cast<const char*>(cr);
        const char* first = p;
        const char* last = lineEnd;
        while (first < last && static_cast<unsigned char>(*first) <= ' ')
            ++first;
        while (last > first && static_cast<unsigned char>(last[-1]) <= ' ')
            --last;
        if (out != first)
            std::memmove(out, first, size_t(last - first));
        out += last - first;
        p = lineEnd;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return size_t(out - Bytes);
}

// The whole file; raises the load error when it cannot be read.
std::unique_ptr<char[], TJSONFree> ReadAll(const QString& FileName, size_t& Size) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EJSONError(Format(QStringLiteral("JSON: Failed to load %s"), {FileName}));
    if (file.isSequential()) {
        const QByteArray bytes = file.readAll();
        Size = size_t(bytes.size());
        size_t capacity = 0;
        char* const block = static_cast<char*>(TJSONPool::Allocate(Size, capacity));
        std::unique_ptr<char[], TJSONFree> copy(block, TJSONFree{capacity});
        std::memcpy(copy.get(), bytes.constData(), Size);
        return copy;
    }
    const qint64 expected = file.size();
    size_t capacity = 0;
    char* const block = static_cast<char*>(TJSONPool::Allocate(size_t(expected), capacity));
    std::unique_ptr<char[], TJSONFree> bytes(block, TJSONFree{capacity});
    qint64 got = 0;
    while (got < expected) {
        const qint64 n = file.read(bytes.get() + got, expected - got);
        if (n < 0)
            throw EJSONError(Format(QStringLiteral("JSON: Failed to load %s"), {FileName}));
        if (n == 0)
            break;
        got += n;
    }
    Size = size_t(got);
    return bytes;
}

// Text for a file in the system code page; a character the code page lacks is written as its \u escape
// (outside ASCII only texts and keys hold characters, so an escape always lands in a string). Each character
// is asked of the code page once; ASCII is taken as it stands where the code page keeps it.
class TAnsiEncoder {
public:
    TAnsiEncoder() {
        QString ascii(0x80, Qt::Uninitialized);
        for (char16_t c = 0; c < 0x80; ++c)
            ascii[c] = QChar(c);
        QByteArray same(0x80, Qt::Uninitialized);
        for (int c = 0; c < 0x80; ++c)
            same[c] = char(c);
        FAsciiKept = UnicodeToAnsi(ascii) == same;
    }

    void Encode(QStringView Text, QByteArray& Out) {
        if (!FAsciiKept) {
            Out += UnicodeToAnsi(Escaped(Text));
            return;
        }
        const qsizetype start = Out.size();
        Out.resize(start + Text.size() * 6); // an escape is the longest form of a character
        char* out = Out.data() + start;
        const char16_t* p = Text.utf16();
        const char16_t* const end = p + Text.size();
        while (p < end) {
            // Four ASCII characters at a time, the common case.
            for (uint64_t four = 0; end - p >= 4; p += 4, out += 4) {
                std::memcpy(&four, p, sizeof(four));
                if (four & 0xFF80FF80FF80FF80u)
                    break;
                out[0] = char(four);
                out[1] = char(four >> 16);
                out[2] = char(four >> 32);
                out[3] = char(four >> 48);
            }
            if (p == end)
                break;
            const char16_t c = *p++;
            if (c < 0x80) {
                *out++ = char(c);
                continue;
            }
            const TCode& code = CodeOf(c);
            if (code.Size == Escape) {
                static constexpr char Hex[] = "0123456789abcdef";
                *out++ = '\\';
                *out++ = 'u';
                for (int shift = 12; shift >= 0; shift -= 4)
                    *out++ = Hex[(c >> shift) & 0xF];
            } else {
                std::memcpy(out, code.Bytes, code.Size);
                out += code.Size;
            }
        }
        Out.truncate(out - Out.constData());
    }

private:
    static constexpr uint8_t Unknown = 0, Escape = 0xFF;
    struct TCode {
        uint8_t Size = Unknown;
        char Bytes[4] = {};
    };

    const TCode& CodeOf(char16_t C) {
        TCode& code = FCodes[C - 0x80];
        if (code.Size == Unknown) {
            const QString one(QChar{C});
            const QByteArray bytes = UnicodeToAnsi(one);
            const bool fits = !QChar::isSurrogate(C) && bytes.size() <= 4 && AnsiToUnicode(bytes) == one;
            code.Size = fits ? uint8_t(bytes.size()) : Escape;
            if (fits)
                std::memcpy(code.Bytes, bytes.constData(), size_t(bytes.size()));
        }
        return code;
    }

    QString Escaped(QStringView Text) {
        QString text;
        text.reserve(Text.size());
        for (const QChar c : Text)
            if (c.unicode() < 0x80 || CodeOf(c.unicode()).Size != Escape)
                text += c;
            else
                text += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        return text;
    }

    std::vector<TCode> FCodes = std::vector<TCode>(0x10000 - 0x80);
    bool FAsciiKept = false;
};

} // namespace

void TJSON::LoadFromFile(const QString& filename, bool utf) {
    Clear();
    size_t size = 0;
    std::unique_ptr<char[], TJSONFree> bytes = ReadAll(filename, size);
    size = JoinTrimmedLines(bytes.get(), size);
    if (!utf) {
        SetCode(AnsiToUnicode(QByteArray::fromRawData(bytes.get(), qsizetype(size))));
        return;
    }
    // UTF-8 is parsed as it stands: values point into the bytes, which take half the room of the text.
    const size_t bom = size >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    const char* begin = bytes.get();
    TJSONSource* source = Pool()->AddSource(std::move(bytes), size);
    ParseJSON(*this, source, begin + bom, begin + size);
}

void TJSON::SaveToFile(const QString& filename) const {
    // Written in pieces, so that a large tree needs no copy of itself as text or bytes.
    TAtomicFile file(filename);
    TAnsiEncoder encoder;
    QByteArray bytes;
    TJSONWriter writer([&](QStringView Piece) {
        bytes.clear();
        encoder.Encode(Piece, bytes);
        file.Write(bytes);
    });
    writer.Node(*this, !Name().isEmpty());
    writer.Finish();
    file.Commit();
}

QString TJSON::getJSON() const {
    TJSONWriter writer;
    if (fOwnsPool) // a parsed tree is written back at about the length of its text
        writer.Reserve(qsizetype(fOwnPool->SourceUnits()) + 64);
    writer.Node(*this, false);
    return writer.Finish();
}

QString TJSON::Code() const {
    TJSONWriter writer;
    writer.Node(*this, !Name().isEmpty());
    return writer.Finish();
}

void TJSON::SetCode(const QString& text) {
    Clear();
    // Values point into the text, so one that does not own its characters (raw data) is copied first.
    TJSONSource* source =
        Pool()->AddSource(text.data_ptr().isMutable() ? text : QString(text.constData(), text.size()));
    const auto* begin = reinterpret_cast<const char16_t*>(source->Text.constData());
    ParseJSON(*this, source, begin, begin + source->Text.size());
}
