#pragma once

#include "workbook/core/chunk_array.h"
#include "workbook/core/grow_array.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

// The texts of a workbook's cells, each held once however many cells show it: a cell keeps the number
// of its text. Texts are QString or, for code-page text, QByteArray; the same characters in the two
// forms are two texts. A text goes when its last user lets go of it, and its number is used again.
// Texts read from a file stay as the file's characters in one block until someone asks for one, so
// that reading makes no string per text; a program's texts are copied into the same block, so that
// filling a sheet holds no string per text either.
class TStringPool {
public:
    TStringPool() = default;
    TStringPool(const TStringPool&) = delete;
    TStringPool& operator=(const TStringPool&) = delete;

    // The number of the text, with one more user.
    uint32_t Add(const QString& Text);
    uint32_t Add(const QByteArray& Text);
    // A new entry for a QString of a file's characters (UTF-16 or compressed), with one user, without
    // looking for it among the others: for texts that come distinct already, like the shared strings of
    // a file. The pool looks them up from the next Add on.
    uint32_t AddDistinct(const char* Chars, int Count, bool Wide);
    // Room for ACount more texts without growing, and for AFileBytes more bytes of a file's texts.
    void Reserve(int ACount, size_t AFileBytes = 0) {
        FEntries.reserve(FEntries.size() + size_t(ACount));
        FFileChars.reserve(FFileChars.size() + AFileBytes, true);
        FValues.reserve(FValues.size() + size_t(ACount));
    }
    // One more user of the text, or one less.
    void Hold(uint32_t Id) { ++FEntries[Id].Users; }
    void Release(uint32_t Id) {
        if (!FDiscarding && --FEntries[Id].Users == 0)
            Remove(Id);
    }
    // From now on users let go without counting: the pool goes with the workbook, so its cells need
    // not give their texts back one by one.
    void Discard() { FDiscarding = true; }
    bool Discarding() const { return FDiscarding; }

    // The text as a cell value: a QString or a QByteArray.
    const QVariant& Value(uint32_t Id) const {
        const TEntry& entry = FEntries[Id];
        return entry.ValueSlot ? FValues[entry.ValueSlot - 1] : MakeValue(entry);
    }
    // The same for a cell's value, which its caller keeps as long as it likes: a text of a file is made
    // afresh on the first look and held from the second on, so that a program that walks every cell once
    // does not hold a string for every text of the file.
    QVariant CellValue(uint32_t Id) const {
        const TEntry& entry = FEntries[Id];
        if (entry.FromFile && !entry.ValueSlot && !entry.Looked) {
            entry.Looked = true;
            return FileText(entry);
        }
        return Value(Id);
    }
    // A text still in its file's form: its characters, UTF-16 (little-endian) or compressed; false
    // for the others, whose Value tells them.
    bool FileChars(uint32_t Id, QByteArrayView& Chars, bool& Wide) const;
    // Whether no two texts can be alike in their characters: no text is held as code-page bytes
    // (which may equal a QString's characters) and none came from a file (whose table may hold a
    // text twice). The others are all QStrings, each added once.
    bool AllDistinct() const { return FByteTexts == 0 && FFileTexts == 0; }
    // Whether the text has users; the others' numbers wait for new texts.
    bool InUse(uint32_t Id) const { return FEntries[Id].Users > 0; }
    // Numbers are below this.
    uint32_t Capacity() const { return uint32_t(FEntries.size()); }
    // Texts with users.
    int Count() const { return int(FEntries.size() - FFree.size()); }
    // The characters of a text (bytes of a code-page text), and of all texts with users.
    uint32_t Length(uint32_t Id) const { return FEntries[Id].Length; }
    qsizetype TextChars() const { return FTextChars; }

private:
    struct TEntry {
        // The number + 1 of the entry's value in FValues, 0 while it has none: made from the file's
        // characters on the first look, or the text as it was added. Apart from the entry, which a table
        // of tens of thousands holds, since most texts never need one.
        mutable uint32_t ValueSlot = 0;
        uint32_t Hash = 0;
        uint32_t Users = 0;
        uint32_t Offset = 0; // of the file's characters in the block, when FromFile
        // Characters, or bytes of a code-page text (below MaxLength), and the flags in the same word: an
        // entry is 24 bytes, a table of a hundred thousand texts 800 KB smaller than with a word apiece.
        uint32_t Length : 28 = 0;
        uint32_t FromFile : 1 = 0; // the characters are in the block (a file's, or a program's copied)
        uint32_t Program : 1 = 0;  // a program's text copied into the block, found by lookup as any other
        uint32_t Wide : 1 = 0;
        mutable uint32_t Looked : 1 = 0; // the text of a file made once, not held
    };
    static constexpr qsizetype MaxLength = qsizetype(1) << 28;
    // A slot holds an entry's hash in the high half and its number + 1 in the low half, 0 when empty:
    // most probes are told apart without a look at the entry.
    static constexpr uint64_t EmptySlot = 0;

    template <typename TText> uint32_t AddText(const TText& Text, uint32_t Hash);
    // Whether the entry holds Text, from its value or its characters.
    template <typename TText> bool Holds(const TEntry& Entry, const TText& Text) const;
    const char* Chars(const TEntry& Entry) const { return FFileChars.data() + Entry.Offset; }
    static size_t CharBytes(const TEntry& Entry) {
        return Entry.Wide ? 2 * size_t(Entry.Length) : Entry.Length;
    }
    // Characters into the block for Entry.
    void StoreChars(TEntry& Entry, const char* AChars, uint32_t ALength, bool AWide);
    // The characters of a text gone; the block is made anew without them once they are most of it.
    void DropChars(const TEntry& Entry);
    uint32_t NewEntry(QVariant&& Value, uint32_t Hash);
    void Remove(uint32_t Id);
    const QVariant* HeldValue(const TEntry& Entry) const {
        return Entry.ValueSlot ? &FValues[Entry.ValueSlot - 1] : nullptr;
    }
    void SetValue(const TEntry& Entry, QVariant&& AValue) const;
    // The value of an entry that holds none yet: made from its characters, or none.
    const QVariant& MakeValue(const TEntry& Entry) const;
    void DropValue(TEntry& Entry);
    static const QVariant& NoValue();
    QString FileText(const TEntry& Entry) const;
    void Rehash(size_t ASlotCount);
    // Puts the entries added as distinct into the slots.
    void IndexAll();

    TChunkArray<TEntry> FEntries;
    // The values entries hold, in chunks that never move, and the numbers of those let go. Reserved with
    // the entries of a file, they lie in its medium blocks: the heap would take a fresh page for every
    // forty texts a program looks at twice.
    mutable TChunkArray<QVariant> FValues;
    mutable std::vector<uint32_t> FFreeValues;
    std::vector<uint32_t> FFree; // numbers of entries without users
    TGrowArray<uint64_t> FSlots; // a power of two long, at most half full
    TGrowArray<char> FFileChars; // the characters of texts read from files, back to back
    bool FIndexed = true;        // every entry with users is in the slots
    int FByteTexts = 0;          // entries whose value is a QByteArray
    qsizetype FTextChars = 0;    // the Length of all entries with users
    int FFileTexts = 0;          // entries added as distinct from a file
    size_t FDeadChars = 0;       // bytes of the block that texts gone held
    bool FDiscarding = false;
};
