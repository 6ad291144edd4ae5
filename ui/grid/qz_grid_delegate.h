#pragma once

#include <QStyledItemDelegate>

class TQZRXDBGrid;

// Paints each cell with what the grid's cell parameters give it: the column's font and colours, the
// alternate row colour and the window's own handler.
class TQzGridDelegate : public QStyledItemDelegate {
public:
    TQzGridDelegate(TQZRXDBGrid& Grid, QObject* Parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TQZRXDBGrid& FGrid;
};
