/*
 * Shows a dataset, reached through a data source, as a Qt table: its visible fields become the
 * columns and its view rows become the rows. FIds keeps each row's bookmark id, so that SyncRows
 * can tell rows read, inserted or removed from a new order. The dataset's notifications either
 * reset the model or lead to row and data signals, and currentRowChanged is sent only when the
 * dataset's current row differs from the one last told. Cells are read inside a TRowScope on the
 * asked row. An edit first makes that row current and puts the dataset in edit, and the error text
 * of a failed edit is kept in FLastError.
 */
#include "data/db/dataset_table_model.h"

#include "data/db/dataset.h"

#include <algorithm>

TDataSetTableModel::TDataSetTableModel(TDataSource* source, QObject* parent) : QAbstractTableModel(parent) {
    SetDataSource(source);
    Reset();
}

// Given a bare dataset, the model makes and owns a data source for it. The destructor detaches
// from that source in its body, so this happens before the source is destroyed.
TDataSetTableModel::TDataSetTableModel(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), FOwnSource(std::make_unique<TDataSource>()) {
    FOwnSource->SetDataSet(dataSet);
    SetDataSource(FOwnSource.get());
    Reset();
}

TDataSetTableModel::~TDataSetTableModel() {
    blockSignals(true); // leaving the data source must not reach views through a model that is going
    SetDataSource(nullptr);
}

// ---- what the view asks ----

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

// FColumns may hold pointers the dataset no longer lists among its fields. FieldAt checks each one
// here and returns null for it, so the view gets empty cells rather than a freed field.
bool TDataSetTableModel::Valid(const TField* field) const {
    TDataSet* ds = DataSet();
    return ds && ds->Fields().IndexOf(field) >= 0;
}

TField* TDataSetTableModel::FieldAt(int column) const {
    if (column < 0 || column >= static_cast<int>(FColumns.size()))
        return nullptr;
    TField* field = FColumns[static_cast<size_t>(column)];
    return Valid(field) ? field : nullptr;
}

int TDataSetTableModel::ColumnOf(const TField* field) const {
    auto it = std::find(FColumns.begin(), FColumns.end(), field);
    return it == FColumns.end() ? -1 : static_cast<int>(it - FColumns.begin());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    TDataSet* ds = DataSet();
    TField* field = FieldAt(index.column());
    // While controls are disabled the dataset may hold fewer rows than the view was told about.
    if (!field || !Active() || index.row() < 0 || index.row() >= ds->ViewCount())
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole: {
            TDataSet::TRowScope scope(*ds, index.row());
            return field->DisplayText();
        }
        case Qt::EditRole: {
            TDataSet::TRowScope scope(*ds, index.row());
            return field->Text();
        }
        case Qt::TextAlignmentRole:
            switch (field->Alignment) {
            case TAlignment::taRightJustify:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            case TAlignment::taCenter:
                return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
            default:
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
        default:
            return {};
        }
    } catch (const std::exception&) {
        return {}; // a value that cannot be shown (a failing text handler) leaves the cell empty
    }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical)
        return section + 1;
    TField* field = FieldAt(section);
    return field ? QVariant(field->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    TField* field = FieldAt(index.column());
    // A cell is editable only when the model, the field and the dataset all allow changes.
    if (field && Active() && !ReadOnly && !field->ReadOnly && DataSet()->CanModify())
        result |= Qt::ItemIsEditable;
    return result;
}

// Text goes through SetText, so the field parses it as typed text, while other types go through
// SetValue. Any exception is turned into false, with its message in FLastError. A success clears
// FLastError.
bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TField* field = FieldAt(index.column());
    if (role != Qt::EditRole || !field || !Active() || index.row() >= DataSet()->ViewCount())
        return false;
    try {
        SetCurrentRow(index.row());
        DataSet()->Edit();
        if (value.typeId() == QMetaType::QString)
            field->SetText(value.toString());
        else
            field->SetValue(value);
        FLastError.clear();
        return true;
    } catch (const Exception& e) {
        FLastError = e.Message();
    } catch (const std::exception& e) {
        FLastError = QString::fromUtf8(e.what());
    }
    return false;
}

bool TDataSetTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && Active() && DataSet()->CanFetchMore();
}

// An error while reading more rows is dropped here. SyncRows still runs, so the view matches
// whatever rows the dataset now holds.
void TDataSetTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    try {
        DataSet()->FetchMoreRows();
    } catch (const std::exception&) {
    }
    SyncRows();
}

// Unlike fetchMore, this passes the error on to the caller, but it first tells the view about the
// rows that did arrive.
void TDataSetTableModel::FetchAll() {
    if (!canFetchMore({}))
        return;
    TDataSet* ds = DataSet();
    try {
        ds->FetchRestRows();
    } catch (...) {
        SyncRows(); // the rows that came stay
        throw;
    }
    SyncRows();
}

uint64_t TDataSetTableModel::RowId(int row) const {
    return DataSet()->BookmarkAt(row).Id;
}

// The rows that kept their places stay the view's rows, with its current cell, selection and open editor
// on them: rows read in, inserted or taken away since are told as such, and the rest as changed values.
// Only a change of the number of rows that moves the others (a new order, rows read again) resets the
// view. True when rows came or went.
bool TDataSetTableModel::SyncRows() {
    const int now = DataSet()->ViewCount();
    const int before = FRows;
    const int common = std::min(now, before);
    int head = 0;
    while (head < common && RowId(head) == FIds[static_cast<size_t>(head)])
        ++head;
    int tail = 0;
    while (tail < common - head && RowId(now - 1 - tail) == FIds[static_cast<size_t>(before - 1 - tail)])
        ++tail;
    // Only one block of rows, between the matching head and tail, may come or go. For example,
    // with A B C D before and A X B C D now, head is 1 and tail is 3, and 1 + 3 equals the common
    // 4, so only X is inserted at row 1. Any other change in the number of rows resets the model.
    if (now != before && head + tail != common) {
        Reset();
        return true;
    }
    const auto ids = [&](int from, int to) {
        std::vector<uint64_t> list;
        for (int row = from; row < to; ++row)
            list.push_back(RowId(row));
        return list;
    };
    const auto at = [&](int row) { return FIds.begin() + row; };
    if (now > before) {
        beginInsertRows({}, head, head + now - before - 1);
        const std::vector<uint64_t> came = ids(head, head + now - before);
        FIds.insert(at(head), came.begin(), came.end());
        FRows = now;
        endInsertRows();
    } else if (now < before) {
        beginRemoveRows({}, head, head + before - now - 1);
        FIds.erase(at(head), at(head + before - now));
        FRows = now;
        endRemoveRows();
    } else if (head < now) {
        const std::vector<uint64_t> moved = ids(head, now - tail);
        std::copy(moved.begin(), moved.end(), at(head));
    }
    // Values in kept rows may have changed as well, so every sync marks the whole table changed.
    if (FRows > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRows - 1, static_cast<int>(FColumns.size()) - 1));
    return now != before;
}

void TDataSetTableModel::revert() {
    if (Active())
        DataSet()->Cancel();
}

int TDataSetTableModel::CurrentRow() const {
    return Active() ? DataSet()->CurrentIndex() : -1;
}

// RecNo counts from 1, and view rows count from 0.
void TDataSetTableModel::SetCurrentRow(int row) {
    TDataSet* ds = DataSet();
    if (Active() && row != ds->CurrentIndex())
        ds->SetRecNo(row + 1);
}

// ---- what the dataset tells ----

void TDataSetTableModel::Reset() {
    // Columns are the fields visible at the moment of the reset. A later change of Visible shows
    // only after the next reset.
    beginResetModel();
    FColumns.clear();
    FRows = 0;
    FIds.clear();
    if (Active()) {
        for (TField* f : DataSet()->Fields())
            if (f->Visible)
                FColumns.push_back(f);
        FRows = DataSet()->ViewCount();
        for (int row = 0; row < FRows; ++row)
            FIds.push_back(RowId(row));
    }
    endResetModel();
    FCurrentRow = -2; // a reset loses the view's current index: tell it again
    TellCurrentRow();
}

void TDataSetTableModel::TellCurrentRow() {
    const int row = CurrentRow();
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    emit currentRowChanged(row);
}

void TDataSetTableModel::ActiveChanged() {
    Reset();
}

void TDataSetTableModel::LayoutChanged() {
    Reset();
}

void TDataSetTableModel::DataSetChanged() {
    if (SyncRows())
        FCurrentRow = -2; // the view's current index may have moved with its row: tell it again
    TellCurrentRow();
}

void TDataSetTableModel::DataSetScrolled(int) {
    TellCurrentRow();
}

// A null field means the whole current row changed. A field that has no column here leads to no
// signal.
void TDataSetTableModel::RecordChanged(TField* field) {
    const int row = CurrentRow();
    if (row < 0 || row >= FRows || FColumns.empty())
        return;
    const int column = field ? ColumnOf(field) : -1;
    if (field && column < 0)
        return;
    emit dataChanged(index(row, column < 0 ? 0 : column),
                     index(row, column < 0 ? static_cast<int>(FColumns.size()) - 1 : column));
}

void TDataSetTableModel::EditingChanged() {
    RecordChanged(nullptr);
}
