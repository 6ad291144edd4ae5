/*
 * Lays out a tree of entries as a compound file with 512-byte sectors and writes it in one pass.
 * The constructor gives each entry a directory id, with siblings at consecutive ids, and links
 * each storage's children as a balanced red-black tree sorted by name. Layout then numbers sectors
 * in the order Emit writes the parts: mini stream, large streams, directory, mini sector table,
 * sector table, extra table sectors. Layout must run first, and both orders must stay alike,
 * because every start sector written is a position in the output.
 */
#include "workbook/cfb/cfb_writer.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SectorSize = 512;
constexpr uint32_t MiniSectorSize = 64;
constexpr uint32_t EntriesPerSector = SectorSize / 4;
constexpr uint32_t HeaderDifatEntries = 109;

uint32_t CeilDiv(uint64_t a, uint64_t b) {
    return uint32_t((a + b - 1) / b);
}

void Put16(char* p, uint16_t v) {
    qToLittleEndian(v, p);
}

void Put32(char* p, uint32_t v) {
    qToLittleEndian(v, p);
}

bool WriteAll(QIODevice& out, const char* data, qint64 size) {
    return size == 0 || out.write(data, size) == size;
}

// Zeros up to the next multiple of unit: 100 bytes in 64-byte units get 28, and 128 bytes get
// none. unit never exceeds SectorSize, so the zero block is always long enough.
bool WritePadding(QIODevice& out, qint64 written, qint64 unit) {
    static const char zeros[SectorSize] = {};
    const qint64 pad = (unit - written % unit) % unit;
    return WriteAll(out, zeros, pad);
}

} // namespace

bool TCfbWriter::Write(const TCfbEntry& root, QIODevice& out) {
    TCfbWriter writer(root);
    writer.Layout();
    return writer.Emit(out);
}

TCfbWriter::TCfbWriter(const TCfbEntry& root) {
    // Item 0 is the root. AddChildren appends a storage's children before it descends, so siblings
    // hold consecutive ids.
    FItems.push_back({&root});
    AddChildren(0);
}

void TCfbWriter::AddChildren(uint32_t parent) {
    const TCfbEntry* storage = FItems[parent].Entry;
    if (storage->Children.empty())
        return;
    std::vector<uint32_t> ids;
    for (const auto& child : storage->Children) {
        ids.push_back(uint32_t(FItems.size()));
        FItems.push_back({child.get()});
    }
    std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
        return CompareCfbNames(FItems[a].Entry->Name, FItems[b].Entry->Name) < 0;
    });
    // A balanced tree whose deepest level is red keeps every path at the same black height.
    std::vector<int> depths(ids.size());
    FItems[parent].Child = BuildTree(ids, 0, int(ids.size()) - 1, 0, depths);
    // With three children, the middle one is the root at depth 0 and the other two are red at
    // depth 1. A lone child has depth 0 and stays black.
    const int maxDepth = *std::max_element(depths.begin(), depths.end());
    for (size_t i = 0; i < ids.size(); ++i)
        FItems[ids[i]].Black = maxDepth == 0 || depths[i] < maxDepth;
    for (uint32_t id : ids)
        if (FItems[id].Entry->IsStorage)
            AddChildren(id);
}

uint32_t TCfbWriter::BuildTree(const std::vector<uint32_t>& sorted, int lo, int hi, int depth,
                               std::vector<int>& depths) {
    if (lo > hi)
        return cfb::NoStream;
    // Splitting at the middle, leaning left on even counts (0..3 gives 1), keeps the subtree
    // depths within one of each other, which the colouring in AddChildren needs.
    const int mid = lo + (hi - lo) / 2;
    const uint32_t id = sorted[size_t(mid)];
    depths[size_t(mid)] = depth;
    FItems[id].Left = BuildTree(sorted, lo, mid - 1, depth + 1, depths);
    FItems[id].Right = BuildTree(sorted, mid + 1, hi, depth + 1, depths);
    return id;
}

uint32_t TCfbWriter::Allocate(uint32_t sectors) {
    // Sectors are handed out in rising order and each gets its table entry at once, so FFat's
    // index is the sector number. Zero sectors give EndOfChain and add no entries.
    const uint32_t start = sectors ? FNextSector : cfb::EndOfChain;
    for (uint32_t i = 0; i < sectors; ++i)
        FFat.push_back(i + 1 < sectors ? FNextSector + i + 1 : cfb::EndOfChain);
    FNextSector += sectors;
    return start;
}

void TCfbWriter::Layout() {
    uint32_t miniSectors = 0;
    for (uint32_t id = 1; id < FItems.size(); ++id) {
        TDirItem& item = FItems[id];
        if (item.Entry->IsStorage)
            continue;
        item.Size = uint32_t(item.Entry->Data.size());
        if (item.Size == 0)
            continue;
        if (item.Size >= cfb::MiniStreamCutoff) {
            FBigStreams.push_back(id);
            continue;
        }
        FMiniStreams.push_back(id);
        // A 100-byte stream takes 2 mini sectors, chained one after another.
        const uint32_t count = CeilDiv(item.Size, MiniSectorSize);
        item.Start = miniSectors;
        for (uint32_t i = 0; i < count; ++i)
            FMiniFat.push_back(i + 1 < count ? miniSectors + i + 1 : cfb::EndOfChain);
        miniSectors += count;
    }
    // The mini stream lives in regular sectors: 9 mini sectors are 576 bytes and take 2 sectors.
    // The root entry records the mini stream's start and byte size.
    FMiniStreamSectors = CeilDiv(uint64_t(miniSectors) * MiniSectorSize, SectorSize);
    FItems[0].Size = miniSectors * MiniSectorSize;
    FItems[0].Start = Allocate(FMiniStreamSectors);
    for (uint32_t id : FBigStreams)
        FItems[id].Start = Allocate(CeilDiv(FItems[id].Size, SectorSize));
    FDirSectors = CeilDiv(uint64_t(FItems.size()) * cfb::DirEntrySize, SectorSize);
    FDirStart = Allocate(FDirSectors);
    FMiniFatSectors = CeilDiv(uint64_t(FMiniFat.size()) * 4, SectorSize);
    FMiniFatStart = Allocate(FMiniFatSectors);

    // The sector table covers itself and the extra table sectors that list it.
    uint32_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        // Each pass counts the sectors so far plus the table and extra sectors of the last guess,
        // until the guess holds. With 128 sectors laid out, one table sector seems enough, but
        // counting itself makes 129, so two are needed, and 130 still need two.
        const uint32_t needFat = CeilDiv(uint64_t(FNextSector) + fatSectors + difatSectors, EntriesPerSector);
        const uint32_t needDifat =
            needFat > HeaderDifatEntries ? CeilDiv(needFat - HeaderDifatEntries, EntriesPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    for (uint32_t i = 0; i < fatSectors; ++i) {
        FFatSectors.push_back(FNextSector++);
        FFat.push_back(cfb::FatSect);
    }
    FDifatSectors = difatSectors;
    FDifatStart = difatSectors ? FNextSector : cfb::EndOfChain;
    for (uint32_t i = 0; i < difatSectors; ++i) {
        ++FNextSector;
        FFat.push_back(cfb::DifSect);
    }
    // FFat holds one entry per sector so far, which the loop keeps within the table's sectors; the
    // rest are free.
    FFat.resize(size_t(fatSectors) * EntriesPerSector, cfb::FreeSect);
}

QByteArray TCfbWriter::HeaderBytes() const {
    QByteArray header(SectorSize, '\0');
    char* p = header.data();
    std::memcpy(p, cfb::Signature, sizeof cfb::Signature);
    // Version 3, with 512-byte sectors (shift 9) and 64-byte mini sectors (shift 6). The directory
    // sector count at 0x28 stays zero, as version 3 requires.
    Put16(p + 0x18, 0x3E);
    Put16(p + 0x1A, 3);
    Put16(p + 0x1C, 0xFFFE);
    Put16(p + 0x1E, 9);
    Put16(p + 0x20, 6);
    Put32(p + 0x2C, uint32_t(FFatSectors.size()));
    Put32(p + 0x30, FDirStart);
    Put32(p + 0x38, cfb::MiniStreamCutoff);
    Put32(p + 0x3C, FMiniFatStart);
    Put32(p + 0x40, FMiniFatSectors);
    Put32(p + 0x44, FDifatStart);
    Put32(p + 0x48, FDifatSectors);
    for (uint32_t i = 0; i < HeaderDifatEntries; ++i)
        Put32(p + 0x4C + 4 * i, i < FFatSectors.size() ? FFatSectors[i] : cfb::FreeSect);
    return header;
}

QByteArray TCfbWriter::DirectoryBytes() const {
    QByteArray dir(qsizetype(FDirSectors) * SectorSize, '\0');
    for (uint32_t id = 0; id < FDirSectors * (SectorSize / cfb::DirEntrySize); ++id) {
        char* p = dir.data() + qsizetype(id) * cfb::DirEntrySize;
        if (id >= FItems.size()) {
            Put32(p + 0x44, cfb::NoStream);
            Put32(p + 0x48, cfb::NoStream);
            Put32(p + 0x4C, cfb::NoStream);
            continue;
        }
        const TDirItem& item = FItems[id];
        const QString name = id == 0 ? QStringLiteral("Root Entry") : item.Entry->Name;
        for (qsizetype i = 0; i < name.size(); ++i)
            Put16(p + 2 * i, name[i].unicode());
        // The length counts bytes including the terminating zero: Root Entry has 10 characters, so
        // 22.
        Put16(p + 0x40, uint16_t((name.size() + 1) * 2));
        p[0x42] = char(id == 0 ? 5 : item.Entry->IsStorage ? 1 : 2);
        p[0x43] = char(item.Black ? 1 : 0);
        Put32(p + 0x44, item.Left);
        Put32(p + 0x48, item.Right);
        Put32(p + 0x4C, item.Child);
        if (item.Entry->Clsid.size() == 16)
            std::memcpy(p + 0x50, item.Entry->Clsid.constData(), 16);
        // Storages below the root carry no data. The root carries the mini stream's start and
        // size, and an empty stream carries EndOfChain and 0.
        Put32(p + 0x74, item.Entry->IsStorage && id != 0 ? 0 : item.Start);
        Put32(p + 0x78, item.Entry->IsStorage && id != 0 ? 0 : item.Size);
    }
    return dir;
}

// The table as it is held, then free entries to the end of its sectors: no copy of a table that holds
// an entry per sector of the file.
bool TCfbWriter::WriteTable(QIODevice& out, const std::vector<uint32_t>& table, uint32_t sectors) const {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the table goes out as it is held");
    // The mini sector table is held unpadded: 10 entries in one sector are followed by 118 free
    // ones, written at most a sector at a time. Layout already padded the sector table, so nothing
    // follows it.
    const size_t entries = size_t(sectors) * EntriesPerSector;
    const size_t held = std::min(table.size(), entries);
    if (!WriteAll(out, reinterpret_cast<const char*>(table.data()), qint64(held) * 4))
        return false;
    char free[SectorSize];
    for (size_t i = 0; i < EntriesPerSector; ++i)
        Put32(free + 4 * i, cfb::FreeSect);
    for (size_t left = entries - held; left > 0;) {
        const size_t count = std::min<size_t>(left, EntriesPerSector);
        if (!WriteAll(out, free, qint64(count) * 4))
            return false;
        left -= count;
    }
    return true;
}

QByteArray TCfbWriter::DifatBytes() const {
    QByteArray bytes(qsizetype(FDifatSectors) * SectorSize, Qt::Uninitialized);
    // Numbers continue after the 109 in the header, and each sector spends its last entry on the
    // link to the next. With 300 table sectors, the first sector lists 127, and the second lists
    // 64 and then free entries.
    size_t next = HeaderDifatEntries;
    for (uint32_t s = 0; s < FDifatSectors; ++s) {
        char* p = bytes.data() + qsizetype(s) * SectorSize;
        for (uint32_t i = 0; i + 1 < EntriesPerSector; ++i, ++next)
            Put32(p + 4 * i, next < FFatSectors.size() ? FFatSectors[next] : cfb::FreeSect);
        Put32(p + SectorSize - 4, s + 1 < FDifatSectors ? FDifatStart + s + 1 : cfb::EndOfChain);
    }
    return bytes;
}

bool TCfbWriter::Emit(QIODevice& out) const {
    if (!WriteAll(out, HeaderBytes().constData(), SectorSize))
        return false;
    qint64 mini = 0;
    // Each small stream is padded to whole mini sectors, so it lands at the mini sector Layout
    // gave it. The whole mini stream is then padded to its regular sectors.
    for (uint32_t id : FMiniStreams) {
        const QByteArray& data = FItems[id].Entry->Data;
        if (!WriteAll(out, data.constData(), data.size()) || !WritePadding(out, data.size(), MiniSectorSize))
            return false;
        mini += qint64(CeilDiv(data.size(), MiniSectorSize)) * MiniSectorSize;
    }
    if (!WritePadding(out, mini, SectorSize))
        return false;
    for (uint32_t id : FBigStreams) {
        const QByteArray& data = FItems[id].Entry->Data;
        if (!WriteAll(out, data.constData(), data.size()) || !WritePadding(out, data.size(), SectorSize))
            return false;
    }
    const QByteArray directory = DirectoryBytes();
    const QByteArray difat = DifatBytes();
    return WriteAll(out, directory.constData(), directory.size()) &&
           WriteTable(out, FMiniFat, FMiniFatSectors) &&
           WriteTable(out, FFat, uint32_t(FFatSectors.size())) &&
           WriteAll(out, difat.constData(), difat.size());
}
