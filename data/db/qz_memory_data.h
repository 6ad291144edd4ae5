#pragma once

#include "data/db/dataset.h"

// The in-memory table: the same dataset with no server behind it. Its columns are the data fields defined
// before Open (or the field definitions added with AddFieldDef); rows are appended, sorted, emptied and
// copied from and to other datasets in memory. Auto-increment fields number new rows from 1. A decimal field
// (BCD) of size N keeps its values exactly with N decimals (as a query's NUMERIC field, whose size is its
// scale); one of size 0 keeps a double.
class TQzMemoryData : public TDataSet {
public:
    explicit TQzMemoryData(TComponent* owner = nullptr);
    ~TQzMemoryData() override;

    // A column for a table opened without fields of its own.
    void AddFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);
    void ClearFieldDefs();

    // Deletes every row (and every pending change).
    void EmptyTable();
    // Orders the rows once by the fields ("A;B"); new rows are appended at the end afterwards.
    void SortOnFields(const QString& fieldNames, bool caseInsensitive = true, bool descending = false);
    // Closes the table and makes its fields copies of the source's fields (name, type, size, origin,
    // labels, formats, visibility); calculated and lookup fields of the source become data fields.
    void CopyStructure(TDataSet* source);
    // Appends rows of the source from its first row (recordCount -1: all), copying fields of the same
    // name; the source's position is kept. Opens the table (with the source's structure when it has no
    // fields). Returns the number of rows copied.
    int LoadFromDataSet(TDataSet* source, int recordCount = -1);
    // Appends this table's rows to the destination, fields of the same name; returns the number copied.
    int SaveToDataSet(TDataSet* dest, int recordCount = -1);

protected:
    void InternalOpen() override;
    void InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) override;

private:
    struct TDefinition {
        QString Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    std::vector<TDefinition> FDefinitions;
    qint64 FAutoIncValue = 0;
};

// Copies the current row's fields of the source into the same-named, writable fields of the destination's
// current row (which must be in edit or insert state).
void CopyRecordFields(TDataSet* source, TDataSet* dest);
