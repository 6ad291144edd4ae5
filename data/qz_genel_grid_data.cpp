/*
 * Provides grid and list helpers for TQzGenelCmp. One sizes a grid, or its parent, to fit every
 * fetched row. Another turns a click on a column title into a selection in a field combo box,
 * which may trigger filtering. A third edits a list of chosen entries, stored in a field or a
 * named blob block, through a dual-list dialog. The grid is reached through IQzDataGrid and the
 * data through TDataSet and TField, and the list is written back only after the dialog is
 * confirmed.
 */
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/ui_services.h"
#include "platform/string_list.h"

#include <QAction>
#include <QWidget>

void TQzGenelCmp::GridParentYukseklikAyarla(IQzDataGrid* Grid, bool ParentVar, int EkDeger, int MaxHeight) {
    QWidget* control = Grid ? Grid->GridControl() : nullptr;
    if (!control)
        return;
    TDataSet* ds = Grid->GridDataSet();
    // Only these query types are fetched to the end, so that RecordCount covers every row;
    // controls are disabled meanwhile.
    if (dynamic_cast<TQzAdQuery*>(ds) || dynamic_cast<TQzIBQuery*>(ds)) {
        ds->DisableControls();
        while (ds->FetchMoreRows() > 0) {
        }
        ds->EnableControls();
    }
    const int records = ds && ds->Active() ? ds->RecordCount() : 0;
    // One extra row is counted for the title, and an empty or closed dataset still gets room for
    // two rows. Example: 5 records with row height 20 give (20+1)*6 = 126 pixels.
    const int n = records > 0 ? records + 1 : 2;
    const int rows = (Grid->GridRowHeight() + 1) * n;
    QWidget* target = ParentVar ? control->parentWidget() : control;
    if (!target)
        return;
    // 15 pixels of extra room are always added. When the parent is resized, the grid's top offset
    // inside it is added too, and a MaxHeight above 0 caps the result.
    int height = rows + EkDeger + 15 + (ParentVar ? control->y() : 0);
    if (MaxHeight > 0)
        height = std::min(height, MaxHeight);
    target->resize(target->width(), height);
}

void TQzGenelCmp::GridTitleClick(TDataSet* DataSet, TQzLangComboBox* Combo, TField* Field,
                                 QAction* Filtrele) {
    if (!DataSet || !Combo || !Field)
        return;
    // The earlier selection is kept so that the filter action fires only when the click changed
    // it.
    const int before = Combo->currentIndex();
    const QString origin = GetOrigin(Field->Origin);
    Combo->setCurrentIndex(Combo->FieldList().IndexOf(origin));
    const QString name = Field->FieldName();
    // A field with no origin whose name ends in _C, clicked while nothing is selected, selects the
    // origin of its base field, the name without the suffix (ORDER_C uses ORDER).
    if (Combo->currentIndex() <= 0 && origin.isEmpty() && name.endsWith(QStringLiteral("_C")))
        if (TField* base = DataSet->FindField(name.left(name.size() - 2)))
            Combo->setCurrentIndex(Combo->FieldList().IndexOf(GetOrigin(base->Origin)));
    // Filtering is triggered only when the clicked field's own origin is in the combo's list, not
    // its base field's.
    if (Combo->FieldList().IndexOf(origin) >= 0 && Filtrele && Combo->currentIndex() != before)
        Filtrele->trigger();
}

void TQzGenelCmp::DualListAyarla(const QStringList& SourceList, TField* DBField, const QString& BlockName,
                                 const QString& Title, const QString& SourceCaption,
                                 const QString& DestCaption) {
    if (!DBField)
        return;
    std::unique_ptr<IDualListDialog> dialog = TUiServices::NewDualListDialog();
    if (!dialog)
        return;
    dialog->Genel = this;
    dialog->Title = Title;
    dialog->Label1Caption = SourceCaption;
    dialog->Label2Caption = DestCaption;
    dialog->Caption_BtnOK = _(QStringLiteral("Tamam"));
    dialog->Caption_BtnCnc = _(QStringLiteral("İptal"));
    // Without a block name the whole field holds the list; otherwise only the named block of the
    // blob does.
    const QString stored = BlockName.isEmpty() ? DBField->AsString() : BlobGetPart(DBField, BlockName);
    // The entries are kept as the lines of a list with each line break written "|".
    TStringList lines;
    lines.SetText(QString(stored).replace(QLatin1Char('|'), QStringLiteral("\r\n")));
    const QStringList chosen = lines.ToStringList();
    // Entries already chosen are removed from the offered side, so none shows in both lists.
    QStringList offered = SourceList;
    for (const QString& entry : chosen)
        offered.removeAll(entry);
    dialog->List1 = offered;
    dialog->List2 = chosen;
    // A cancelled dialog leaves the field untouched.
    if (!dialog->Execute())
        return;
    const QString value =
        TStringList(dialog->List2).Text().replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    TDataSet* ds = DBField->DataSet();
    // The dataset is put into edit state first when it is not already editing or inserting.
    if (!DsKontrol(ds, TDsKontrolStateA::dksEditInsert))
        ds->Edit();
    if (BlockName.isEmpty())
        DBField->SetAsString(value);
    else
        BlobSetPart(DBField, BlockName, value);
}
