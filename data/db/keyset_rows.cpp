/*
 * Serves a query's rows in key order. Next first drains FReady, the batch ReadByKey placed by key
 * position; when that runs dry it reads more keys from the caller's key cursor through ReadKeys
 * and fetches their rows with FByKey. Keys are matched to rows through KeyBytesOf, so the same
 * value gives equal byte strings on both sides. If every row is wanted and more than PassAbove
 * keys remain, Next switches for good to FOrdered, and NextInOrder drops the rows whose keys are
 * already in FGiven. Clear frees rows not yet returned and resets this state, so the key cursor
 * can run again.
 */
#include "data/db/keyset_rows.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// A key as bytes: the same value from the cursor of keys and from a row gives the same bytes.
std::string KeyBytesOf(const TRecordLayout& layout, const TRecord* row, int column) {
    // Int and Float values give their in-memory bytes and any other kind gives its text. If a key
    // column is stored as a different kind in the key cursor and in the rows, the key never
    // matches, and its row is dropped.
    switch (layout.Column(column).Kind) {
    case TStorageKind::Int: {
        const int64_t v = layout.Int(row, column);
        return std::string(reinterpret_cast<const char*>(&v), sizeof v);
    }
    case TStorageKind::Float: {
        const double v = layout.Float(row, column);
        return std::string(reinterpret_cast<const char*>(&v), sizeof v);
    }
    default: {
        const std::string_view v = layout.Text(row, column);
        return std::string(v);
    }
    }
}

} // namespace

TKeysetRows::TKeysetRows(std::unique_ptr<IDriverCommand> byKey, std::unique_ptr<IDriverCommand> ordered,
                         int key, std::function<std::vector<TParamValue>()> ownParams)
    : FByKey(std::move(byKey)), FOrdered(std::move(ordered)), FKey(key), FOwnParams(std::move(ownParams)) {}

// Clear makes driver calls that can throw. A destructor must not let an exception out, so it is
// swallowed here.
TKeysetRows::~TKeysetRows() {
    try {
        Clear();
    } catch (...) {
    }
}

// Slots before FNext were handed to the caller through std::exchange and are no longer owned here.
// Only the rest are freed.
void TKeysetRows::Clear() {
    for (size_t i = FNext; i < FReady.size(); ++i)
        FreeRecord(FReady[i]);
    FReady.clear();
    FNext = 0;
    FKeys.clear();
    FGiven.clear();
    FKeysDone = false;
    FInOrder = false;
    // Closing any open cursor lets the next Execute start from a fresh result.
    for (IDriverCommand* command : {FByKey.get(), FOrdered.get()})
        if (command->HasCursor())
            command->CloseCursor();
}

TRecord* TKeysetRows::Next(IDriverCommand& keys, IDriverTransaction* transaction, TRecordStore& store,
                           int wanted) {
    // The loop repeats because a batch can come back with every slot empty, when all its rows are
    // gone. In that case the next keys are read.
    for (;;) {
        while (FNext < FReady.size())
            if (TRecord* row = std::exchange(FReady[FNext++], nullptr))
                return row;
        FReady.clear();
        FNext = 0;
        if (FInOrder)
            return NextInOrder(store);
        // Reading one key past PassAbove shows whether more than PassAbove keys remain without
        // reading the whole cursor. For example, 1025 keys read switches to the ordered pass. A
        // cursor that ends after 1000 keys goes by key in 8 batches: 7 of 128 and one of 104.
        if (wanted < 0) {
            ReadKeys(keys, PassAbove + 1);
            if (FKeys.size() > PassAbove) {
                FKeys.clear(); // read but not given: they come in order
                FOrdered->Execute(transaction, FOwnParams());
                FInOrder = true;
                continue;
            }
        } else {
            // For example, wanted 5 reads up to 5 keys and wanted 500 reads up to 128. Keys left
            // over from an earlier call count toward the limit, so no new key may be read.
            ReadKeys(keys, static_cast<size_t>(std::clamp(wanted, 1, BatchSize)));
        }
        if (FKeys.empty())
            return nullptr;
        // FKeys can hold up to PassAbove keys, so they are consumed BatchSize at a time on
        // successive turns of the loop.
        ReadByKey(transaction, store, std::min(FKeys.size(), static_cast<size_t>(BatchSize)));
    }
}

// The key layout comes from the key cursor's first column on the first call. It is kept across
// Clear.
void TKeysetRows::ReadKeys(IDriverCommand& keys, size_t upTo) {
    if (!FKeyLayout) {
        FKeyType = keys.Columns().front().DataType;
        FKeyLayout = std::make_unique<TRecordLayout>(std::vector{keys.Columns().front().Storage});
        FKeyBuilder = std::make_unique<TRecordBuilder>(*FKeyLayout);
    }
    while (!FKeysDone && FKeys.size() < upTo) {
        FKeyBuilder->Clear();
        if (!keys.Fetch(*FKeyBuilder)) {
            FKeysDone = true;
            break;
        }
        // The built key record is freed at the end of the loop body. Its value and bytes are
        // copied out first.
        const std::unique_ptr<TRecord, void (*)(TRecord*)> key(FKeyBuilder->Build(0), &FreeRecord);
        FKeys.push_back({FKeyLayout->Raw(key.get(), 0), KeyBytesOf(*FKeyLayout, key.get(), 0)});
    }
}

void TKeysetRows::ReadByKey(IDriverTransaction* transaction, TRecordStore& store, size_t count) {
    std::vector<TParamValue> params = FOwnParams();
    for (size_t i = 0; i < static_cast<size_t>(BatchSize); ++i)
        params.push_back({FKeys[std::min(i, count - 1)].Value, FKeyType});
    FByKey->Execute(transaction, params);
    // The string_view keys point into FKeys[i].Bytes. Those strings must stay in place until the
    // fetch loop ends, which is why they are moved out only afterwards.
    std::unordered_map<std::string_view, size_t> place;
    place.reserve(count);
    for (size_t i = 0; i < count; ++i)
        place.emplace(FKeys[i].Bytes, i);
    FReady.assign(count, nullptr);
    FNext = 0;
    const TRecordLayout& layout = store.Layout();
    TRecordBuilder builder(layout);
    for (;;) {
        builder.Clear();
        if (!FByKey->Fetch(builder))
            break;
        TRecord* row = builder.Build(store.NewId());
        const auto at = place.find(KeyBytesOf(layout, row, FKey));
        // An unknown key, or a second row for a slot that is already filled, is freed. A slot left
        // nullptr is skipped by Next.
        if (at == place.end() || FReady[at->second]) {
            FreeRecord(row);
            continue;
        }
        FReady[at->second] = row;
    }
    // The batch's keys go into FGiven so that a later ordered pass skips their rows.
    for (size_t i = 0; i < count; ++i)
        FGiven.insert(std::move(FKeys[i].Bytes));
    FKeys.erase(FKeys.begin(), FKeys.begin() + static_cast<std::ptrdiff_t>(count));
}

TRecord* TKeysetRows::NextInOrder(TRecordStore& store) {
    if (!FRowBuilder)
        FRowBuilder = std::make_unique<TRecordBuilder>(store.Layout());
    for (;;) {
        FRowBuilder->Clear();
        if (!FOrdered->Fetch(*FRowBuilder))
            return nullptr;
        TRecord* row = FRowBuilder->Build(store.NewId());
        // When FGiven is empty, the row's key bytes are never computed.
        if (FGiven.empty() || !FGiven.contains(KeyBytesOf(store.Layout(), row, FKey)))
            return row;
        FreeRecord(row); // given before
    }
}
