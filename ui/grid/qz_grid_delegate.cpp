#include "ui/grid/qz_grid_delegate.h"

#include "ui/grid/qz_rx_db_grid.h"

TQzGridDelegate::TQzGridDelegate(TQZRXDBGrid& Grid, QObject* Parent)
    : QStyledItemDelegate(Parent), FGrid(Grid) {}

void TQzGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    TQzColumn* column = FGrid.GridColumns().ByLogical(index.column());
    if (!column)
        return;
    QFont font = column->Look.Font;
    TColor fontColor = column->Look.FontColor;
    TColor background = column->Look.Color;
    const bool highlight = option->state & QStyle::State_Selected;
    FGrid.GetCellParams(index.row(), *column, font, fontColor, background, highlight);
    const QPalette& palette = FGrid.palette();
    const QColor back = ResolveColor(background, palette);
    const QColor fore = ResolveColor(fontColor, palette);
    if (font != option->font) {
        option->font = font;
        option->fontMetrics = QFontMetrics(font);
    }
    // The view has painted its base already: only other colours are filled in.
    if (back != palette.color(QPalette::Base))
        option->backgroundBrush = back;
    if (option->palette.color(QPalette::Text) != fore)
        option->palette.setColor(QPalette::Text, fore);
    if (highlight) {
        option->palette.setColor(QPalette::Highlight, back);
        option->palette.setColor(QPalette::HighlightedText, fore);
    }
}
