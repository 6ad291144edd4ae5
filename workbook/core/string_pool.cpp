/*
 * Keeps each distinct text once under a reusable number with a user count, and finds equal texts
 * through an open-addressed table of 64-bit slots probed linearly. File texts and non-empty
 * program QStrings are appended to one character block. A QVariant is made from those characters
 * only when a value is asked for, and is then kept in a recycled value slot. AddDistinct bypasses
 * the table and marks it stale, so the next Add rebuilds it. Remove frees the number, the value
 * slot and the block bytes.
 */
#include "workbook/core/string_pool.h"

#include "platform/exception.h"
#include "workbook/core/copy_bytes.h"
#include "workbook/core/hash_table.h"
#include "workbook/core/xls_value.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr size_t InitialSlots = 64;

// Code-page text hashes apart from the same bytes as UTF-16.
uint32_t HashOf(const QString& Text) {
    return HashBytes(Text.constData(), size_t(Text.size()) * 2);
}

uint32_t HashOf(const QByteArray& Text) {
    return ~HashBytes(Text.constData(), size_t(Text.size()));
}

// True only for a value of the same type, length and bytes. The byte count scales by the character
// size: two for QString, one for QByteArray.
template <typename TText> bool SameText(const QVariant& Value, const TText& Text) {
    constexpr int type = std::is_same_v<TText, QString> ? QMetaType::QString : QMetaType::QByteArray;
    if (VarType(Value) != type)
        return false;
    const TText& held = *static_cast<const TText*>(Value.constData());
    return held.size() == Text.size() &&
           SameBytes(held.constData(), Text.constData(), size_t(Text.size()) * sizeof(*Text.constData()));
}

} // namespace

const QVariant& TStringPool::NoValue() {
    static const QVariant none;
    return none;
}

uint32_t TStringPool::Add(const QString& Text) {
    return AddText(Text, HashOf(Text));
}

uint32_t TStringPool::AddDistinct(const char* Chars, int Count, bool Wide) {
    // The entry goes into no slot. Clearing FIndexed makes the next AddText rebuild the table with
    // IndexAll, which also computes this entry's hash, left 0 here.
    FIndexed = false;
    // The entry made whole and stored at once, as NewEntry does without a value to move in.
    TEntry made;
    made.Users = 1;
    StoreChars(made, Chars, uint32_t(Count), Wide);
    uint32_t id;
    if (FFree.empty()) {
        id = uint32_t(FEntries.size());
        FEntries.emplace_back() = made;
    } else {
        id = FFree.back();
        FFree.pop_back();
        FEntries[id] = made;
    }
    ++FFileTexts;
    FTextChars += Count;
    return id;
}

void TStringPool::StoreChars(TEntry& Entry, const char* AChars, uint32_t ALength, bool AWide) {
    // Compressed characters take one byte each, UTF-16 ones two. The entry records where in the
    // block they start.
    const size_t bytes = AWide ? 2 * size_t(ALength) : ALength;
    Entry.FromFile = true;
    Entry.Wide = AWide;
    Entry.Offset = uint32_t(FFileChars.size());
    Entry.Length = ALength;
    if (bytes > 0)
        CopyBytes(FFileChars.extend(bytes), AChars, bytes);
}

void TStringPool::DropChars(const TEntry& Entry) {
    // Compacts only once dead bytes reach 1 MiB and are at least half the block. With a 3 MiB
    // block, 1.5 MiB dead compacts and 1.4 MiB does not.
    constexpr size_t CompactFrom = size_t(1) << 20;
    FDeadChars += CharBytes(Entry);
    if (FDeadChars < CompactFrom || 2 * FDeadChars < FFileChars.size())
        return;
    TGrowArray<char> kept;
    kept.reserve(FFileChars.size() - FDeadChars);
    // Live block entries are copied in number order and their offsets rewritten. Entry is skipped
    // because its bytes are already counted dead.
    for (size_t id = 0; id < FEntries.size(); ++id) {
        TEntry& entry = FEntries[id];
        if (!entry.FromFile || entry.Users == 0 || &entry == &Entry)
            continue;
        const size_t bytes = CharBytes(entry);
        const uint32_t offset = uint32_t(kept.size());
        if (bytes > 0)
            CopyBytes(kept.extend(bytes), Chars(entry), bytes);
        entry.Offset = offset;
    }
    FFileChars = std::move(kept);
    FDeadChars = 0;
}

void TStringPool::SetValue(const TEntry& Entry, QVariant&& AValue) const {
    uint32_t slot;
    if (FFreeValues.empty()) {
        slot = uint32_t(FValues.size());
        FValues.emplace_back();
    } else {
        slot = FFreeValues.back();
        FFreeValues.pop_back();
    }
    FValues[slot] = std::move(AValue);
    Entry.ValueSlot = slot + 1;
}

const QVariant& TStringPool::MakeValue(const TEntry& Entry) const {
    if (!Entry.FromFile)
        return NoValue();
    // The made value is kept, so later Value calls return it without decoding again.
    SetValue(Entry, QVariant(FileText(Entry)));
    return FValues[Entry.ValueSlot - 1];
}

void TStringPool::DropValue(TEntry& Entry) {
    if (!Entry.ValueSlot)
        return;
    FValues[Entry.ValueSlot - 1] = QVariant();
    FFreeValues.push_back(Entry.ValueSlot - 1);
    Entry.ValueSlot = 0;
}

template <typename TText> bool TStringPool::Holds(const TEntry& Entry, const TText& Text) const {
    // An entry with a value compares against that value. An entry with no value and no characters
    // in the block never matches.
    if (!Entry.FromFile || Entry.ValueSlot)
        return Entry.ValueSlot && SameText(*HeldValue(Entry), Text);
    if constexpr (std::is_same_v<TText, QByteArray>) {
        return false; // characters in the block are a QString's
    } else {
        if (Entry.Length != uint32_t(Text.size()))
            return false;
        if (Entry.Wide)
            return SameBytes(Chars(Entry), Text.constData(), CharBytes(Entry));
        const char* chars = Chars(Entry);
        // Each compressed byte is a Latin-1 character: byte 0xE9 matches only U+00E9.
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (uint8_t(chars[i]) != Text[i].unicode())
                return false;
        return true;
    }
}

QString TStringPool::FileText(const TEntry& Entry) const {
    const char* chars = Chars(Entry);
    if (!Entry.Wide)
        return QString::fromLatin1(chars, Entry.Length);
    QString text(Entry.Length, Qt::Uninitialized);
    // Copies the little-endian code units into the string, swapping them on a big-endian host.
    if (Entry.Length > 0)
        qFromLittleEndian<char16_t>(chars, Entry.Length, text.data());
    return text;
}

bool TStringPool::FileChars(uint32_t Id, QByteArrayView& Chars, bool& Wide) const {
    const TEntry& entry = FEntries[Id];
    if (!entry.FromFile)
        return false;
    Wide = entry.Wide;
    // The view points into the block, which DropChars replaces when it compacts.
    Chars = QByteArrayView(this->Chars(entry), qsizetype(CharBytes(entry)));
    return true;
}

uint32_t TStringPool::NewEntry(QVariant&& Value, uint32_t Hash) {
    uint32_t id;
    if (!FFree.empty()) {
        id = FFree.back();
        FFree.pop_back();
        FEntries[id] = TEntry();
    } else {
        id = uint32_t(FEntries.size());
        FEntries.emplace_back();
    }
    TEntry& entry = FEntries[id];
    // An invalid value leaves ValueSlot at 0, so the entry's characters serve instead.
    if (Value.isValid())
        SetValue(entry, std::move(Value));
    entry.Hash = Hash;
    entry.Users = 1;
    return id;
}

void TStringPool::IndexAll() {
    FIndexed = true;
    FSlots.clear();
    // Keeps the table at most half full. 100 texts give bit_ceil(202) = 256 slots, and 31 or fewer
    // give 64.
    Rehash(std::max(InitialSlots, std::bit_ceil(2 * (size_t(Count()) + 1))));
    const size_t mask = FSlots.size() - 1;
    for (uint32_t id = 0; id < FEntries.size(); ++id) {
        TEntry& entry = FEntries[id];
        if (entry.Users == 0)
            continue;
        if (entry.FromFile && entry.Wide && !entry.ValueSlot) {
            // UTF-16 characters hash as the QString they make, without making it.
            entry.Hash = HashBytes(Chars(entry), CharBytes(entry));
        } else {
            // Other entries hash their value. For a compressed file text, Value makes and keeps a
            // QString, so it hashes the same as an equal QString added later.
            const QVariant& value = Value(id);
            entry.Hash = value.typeId() == QMetaType::QByteArray
                             ? HashOf(*static_cast<const QByteArray*>(value.constData()))
                             : HashOf(*static_cast<const QString*>(value.constData()));
        }
        size_t slot = entry.Hash & mask;
        while (FSlots[slot] != EmptySlot)
            slot = (slot + 1) & mask;
        FSlots[slot] = uint64_t(entry.Hash) << 32 | (id + 1);
    }
}

uint32_t TStringPool::Add(const QByteArray& Text) {
    return AddText(Text, HashOf(Text));
}

template <typename TText> uint32_t TStringPool::AddText(const TText& Text, uint32_t Hash) {
    if (Text.size() >= MaxLength)
        throw Exception(
            QStringLiteral("Error: a text of %1 characters is too long for a workbook.").arg(Text.size()));
    // Entries added with AddDistinct are put in the slots before any lookup.
    if (!FIndexed)
        IndexAll();
    // Grows before probing so the empty slot found below stays valid. With 64 slots, a 33rd text
    // doubles the table to 128.
    if (2 * (size_t(Count()) + 1) > FSlots.size())
        Rehash(std::max(InitialSlots, 2 * FSlots.size()));
    const size_t mask = FSlots.size() - 1;
    size_t slot = Hash & mask;
    for (;; slot = (slot + 1) & mask) {
        const uint64_t found = FSlots[slot];
        if (found == EmptySlot)
            break;
        const uint32_t id = uint32_t(found) - 1;
        if (found >> 32 == Hash && Holds(FEntries[id], Text)) {
            Hold(id);
            return id;
        }
    }
    uint32_t id;
    if constexpr (std::is_same_v<TText, QString>) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16 is copied as it is held");
        // An empty QString has no characters to copy, so it keeps its value. A non-empty one is
        // copied into the block as UTF-16 and holds no value.
        id = NewEntry(Text.isEmpty() ? QVariant(Text) : QVariant(), Hash);
        if (!Text.isEmpty()) {
            StoreChars(FEntries[id], reinterpret_cast<const char*>(Text.constData()), uint32_t(Text.size()),
                       true);
            FEntries[id].Program = true;
        }
    } else {
        id = NewEntry(QVariant(Text), Hash);
    }
    FEntries[id].Length = uint32_t(Text.size());
    FTextChars += Text.size();
    FSlots[slot] = uint64_t(Hash) << 32 | (id + 1);
    if constexpr (std::is_same_v<TText, QByteArray>)
        ++FByteTexts;
    return id;
}

void TStringPool::Remove(uint32_t Id) {
    TEntry& entry = FEntries[Id];
    // The counters are undone according to what the entry held, matching how AddText and
    // AddDistinct counted it.
    if (entry.ValueSlot && HeldValue(entry)->typeId() == QMetaType::QByteArray)
        --FByteTexts;
    DropValue(entry);
    if (entry.FromFile && !entry.Program)
        --FFileTexts;
    FTextChars -= entry.Length;
    if (entry.FromFile)
        DropChars(entry);
    // Without an index, IndexAll rebuilds the slots before the next lookup, so stale slots need no
    // clearing.
    if (!FIndexed) {
        entry = TEntry();
        FFree.push_back(Id);
        return;
    }
    const size_t mask = FSlots.size() - 1;
    size_t hole = entry.Hash & mask;
    // Probes from the entry's home slot until the low half matches its number + 1.
    while (uint32_t(FSlots[hole]) != Id + 1)
        hole = (hole + 1) & mask;
    // Backward-shift deletion: later entries of the probe run move into the hole, so that every entry
    // stays reachable from its home slot without tombstones.
    for (size_t slot = (hole + 1) & mask; FSlots[slot] != EmptySlot; slot = (slot + 1) & mask) {
        const size_t home = (FSlots[slot] >> 32) & mask;
        // The home lies cyclically in (hole, slot], so moving the entry would put it before its
        // home. For example, mask 63, hole 62, slot 1 and home 0 leave it in place.
        const bool between = hole <= slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
        if (between)
            continue;
        FSlots[hole] = FSlots[slot];
        hole = slot;
    }
    FSlots[hole] = EmptySlot;
    entry = TEntry();
    FFree.push_back(Id);
}

void TStringPool::Rehash(size_t ASlotCount) {
    RehashSlots(FSlots, ASlotCount);
}
