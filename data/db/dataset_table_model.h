#pragma once

#include "data/db/data_source.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <vector>

class TDataSet;
class TField;

// A Qt table model over a dataset: one column per visible field, one row per row of the dataset, read by
// number when a view asks for it (nothing is copied but the rows' bookmarks, so that rows read in or
// posted later are told as rows inserted, and the view keeps its current cell and editor on them). It is one
// of the dataset's observers, so it hears nothing while the dataset's controls are disabled and catches up
// once when they are enabled. Editing a cell moves the cursor there and puts the dataset into edit state; the
// row is posted when the cursor leaves it (submit(), which a view calls on every change of its current row,
// posts nothing: the view's row follows the cursor, so that call says nothing about leaving the row);
// revert() cancels the edit.
class TDataSetTableModel : public QAbstractTableModel, private TDataLink {
    Q_OBJECT
public:
    explicit TDataSetTableModel(TDataSource* source, QObject* parent = nullptr);
    explicit TDataSetTableModel(TDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Reads the rest of a cursor read on demand, telling views once (for a view going to the last row).
    void FetchAll();
    void revert() override;

    TField* FieldAt(int column) const;
    int ColumnOf(const TField* field) const;
    // The row of the dataset's cursor (-1 without one); SetCurrentRow moves the cursor.
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // The message of the last edit the dataset refused.
    const QString& LastError() const { return FLastError; }

signals:
    void currentRowChanged(int row);

private:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;

    void Reset();
    bool SyncRows();
    uint64_t RowId(int row) const;
    void TellCurrentRow();
    bool Valid(const TField* field) const;

    std::unique_ptr<TDataSource> FOwnSource;
    std::vector<TField*> FColumns;
    int FRows = 0;
    std::vector<uint64_t> FIds; // the rows the views were told of, by bookmark
    int FCurrentRow = -1;
    QString FLastError;
};
