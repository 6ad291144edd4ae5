#pragma once

#include "data/db/db_driver.h"
#include "data/db/record_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rows of a query in an order the server worked out over the key alone. A cursor of keys gives the
// order; the rows come by key, a batch at a time through one prepared "key IN (?, ...)" statement, or,
// when every remaining row is wanted, by one pass over the query, each row put at its key's place. The
// server's sort then holds the key and the order's columns, not whole rows. A key whose row is gone by
// the time it is read is passed over.
class TKeysetRows {
public:
    // Keys per statement that reads rows by key: the markers of its IN list, padded with the last key.
    static constexpr int BatchSize = 128;
    // Past this many keys left, reading every remaining row goes by one pass over the query.
    static constexpr int PassAbove = 8 * BatchSize;

    // byKey: the query's rows whose key is in a list of BatchSize markers; every: the query's rows in any
    // order. Both take the query's own parameters (ownParams, read at each run) before the keys. key: the
    // key's column in the rows.
    TKeysetRows(std::unique_ptr<IDriverCommand> byKey, std::unique_ptr<IDriverCommand> every, int key,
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
    void ReadByKey(IDriverTransaction* transaction, TRecordStore& store, size_t count);
    void ReadByPass(IDriverTransaction* transaction, TRecordStore& store);
    // Runs command and puts each row it gives at the place of its key among the first count keys.
    void Place(IDriverCommand& command, TRecordStore& store, size_t count);

    std::unique_ptr<IDriverCommand> FByKey;
    std::unique_ptr<IDriverCommand> FEvery;
    int FKey;
    std::function<std::vector<TParamValue>()> FOwnParams;
    TFieldType FKeyType = TFieldType::ftUnknown;
    std::unique_ptr<TRecordLayout> FKeyLayout;
    std::unique_ptr<TRecordBuilder> FKeyBuilder;
    bool FKeysDone = false;
    std::vector<TKey> FKeys;      // keys read whose rows are not yet
    std::vector<TRecord*> FReady; // rows read ahead in order; nullptr where a row was taken or is gone
    size_t FNext = 0;
};
