/*
 * Finds a zip's central directory from its end record or the ZIP64 form of it, reads each central
 * entry's sizes and local header offset, and turns them into byte ranges running from the local
 * header to the end of the compressed data. FindDirectory also gives the count of bytes standing
 * before the archive, which Read adds to every stored offset. Overlap sorts those ranges to find
 * entries that share bytes. A malformed or truncated field makes Read return nullopt rather than
 * throw.
 */
#include "foundation/archive/zip_layout.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace {

// Record signatures and the fixed sizes of the records; names, extras and comments follow the
// fixed parts.
constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 End64LocatorSignature = 0x07064b50;
constexpr quint32 End64Signature = 0x06064b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint32 LocalSignature = 0x04034b50;
constexpr qint64 EndSize = 22;
constexpr qint64 CentralSize = 46;
constexpr qint64 LocalSize = 30;

// Little-endian field readers with no bounds check: each caller keeps the read inside b.
quint16 U16(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64(const QByteArray& b, qint64 at) {
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// The archive's bytes, mapped where the system allows it: a package of 100,000 entries has as many local
// headers to read.
class TArchiveBytes {
public:
    // An empty file, or one that cannot be mapped, leaves FMap null and is read through seek and
    // read instead.
    explicit TArchiveBytes(QFile& AFile)
        : FFile(AFile), FSize(AFile.size()), FMap(FSize > 0 ? AFile.map(0, FSize) : nullptr) {}
    qint64 size() const { return FSize; }

    // Near the end it returns fewer bytes than asked and past it none; callers compare the size
    // they got.
    QByteArray ReadAt(quint64 at, qint64 size) {
        if (at > quint64(FSize))
            return {};
        if (FMap)
            return QByteArray(reinterpret_cast<const char*>(FMap) + at, qint64(std::min<quint64>(quint64(size), quint64(FSize) - at)));
        if (!FFile.seek(qint64(at)))
            return {};
        return FFile.read(size);
    }

private:
    QFile& FFile;
    qint64 FSize;
    const uchar* FMap;
};

QByteArray ReadAt(TArchiveBytes& file, quint64 at, qint64 size) {
    return file.ReadAt(at, size);
}

struct TDirectory {
    quint64 Offset = 0;
    quint64 Size = 0;
    quint64 Count = 0;
    qint64 Shift = 0; // bytes before the archive (a self-extracting program)
};

// The end record's 22 fixed bytes plus a comment of at most 0xFFFF bytes bound the search: a
// 1,000,000-byte file is searched from byte 934,443 on.
std::optional<TDirectory> FindDirectory(TArchiveBytes& file) {
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - EndSize - 0xFFFF);
    const QByteArray tail = ReadAt(file, quint64(from), size - from);
    // The place nearest the end is tried first, and the first signature found there decides the
    // result.
    for (qint64 at = tail.size() - EndSize; at >= 0; --at) {
        if (U32(tail, at) != EndSignature)
            continue;
        // The directory's offset, size and entry count as the 32-bit end record gives them.
        TDirectory dir{U32(tail, at + 16), U32(tail, at + 12), U16(tail, at + 10), 0};
        const qint64 endAt = from + at;
        quint64 dirEnd = quint64(endAt);
        // A ZIP64 locator sits 20 bytes before the end record; when present, the 64-bit fields of
        // the ZIP64 end record replace the 32-bit ones.
        if (at >= 20 && U32(tail, at - 20) == End64LocatorSignature) {
            // Where the locator says, or right before it in an archive behind a program.
            const std::optional<quint64> found = [&]() -> std::optional<quint64> {
                // The second place is 56 bytes before the locator, where the fixed ZIP64 end
                // record lies when stored offsets are off by bytes placed before the archive.
                for (const quint64 place : {U64(tail, at - 12), quint64(std::max<qint64>(0, endAt - 20 - 56)),})
                    if (const QByteArray head = ReadAt(file, place, 4); head.size() == 4 && U32(head, 0) == End64Signature)
                        return place;
                return std::nullopt;
            }();
            const QByteArray end64 = found ? ReadAt(file, *found, 56) : QByteArray();
            if (end64.size() < 56)
                return std::nullopt;
            dir = {U64(end64, 48), U64(end64, 40), U64(end64, 32), 0};
            dirEnd = *found;
        }
        // The directory must end before the end record or ZIP64 record; the gap left is the size
        // of the bytes before the archive. Example: offset 1,000, size 200, end record at 1,700
        // gives Shift 500.
        if (dir.Offset + dir.Size > dirEnd)
            return std::nullopt;
        dir.Shift = qint64(dirEnd - dir.Offset - dir.Size);
        return dir;
    }
    return std::nullopt;
}

// The 64-bit sizes and offset of a central entry whose 32-bit fields are full.
void ReadZip64Extra(const QByteArray& extra, quint64& compressed, quint64& uncompressed, quint64& local) {
    // Walks the extra field's id and length blocks; in the ZIP64 block the 64-bit values come in a
    // fixed order, each present only when its 32-bit field is all ones, so the read position
    // advances only past fields that were full.
    for (qint64 at = 0; at + 4 <= extra.size();) {
        const quint16 id = U16(extra, at);
        const quint16 length = U16(extra, at + 2);
        if (id == 0x0001) {
            qint64 field = at + 4;
            const qint64 end = std::min<qint64>(field + length, extra.size());
            for (quint64* value : {&uncompressed, &compressed, &local})
                if (*value == 0xFFFFFFFFu && field + 8 <= end) {
                    *value = U64(extra, field);
                    field += 8;
                }
            return;
        }
        // A length running past the data ends the loop at the next bounds check.
        at += 4 + length;
    }
}

} // namespace

std::optional<TZipLayout> TZipLayout::Read(const QString& AZipFile) {
    QFile archive(AZipFile);
    if (!archive.open(QIODevice::ReadOnly))
        return std::nullopt;
    TArchiveBytes file(archive);
    const auto dir = FindDirectory(file);
    if (!dir)
        return std::nullopt;
    // A short read means the directory does not fit in the file.
    const QByteArray central = ReadAt(file, dir->Offset + quint64(dir->Shift), qint64(dir->Size));
    if (quint64(central.size()) != dir->Size)
        return std::nullopt;
    TZipLayout layout;
    qint64 at = 0;
    // Count comes from the file, but each pass first checks for a whole central header inside the
    // read directory, so an inflated count stops at the first missing one.
    for (quint64 i = 0; i < dir->Count; ++i) {
        if (at + CentralSize > central.size() || U32(central, at) != CentralSignature)
            return std::nullopt;
        quint64 compressed = U32(central, at + 20);
        quint64 uncompressed = U32(central, at + 24);
        const quint16 nameLength = U16(central, at + 28);
        const quint16 extraLength = U16(central, at + 30);
        const quint16 commentLength = U16(central, at + 32);
        quint64 local = U32(central, at + 42);
        if (at + CentralSize + nameLength + extraLength + commentLength > central.size())
            return std::nullopt;
        const QString name = QString::fromUtf8(central.mid(at + CentralSize, nameLength));
        ReadZip64Extra(central.mid(at + CentralSize + nameLength, extraLength), compressed, uncompressed, local);
        at += CentralSize + nameLength + extraLength + commentLength;

        // The data start uses the local header's own name and extra lengths, which may differ from
        // the central ones. Example: header at 100, name 8, extra 0, 500 compressed bytes gives
        // End 100 + 30 + 8 + 0 + 500 = 638.
        const quint64 start = local + quint64(dir->Shift);
        const QByteArray header = ReadAt(file, start, LocalSize);
        if (header.size() < LocalSize || U32(header, 0) != LocalSignature)
            return std::nullopt;
        const quint64 data = start + LocalSize + U16(header, 26) + U16(header, 28);
        layout.FEntries.push_back({start, data + compressed, name});
    }
    return layout;
}

// After sorting by start, an entry starting inside an earlier one also starts inside the entry
// right after that earlier one, so comparing neighbours finds every overlap; equal starts always
// count, since End lies past Start.
std::optional<std::pair<QString, QString>> TZipLayout::Overlap() const {
    std::vector<const TEntry*> byStart;
    for (const TEntry& entry : FEntries)
        byStart.push_back(&entry);
    std::sort(byStart.begin(), byStart.end(), [](const TEntry* a, const TEntry* b) { return a->Start < b->Start; });
    for (size_t i = 1; i < byStart.size(); ++i)
        if (byStart[i]->Start < byStart[i - 1]->End)
            return std::make_pair(byStart[i - 1]->Name, byStart[i]->Name);
    return std::nullopt;
}
