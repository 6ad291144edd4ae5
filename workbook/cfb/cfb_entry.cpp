/*
 * Holds the in-memory directory tree of a compound file, plus the reader for streams left in the
 * file. TCfbStreamSource maps a stream position to file offsets through the stream's sector chain
 * and reads through the supplied function, merging adjacent sectors into one call. TCfbEntry owns
 * its children and finds them with CompareCfbNames, the case-insensitive, length-first sibling
 * order.
 */
#include "workbook/cfb/cfb_entry.h"

#include <algorithm>
#include <cstring>

qint64 TCfbStreamSource::Read(qint64 APosition, char* Dest, qint64 Count) const {
    // Count is cut to what the stream still holds: with size 5000 and position 4900, a Count of
    // 512 reads 100, and a position past the end reads 0.
    Count = std::clamp<qint64>(FSize - APosition, 0, Count);
    const qint64 sectorSize = qint64(1) << FSectorShift;
    for (qint64 done = 0; done < Count;) {
        const qint64 at = APosition + done;
        const size_t index = size_t(at >> FSectorShift);
        // A run of adjacent sectors is read at once: streams we and most writers make are contiguous.
        size_t run = 1;
        // The run stops at a gap in sector numbers or once it covers the rest of the read, so at
        // most one sector beyond the request is joined.
        while (index + run < FChain.size() && FChain[index + run] == FChain[index] + run &&
               (qint64(run) << FSectorShift) < Count - done + sectorSize)
            ++run;
        const qint64 inSector = at & (sectorSize - 1);
        const qint64 piece = std::min(Count - done, (qint64(run) << FSectorShift) - inSector);
        // Sector n starts at (n + 1) << shift, past the header's sector: with 512-byte sectors,
        // sector 3 is at offset 2048.
        const qint64 offset = ((qint64(FChain[index]) + 1) << FSectorShift) + inSector;
        const qint64 got = std::clamp<qint64>(FReadAt(offset, Dest + done, piece), 0, piece);
        if (got < piece)
            std::memset(Dest + done + got, 0, size_t(piece - got));
        done += piece;
    }
    // The clamped Count is returned even where zeros stood in for bytes the file lacked.
    return Count;
}

TCfbEntry* TCfbEntry::FindChild(const QString& name) const {
    for (const auto& child : Children)
        if (CompareCfbNames(child->Name, name) == 0)
            return child.get();
    return nullptr;
}

TCfbEntry* TCfbEntry::AddChild(const QString& name, bool isStorage) {
    auto entry = std::make_unique<TCfbEntry>();
    entry->Name = name;
    entry->IsStorage = isStorage;
    // Duplicate names are not checked. The returned pointer stays valid as Children grows, since
    // each entry lives in its own allocation.
    Children.push_back(std::move(entry));
    return Children.back().get();
}

int CompareCfbNames(const QString& a, const QString& b) {
    // Length decides first, so "ZZ" sorts before "AAA". Equal lengths compare unit by unit
    // upper-cased, so "abc" equals "ABC".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t ca = a[i].toUpper().unicode();
        const char16_t cb = b[i].toUpper().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

bool ValidCfbName(const QString& name) {
    if (name.isEmpty() || name.size() > cfb::MaxNameLength)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}
