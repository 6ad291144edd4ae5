#pragma once

#include "data/db/db_driver.h"
#include "data/db/record_store.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The rows of a query in an order the server worked out over the key alone. A cursor of keys gives the
// order and the rows come by key, a batch at a time through one prepared "key IN (?, ...)" statement:
// the server's sort holds the key and the order's columns, not whole rows, and the first screen comes
// sooner. When every remaining row of a long rest is wanted, the query runs once more whole in the same
// order and gives the rows not given yet: one sort of whole rows then beats thousands of batches. A key
// whose row is gone by the time it is read is passed over.
class TKeysetRows {
public:
    // Keys per statement that reads rows by key: the markers of its IN list, padded with the last key.
    static constexpr int BatchSize = 128;
    // Past this many keys left, reading every remaining row goes by the whole rows in order.
    static constexpr int PassAbove = 8 * BatchSize;

    // byKey: the query's rows whose key is in a list of BatchSize markers; ordered: the query's whole rows
    // in the keys' order. Both take the query's own parameters (ownParams, read at each run) before the
    // keys. key: the key's column in the rows.
    TKeysetRows(std::unique_ptr<IDriverCommand> byKey, std::unique_ptr<IDriverCommand> ordered, int key,
                std::function<std::vector<TParamValue>()> ownParams);
    ~TKeysetRows();
    TKeysetRows(const TKeysetRows&) = delete;
    TKeysetRows& operator=(const TKeysetRows&) = delete;

    // The next row in the keys' order, made with an id of store; nullptr after the last. keys: the open
    // cursor of keys; wanted: how many rows the caller still asks for (-1: every one), which sizes the
    // reading ahead.
    TRecord* Next(IDriverCommand& keys, IDriverTransaction* transaction, TRecordStore& store, int wanted);
    // Drops what was read ahead: the cursor of keys runs again or closes.
    void Clear();

private:
    struct TKey {
        QVariant Value;
        std::string Bytes; // what a row's key is matched by
    };

    void ReadKeys(IDriverCommand& keys, size_t upTo);
    // Reads the rows of the first count keys, each put at its key's place.
    void ReadByKey(IDriverTransaction* transaction, TRecordStore& store, size_t count);
    // The next row of the whole rows in order that was not given yet; nullptr after the last.
    TRecord* NextInOrder(TRecordStore& store);

    std::unique_ptr<IDriverCommand> FByKey;
    std::unique_ptr<IDriverCommand> FOrdered;
    int FKey;
    std::function<std::vector<TParamValue>()> FOwnParams;
    TFieldType FKeyType = TFieldType::ftUnknown;
    std::unique_ptr<TRecordLayout> FKeyLayout;
    std::unique_ptr<TRecordBuilder> FKeyBuilder;
    std::unique_ptr<TRecordBuilder> FRowBuilder;
    bool FKeysDone = false;
    bool FInOrder = false;                  // the rest comes from the whole rows in order
    std::vector<TKey> FKeys;                // keys read whose rows are not yet
    std::unordered_set<std::string> FGiven; // the keys of the rows given
    std::vector<TRecord*> FReady; // rows read ahead in order; nullptr where a row was taken or is gone
    size_t FNext = 0;
};
