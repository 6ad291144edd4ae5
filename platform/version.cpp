/*
 * Reads version information from executable images held in memory or in a file. FromBytes asks
 * ExeFormatOf for the format. For PE it walks the resource directory down to the version resource
 * and parses its VS_VERSIONINFO block tree into the fixed version numbers, one string table and
 * the language and code page. For ELF it finds a named section and reads NUL-separated name/value
 * pairs that follow a magic string. Every checked read goes through TImage, which throws EBadImage
 * when out of range; FromBytes turns that into nullopt.
 */
#include "platform/version.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <functional>

namespace {

// Any damage found while walking an image ends the walk; Read turns it into nullopt.
struct EBadImage {};

// Little-endian reads that never leave the buffer.
class TImage {
public:
    explicit TImage(QByteArrayView data) : FData(data) {}

    qint64 Size() const { return FData.size(); }
    // Compares length against Size() - offset rather than adding offset + length, so huge values
    // cannot overflow; with size 10 and offset 8, length 2 passes and length 3 fails.
    bool Has(qint64 offset, qint64 length) const {
        return offset >= 0 && length >= 0 && offset <= Size() && length <= Size() - offset;
    }
    void Need(qint64 offset, qint64 length) const {
        if (!Has(offset, length))
            throw EBadImage{};
    }
    uint16_t U16(qint64 offset) const { return Read<uint16_t>(offset); }
    uint32_t U32(qint64 offset) const { return Read<uint32_t>(offset); }
    uint64_t U64(qint64 offset) const { return Read<uint64_t>(offset); }
    QByteArrayView Bytes(qint64 offset, qint64 length) const {
        Need(offset, length);
        return FData.sliced(offset, length);
    }
    bool StartsWith(qint64 offset, QByteArrayView magic) const {
        return Has(offset, magic.size()) && FData.sliced(offset, magic.size()) == magic;
    }

private:
    template <typename T> T Read(qint64 offset) const {
        Need(offset, sizeof(T));
        return qFromLittleEndian<T>(FData.data() + offset);
    }
    QByteArrayView FData;
};

// Rounds up to the next multiple of 4, so 5 becomes 8 and 8 stays 8; blocks in the version tree
// are 4-byte aligned.
qint64 Align4(qint64 offset) {
    return (offset + 3) & ~qint64(3);
}

// --- PE images -----------------------------------------------------------------------------------------

constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;

struct TPeHeaders {
    qint64 OptionalHeader = 0;
    uint16_t OptionalSize = 0;
    uint16_t SectionCount = 0;
    uint16_t Magic = 0;
};

// The DWORD at 0x3C gives the file offset of the PE signature. The 24-byte file header after it
// holds the section count at +6 and the optional header size at +20. The Has check covers those
// and the 2-byte magic that follows.
std::optional<TPeHeaders> PeHeaders(const TImage& image) {
    if (!image.StartsWith(0, "MZ") || !image.Has(0x3C, 4))
        return std::nullopt;
    qint64 pe = image.U32(0x3C);
    if (!image.StartsWith(pe, QByteArrayView("PE\0\0", 4)) || !image.Has(pe, 24 + 2))
        return std::nullopt;
    TPeHeaders h;
    h.SectionCount = image.U16(pe + 6);
    h.OptionalSize = image.U16(pe + 20);
    h.OptionalHeader = pe + 24;
    // The magic selects the 32-bit or 64-bit optional header layout, which moves the data
    // directories (see DataDirectory).
    h.Magic = image.U16(h.OptionalHeader);
    if (h.Magic != kPe32Magic && h.Magic != kPe32PlusMagic)
        return std::nullopt;
    return h;
}

class TPeReader {
public:
    TPeReader(const TImage& image, const TPeHeaders& headers) : FImage(image), FHeaders(headers) {}

    // File offset and size of the raw version resource.
    std::pair<qint64, qint64> VersionResource() const {
        // A missing or empty resource directory ends the walk; ReadPe then yields nullopt through
        // FromBytes.
        auto [rva, size] = DataDirectory(kResourceDirectory);
        if (rva == 0 || size == 0)
            throw EBadImage{};
        qint64 root = RvaToOffset(rva);
        // The resource tree has three levels (type, name, language): the version type is matched
        // by id, then the first name and first language entries are taken.
        qint64 names = Subdirectory(root, EntryById(root, kRtVersion));
        qint64 languages = Subdirectory(root, FirstEntry(names));
        // The leaf entry must not carry the subdirectory flag; its target is a data entry holding
        // the resource's RVA and then its size.
        qint64 dataEntry = root + EntryTarget(FirstEntry(languages), false);
        qint64 offset = RvaToOffset(FImage.U32(dataEntry));
        qint64 length = FImage.U32(dataEntry + 4);
        // Checking the whole range here is what lets ReadPe slice the data without further checks.
        FImage.Need(offset, length);
        return {offset, length};
    }

private:
    std::pair<uint32_t, uint32_t> DataDirectory(uint32_t index) const {
        bool plus = FHeaders.Magic == kPe32PlusMagic;
        // The directory count sits 92 bytes into a 32-bit optional header (108 in 64-bit), and the
        // 8-byte entries start 4 bytes later. An index beyond the count, or beyond the declared
        // optional header size, reads as an empty directory.
        qint64 countAt = FHeaders.OptionalHeader + (plus ? 108 : 92);
        qint64 first = FHeaders.OptionalHeader + (plus ? 112 : 96);
        qint64 at = first + qint64(index) * 8;
        if (FImage.U32(countAt) <= index || at + 8 > FHeaders.OptionalHeader + FHeaders.OptionalSize)
            return {0, 0};
        return {FImage.U32(at), FImage.U32(at + 4)};
    }

    // Searches the 40-byte section headers after the optional header for the section whose raw
    // data holds the RVA. With virtual address 0x2000, raw offset 0x600 and rva 0x2010, the result
    // is 0x610. The unsigned subtraction avoids overflow; an RVA in no section throws.
    qint64 RvaToOffset(uint32_t rva) const {
        qint64 table = FHeaders.OptionalHeader + FHeaders.OptionalSize;
        for (int i = 0; i < FHeaders.SectionCount; ++i) {
            qint64 section = table + qint64(i) * 40;
            uint32_t address = FImage.U32(section + 12);
            uint32_t rawSize = FImage.U32(section + 16);
            if (rva >= address && rva - address < rawSize)
                return qint64(FImage.U32(section + 20)) + (rva - address);
        }
        throw EBadImage{};
    }

    // Entries of a resource directory at a file offset: named entries first, then those with an id.
    qint64 EntryCount(qint64 directory) const {
        // Named entries are counted at +12 and id entries at +14; the 8-byte entries begin at +16.
        return qint64(FImage.U16(directory + 12)) + FImage.U16(directory + 14);
    }
    qint64 FirstEntry(qint64 directory) const {
        if (EntryCount(directory) == 0)
            throw EBadImage{};
        return directory + 16;
    }
    // Starts after the named entries because id entries follow them; Need first checks that the
    // whole entry array lies in the image.
    qint64 EntryById(qint64 directory, uint32_t id) const {
        qint64 named = FImage.U16(directory + 12);
        qint64 count = EntryCount(directory);
        FImage.Need(directory + 16, count * 8);
        for (qint64 i = named; i < count; ++i)
            if (FImage.U32(directory + 16 + i * 8) == id)
                return directory + 16 + i * 8;
        throw EBadImage{};
    }
    // Offset (from the resource root) an entry points to; the flag says whether it must be a directory.
    qint64 EntryTarget(qint64 entry, bool directory) const {
        uint32_t target = FImage.U32(entry + 4);
        if (bool(target & kSubdirectoryFlag) != directory)
            throw EBadImage{};
        return target & ~kSubdirectoryFlag;
    }
    qint64 Subdirectory(qint64 root, qint64 entry) const { return root + EntryTarget(entry, true); }

    const TImage& FImage;
    TPeHeaders FHeaders;
};

// --- VS_VERSIONINFO -----------------------------------------------------------------------------------

// One block of the version tree: wLength, wValueLength, wType, the key, the value, the children.
struct TResourceBlock {
    // All offsets are relative to the start of the version resource data; End is Start plus
    // wLength.
    qint64 Start = 0;
    qint64 End = 0;
    uint16_t Type = 0;
    QString Key;
    qint64 ValueAt = 0;
    qint64 ValueBytes = 0;
    qint64 ChildrenAt = 0;
};

class TVersionTree {
public:
    explicit TVersionTree(QByteArrayView data) : FImage(data) {}

    TResourceBlock Root() const { return Block(0, FImage.Size()); }

    // Each child must fit inside the parent, otherwise Block throws. Walking stops at the parent's
    // end or at a zero length word.
    void ForEachChild(const TResourceBlock& parent,
                      const std::function<void(const TResourceBlock&)>& visit) const {
        qint64 at = parent.ChildrenAt;
        while (at + 6 <= parent.End && FImage.U16(at) != 0) { // zero length: padding up to the end
            TResourceBlock child = Block(at, parent.End);
            visit(child);
            at = Align4(child.End); // every block is at least 6 bytes long, so this ends
        }
    }

    // Text value of a String block, up to its first NUL.
    QString Text(const TResourceBlock& block) const {
        // Clamps a declared value size that runs past the block, then rounds down to whole UTF-16
        // units: ValueBytes 10 with 7 bytes left reads 6 bytes, 3 characters.
        qint64 bytes = std::min(block.ValueBytes, block.End - block.ValueAt) & ~qint64(1);
        return bytes > 0 ? Utf16(block.ValueAt, block.ValueAt + bytes).first : QString();
    }

    const TImage& Image() const { return FImage; }

private:
    // The key starts after the 6-byte header; value and children each start at the next 4-byte
    // boundary. For a block at 0 with key "AB", the key ends at 12, so ValueAt is 12. A text value
    // of 3 characters is 6 bytes, so ChildrenAt is Align4(18) = 20.
    TResourceBlock Block(qint64 at, qint64 limit) const {
        TResourceBlock b;
        b.Start = at;
        uint16_t length = FImage.U16(at);
        uint16_t valueLength = FImage.U16(at + 2);
        b.Type = FImage.U16(at + 4);
        b.End = at + length;
        if (length < 6 || b.End > limit)
            throw EBadImage{};
        auto [key, keyEnd] = Utf16(at + 6, b.End);
        b.Key = key;
        b.ValueAt = std::min(Align4(keyEnd), b.End);
        b.ValueBytes = b.Type == 1 ? qint64(valueLength) * 2 : valueLength; // text counts characters
        b.ChildrenAt = std::min(Align4(b.ValueAt + std::min(b.ValueBytes, b.End - b.ValueAt)), b.End);
        return b;
    }

    // NUL-terminated UTF-16 text starting at `at` inside [at, limit); returns the text and the offset after
    // its NUL (limit when it has none).
    std::pair<QString, qint64> Utf16(qint64 at, qint64 limit) const {
        // Stops at the first NUL or when fewer than 2 bytes remain before limit; an unterminated
        // key simply ends at the block end.
        QString text;
        qint64 p = at;
        for (; p + 2 <= limit; p += 2) {
            char16_t c = FImage.U16(p);
            if (c == 0)
                return {text, p + 2};
            text.append(QChar(c));
        }
        return {text, limit};
    }

    TImage FImage;
};

// The high word is the first part: high 0x00020005 and low 0x00010003 give 2.5.1.3.
TFileVersionInfo::TVersionParts SplitParts(uint32_t high, uint32_t low) {
    return {uint16_t(high >> 16), uint16_t(high), uint16_t(low >> 16), uint16_t(low)};
}

void ReadFixedInfo(const TVersionTree& tree, const TResourceBlock& root, TFileVersionInfo& info) {
    const TImage& image = tree.Image();
    qint64 v = root.ValueAt;
    // The fixed info is 52 bytes and begins with its signature. When it is absent or short, info
    // is left untouched and HasFixedInfo stays false; this is not an error.
    if (root.ValueBytes < 52 || !image.Has(v, 52) || v + 52 > root.End || image.U32(v) != kFixedInfoSignature)
        return;
    info.HasFixedInfo = true;
    info.FileVersion = SplitParts(image.U32(v + 8), image.U32(v + 12));
    info.ProductVersion = SplitParts(image.U32(v + 16), image.U32(v + 20));
    info.FileFlagsMask = image.U32(v + 24);
    info.FileFlags = image.U32(v + 28);
    info.FileOS = image.U32(v + 32);
    info.FileType = image.U32(v + 36);
    info.FileSubtype = image.U32(v + 40);
}

// Four lowercase hex digits each: language 0x0409 and code page 0x04b0 give "040904b0"; matching
// against table keys ignores case.
QString TranslationKey(uint16_t language, uint16_t codePage) {
    return QStringLiteral("%1%2").arg(language, 4, 16, QChar('0')).arg(codePage, 4, 16, QChar('0'));
}

// Takes the first Translation value in any VarFileInfo block; later ones are skipped by the !found
// test.
std::optional<std::pair<uint16_t, uint16_t>> FirstTranslation(const TVersionTree& tree,
                                                              const TResourceBlock& root) {
    std::optional<std::pair<uint16_t, uint16_t>> found;
    tree.ForEachChild(root, [&](const TResourceBlock& fileInfo) {
        if (fileInfo.Key != QLatin1String("VarFileInfo"))
            return;
        tree.ForEachChild(fileInfo, [&](const TResourceBlock& var) {
            qint64 end = var.ValueAt + var.ValueBytes;
            if (!found && var.Key == QLatin1String("Translation") && var.ValueBytes >= 4 && end <= var.End)
                found = std::pair(tree.Image().U16(var.ValueAt), tree.Image().U16(var.ValueAt + 2));
        });
    });
    return found;
}

// Reads exactly one string table: the one whose key matches the first translation, or the first
// table when there is no translation. Items keep file order, including duplicates.
void ReadStrings(const TVersionTree& tree, const TResourceBlock& root, TFileVersionInfo& info) {
    auto translation = FirstTranslation(tree, root);
    bool tableRead = false;
    tree.ForEachChild(root, [&](const TResourceBlock& fileInfo) {
        if (fileInfo.Key != QLatin1String("StringFileInfo"))
            return;
        tree.ForEachChild(fileInfo, [&](const TResourceBlock& table) {
            if (tableRead)
                return;
            if (translation && table.Key.compare(TranslationKey(translation->first, translation->second),
                                                 Qt::CaseInsensitive) != 0)
                return;
            tableRead = true;
            tree.ForEachChild(table, [&](const TResourceBlock& item) {
                info.Items.append({item.Key, tree.Text(item)});
            });
            // Without a translation, language and code page come from the 8-digit table key;
            // toUShort gives 0 for digits it cannot parse.
            if (!translation && table.Key.size() == 8) {
                info.Language = table.Key.left(4).toUShort(nullptr, 16);
                info.CodePage = table.Key.mid(4).toUShort(nullptr, 16);
            }
        });
    });
    if (translation) {
        info.Language = translation->first;
        info.CodePage = translation->second;
    }
}

// Fails with EBadImage when the root key is not VS_VERSION_INFO, so unrelated resource data does
// not yield an empty result.
TFileVersionInfo ParseVersionResource(QByteArrayView data) {
    TVersionTree tree(data);
    TResourceBlock root = tree.Root();
    if (root.Key != QLatin1String("VS_VERSION_INFO"))
        throw EBadImage{};
    TFileVersionInfo info;
    ReadFixedInfo(tree, root, info);
    ReadStrings(tree, root, info);
    return info;
}

// Headers that are not PE give nullopt without throwing; damage further in throws EBadImage, which
// FromBytes catches.
std::optional<TFileVersionInfo> ReadPe(const TImage& image, QByteArrayView data) {
    auto headers = PeHeaders(image);
    if (!headers)
        return std::nullopt;
    auto [offset, length] = TPeReader(image, *headers).VersionResource();
    return ParseVersionResource(data.sliced(offset, length));
}

// --- ELF images ---------------------------------------------------------------------------------------

constexpr char kElfVersionSection[] = ".qzversion";
constexpr char kElfVersionMagic[] = "QZVERSIONINFO";
constexpr uint32_t kShtNobits = 8;

struct TElfSection {
    uint32_t Name = 0;
    uint32_t Type = 0;
    uint64_t Offset = 0;
    uint64_t Size = 0;
    uint32_t Link = 0;
};

class TElfReader {
public:
    // Ident byte 4 is the class (2 means 64-bit) and byte 5 the data encoding, which must be 1
    // (little-endian). Section table offset, entry size, count and name-section index are read
    // from the class-specific header offsets.
    explicit TElfReader(const TImage& image) : FImage(image), F64(image.Bytes(4, 1)[0] == 2) {
        if (image.Bytes(5, 1)[0] != 1) // little-endian only
            throw EBadImage{};
        FTable = F64 ? image.U64(0x28) : image.U32(0x20);
        FEntrySize = image.U16(F64 ? 0x3A : 0x2E);
        FCount = image.U16(F64 ? 0x3C : 0x30);
        FNames = image.U16(F64 ? 0x3E : 0x32);
        if (FTable == 0 || FEntrySize < (F64 ? 64 : 40))
            throw EBadImage{};
        if (FCount == 0) // more than 0xff00 sections: the count is kept in section 0
            FCount = Section(0).Size;
        // 0xffff means the name-section index is too large for the header and is kept in section
        // 0's link field.
        if (FNames == 0xffff)
            FNames = Section(0).Link;
    }

    // Sections without file contents (NOBITS) are skipped; names are compared byte for byte.
    std::optional<QByteArrayView> SectionData(QByteArrayView name) const {
        TElfSection names = Section(FNames);
        for (uint64_t i = 0; i < FCount; ++i) {
            TElfSection s = Section(i);
            if (s.Type != kShtNobits && SectionName(names, s.Name) == name)
                return Range(s.Offset, s.Size);
        }
        return std::nullopt;
    }

private:
    // Bounding index by the image size, with an entry size read from 16 bits, keeps index *
    // FEntrySize from overflowing before Need checks the entry.
    TElfSection Section(uint64_t index) const {
        if (index >= uint64_t(FImage.Size()) || FTable > uint64_t(FImage.Size()))
            throw EBadImage{};
        qint64 at = qint64(FTable + index * FEntrySize);
        FImage.Need(at, F64 ? 64 : 40);
        TElfSection s;
        s.Name = FImage.U32(at);
        s.Type = FImage.U32(at + 4);
        s.Offset = F64 ? FImage.U64(at + 24) : FImage.U32(at + 16);
        s.Size = F64 ? FImage.U64(at + 32) : FImage.U32(at + 20);
        s.Link = FImage.U32(at + (F64 ? 40 : 24));
        return s;
    }

    // Both values are checked before the cast to qint64, so large unsigned sizes cannot become
    // negative offsets.
    QByteArrayView Range(uint64_t offset, uint64_t size) const {
        if (offset > uint64_t(FImage.Size()) || size > uint64_t(FImage.Size()))
            throw EBadImage{};
        return FImage.Bytes(qint64(offset), qint64(size));
    }

    // An offset outside the string table or a name without a NUL gives an empty name, which
    // matches no section name.
    QByteArrayView SectionName(const TElfSection& names, uint32_t offset) const {
        QByteArrayView table = Range(names.Offset, names.Size);
        if (offset >= table.size())
            return {};
        QByteArrayView rest = table.sliced(offset);
        qsizetype end = rest.indexOf('\0');
        return end < 0 ? QByteArrayView() : rest.first(end);
    }

    const TImage& FImage;
    bool F64;
    uint64_t FTable = 0;
    uint64_t FEntrySize = 0;
    uint64_t FCount = 0;
    uint64_t FNames = 0;
};

// Content: the magic, then name/value pairs, every text ending in NUL; padding NULs may follow.
TFileVersionInfo ParseEmbeddedVersion(QByteArrayView data) {
    QByteArrayView magic(kElfVersionMagic, sizeof(kElfVersionMagic)); // with its NUL
    if (!data.startsWith(magic))
        throw EBadImage{};
    TFileVersionInfo info;
    QByteArrayView rest = data.sliced(magic.size());
    auto next = [&rest]() -> std::optional<QString> {
        qsizetype end = rest.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        QString text = QString::fromUtf8(rest.first(end));
        rest = rest.sliced(end + 1);
        return text;
    };
    while (auto name = next()) {
        if (name->isEmpty())
            break;
        auto value = next();
        if (!value)
            break;
        info.Items.append({*name, *value});
    }
    return info;
}

std::optional<TFileVersionInfo> ReadElf(const TImage& image) {
    auto section = TElfReader(image).SectionData(kElfVersionSection);
    if (!section)
        return std::nullopt;
    return ParseEmbeddedVersion(*section);
}

// Needs the full ELF header, 0x34 bytes for 32-bit and 0x40 for 64-bit, before TElfReader reads
// it.
bool IsElfImage(const TImage& image) {
    if (!image.StartsWith(0, "\x7f"
                             "ELF") ||
        !image.Has(0, 0x34))
        return false;
    char elfClass = image.Bytes(4, 1)[0];
    return elfClass == 1 || (elfClass == 2 && image.Has(0, 0x40));
}

// Maps the file where possible so that large setups are not read into memory.
class TMappedFile {
public:
    // The view points into the mapping owned by FFile, so it is valid only while this object
    // lives. A file that cannot be opened leaves an empty view, which every caller treats as an
    // unknown format.
    explicit TMappedFile(const QString& path) : FFile(path) {
        if (!FFile.open(QIODevice::ReadOnly))
            return;
        qint64 size = FFile.size();
        if (size > 0)
            if (uchar* p = FFile.map(0, size)) {
                FView = QByteArrayView(p, size);
                return;
            }
        FCopy = FFile.readAll(); // pipes and files of /proc report no size
        FView = FCopy;
    }
    QByteArrayView View() const { return FView; }

private:
    QFile FFile;
    QByteArray FCopy;
    QByteArrayView FView;
};

} // namespace

// The name match ignores case and the first match wins. An absent name and an empty value both
// give an empty string; Contains tells them apart.
QString TFileVersionInfo::Value(const QString& name) const {
    for (const auto& [key, value] : Items)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TFileVersionInfo::Contains(const QString& name) const {
    for (const auto& item : Items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TFileVersionInfo::PartsText(const TVersionParts& parts) {
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// Parsed items are built as QStrings, so the result does not refer to data after it is returned.
std::optional<TFileVersionInfo> TFileVersionInfo::FromBytes(QByteArrayView data) {
    TImage image(data);
    try {
        switch (ExeFormatOf(data)) {
        case TExeFormat::Pe:
            return ReadPe(image, data);
        case TExeFormat::Elf:
            return ReadElf(image);
        case TExeFormat::Unknown:
            break;
        }
    } catch (const EBadImage&) {
    }
    return std::nullopt;
}

// The mapped file stays alive until FromBytes has copied everything it needs.
std::optional<TFileVersionInfo> TFileVersionInfo::Read(const QString& path) {
    TMappedFile file(path);
    return FromBytes(file.View());
}

// Gives an empty string when the file cannot be read, is not a recognised image or lacks the item.
QString ReadVersionString(const QString& path, const QString& itemName) {
    auto info = TFileVersionInfo::Read(path);
    return info ? info->Value(itemName).trimmed() : QString();
}

// PE is tried first; an image that is neither PE nor a complete ELF header reports Unknown.
TExeFormat ExeFormatOf(QByteArrayView data) {
    TImage image(data);
    try {
        if (PeHeaders(image))
            return TExeFormat::Pe;
    } catch (const EBadImage&) {
        return TExeFormat::Unknown;
    }
    return IsElfImage(image) ? TExeFormat::Elf : TExeFormat::Unknown;
}

TExeFormat ExeFormatOfFile(const QString& path) {
    TMappedFile file(path);
    return ExeFormatOf(file.View());
}
