/*
 * Parses a compound file into a tree of TCfbEntry. Every byte comes through FSource, a function
 * that reads at an offset, built from a memory block, a QIODevice, or pread on a read-only QFile's
 * handle. ReadAll runs the steps in dependency order. The header gives the sector sizes and the
 * sectors of the sector table, which may continue in a chain of extra sectors. That table then
 * locates the directory and the mini stream with its own table, and finally the directory's
 * sibling trees are walked into storages and streams. FUsed, FMiniUsed and FVisited mark sectors
 * and entries already claimed, so loops and overlapping chains raise ECfbFormatError, whose flag
 * marks errors inside one stream's data.
 */
#include "workbook/cfb/cfb_reader.h"

#include "workbook/core/read_fully.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Decodes little-endian byte by byte, independent of host byte order and alignment.
uint16_t Get16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

uint32_t Get32(const char* p) {
    return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16;
}

[[noreturn]] void Fail(const char* what, bool inStream = false) {
    throw ECfbFormatError(QString::fromLatin1(what), inStream);
}

constexpr int MaxStorageDepth = 256;

// A table of a page or more takes a medium block at once: a fresh process faults it in with the large
// page the stream's window lies in, where the heap would fault in its pages one by one.
void ReserveTable(TGrowArray<uint32_t>& table, size_t count) {
    if (count * sizeof(uint32_t) >= 4096)
        count = std::max(count, TMediumBlock::ReservedFrom / sizeof(uint32_t));
    table.reserve(count);
}

// Up to count bytes of the device from offset.
qint64 ReadAt(QIODevice& device, qint64 offset, char* dest, qint64 count) {
    // A failed seek yields 0 bytes, which CopyAt then reads as zeros.
    return device.seek(offset) ? ReadFully(device, dest, count) : 0;
}

auto DeviceSource(QIODevice& device) {
    // The lambda holds a reference, so the device must stay alive and open as long as the source
    // is used.
    return [&device](qint64 offset, char* dest, qint64 count) { return ReadAt(device, offset, dest, count); };
}

// Up to count bytes of the open file handle from offset, with pread: one call where a seek and a read
// take two, and a call costs microseconds (hundreds of them for a file of a million cells).
qint64 PreadAt(int handle, qint64 offset, char* dest, qint64 count) {
    qint64 done = 0;
    // Short reads continue from where they stopped and an interrupted call is retried; end of file
    // or any other error ends the loop with what was read so far.
    while (done < count) {
        const ssize_t got = ::pread(handle, dest + done, size_t(count - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// A file opened for reading only is read by its handle; any other through the device. The file comes
// typed from the caller: a qobject_cast from QIODevice fails in a program built as PIE, whose copy of
// QFile's meta-object is not the one Qt's QFile answers with.
std::function<qint64(qint64, char*, qint64)> FileSource(QFile& file) {
    const int handle = file.handle();
    if (handle < 0 || (file.openMode() & QIODevice::ReadWrite) != QIODevice::ReadOnly)
        return DeviceSource(file);
    // The handle is captured by value, so the QFile must stay open while any source made from it,
    // such as an on-demand stream, is still read.
    return [handle](qint64 offset, char* dest, qint64 count) { return PreadAt(handle, offset, dest, count); };
}

} // namespace

// The memory source copies only what lies inside the block; reads past size return fewer bytes,
// and CopyAt zero-fills the rest.
std::unique_ptr<TCfbEntry> TCfbReader::Read(const char* data, qint64 size) {
    const auto source = [data, size](qint64 offset, char* dest, qint64 count) {
        const qint64 available = std::clamp<qint64>(size - offset, 0, count);
        if (available > 0)
            std::memcpy(dest, data + offset, size_t(available));
        return available;
    };
    return TCfbReader(source, size).ReadAll();
}

std::unique_ptr<TCfbEntry> TCfbReader::Read(QIODevice& device) {
    return TCfbReader(DeviceSource(device), device.size()).ReadAll();
}

std::unique_ptr<TCfbEntry> TCfbReader::Read(QFile& file) {
    return TCfbReader(FileSource(file), file.size()).ReadAll();
}

std::unique_ptr<TCfbEntry> TCfbReader::ReadOnDemand(QFile& file, qint64 onDemandFrom) {
    TCfbReader reader(FileSource(file), file.size());
    // The threshold is raised to at least 4096 bytes. Smaller streams sit in the mini stream,
    // which is held in memory, so only regular-sector streams can be read on demand.
    reader.FOnDemandFrom = std::max<qint64>(onDemandFrom, cfb::MiniStreamCutoff);
    return reader.ReadAll();
}

std::unique_ptr<TCfbEntry> TCfbReader::ReadAll() {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    // DirEntry needs the directory already read, and ReadMiniStream follows chains through the
    // FAT, hence this order.
    const TDirEntry rootEntry = DirEntry(0);
    if (rootEntry.Type != 5)
        Fail("first directory entry is not the root");
    ReadMiniStream();
    auto root = std::make_unique<TCfbEntry>();
    root->Name = rootEntry.Name;
    root->IsStorage = true;
    root->Clsid = rootEntry.Clsid;
    // Marking the root as seen turns any sibling or child link back to entry 0 into a broken tree.
    FVisited[0] = true;
    FillStorage(*root, rootEntry.Child, 0);
    return root;
}

void TCfbReader::ReadHeader() {
    if (FSize < cfb::HeaderSize)
        Fail("truncated header");
    char header[cfb::HeaderSize];
    CopyAt(0, header, cfb::HeaderSize);
    if (std::memcmp(header, cfb::Signature, sizeof cfb::Signature) != 0)
        Fail("not a compound file");
    if (Get16(header + 0x1C) != 0xFFFE)
        Fail("bad byte order mark");
    FSectorShift = Get16(header + 0x1E);
    FMiniSectorShift = Get16(header + 0x20);
    // Only 512- or 4096-byte sectors with 64-byte mini sectors are accepted. 4096-byte sectors
    // mark version 4, whose entries carry a 64-bit size.
    if ((FSectorShift != 9 && FSectorShift != 12) || FMiniSectorShift != 6)
        Fail("bad sector size");
    FVersion4 = FSectorShift == 12;
    const qint64 sectorSize = qint64(1) << FSectorShift;
    // This counts the sectors after the first, header-sized one, including a partial last sector.
    // A 5220-byte file with 512-byte sectors has 4708 bytes past the header, 9 full sectors plus
    // 100 bytes, so 10.
    const qint64 sectors = FSize > sectorSize ? (FSize - sectorSize + sectorSize - 1) / sectorSize : 0;
    FSectorCount = uint32_t(std::min<qint64>(sectors, cfb::MaxRegSect));
    FNumFat = Get32(header + 0x2C);
    FFirstDir = Get32(header + 0x30);
    FFirstMiniFat = Get32(header + 0x3C);
    FFirstDifat = Get32(header + 0x44);
    std::memcpy(FHeaderDifat, header + 0x4C, sizeof FHeaderDifat);
    // Each table sector is itself a sector of the file, so more of them than the file has sectors
    // cannot be right.
    if (FNumFat == 0 || FNumFat > FSectorCount)
        Fail("sector table size past the file");
    FUsed.assign(FSectorCount, false);
}

void TCfbReader::ReadFat() {
    // Entries are 4 bytes: 128 per 512-byte sector, 1024 per 4096-byte sector.
    const uint32_t perSector = uint32_t(1) << (FSectorShift - 2);
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(FNumFat);
    // The header lists the first 109 table sectors; any more come from the chain below.
    for (uint32_t i = 0; i < 109 && fatSectors.size() < FNumFat; ++i)
        fatSectors.push_back(Get32(FHeaderDifat + 4 * i));
    std::vector<bool> difatSeen(FSectorCount, false);
    QByteArray sector(qsizetype(1) << FSectorShift, Qt::Uninitialized);
    for (uint32_t next = FFirstDifat; fatSectors.size() < FNumFat;) {
        // difatSeen stops a chain that loops back on itself.
        if (next >= FSectorCount || difatSeen[next])
            Fail("broken chain of extra sector-table sectors");
        difatSeen[next] = true;
        CopyAt(SectorOffset(next), sector.data(), sector.size());
        // Each extra sector holds perSector - 1 table sector numbers, and its last word links to
        // the next extra sector.
        for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < FNumFat; ++i)
            fatSectors.push_back(Get32(sector.constData() + 4 * i));
        next = Get32(sector.constData() + 4 * (perSector - 1));
    }
    for (uint32_t fatSector : fatSectors)
        if (fatSector >= FSectorCount)
            Fail("sector table past the file");
    // Straight into the table: it holds an entry per sector of the file.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the table is read as it is held");
    // For example, 2 table sectors of 512 bytes give 256 entries, one per sector number.
    const size_t entries = size_t(FNumFat) * perSector;
    ReserveTable(FFat, entries);
    CopyChain(fatSectors, qint64(FNumFat) << FSectorShift, reinterpret_cast<char*>(FFat.extend(entries)));
}

void TCfbReader::ReadDirectory() {
    // A count of -1 follows the chain to its end marker, which is any value above MaxRegSect.
    const auto chain = Chain(FFirstDir, -1, false);
    if (chain.empty())
        Fail("no directory");
    FDirectory = ChainBytes(chain, qint64(chain.size()) << FSectorShift);
    // There is one flag per 128-byte entry; a 512-byte directory sector holds 4 entries.
    FVisited.assign(size_t(FDirectory.size() / cfb::DirEntrySize), false);
}

void TCfbReader::ReadMiniStream() {
    const TDirEntry root = DirEntry(0);
    // An empty root stream means there is no mini stream. FMiniUsed then stays unsized, and any
    // mini chain fails as past the mini stream.
    if (root.Size == 0)
        return;
    // The root's size is rounded up to whole sectors: 3000 bytes at 512 per sector take 6.
    const qint64 sectors = qint64((root.Size + (uint64_t(1) << FSectorShift) - 1) >> FSectorShift);
    FMiniStream = ChainBytes(Chain(root.Start, sectors, false), qint64(root.Size));
    FMiniUsed.assign(size_t(FMiniStream.size() >> FMiniSectorShift), false);
    // A first mini-table sector above MaxRegSect means there is no mini table; FMiniFat stays
    // empty and every mini chain fails.
    if (FFirstMiniFat > cfb::MaxRegSect)
        return;
    const QByteArray table = [this] {
        const auto chain = Chain(FFirstMiniFat, -1, false);
        return ChainBytes(chain, qint64(chain.size()) << FSectorShift);
    }();
    // The mini table is decoded word by word with Get32, unlike the main table, which is copied as
    // it lies.
    FMiniFat.resize(size_t(table.size() / 4));
    for (size_t i = 0; i < FMiniFat.size(); ++i)
        FMiniFat[i] = Get32(table.constData() + 4 * i);
}

TCfbReader::TDirEntry TCfbReader::DirEntry(uint32_t id) const {
    if (id >= FVisited.size())
        Fail("directory entry past the directory");
    const char* p = FDirectory.constData() + qsizetype(id) * cfb::DirEntrySize;
    TDirEntry entry;
    // The name length is in bytes and includes the terminating null: "Workbook" stores 18 and
    // yields 8 units. Lengths are capped at the 64-byte field.
    const int nameBytes = std::min<int>(Get16(p + 0x40), 64);
    const int units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
    entry.Name.resize(units);
    for (int i = 0; i < units; ++i)
        entry.Name[i] = QChar(Get16(p + 2 * i));
    entry.Type = uint8_t(p[0x42]);
    entry.Left = Get32(p + 0x44);
    entry.Right = Get32(p + 0x48);
    entry.Child = Get32(p + 0x4C);
    entry.Clsid = QByteArray(p + 0x50, 16);
    entry.Start = Get32(p + 0x74);
    entry.Size = Get32(p + 0x78);
    // Version 3 files may carry anything in the high half of the size.
    if (FVersion4)
        entry.Size |= uint64_t(Get32(p + 0x7C)) << 32;
    return entry;
}

void TCfbReader::FillStorage(TCfbEntry& storage, uint32_t firstChild, int depth) {
    // Depth counts nested storages only, each handled by a recursive call; siblings are walked
    // iteratively below.
    if (depth > MaxStorageDepth)
        Fail("storages nested too deep");
    // In-order walk of the sibling tree without recursion: damaged trees can be very deep.
    std::vector<uint32_t> stack;
    uint32_t id = firstChild;
    while (id != cfb::NoStream || !stack.empty()) {
        while (id != cfb::NoStream) {
            // An entry seen before, through any storage, means a loop or a shared subtree.
            if (id >= FVisited.size() || FVisited[id])
                Fail("broken directory tree");
            FVisited[id] = true;
            stack.push_back(id);
            id = DirEntry(id).Left;
        }
        // Children are added in tree order: the left subtree first, then the entry itself, then
        // its right subtree.
        const TDirEntry entry = DirEntry(stack.back());
        stack.pop_back();
        // Type 1 is a storage and type 2 a stream. Other types add nothing, but their right
        // siblings are still followed.
        if (entry.Type == 1) {
            TCfbEntry* child = storage.AddChild(entry.Name, true);
            child->Clsid = entry.Clsid;
            FillStorage(*child, entry.Child, depth + 1);
        } else if (entry.Type == 2 && FOnDemandFrom >= 0 && entry.Size >= uint64_t(FOnDemandFrom) &&
                   entry.Size <= uint64_t(std::numeric_limits<int32_t>::max())) {
            // Streams at or above FOnDemandFrom get a source over their sector chain instead of
            // data, but the chain is still followed and checked now. Streams over the int32 limit
            // fall through to StreamData, which fails.
            storage.AddChild(entry.Name, false)->Source = std::make_shared<TCfbStreamSource>(
                FSource, StreamChain(entry), FSectorShift, qint64(entry.Size));
        } else if (entry.Type == 2) {
            storage.AddChild(entry.Name, false)->Data = StreamData(entry);
        }
        id = entry.Right;
    }
}

QByteArray TCfbReader::StreamData(const TDirEntry& entry) {
    if (entry.Size > uint64_t(std::numeric_limits<int32_t>::max()))
        Fail("stream too large", true);
    const qint64 size = qint64(entry.Size);
    if (size == 0)
        return {};
    // Streams of 4096 bytes or more lie in regular sectors; smaller ones lie in 64-byte mini
    // sectors of the mini stream.
    if (entry.Size >= cfb::MiniStreamCutoff)
        return ChainBytes(StreamChain(entry), size);
    const qint64 miniSize = qint64(1) << FMiniSectorShift;
    // A 100-byte stream takes 2 mini sectors, and the loop copies 64 bytes, then the remaining 36.
    const auto chain = MiniChain(entry.Start, (size + miniSize - 1) / miniSize);
    QByteArray data(size, Qt::Uninitialized);
    for (size_t i = 0; i < chain.size(); ++i) {
        const qint64 at = qint64(i) * miniSize;
        std::memcpy(data.data() + at, FMiniStream.constData() + (qint64(chain[i]) << FMiniSectorShift),
                    size_t(std::min(miniSize, size - at)));
    }
    return data;
}

TSectorChain TCfbReader::StreamChain(const TDirEntry& entry) {
    const qint64 sectors = (qint64(entry.Size) + (qint64(1) << FSectorShift) - 1) >> FSectorShift;
    return Chain(entry.Start, sectors, true);
}

TSectorChain TCfbReader::Chain(uint32_t start, qint64 count, bool inStream) {
    // Only sector numbers covered by both the table and the file can be followed.
    const uint32_t limit = uint32_t(std::min<size_t>(FFat.size(), FSectorCount));
    // A count larger than the followable sectors fails before any memory is reserved for it.
    if (count > qint64(limit))
        Fail("stream size past the file", inStream);
    TSectorChain chain;
    if (count > 0)
        ReserveTable(chain, size_t(count));
    uint32_t sector = start;
    // With a count, the chain takes exactly that many sectors whatever the table says after them;
    // with -1 it stops at the first end marker.
    while (count < 0 ? sector <= cfb::MaxRegSect : qint64(chain.size()) < count) {
        if (sector >= limit)
            Fail("sector chain past the file", inStream);
        // FUsed stays set across calls, so a sector claimed twice, by two chains or by one, is an
        // error.
        if (FUsed[sector])
            Fail("sector chain runs into itself or another chain", inStream);
        FUsed[sector] = true;
        chain.push_back(sector);
        sector = FFat[sector];
    }
    return chain;
}

std::vector<uint32_t> TCfbReader::MiniChain(uint32_t start, qint64 count) {
    const uint32_t limit = uint32_t(std::min(FMiniFat.size(), FMiniUsed.size()));
    if (count > qint64(limit))
        Fail("stream size past the mini stream", true);
    std::vector<uint32_t> chain;
    chain.reserve(size_t(count));
    // This follows the same rules as Chain, over the mini table and always with a count. The limit
    // is the smaller of the mini table's length and the mini stream's sector count.
    for (uint32_t sector = start; qint64(chain.size()) < count; sector = FMiniFat[sector]) {
        if (sector >= limit)
            Fail("mini sector chain past the mini stream", true);
        if (FMiniUsed[sector])
            Fail("mini sector chain runs into itself or another chain", true);
        FMiniUsed[sector] = true;
        chain.push_back(sector);
    }
    return chain;
}

QByteArray TCfbReader::ChainBytes(std::span<const uint32_t> chain, qint64 size) const {
    QByteArray data(size, Qt::Uninitialized);
    CopyChain(chain, size, data.data());
    return data;
}

void TCfbReader::CopyChain(std::span<const uint32_t> chain, qint64 size, char* dest) const {
    const qint64 sectorSize = qint64(1) << FSectorShift;
    // Copy runs of adjacent sectors at once: streams we and most writers make are contiguous.
    size_t i = 0;
    // The loop stops once size bytes are copied, even if the chain is longer. For chain 7, 8, 9,
    // 20 with size 1800 and 512-byte sectors, it makes one 1536-byte copy from sector 7, then
    // copies 264 bytes from sector 20.
    while (i < chain.size() && (qint64(i) << FSectorShift) < size) {
        size_t run = 1;
        while (i + run < chain.size() && chain[i + run] == chain[i] + run)
            ++run;
        const qint64 at = qint64(i) << FSectorShift;
        CopyAt(SectorOffset(chain[i]), dest + at, std::min(qint64(run) * sectorSize, size - at));
        i += run;
    }
}

void TCfbReader::CopyAt(qint64 offset, char* dest, qint64 count) const {
    // The last sector of a file is often cut short; what is missing reads as zeros.
    const qint64 available = std::clamp<qint64>(FSource(offset, dest, count), 0, count);
    // A negative result from the source counts as 0 bytes.
    if (available < count)
        std::memset(dest + available, 0, size_t(count - available));
}
