// TQzGenelCmp's criteria sets: the values of a form's filter editors kept under a name, reloaded on
// demand or, marked as default, when the form opens.
#include "data/widgets/filter/filter_code.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/qz_form_base.h"
#include "data/widgets/settings/filter_settings.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_float.h"
#include "platform/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>

namespace {

// Stored in place of a date when the editor holds the today text, so loading the set gives the day
// it is loaded, not the day it was saved.
const QString TodayValue = QStringLiteral("Date");

// How a user asks a date edit for "today": 11, 11 and 1111 between date separators.
QString TodayText() {
    const QChar separator = FormatSettings().DateSeparator;
    return QStringLiteral("11") + separator + QStringLiteral("11") + separator + QStringLiteral("1111");
}

// The value a filter editor keeps in a criteria set; nothing for an empty one or another component.
std::optional<QString> CriteriaValue(TComponent* AComponent) {
    if (auto* edit = dynamic_cast<TQzFiltreEdit*>(AComponent)) {
        if (!edit->text().trimmed().isEmpty())
            return edit->text();
    } else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(AComponent)) {
        // A drop-down list keeps its index, since its entries are fixed; other combos keep their
        // text.
        if (combo->IsDropDownList())
            return QString::number(combo->currentIndex());
        if (!combo->currentText().trimmed().isEmpty())
            return combo->currentText();
    } else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(AComponent)) {
        // Zero and negative values are saved as nothing, and the custom number edits start at 0.
        if (number->Value() > 0)
            return TQzGenelCmp::SQLSayiCevir(number->Value());
    } else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(AComponent)) {
        if (date->text() == TodayText())
            return TodayValue;
        // A date is always saved, as an invariant-format number, so it reads back the same
        // whatever the locale.
        return FloatToStr(date->Date(), InvariantFormatSettings());
    }
    return std::nullopt;
}

void ApplyCriteriaValue(TComponent* AComponent, const TMemIniFile& AIni, const QString& ASection,
                        const QString& AKey) {
    const QString value = AIni.ReadString(ASection, AKey, QString());
    if (auto* edit = dynamic_cast<TQzFiltreEdit*>(AComponent)) {
        edit->setText(value);
    } else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(AComponent)) {
        // The same key is read again as an integer here, and as a float for a date below. A
        // missing key gives index 0 or date 0.
        if (combo->IsDropDownList())
            combo->setCurrentIndex(AIni.ReadInteger(ASection, AKey, 0));
        else
            combo->setEditText(value);
    } else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(AComponent)) {
        number->SetValue(StrToFloatDef(value, 0, InvariantFormatSettings()));
    } else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(AComponent)) {
        date->SetDate(value == TodayValue ? ::Date() : AIni.ReadFloat(ASection, AKey, 0));
    }
}

QString MainFormCaption() {
    // The dialog takes its title from the first main window found, else from the application's
    // display name.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget))
            return widget->windowTitle();
    return QApplication::applicationDisplayName();
}

// A name that a section header can hold: not blank, no brackets, one line.
bool ValidSetName(const QString& AName) {
    static const QString forbidden = QStringLiteral("[]\r\n");
    return !AName.trimmed().isEmpty() &&
           std::none_of(AName.begin(), AName.end(), [](QChar c) { return forbidden.contains(c); });
}

} // namespace

void TQzGenelCmp::FFormPopupKriteriKaydet(TComponent* Form, const QString& IniFileName,
                                          const QString& SectionName) {
    if (!Form)
        return;
    QString section = SectionName;
    // A named section means an existing set is overwritten after a yes/no question. An empty name
    // means a new set, whose name is asked for.
    if (!section.isEmpty()) {
        if (MesajYESNO(_(QStringLiteral("Seçilen kayıt değiştirilsin mi?"))) != IDYES)
            return;
    } else {
        QInputDialog dialog;
        dialog.setWindowTitle(MainFormCaption());
        dialog.setLabelText(_(QStringLiteral("Kayıt Adı")));
        if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
            return;
        const QString name = dialog.textValue();
        if (!ValidSetName(name)) {
            MesajBilgi(_(QStringLiteral("Geçersiz kayıt adı.")));
            Abort();
        }
        // Example: class "TOrderF" with no prefix and the name "Weekly" gives "TOrderF|Weekly".
        // FFormVarsayilanKriterYukle finds the form's sets by this prefix.
        section = CriteriaSectionPrefix(Form) + name;
    }
    TMemIniFile ini(IniFileName);
    // Erasing first means editors that are now empty lose the values saved before.
    ini.EraseSection(section);
    ForEachFormComponent(Form, [&](TComponent* component) {
        try {
            if (const std::optional<QString> value = CriteriaValue(component);
                value && !component->Name().isEmpty())
                ini.WriteString(section, component->Name(), *value);
        } catch (const std::exception&) {
            // one control's trouble leaves the others saved
        }
    });
    ini.UpdateFile();
    // Uses suffix "2", which FFormPopupKriteriYukle reads back. It does nothing once a set has
    // been loaded on this base form (see NesneOzellestirmeYuklendi).
    FFormOzellestirmeKaydet(Form, QStringLiteral("2"));
}

void TQzGenelCmp::FFormPopupKriteriYukle(TComponent* Form, const QString& IniFileName,
                                         const QString& SectionName) {
    if (!Form)
        return;
    // Triggering the form's clear action first leaves editors that the set does not name empty,
    // not holding earlier values.
    if (auto* clear = dynamic_cast<QAction*>(TQzGenelCmp::FindComponent(Form, QStringLiteral("TemizleA"))))
        clear->trigger();
    const TMemIniFile ini(IniFileName);
    for (const QString& key : ini.ReadSection(SectionName)) {
        try {
            // Keys naming no component on the form are skipped.
            if (TComponent* component = TQzGenelCmp::FindComponent(Form, key))
                ApplyCriteriaValue(component, ini, SectionName, key);
        } catch (const std::exception&) {
            // one control's trouble leaves the others loading
        }
    }
    FFormOzellestirmeYukle(Form, QStringLiteral("2"));
    if (auto* base = dynamic_cast<TQzFormBaseF*>(Form))
        base->NesneOzellestirmeYuklendi = true;
}

void TQzGenelCmp::FFormVarsayilanKriterYukle(TComponent* Form) {
    if (!Form || !FQzFFormExtPopup)
        return;
    // One criteria file per popup, named after the popup component.
    const QString file =
        IniDizini() + QStringLiteral("FFormKriter_") + FQzFFormExtPopup->Name() + QStringLiteral(".ini");
    if (!QFileInfo::exists(file))
        return;
    const TMemIniFile ini(file);
    const QString prefix = CriteriaSectionPrefix(Form);
    // Each default set found is loaded in turn. Each load first triggers the clear action, where
    // the form has one, so the last default set's values are what remain.
    for (const QString& section : ini.ReadSections())
        if (section.contains(prefix) && ini.ReadInteger(section, QStringLiteral("DefaultChecked"), 0) == 1)
            FFormPopupKriteriYukle(Form, file, section);
}
