/*
 * Both methods look for an equal image before appending, so each distinct byte image keeps one
 * index.
 */
#include "workbook/style/virtual_data_table.h"

int TVirtualDataTable::AddItem(const QByteArray& AItem) {
    const int index = FindItem(AItem);
    return index >= 0 ? index : FDataTable.Add(AItem);
}

int TVirtualDataTable::ChangeItem(const QByteArray& AOldItem, const QByteArray& AItem) {
    return AOldItem != AItem ? AddItem(AItem) : FindItem(AOldItem);
}
