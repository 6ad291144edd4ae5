/*
 * A group box holding a date edit and a time edit on the same field, lent into a modal dialog each
 * time Execute runs. Execute binds both edits, shows the dialog, and commits the date and time
 * together once the dialog returns. It then gives the panel back and unbinds both edits, on an
 * exception as well.
 */
#include "ui/grid/editors/qz_date_time_panel.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "foundation/widgets/message_presenter.h"
#include "ui/grid/editors/qz_db_date_edit.h"
#include "ui/grid/qz_db_time_edit.h"
#include "ui/shell/lent_widget.h"
#include "ui/shell/ui_text.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TQzDateTimePanel::TQzDateTimePanel(QWidget* Parent) : QGroupBox(Parent) {
    setObjectName(QStringLiteral("GroupDATE"));
    sDBDateEdit1 = new TQzDBDateEdit(this);
    sDBDateEdit1->setObjectName(QStringLiteral("sDBDateEdit1"));
    QzDBTimeEdit1 = new TQzDBTimeEdit(this);
    QzDBTimeEdit1->setObjectName(QStringLiteral("QzDBTimeEdit1"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(sDBDateEdit1);
    layout->addWidget(QzDBTimeEdit1);
    // Starts hidden; it is shown only while lent to its dialog.
    hide();
}

void TQzDateTimePanel::Bind(TDataSource* Source, const QString& FieldName) {
    sDBDateEdit1->SetDataSource(Source);
    sDBDateEdit1->SetDataField(FieldName);
    QzDBTimeEdit1->SetDataSource(Source);
    QzDBTimeEdit1->SetDataField(FieldName);
}

void TQzDateTimePanel::Execute(QWidget* Owner, TDataSource* Source, const QString& FieldName,
                               const QString& Title, const TQzGenelCmp* Genel) {
    setTitle(Title);
    Bind(Source, FieldName);
    // The dialog's parent is the owner's top-level window, or none when there is no owner.
    QDialog dialog(Owner ? Owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("DateTimeWindow"));
    dialog.setWindowTitle(UiText(QStringLiteral("Tarihi Girişi"), Genel));
    auto* layout = new QVBoxLayout(&dialog);
    TLentWidget lent;
    lent.Lend(this, &dialog, layout);
    show();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(QStringLiteral("Tamam"), Genel));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    try {
        MessagePresenter().Execute(dialog);
        Commit();
    } catch (...) {
        // On both paths the widget is given back and both edits are unbound, so no binding to the
        // data source stays between runs.
        lent.GiveBack();
        Bind(nullptr, QString());
        throw;
    }
    lent.GiveBack();
    Bind(nullptr, QString());
}

// Both edits show the same field: what was typed in either goes in at once, so that neither
// overwrites the other.
void TQzDateTimePanel::Commit() {
    TField* field = sDBDateEdit1->Field();
    // Nothing is written unless one of the edits was modified and the dataset is in edit or
    // insert.
    if (!field || !(sDBDateEdit1->Modified() || QzDBTimeEdit1->DataLink().Modified()))
        return;
    const TDataSetState state = field->DataSet()->State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return;
    // Both edits first settle their text. The date gives the day part and the time gives the
    // fraction, with an empty time counted as 0. For example, a day of 45000 and a time of 0.5 are
    // written as 45000.5, and both at 0 clear the field.
    sDBDateEdit1->interpretText();
    QzDBTimeEdit1->Normalize();
    const TDateTime day = sDBDateEdit1->Date();
    const TDateTime time = QzDBTimeEdit1->IsEmpty() ? 0 : QzDBTimeEdit1->GetTime();
    if (day == 0 && time == 0)
        field->Clear();
    else
        field->SetAsDateTime(day + time);
}
