/*
 * Keeps every item checkable and maps items to codes. The rowsInserted handler makes each new item
 * a check box. CodeOf takes the code from Values by position, or the item text when Values is
 * shorter. Reading and writing checked sets go through those two. Writers check exactly the listed
 * codes, ignoring case, and uncheck every other item.
 */
#include "data/widgets/lists/qz_check_list_box.h"

TQzCheckListBox::TQzCheckListBox(QWidget* AParent, TComponent* AOwner)
    : QListWidget(AParent), TComponent(AOwner) {
    // Every item that comes is a check box.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int i = first; i <= last; ++i) {
                    QListWidgetItem* it = item(i);
                    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                    // An item added already checked or unchecked keeps its state; only a missing
                    // state is set to unchecked.
                    if (it->data(Qt::CheckStateRole).isNull())
                        it->setCheckState(Qt::Unchecked);
                }
            });
}

bool TQzCheckListBox::Checked(int AIndex) const {
    const QListWidgetItem* it = item(AIndex);
    return it && it->checkState() == Qt::Checked;
}

void TQzCheckListBox::SetChecked(int AIndex, bool AChecked) {
    if (QListWidgetItem* it = item(AIndex))
        it->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

QString TQzCheckListBox::CodeOf(int AIndex) const {
    // Values are matched by position: with three values and five items, items 3 and 4 use their
    // text.
    return AIndex < FValues.Count() ? FValues[AIndex] : item(AIndex)->text();
}

QString TQzCheckListBox::GetChecked(const QString& ASeparator) const {
    // A blank or whitespace-only separator means ",".
    const QString separator = ASeparator.trimmed().isEmpty() ? QStringLiteral(",") : ASeparator;
    QStringList codes;
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            codes << CodeOf(i);
    return codes.join(separator);
}

void TQzCheckListBox::CheckExactly(const QStringList& ACodes) {
    for (int i = 0; i < count(); ++i)
        SetChecked(i, ACodes.contains(CodeOf(i), Qt::CaseInsensitive));
}

void TQzCheckListBox::SetChecked(const QString& ACodes, const QString& ASeparator) {
    const QString separator = ASeparator.trimmed().isEmpty() ? QStringLiteral(",") : ASeparator;
    CheckExactly(ACodes.split(separator));
}

int TQzCheckListBox::GetCheckedCount() const {
    int checked = 0;
    for (int i = 0; i < count(); ++i)
        checked += Checked(i) ? 1 : 0;
    return checked;
}

QString TQzCheckListBox::Qz_CheckedValues() const {
    QString result;
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            result += CodeOf(i) + QLatin1Char(',');
    // Two checked codes A and B give "A,B,", with a trailing comma.
    return result;
}

void TQzCheckListBox::SetQz_CheckedValues(const QString& AValue) {
    // Updates are held off so the list repaints once after all items change.
    setUpdatesEnabled(false);
    // The trailing comma of "A,B," leaves an empty last code, which is matched like any other.
    CheckExactly(AValue.split(QLatin1Char(',')));
    setUpdatesEnabled(true);
}
