#pragma once

#include <QIdentityProxyModel>

class TQzColumns;

// What the grid's view reads: the dataset's rows through the table-model adapter, one model column
// per visible field, with the titles the grid's columns give them. Rows are read by number when the
// view paints them; nothing is copied.
class TQzGridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    TQzGridModel(const TQzColumns& Columns, QObject* Parent);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A cell of a column the grid keeps from editing is not editable, whatever its field allows.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The row the dataset's cursor is on; the indicator marks it.
    int CurrentRow = -1;

private:
    const TQzColumns& FColumns;
};
