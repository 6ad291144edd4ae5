// TQzGenelCmp's filter-form members: the group's fragments, clearing, the please-wait state and the rights.
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_custom.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/panel_filtre.h"
#include "foundation/widgets/form_class.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace {

// The please-wait panel is created under this name and later found and deleted by it, so both
// places must use the same text.
const QString PanelName = QStringLiteral("PanelFILTRE");

void SetActionsEnabled(QObject* AActList, bool AEnabled) {
    if (!AActList)
        return;
    // Only actions directly under AActList are changed; actions nested deeper keep their state.
    for (QAction* action : AActList->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        action->setEnabled(AEnabled);
}

// The please-wait calls leave the form usable whatever goes wrong on the way.
template <typename Body> void Swallowing(Body ABody) noexcept {
    try {
        ABody();
    } catch (...) {
    }
}

// A disabled widget keeps its value, so a filter fixed by the form survives clearing.
void ClearFilterControl(TComponent* AComponent) {
    auto* widget = dynamic_cast<QWidget*>(AComponent);
    if (!widget || widget->testAttribute(Qt::WA_Disabled))
        return;
    if (auto* edit = dynamic_cast<TQzFiltreEdit*>(AComponent))
        edit->clear();
    else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(AComponent)) {
        // A drop-down list goes back to its first item, while an editable combo gets a single
        // space as its text.
        if (combo->IsDropDownList())
            combo->setCurrentIndex(0);
        else
            combo->setEditText(QStringLiteral(" "));
    } else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(AComponent))
        date->SetDate(0);
    else if (auto* time = dynamic_cast<TQzFiltreTimeEdit*>(AComponent))
        time->SetTime(1.0);
    else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(AComponent))
        number->SetValue(0);
}

// Without Yetki_KaydDegs, these record-history columns are removed from or hidden in the grid.
const QStringList RecordHistoryFields = {QStringLiteral("KAYDEDEN"), QStringLiteral("KAYIT_TARIHI"),
                                         QStringLiteral("DEGISTIREN"), QStringLiteral("DEGISTIRME_TARIHI")};

// The search starts at the sheet's parent and takes the nearest QTabWidget above it, since a
// QTabWidget's pages sit inside its internal stacked widget and not directly under it.
QTabWidget* TabWidgetOf(QWidget* ATabSheet) {
    for (QWidget* w = ATabSheet ? ATabSheet->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    return nullptr;
}

} // namespace

bool TQzGenelCmp::CompFiltreGrubuUygun(TComponent* AComp, const QString& AFiltreGrubu) {
    // A custom filter matches every group.
    if (dynamic_cast<TQzFiltreCustom*>(AComp))
        return true;
    if (!dynamic_cast<QWidget*>(AComp))
        return false;
    QString group;
    if (auto* filter = dynamic_cast<TQzFiltreControl*>(AComp))
        group = filter->F_FiltreGrubu;
    else if (auto* grid = dynamic_cast<IQzDataGrid*>(AComp))
        group = grid->F_FilterGroup;
    else
        return false;
    // A blank or all-space group matches every filter control and grid; any other group must be
    // equal, with case counted.
    return AFiltreGrubu.trimmed().isEmpty() || group == AFiltreGrubu;
}

QString TQzGenelCmp::CompFiltreKodu(TComponent* AComp, const QString& AFiltreGrubu) {
    // The checks run in order, so a component that is both a filter control and a grid gives the
    // filter control's code.
    if (auto* filter = dynamic_cast<TQzFiltreControl*>(AComp))
        return filter->GetFilterCode(QString(), AFiltreGrubu);
    if (auto* grid = dynamic_cast<IQzDataGrid*>(AComp))
        return grid->GetSelectedFilterCode(AFiltreGrubu);
    if (auto* custom = dynamic_cast<TQzFiltreCustom*>(AComp))
        return custom->GetFilterCode(AFiltreGrubu);
    return {};
}

// Without a dataset, the fragments come back joined by CR LF with a final CR LF, or as empty text
// when there are none. With a dataset, they are added as lines to its SQL and empty text is
// returned. A dataset that is neither query type gets nothing.
QString TQzGenelCmp::FFormSQLKodAktar(TDataSet* Ds, TComponent* Form, const QString& FiltreGrubu) {
    QStringList fragments;
    ForEachFormComponent(Form, [&](TComponent* component) {
        if (!CompFiltreGrubuUygun(component, FiltreGrubu))
            return;
        const QString fragment = CompFiltreKodu(component, FiltreGrubu);
        // A fragment of only spaces is skipped.
        if (!fragment.trimmed().isEmpty())
            fragments << fragment;
    });
    if (!Ds)
        return fragments.isEmpty() ? QString()
                                   : fragments.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    TStringList* sql = nullptr;
    if (auto* query = dynamic_cast<TQzAdQuery*>(Ds))
        sql = &query->SQL();
    else if (auto* ibQuery = dynamic_cast<TQzIBQuery*>(Ds))
        sql = &ibQuery->SQL();
    if (sql)
        for (const QString& fragment : fragments)
            sql->Add(fragment);
    return {};
}

void TQzGenelCmp::FFormTemizle(TComponent* Form, const QString& FiltreGrubu) {
    ForEachFormComponent(Form, [&](TComponent* component) {
        if (CompFiltreGrubuUygun(component, FiltreGrubu))
            ClearFilterControl(component);
    });
}

// There are two modes: a separate wait form (K_FiltreForm) when one is set, or otherwise a panel
// placed on the form itself.
void TQzGenelCmp::FFormFiltreBasla(QWidget* Form, QObject* ActList, const QString& Mesaj) {
    Swallowing([&] {
        const QString message = Mesaj.isEmpty() ? _(QStringLiteral("Lütfen Bekleyiniz...")) : Mesaj;
        if (K_FiltreForm) {
            auto* filterForm = dynamic_cast<TComponent*>(K_FiltreForm);
            if (auto* label =
                    filterForm ? dynamic_cast<QLabel*>(filterForm->FindComponent(QStringLiteral("RxLabel1")))
                               : nullptr)
                label->setText(message);
            // The form and actions are disabled only when the wait form is first shown. A call
            // while it is visible just updates the label.
            if (!K_FiltreForm->isVisible()) {
                if (Form)
                    Form->setEnabled(false);
                SetActionsEnabled(ActList, false);
                K_FiltreForm->show();
            }
        } else if (auto* form = dynamic_cast<TComponent*>(Form)) {
            // Only a newly created panel gets the message; a second call while the panel exists
            // leaves its text as it was.
            if (!form->FindComponent(PanelName)) {
                auto* panel = new TPanelFiltreA(this, form, Form);
                panel->SetName(PanelName);
                // The panel is centred on the form using both widths and heights.
                panel->move((Form->width() - panel->width()) / 2, (Form->height() - panel->height()) / 2);
                panel->show();
                panel->raise();
                panel->Label1->setText(message);
            }
            Form->setEnabled(false);
            SetActionsEnabled(ActList, false);
        }
        // processEvents lets the message and the disabled state paint before the caller's long
        // work starts.
        QCoreApplication::processEvents();
    });
}

void TQzGenelCmp::FFormFiltreBitir(QWidget* Form, QObject* ActList) {
    Swallowing([&] {
        if (K_FiltreForm) {
            if (Form)
                Form->setEnabled(true);
            SetActionsEnabled(ActList, true);
            K_FiltreForm->close();
        } else {
            if (auto* form = dynamic_cast<TComponent*>(Form))
                while (TComponent* panel = form->FindComponent(PanelName))
                    delete panel;
            SetActionsEnabled(ActList, true);
            if (Form)
                Form->setEnabled(true);
        }
        if (TUiServices::SkinManager())
            ThemeControlRefresh(dynamic_cast<TComponent*>(Form));
        QCoreApplication::processEvents();
    });
}

// The wait state is ended and the dataset's controls are enabled again before Abort is called, so
// that cleanup runs first.
void TQzGenelCmp::QzAbort(QWidget* Form, QObject* ActList, TDataSet* DataSet) {
    if (Form)
        FFormFiltreBitir(Form, ActList);
    if (DataSet)
        while (DataSet->ControlsDisabled())
            DataSet->EnableControls();
    Abort();
}

bool TQzGenelCmp::QzFiltreCompCustomized(TComponent* Control) {
    auto* filter = dynamic_cast<TQzFiltreControl*>(Control);
    return filter && filter->F_Customized;
}

namespace {

// Without Yetki_KaydDegs, the tab is hidden and the record-history columns are removed
// (ARemoveColumns) or hidden. The three action controls are shown only with Yetki_VT_Islem.
void ApplyRights(TQzGenelCmp& AGenel, QWidget* ATabSheet, IQzDataGrid* AGrid, bool ARemoveColumns) {
    if (ATabSheet)
        if (QTabWidget* tabs = TabWidgetOf(ATabSheet))
            tabs->setTabVisible(tabs->indexOf(ATabSheet), AGenel.Yetki_KaydDegs);
    if (!AGenel.Yetki_KaydDegs && AGrid) {
        if (ARemoveColumns)
            TQzGenelCmp::GriddeAlanSil(AGrid, RecordHistoryFields);
        else
            TQzGenelCmp::GriddeAlanSaklaA(AGrid, RecordHistoryFields, false);
    }
    // The form, and with it the three controls, is found through the tab sheet, so without a sheet
    // their visibility is left unchanged.
    if (!ATabSheet)
        return;
    auto* form = dynamic_cast<TComponent*>(FormOf(ATabSheet));
    // A control that is not found, or is not a widget, is skipped.
    for (const char* name : {"CheckSHOWDELETE", "QzBtnYET1", "QzBtnYET2"})
        if (auto* control =
                dynamic_cast<QWidget*>(TQzGenelCmp::FindComponent(form, QString::fromLatin1(name))))
            control->setVisible(AGenel.Yetki_VT_Islem);
}

} // namespace

void TQzGenelCmp::FFormYetkiliDuzenle(QWidget* TabSheet, IQzDataGrid* Grid) {
    ApplyRights(*this, TabSheet, Grid, false);
}

void TQzGenelCmp::FFormYetkiliDuzenleA(QWidget* TabSheet, IQzDataGrid* Grid) {
    ApplyRights(*this, TabSheet, Grid, true);
}
