#pragma once

#include "platform/bcd.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// UTF-8 text as a QString, as QString::fromUtf8 makes it.
QString Utf8String(std::string_view text);

// How a column keeps its value inside a record: whole numbers (dates and Booleans included as numbers,
// decimals as whole numbers with a scale), floating values, UTF-8 text or bytes.
enum class TStorageKind : uint8_t { Int, Float, Text, Bytes };

struct TColumnStorage {
    TStorageKind Kind = TStorageKind::Text;
    int Scale = 0; // Int only: the value is the whole number divided by 10^Scale
};

enum class TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// One row: a fixed header, then a null bit per column, an 8-byte slot per column and the text and byte
// values at the end, all in one allocation. Rows are identified by Id for bookmarks; a row that was changed
// under cached updates keeps the version the server has in Original.
struct TRecord {
    uint64_t Id = 0;
    TRecord* Original = nullptr;
    uint32_t ChangeSeq = 0;
    uint32_t Size = 0; // the bytes of its memory, the header included
    uint32_t PosHint = 0;
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    uint8_t Applied = 0; // a cached change that ApplyUpdates has written and CommitUpdates not yet merged
    uint8_t InBlock = 0; // its memory lies in a block of TRowBlocks, not on the heap

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};

// Frees a row with the versions it keeps.
void FreeRecord(TRecord* record);
using TRecordPtr = std::unique_ptr<TRecord, void (*)(TRecord*)>;
inline TRecordPtr OwnedRecord(TRecord* record = nullptr) {
    return TRecordPtr(record, &FreeRecord);
}

// Memory for the many rows a dataset reads in bulk: large-page blocks of the page store, so that keeping a
// large result costs a page fault per 2 MiB rather than one per 4 KiB (on a loaded virtual machine those
// faults cost more than reading the rows), and no heap header per row. A row in a block is freed like any
// other; a block goes back to the store when its last row is freed and no row is built into it any more.
class TRowBlocks {
public:
    TRowBlocks() = default;
    ~TRowBlocks() { Release(); }
    TRowBlocks(const TRowBlocks&) = delete;
    TRowBlocks& operator=(const TRowBlocks&) = delete;

    // Room for a row of that many bytes, or nullptr when the row is one for the heap (a large one, or no
    // block to be had).
    void* Allocate(size_t size);
    // Builds no more into the block of the moment.
    void Release();

private:
    struct TRowBlock* FCurrent = nullptr;
};

// The columns of the rows of one result, and how to read a value out of a row.
class TRecordLayout {
public:
    TRecordLayout() = default;
    explicit TRecordLayout(std::vector<TColumnStorage> columns);

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const TColumnStorage& Column(int col) const { return FColumns[static_cast<size_t>(col)]; }
    size_t FixedSize() const { return FSlotOffset + FColumns.size() * 8; }
    size_t SlotOffset() const { return FSlotOffset; }

    bool IsNull(const TRecord* r, int col) const { return (r->Data()[col >> 3] >> (col & 7)) & 1; }
    // Inline: every value read takes one of them.
    int64_t Int(const TRecord* r, int col) const {
        int64_t v;
        std::memcpy(&v, Slot(r, col), 8);
        return v;
    }
    double Float(const TRecord* r, int col) const {
        if (Column(col).Kind == TStorageKind::Int)
            return IntAsFloat(r, col);
        double v;
        std::memcpy(&v, Slot(r, col), 8);
        return v;
    }
    TBcd Bcd(const TRecord* r, int col) const { // Int columns, exactly
        return TBcd::FromScaled(Int(r, col), Column(col).Scale);
    }
    std::string_view Text(const TRecord* r, int col) const { // UTF-8 (bytes for Bytes columns)
        uint32_t offset, length;
        std::memcpy(&offset, Slot(r, col), 4);
        std::memcpy(&length, Slot(r, col) + 4, 4);
        return {reinterpret_cast<const char*>(r->Data() + FixedSize()) + offset, length};
    }
    QByteArray Bytes(const TRecord* r, int col) const;
    QString String(const TRecord* r, int col) const { return Utf8String(Text(r, col)); }
    // The value as the column keeps it: qlonglong, TBcd (scaled numbers), double, QString or QByteArray;
    // an invalid QVariant for null.
    QVariant Raw(const TRecord* r, int col) const;

private:
    const unsigned char* Slot(const TRecord* r, int col) const {
        return r->Data() + FSlotOffset + static_cast<size_t>(col) * 8;
    }
    double IntAsFloat(const TRecord* r, int col) const;

    std::vector<TColumnStorage> FColumns;
    size_t FSlotOffset = 0;
};

// Puts one row together (a driver fills it column by column while fetching, a post from the edit buffer)
// and makes the one-allocation row from it.
class TRecordBuilder {
public:
    explicit TRecordBuilder(const TRecordLayout& layout);

    void Clear(); // every column null
    void SetNull(int col);
    // Inline: a driver sets every column of every row it reads.
    [[gnu::always_inline]] void SetInt(int col, int64_t value) {
        std::memcpy(Slot(col), &value, 8);
        Mark(col);
    }
    // A scaled column takes the double's shortest text, rounded to its decimals.
    [[gnu::always_inline]] void SetFloat(int col, double value) {
        if (FLayout.Column(col).Kind == TStorageKind::Int) {
            SetFloatAsWhole(col, value);
            return;
        }
        std::memcpy(Slot(col), &value, 8);
        Mark(col);
    }
    void SetBcd(int col, const TBcd& value); // raises EConvertError past 64 bits at the column's scale
    [[gnu::always_inline]] void SetText(int col, const char* utf8, size_t length) {
        SetTail(col, utf8, length);
    }
    void SetText(int col, const QString& value);
    void SetBytes(int col, const void* data, size_t length);
    // A value of the Raw form (or anything convertible to it); an invalid or null QVariant is null.
    void SetRaw(int col, const QVariant& value);
    // The row, on the heap or, given blocks, in one of them where it fits.
    TRecord* Build(uint64_t id, TRowBlocks* blocks = nullptr) const;
    // The row in the memory of a heap row no longer wanted (rows read once, one after another, take turns
    // in the same memory); a row too small, in a block or with versions is freed for a new one.
    TRecord* BuildInto(TRecordPtr spare, uint64_t id) const;

private:
    void Mark(int col) {
        FFixed[static_cast<size_t>(col) >> 3] &= static_cast<unsigned char>(~(1u << (col & 7)));
    }
    unsigned char* Slot(int col) {
        return FFixed.data() + FLayout.SlotOffset() + static_cast<size_t>(col) * 8;
    }
    void SetTail(int col, const void* data, size_t length) {
        if (FTailSize + length > FTail.size())
            GrowTail(length);
        if (length > 0)
            std::memcpy(FTail.data() + FTailSize, data, length);
        const auto offset = static_cast<uint32_t>(FTailSize);
        const auto len = static_cast<uint32_t>(length);
        std::memcpy(Slot(col), &offset, 4);
        std::memcpy(Slot(col) + 4, &len, 4);
        FTailSize += length;
        Mark(col);
    }
    void GrowTail(size_t length);
    void SetFloatAsWhole(int col, double value); // into an Int column
    size_t RecordSize() const { return sizeof(TRecord) + FFixed.size() + FTailSize; }
    TRecord* Place(void* memory, size_t size, bool inBlock, uint64_t id) const;

    const TRecordLayout& FLayout;
    std::vector<unsigned char> FFixed;
    std::vector<char> FTail; // its first FTailSize bytes; the room after them is kept for the next rows
    size_t FTailSize = 0;
};

// A row kept out of sight (by a filter or a master link) and the id of the row it came after (0: first),
// so that it can go back to its place.
struct THiddenRow {
    TRecord* Record;
    uint64_t After;
};

// The rows of a dataset in the order it shows them, plus the rows deleted under cached updates until
// they are applied or cancelled, and the rows a filter hides. Owns every row it holds.
class TRecordStore {
public:
    TRecordStore() = default;
    ~TRecordStore();
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    void Reset(TRecordLayout layout);
    void Clear();
    // Where the rows read in bulk are built.
    TRowBlocks& Blocks() { return FBlocks; }
    const TRecordLayout& Layout() const { return FLayout; }

    int Count() const { return static_cast<int>(FRows.size()); }
    TRecord* At(int pos) const { return FRows[static_cast<size_t>(pos)]; }
    void Append(TRecord* record) { FRows.push_back(record); }
    void Insert(int pos, TRecord* record) { FRows.insert(FRows.begin() + pos, record); }
    TRecord* Take(int pos);
    // Puts another row at the position and hands back the one that was there.
    TRecord* Replace(int pos, TRecord* record);
    // The position of the row with that id (the hint is where it was last seen), or -1 when it is gone.
    int IndexOf(uint64_t id, uint32_t hint) const;
    uint64_t NewId() { return ++FLastId; }
    uint32_t NextChangeSeq() { return ++FChangeSeq; }

    std::vector<TRecord*>& Rows() { return FRows; }
    const std::vector<TRecord*>& Rows() const { return FRows; }
    std::vector<TRecord*>& Deleted() { return FDeleted; }
    const std::vector<TRecord*>& Deleted() const { return FDeleted; }
    std::vector<THiddenRow>& Hidden() { return FHidden; }
    const std::vector<THiddenRow>& Hidden() const { return FHidden; }

private:
    TRecordLayout FLayout;
    std::vector<TRecord*> FRows;
    std::vector<TRecord*> FDeleted;
    std::vector<THiddenRow> FHidden;
    uint64_t FLastId = 0;
    uint32_t FChangeSeq = 0;
    TRowBlocks FBlocks;
};
