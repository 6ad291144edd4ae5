/*
 * Wraps the dataset's table model and changes only its headers and edit flags. The vertical header
 * shows a marker on CurrentRow, centred. The horizontal header takes its caption, font and colour
 * from the TQzColumn mapped to that logical section. Cells of a read-only column are not editable.
 */
#include "ui/grid/qz_grid_model.h"

#include "ui/grid/qz_columns.h"
#include "ui/grid/qz_rx_db_grid.h"

TQzGridModel::TQzGridModel(const TQzColumns& Columns, QObject* Parent)
    : QIdentityProxyModel(Parent), FColumns(Columns) {}

QVariant TQzGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == CurrentRow ? QStringLiteral("\u25B8") : QString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    const TQzColumn* column = FColumns.ByLogical(section);
    if (!column)
        return QIdentityProxyModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return column->Look.TitleCaption;
    case Qt::FontRole:
        return column->Look.TitleFont;
    case Qt::ForegroundRole:
        // A colour whose top byte is not zero yields no value, so the view's default colour
        // applies. For example, 0x000000FF goes through ColorOf.
        if ((column->Look.TitleFontColor & 0xFF000000) == 0)
            return ColorOf(column->Look.TitleFontColor);
        return {};
    default:
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
}

Qt::ItemFlags TQzGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QIdentityProxyModel::flags(index);
    const TQzColumn* column = FColumns.ByLogical(index.column());
    // A section with no mapped column is also not editable.
    if (!column || FColumns.Grid().ColumnReadOnly(*column))
        result &= ~Qt::ItemIsEditable;
    return result;
}
