#pragma once

#include "workbook/core/hash_table.h"

// Packed record images (fonts, cell formats) where equal images share one index.
class TVirtualDataTable {
public:
    TVirtualDataTable() : FDataTable(16383) {}
    void Clear() { FDataTable.Clear(); }
    int Count() const { return FDataTable.Count(); }
    const QByteArray& Items(int Index) const { return FDataTable.Strings(Index); }

    // The index of an equal item, else of AItem appended.
    int AddItem(const QByteArray& AItem);
    int AddItemWithDuplicates(const QByteArray& AItem) { return FDataTable.Add(AItem); }
    int FindItem(const QByteArray& AItem) { return FDataTable.IndexByKey(AItem); }
    // The index for an edited record: AItem's when it differs from AOldItem.
    int ChangeItem(const QByteArray& AOldItem, const QByteArray& AItem);

private:
    THashedStringList FDataTable;
};
