/*
 * Builds rows, stores them in one allocation each, reads their values back and frees them.
 * TRecordBuilder collects one row as null bits and 8-byte slots in FFixed, with text and byte
 * values in FTail. Build, BuildInto and Place copy both parts behind a TRecord header, on the heap
 * or in a large-page block of TRowBlocks. TRecordLayout reads values at the same offsets. Each row
 * in a block adds to the block's Live count, so the block goes back to the page store once its
 * last row and the builder's hold are gone; TRecordStore owns the rows of its three lists and
 * frees all of them on Clear.
 */
#include "data/db/record_store.h"

#include "data/db/variants.h"
#include "platform/exception.h"
#include "platform/page_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Scales 0 to 18 come from an exact table; any other scale, negative ones included, goes through
// std::pow.
double Pow10(int scale) {
    static const double table[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    return scale >= 0 && scale <= 18 ? table[scale] : std::pow(10.0, scale);
}

} // namespace

// Stored texts are mostly ASCII with a few two-byte letters (Turkish, Western European): those are decoded
// here in one pass; anything else (three- and four-byte sequences, malformed bytes) takes Qt's decoder.
QString Utf8String(std::string_view text) {
    const size_t n = text.size();
    if (n == 0)
        return QString::fromUtf8(text.data(), 0);
    // Sized to the byte count, since one- and two-byte sequences never give more UTF-16 units than
    // bytes; for example "ş" takes two bytes and gives one unit. The surplus is cut at the end.
    QString result(static_cast<qsizetype>(n), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + n;
    constexpr uint64_t HighBits = 0x8080808080808080ULL;
    while (p < end) {
        if (end - p >= 8) {
            // The ASCII bytes before the first other one, eight at a time when all are.
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t high = word & HighBits;
            // On little-endian machines the first byte in memory is the lowest, so trailing zero
            // bits divided by 8 count the leading ASCII bytes. For example, "abc" followed by 0xC3
            // gives high 0x80000000, 31 trailing zeros, and 3 bytes.
            const int ascii = !high                                        ? 8
                              : std::endian::native == std::endian::little ? std::countr_zero(high) / 8
                                                                           : std::countl_zero(high) / 8;
            for (int k = 0; k < ascii; ++k)
                out[k] = p[k];
            p += ascii;
            out += ascii;
            // Fewer than eight means p now points at a byte with its high bit set, which the
            // single-byte path below handles; the last seven bytes or fewer are always handled one
            // at a time.
            if (ascii == 8)
                continue;
        }
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = static_cast<char16_t>(c);
            ++p;
        } else if (c - 0xC2 < 0x1E && end - p > 1 && (p[1] & 0xC0) == 0x80) {
            *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            // Everything decoded so far is dropped and the whole text is decoded again from its
            // start.
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(n));
        }
    }
    const qsizetype units = out - reinterpret_cast<const char16_t*>(result.constData());
    // Only the units actually written are kept.
    if (units != result.size())
        result.resize(units);
    return result;
}

// A block's head, at its start (a large page's boundary, so that a row finds it from its own address); the
// rows follow. Live counts its rows, and one more while rows are built into it: whoever takes the count
// to zero gives the block back.
struct TRowBlock {
    // The starting 1 is the hold of TRowBlocks while the block is its current one; each row placed
    // in the block adds one.
    std::atomic<uint32_t> Live{1};
    uint32_t Used = 0;
    size_t Capacity = 0;
};

namespace {

constexpr size_t RowBlockSize = TPageStore::LargePageSize;
// The head is rounded up to 16 bytes, so the first row starts 16-aligned.
constexpr size_t RowBlockHead = (sizeof(TRowBlock) + 15) / 16 * 16;

TRowBlock* BlockOf(const TRecord* record) {
    // Rows are placed less than RowBlockSize past the head, so masking a row's address lands on
    // its block's head.
    return reinterpret_cast<TRowBlock*>(reinterpret_cast<uintptr_t>(record) & ~(uintptr_t(RowBlockSize) - 1));
}

void Unhold(TRowBlock* block) {
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // hold.
    if (block->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Read before the destructor runs, because Give needs the size the page store handed out.
        const size_t capacity = block->Capacity;
        block->~TRowBlock();
        TPageStore::Give(reinterpret_cast<char*>(block), capacity);
    }
}

} // namespace

void* TRowBlocks::Allocate(size_t size) {
    // A row larger than a 64th of a block goes to the heap, which keeps the unused end of each
    // block small.
    if (size > RowBlockSize / 64)
        return nullptr;
    // Rounded up to 8 bytes, for example 37 to 40, so that every row in the block stays 8-aligned.
    size = (size + 7) & ~size_t(7);
    if (!FCurrent || FCurrent->Used + size > RowBlockSize) {
        // Dropping the hold on a full block frees it at once when none of its rows are still
        // alive.
        Release();
        size_t capacity = 0;
        try {
            FCurrent = new (TPageStore::Take(RowBlockSize, capacity)) TRowBlock;
        } catch (const std::bad_alloc&) {
            return nullptr; // the heap may still have room
        }
        // Rows are placed right after the rounded head.
        FCurrent->Used = RowBlockHead;
        FCurrent->Capacity = capacity;
    }
    void* room = reinterpret_cast<unsigned char*>(FCurrent) + FCurrent->Used;
    FCurrent->Used += static_cast<uint32_t>(size);
    FCurrent->Live.fetch_add(1, std::memory_order_relaxed);
    return room;
}

void TRowBlocks::Release() {
    if (FCurrent)
        Unhold(std::exchange(FCurrent, nullptr));
}

// Walks the chain through Original, so a row and every version it keeps are freed. Each row's
// fields are read before its destructor runs.
void FreeRecord(TRecord* record) {
    while (record) {
        TRecord* original = record->Original;
        const bool inBlock = record->InBlock;
        const size_t size = record->Size;
        record->~TRecord();
        if (inBlock) {
            PoisonKept(record, size); // a row read after it was freed is reported as on the heap
            Unhold(BlockOf(record));
        } else {
            ::operator delete(record);
        }
        record = original;
    }
}

TRecordLayout::TRecordLayout(std::vector<TColumnStorage> columns) : FColumns(std::move(columns)) {
    // For example, 70 columns need (70 + 63) / 64 * 8 = 16 bytes of null bits; the slots start
    // there.
    FSlotOffset = (FColumns.size() + 63) / 64 * 8; // null bits rounded up to whole 8-byte words
}

double TRecordLayout::IntAsFloat(const TRecord* r, int col) const {
    const int scale = Column(col).Scale;
    const double whole = static_cast<double>(Int(r, col));
    // For example, 12345 at scale 2 reads as 123.45.
    return scale ? whole / Pow10(scale) : whole;
}

QByteArray TRecordLayout::Bytes(const TRecord* r, int col) const {
    std::string_view v = Text(r, col);
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

QVariant TRecordLayout::Raw(const TRecord* r, int col) const {
    if (IsNull(r, col))
        return {};
    switch (Column(col).Kind) {
    case TStorageKind::Int:
        // Scaled columns come back as TBcd, so decimals are not rounded through a double.
        if (Column(col).Scale)
            return QVariant::fromValue(Bcd(r, col));
        return static_cast<qlonglong>(Int(r, col));
    case TStorageKind::Float:
        return Float(r, col);
    case TStorageKind::Text:
        return String(r, col);
    case TStorageKind::Bytes:
        return Bytes(r, col);
    }
    return {};
}

TRecordBuilder::TRecordBuilder(const TRecordLayout& layout) : FLayout(layout), FFixed(layout.FixedSize()) {
    Clear();
}

void TRecordBuilder::Clear() {
    // Setting every null bit makes every column null; Mark clears a column's bit when it is set.
    // Slots keep their old bytes, and the tail keeps its memory for the next row.
    std::memset(FFixed.data(), 0xFF, FLayout.SlotOffset());
    FTailSize = 0;
}

void TRecordBuilder::SetNull(int col) {
    FFixed[static_cast<size_t>(col) >> 3] |= static_cast<unsigned char>(1u << (col & 7));
}

void TRecordBuilder::SetFloatAsWhole(int col, double value) {
    // llround sends halves away from zero; for example, 2.5 becomes 3.
    if (FLayout.Column(col).Scale)
        SetBcd(col, TBcd::FromDouble(value));
    else
        SetInt(col, static_cast<int64_t>(std::llround(value)));
}

void TRecordBuilder::SetBcd(int col, const TBcd& value) {
    const int scale = FLayout.Column(col).Scale;
    qint64 scaled = 0;
    // Fails when the value at the column's scale does not fit 64 bits.
    if (!value.TryScaled(scale, scaled))
        throw EConvertError(
            QStringLiteral("%1 does not fit a number with %2 decimals").arg(value.ToString()).arg(scale));
    SetInt(col, scaled);
}

void TRecordBuilder::GrowTail(size_t length) {
    // The tail at least doubles, or grows to exactly what is needed if that is more. For example,
    // with 100 bytes of room, 90 used and 30 more asked for, it grows to max(200, 120) = 200.
    FTail.resize(std::max(FTail.size() * 2, FTailSize + length));
}

void TRecordBuilder::SetText(int col, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    SetTail(col, utf8.constData(), static_cast<size_t>(utf8.size()));
}

void TRecordBuilder::SetBytes(int col, const void* data, size_t length) {
    SetTail(col, data, length);
}

void TRecordBuilder::SetRaw(int col, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        SetNull(col);
        return;
    }
    switch (FLayout.Column(col).Kind) {
    case TStorageKind::Int:
        if (FLayout.Column(col).Scale)
            SetBcd(col, VarToBcd(value));
        else if (value.typeId() == QMetaType::Double || VarIsBcd(value))
            SetInt(col, VarToInt64(value));
        else
            SetInt(col, value.toLongLong());
        break;
    case TStorageKind::Float:
        SetFloat(col, value.toDouble());
        break;
    case TStorageKind::Text:
        SetText(col, value.toString());
        break;
    case TStorageKind::Bytes: {
        const QByteArray bytes =
            value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        SetBytes(col, bytes.constData(), static_cast<size_t>(bytes.size()));
        break;
    }
    }
}

TRecord* TRecordBuilder::Build(uint64_t id, TRowBlocks* blocks) const {
    const size_t size = RecordSize();
    // A row too large for a block, or with no block to be had, gets a heap allocation of exactly
    // its size.
    void* memory = blocks ? blocks->Allocate(size) : nullptr;
    const bool inBlock = memory != nullptr;
    return Place(inBlock ? memory : ::operator new(size), size, inBlock, id);
}

TRecord* TRecordBuilder::BuildInto(TRecordPtr spare, uint64_t id) const {
    const size_t size = RecordSize();
    // In each of these cases the new row goes on the heap, and the spare is freed through
    // FreeRecord when its pointer goes out of scope.
    if (!spare || spare->InBlock || spare->Original || spare->Size < size)
        return Build(id);
    // The spare's whole size is kept as Size, so a later reuse sees all of it; for example, a
    // 120-byte row in a 200-byte spare keeps Size 200.
    const size_t capacity = spare->Size;
    TRecord* memory = spare.release();
    memory->~TRecord();
    return Place(memory, capacity, false, id);
}

TRecord* TRecordBuilder::Place(void* memory, size_t size, bool inBlock, uint64_t id) const {
    // Placement new resets the header, so Original is null and Status is unmodified. Tail offsets
    // in the slots are relative to the end of the fixed part, which is where Text reads them.
    auto* record = new (memory) TRecord;
    record->InBlock = inBlock;
    record->Id = id;
    record->Size = static_cast<uint32_t>(size);
    std::memcpy(record->Data(), FFixed.data(), FFixed.size());
    if (FTailSize > 0)
        std::memcpy(record->Data() + FFixed.size(), FTail.data(), FTailSize);
    return record;
}

TRecordStore::~TRecordStore() {
    Clear();
}

void TRecordStore::Reset(TRecordLayout layout) {
    // The old rows are freed before the layout changes.
    Clear();
    FLayout = std::move(layout);
}

void TRecordStore::Clear() {
    for (TRecord* r : FRows)
        FreeRecord(r);
    for (TRecord* r : FDeleted)
        FreeRecord(r);
    for (const THiddenRow& h : FHidden)
        FreeRecord(h.Record);
    FRows.clear();
    // Gives back the vector's memory, not just its rows.
    FRows.shrink_to_fit();
    FDeleted.clear();
    FHidden.clear();
    // The builder's hold is dropped last, so the current block returns to the page store now that
    // all its rows are freed.
    FBlocks.Release();
}

TRecord* TRecordStore::Take(int pos) {
    TRecord* r = FRows[static_cast<size_t>(pos)];
    // Ownership passes to the caller, and the rows after it move up by one.
    FRows.erase(FRows.begin() + pos);
    return r;
}

TRecord* TRecordStore::Replace(int pos, TRecord* record) {
    std::swap(FRows[static_cast<size_t>(pos)], record);
    return record;
}

int TRecordStore::IndexOf(uint64_t id, uint32_t hint) const {
    if (hint < FRows.size() && FRows[hint]->Id == id)
        return static_cast<int>(hint);
    // Rows move by one when another is inserted or deleted before them: look near the hint first.
    const int n = Count();
    // Checks hint-1, then hint+1, then hint-2, then hint+2. For example, a row last seen at 10 is
    // found at 9 after one row before it was deleted.
    for (int d = 1; d <= 2; ++d)
        for (int p : {static_cast<int>(hint) - d, static_cast<int>(hint) + d})
            if (p >= 0 && p < n && FRows[static_cast<size_t>(p)]->Id == id)
                return p;
    // Falls back to a linear scan of every row.
    auto it = std::find_if(FRows.begin(), FRows.end(), [id](const TRecord* r) { return r->Id == id; });
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}
