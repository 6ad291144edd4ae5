/*
 * Builds a small Windows program in memory: a DOS header pointing to the PE headers, then a file
 * header, an optional header in its PE32 or PE32+ form, section headers, and the section bodies,
 * each padded to the file alignment. The .text section holds three code bytes. Unless WithVersion
 * is false, a .rsrc section follows, with a fixed three-level resource directory leading to the
 * version resource. VersionResource nests length-prefixed blocks, with the fixed version info at
 * the root and the string tables and translation as children. Build lays everything out from the
 * public fields, and WriteTo saves the bytes.
 */
#include "support/pe_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <stdexcept>

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeOffset = 0x80;
// Fixed load addresses: .text at 0x1000 and .rsrc at 0x2000, so .text must stay under one section
// alignment.
constexpr uint32_t kTextRva = 0x1000;
constexpr uint32_t kResourceRva = 0x2000;

// Rounds up to the next multiple: AlignUp(456, 0x200) is 512 and AlignUp(512, 0x200) stays 512;
// alignment must be nonzero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Little-endian writer over a growing buffer.
class TBuffer {
public:
    QByteArray Data;

    template <typename T> void Put(T value) {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        Data.append(bytes, sizeof(T));
    }
    // Overwrites bytes already appended; at plus sizeof(T) must not pass the end of Data.
    template <typename T> void PutAt(qsizetype at, T value) { qToLittleEndian(value, Data.data() + at); }
    void PadTo(qsizetype size) {
        if (Data.size() < size)
            Data.append(size - Data.size(), '\0');
    }
    // Pads with zeros to the next multiple: at size 10, Align(4) pads to 12; an aligned size stays
    // as it is.
    void Align(qsizetype alignment) { PadTo((Data.size() + alignment - 1) / alignment * alignment); }
    void PutText(const QString& text) { // UTF-16 with its NUL
        for (QChar c : text)
            Put<uint16_t>(c.unicode());
        Put<uint16_t>(0);
    }
};

// A version tree block: header, key, value and children, each part 32-bit aligned.
QByteArray Block(const QString& key, uint16_t type, const QByteArray& value, uint16_t valueLength,
                 const QList<QByteArray>& children = {}) {
    TBuffer b;
    // Placeholder for the block's total length, patched once the value and children are appended.
    b.Put<uint16_t>(0);
    // Callers choose the unit: characters for text values, bytes for binary ones.
    b.Put<uint16_t>(valueLength);
    b.Put<uint16_t>(type);
    b.PutText(key);
    b.Align(4);
    b.Data.append(value);
    for (const QByteArray& child : children) {
        b.Align(4);
        b.Data.append(child);
    }
    // The length is written last because it covers the key, the value, the padding and every
    // nested child.
    b.PutAt<uint16_t>(0, uint16_t(b.Data.size()));
    return b.Data;
}

QByteArray StringBlock(const QString& name, const QString& value) {
    TBuffer text;
    text.PutText(value);
    // A text value (type 1) whose length counts UTF-16 units with the NUL: "1.0" gives 4.
    return Block(name, 1, text.Data, uint16_t(value.size() + 1));
}

// Language and code page as eight uppercase hex digits: 0x0409 and 1200 (0x04B0) give "040904B0".
QString TableKey(uint16_t language, uint16_t codePage) {
    return QStringLiteral("%1%2").arg(language, 4, 16, QChar('0')).arg(codePage, 4, 16, QChar('0')).toUpper();
}

QByteArray FixedInfo(const std::array<uint16_t, 4>& file, const std::array<uint16_t, 4>& product) {
    TBuffer b;
    auto parts = [&b](const std::array<uint16_t, 4>& v) {
        b.Put<uint32_t>(uint32_t(v[0]) << 16 | v[1]);
        b.Put<uint32_t>(uint32_t(v[2]) << 16 | v[3]);
    };
    // Signature and structure version open the fixed info; its 13 words of 4 bytes make 52 bytes
    // in all.
    b.Put<uint32_t>(0xFEEF04BD);
    b.Put<uint32_t>(0x00010000);
    parts(file);
    parts(product);
    b.Put<uint32_t>(0x3F);    // flags mask
    b.Put<uint32_t>(0);       // flags
    b.Put<uint32_t>(0x40004); // NT, Windows32
    b.Put<uint32_t>(1);       // application
    b.Put<uint32_t>(0);       // subtype
    b.Put<uint32_t>(0);       // date
    b.Put<uint32_t>(0);
    return b.Data;
}

// The .rsrc section: three directory levels (type 16, name 1, the language) and one data entry.
QByteArray ResourceSection(const QByteArray& version, uint16_t language) {
    TBuffer b;
    auto directory = [&b](uint32_t id, uint32_t target) {
        // Each directory is 12 zero bytes, two entry counts and one id entry of id and target, 24
        // bytes in all. The three directories start at 0, 0x18 and 0x30, and the data entry starts
        // at 0x48.
        b.PadTo(b.Data.size() + 12);
        b.Put<uint16_t>(0); // named entries
        b.Put<uint16_t>(1); // id entries
        b.Put<uint32_t>(id);
        b.Put<uint32_t>(target);
    };
    // The high bit marks a target that is another directory; the third directory points without it
    // to the data entry.
    directory(16, 0x80000000u | 0x18);
    directory(1, 0x80000000u | 0x30);
    directory(language, 0x48);
    // The data entry holds an RVA, not an offset: the section loads at kResourceRva, and the
    // version bytes begin 0x58 into it, right after this 16-byte entry.
    b.Put<uint32_t>(kResourceRva + 0x58);
    b.Put<uint32_t>(uint32_t(version.size()));
    b.Put<uint32_t>(0);
    b.Put<uint32_t>(0);
    b.Data.append(version);
    return b.Data;
}

struct TSection {
    const char* Name;
    uint32_t Rva;
    QByteArray Data;
    uint32_t Characteristics;
};

// PE32+ drops the base of data and widens the image base and the four stack and heap sizes, which
// is why its header takes 240 bytes against 224.
void PutOptionalHeader(TBuffer& b, bool plus, uint32_t imageSize, uint32_t headersSize,
                       uint32_t resourceSize) {
    b.Put<uint16_t>(plus ? 0x20b : 0x10b);
    b.Put<uint8_t>(14); // linker version
    b.Put<uint8_t>(0);
    // Matches the raw size of .text, AlignUp(3, 0x200).
    b.Put<uint32_t>(kFileAlignment); // code size
    b.Put<uint32_t>(resourceSize ? AlignUp(resourceSize, kFileAlignment) : 0);
    b.Put<uint32_t>(0);
    // The entry point is the start of .text, so the program runs the three code bytes.
    b.Put<uint32_t>(kTextRva); // entry point
    b.Put<uint32_t>(kTextRva); // base of code
    if (plus) {
        b.Put<uint64_t>(0x140000000ull);
    } else {
        b.Put<uint32_t>(kResourceRva); // base of data
        b.Put<uint32_t>(0x400000);
    }
    b.Put<uint32_t>(kSectionAlignment);
    b.Put<uint32_t>(kFileAlignment);
    for (uint16_t v : {6, 0, 0, 0, 6, 0}) // OS, image and subsystem versions
        b.Put<uint16_t>(v);
    b.Put<uint32_t>(0);
    b.Put<uint32_t>(imageSize);
    b.Put<uint32_t>(headersSize);
    b.Put<uint32_t>(0); // checksum
    b.Put<uint16_t>(2); // GUI
    b.Put<uint16_t>(0x8140);
    for (uint64_t size : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull}) // stack and heap
        plus ? b.Put<uint64_t>(size) : b.Put<uint32_t>(uint32_t(size));
    b.Put<uint32_t>(0);
    b.Put<uint32_t>(16);
    // Sixteen data directories; only index 2, the resource table, is filled, and only when a .rsrc
    // section exists.
    for (uint32_t i = 0; i < 16; ++i) {
        b.Put<uint32_t>(i == 2 && resourceSize ? kResourceRva : 0);
        b.Put<uint32_t>(i == 2 ? resourceSize : 0);
    }
}

} // namespace

TPeWriter::TPeWriter(const QString& version, const TItems& items)
    : FileVersion(ParseVersion(version)),
      ProductVersion(ParseVersion(version)), Tables{{0x0409, 1200, items}} {}

// Missing parts stay 0 and parts after the fourth are ignored. A part that is not a number under
// 65536 gives 0: "2.5" gives {2, 5, 0, 0}.
std::array<uint16_t, 4> TPeWriter::ParseVersion(const QString& dotted) {
    std::array<uint16_t, 4> parts{};
    QStringList texts = dotted.split('.');
    for (int i = 0; i < 4 && i < texts.size(); ++i)
        parts[i] = texts[i].toUShort();
    return parts;
}

QByteArray TPeWriter::VersionResource() const {
    QList<QByteArray> children;
    if (!Tables.isEmpty()) {
        QList<QByteArray> tables;
        for (const TStringTable& table : Tables) {
            QList<QByteArray> strings;
            for (const auto& [name, value] : table.Items)
                strings << StringBlock(name, value);
            tables << Block(TableKey(table.Language, table.CodePage), 1, {}, 0, strings);
        }
        children << Block(QStringLiteral("StringFileInfo"), 1, {}, 0, tables);
    }
    // An explicit Translation wins; otherwise the first table's language and code page are used.
    auto translation = Translation;
    if (!translation && !Tables.isEmpty())
        translation = std::pair(Tables.first().Language, Tables.first().CodePage);
    // VarFileInfo is left out when WriteTranslation is false, or when there is neither a table nor
    // an explicit translation.
    if (WriteTranslation && translation) {
        TBuffer value;
        value.Put<uint16_t>(translation->first);
        value.Put<uint16_t>(translation->second);
        // A binary value (type 0) of 4 bytes: language, then code page.
        QByteArray var = Block(QStringLiteral("Translation"), 0, value.Data, 4);
        children << Block(QStringLiteral("VarFileInfo"), 1, {}, 0, {var});
    }
    QByteArray fixed = FixedInfo(FileVersion, ProductVersion);
    return Block(QStringLiteral("VS_VERSION_INFO"), 0, fixed, uint16_t(fixed.size()), children);
}

QByteArray TPeWriter::Build() const {
    QList<TSection> sections{{".text", kTextRva, QByteArray("\x31\xC0\xC3", 3), 0x60000020}};
    // The resource directory's language follows the first table, or is 0x0409 when there are no
    // tables.
    uint16_t language = Tables.isEmpty() ? 0x0409 : Tables.first().Language;
    if (WithVersion)
        sections.append({".rsrc", kResourceRva, ResourceSection(VersionResource(), language), 0x40000040});
    const uint16_t optionalSize = Pe32Plus ? 240 : 224;
    // Headers round up to one file alignment: PE32 with two sections needs 0x80 + 24 + 224 + 80 =
    // 456 bytes, so 0x200.
    const uint32_t headersSize =
        AlignUp(kPeOffset + 24 + optionalSize + 40 * uint32_t(sections.size()), kFileAlignment);
    const TSection& last = sections.last();
    // The image spans up to the end of the last section: without .rsrc, 0x1000 + 3 rounds up to
    // 0x2000.
    const uint32_t imageSize = AlignUp(last.Rva + uint32_t(last.Data.size()), kSectionAlignment);
    // The last section is .rsrc only with WithVersion, so only then is its size the resource size.
    const uint32_t resourceSize = WithVersion ? uint32_t(last.Data.size()) : 0;

    TBuffer b;
    b.Data = QByteArray("MZ");
    // The PE header's offset must sit at 0x3C of the DOS header.
    b.PadTo(0x3C);
    b.Put<uint32_t>(kPeOffset);
    b.PadTo(kPeOffset);
    b.Data.append("PE\0\0", 4);
    b.Put<uint16_t>(Pe32Plus ? 0x8664 : 0x14c);
    b.Put<uint16_t>(uint16_t(sections.size()));
    // Time stamp, symbol table offset and symbol count are left zero.
    b.Put<uint32_t>(0);
    b.Put<uint32_t>(0);
    b.Put<uint32_t>(0);
    b.Put<uint16_t>(optionalSize);
    b.Put<uint16_t>(Pe32Plus ? 0x0022 : 0x0102);
    PutOptionalHeader(b, Pe32Plus, imageSize, headersSize, resourceSize);

    uint32_t raw = headersSize;
    for (const TSection& s : sections) {
        QByteArray name(s.Name);
        // Section names take 8 bytes, padded with NULs.
        name.resize(8, '\0');
        b.Data.append(name);
        b.Put<uint32_t>(uint32_t(s.Data.size()));
        b.Put<uint32_t>(s.Rva);
        b.Put<uint32_t>(AlignUp(uint32_t(s.Data.size()), kFileAlignment));
        b.Put<uint32_t>(raw);
        // Relocation and line-number offsets and counts are left zero.
        b.PadTo(b.Data.size() + 12);
        b.Put<uint32_t>(s.Characteristics);
        // Raw offsets run on from the headers: .text at 0x200, .rsrc at 0x400.
        raw += AlignUp(uint32_t(s.Data.size()), kFileAlignment);
    }
    for (const TSection& s : sections) {
        // Padding lands each body at the raw offset its header gives, because headersSize was
        // rounded to the same alignment.
        b.Align(kFileAlignment);
        b.Data.append(s.Data);
    }
    // The last body is padded up to its raw size too.
    b.Align(kFileAlignment);
    return b.Data;
}

QString TPeWriter::WriteTo(const QString& path) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QByteArray bytes = Build();
    // A failed open or a short write raises, so a returned path always holds the whole program.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}
