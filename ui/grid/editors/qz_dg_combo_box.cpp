/*
 * Fits the bound combo box to grid cells. FillLists loads item texts and their values from one
 * pipe-separated list and binds the field again. Events, keys and the wheel go first to the grid's
 * key helper FDBGrid.
 */
#include "ui/grid/editors/qz_dg_combo_box.h"

#include "ui/grid/qz_rx_db_grid.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWheelEvent>

TQzDGComboBox::TQzDGComboBox(TQZRXDBGrid* AOwner) : TQzDBComboBox(AOwner, AOwner), FDBGrid(AOwner) {
    setObjectName(QStringLiteral("FDGComboBox"));
    setEditable(false);
    OutItemColor = QColor(0, 0, 0);
    OutItemControl = true;
}

void TQzDGComboBox::FillLists(const QString& FieldName, const QString& List) {
    if (DataField() == FieldName)
        return;
    const QStringList lines = List.split(QLatin1Char('|'));
    // The combo stays unbound while the lists are rebuilt and is bound again once they are filled.
    SetDataField(QString());
    clear();
    Values().Clear();
    QStringList items;
    // Even positions become items and odd ones become values: "A|1|B|2" gives items A and B with
    // values 1 and 2.
    for (int i = 0; i < lines.size(); ++i) {
        if (i % 2 == 0)
            items << lines[i];
        else
            Values().Add(lines[i]);
    }
    addItems(items);
    SetDataField(FieldName);
}

// The list is as wide as its longest item.
void TQzDGComboBox::showPopup() {
    // For a combo 100 wide whose widest item is 150, the list is 174 wide; it is never narrower
    // than the combo.
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 24));
    TQzDBComboBox::showPopup();
}

bool TQzDGComboBox::event(QEvent* e) {
    return FDBGrid.TakeTab(this, e, nullptr) || TQzDBComboBox::event(e);
}

void TQzDGComboBox::wheelEvent(QWheelEvent* e) {
    FDBGrid.Wheel(e);
}

void TQzDGComboBox::keyPressEvent(QKeyEvent* e) {
    // While the list is open, every key goes to the combo.
    if (!view()->isVisible() && FDBGrid.HandBack(e, nullptr))
        return;
    TQzDBComboBox::keyPressEvent(e);
}
