// TQzGenelCmp's saved filter settings: what a form loads when it opens and keeps when it closes, the
// customized filter types and separators, sample values and the Ctrl+G criteria menu.
#include "data/widgets/filter/filter_types.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/qz_form_base.h"
#include "data/widgets/settings/filter_settings.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "platform/ini_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QMouseEvent>
#include <QRandomGenerator>

namespace {

QString CustomizationFile(const TQzGenelCmp& AGenel, const QString& ASuffix) {
    // Example: suffix "2" gives "FilterCustCriter2.ini" and an empty suffix gives
    // "FilterCustCriter.ini", both in IniDizini().
    return AGenel.IniDizini() + QStringLiteral("FilterCustCriter") + ASuffix + QStringLiteral(".ini");
}

// A stored filter type, when it is one the user may choose: in range and none of the types without a
// value (which a control gets only by design). Anything else leaves the control's own type.
template <typename E>
bool StoredType(const TMemIniFile& AIni, const QString& ASection, const QString& AName, int ACount,
                E AFirstNull, E ALastNull, E& AType) {
    // A missing key reads as -1 and is rejected, as is any value from AFirstNull to ALastNull
    // inclusive.
    const int stored = AIni.ReadInteger(ASection, AName, -1);
    if (stored < 0 || stored >= ACount || (stored >= int(AFirstNull) && stored <= int(ALastNull)))
        return false;
    AType = E(stored);
    return true;
}

// A stored separator: a character code, not the null character.
void StoredSeparator(const TMemIniFile& AIni, const QString& ASection, const QString& AName,
                     QChar& ASeparator) {
    const int code = AIni.ReadInteger(ASection, AName, 0);
    // A missing key reads as 0 and changes nothing. A QChar holds one UTF-16 unit, so larger codes
    // and lone surrogates are refused.
    if (code > 0 && code <= 0xFFFF && !QChar::isSurrogate(char32_t(code)))
        ASeparator = QChar(code);
}

// Without the permission, ftLike2 becomes ftLike1 and ftNotLike2 becomes ftNotLike1.
void DowngradeContains(bool AMayContain, TFilterType& AType) {
    if (AMayContain)
        return;
    if (AType == TFilterType::ftLike2)
        AType = TFilterType::ftLike1;
    else if (AType == TFilterType::ftNotLike2)
        AType = TFilterType::ftNotLike1;
}

template <typename Control>
void LoadTextFilterType(const TMemIniFile& AIni, const QString& ASection, Control& AControl,
                        bool AMayContain) {
    const QString name = AControl.Name();
    StoredType(AIni, ASection, name, FilterTypeCount, TFilterType::ftIsNull, TFilterType::ftEmpty,
               AControl.F_FilterType);
    // Runs whether or not a type was stored, so a control's own type is also lowered.
    DowngradeContains(AMayContain, AControl.F_FilterType);
    // Separators live in the form's section plus "_Ayirac", as FFormOzellestirmeKaydet writes
    // them.
    StoredSeparator(AIni, ASection + QStringLiteral("_Ayirac"), name, AControl.F_Ayirac);
}

template <typename Control>
void LoadDateFilterType(const TMemIniFile& AIni, const QString& ASection, Control& AControl) {
    StoredType(AIni, ASection, AControl.Name(), DateFilterTypeCount, TDateFilterType::dftIsNull,
               TDateFilterType::dftEmpty, AControl.F_FilterType);
}

} // namespace

void TQzGenelCmp::FFormAyarYukle(TComponent* Form, const QStringList& TableNames,
                                 const QStringList& FiltreGruplari, TDataSet* DataSet,
                                 const TKeyPressEvent& KeyPress, const QString& Prefix) {
    TComponent* container = SortContainer(Form);
    const TSortControls sort = SortControls(container);
    TQzLangComboBox* firstCombo =
        container ? dynamic_cast<TQzLangComboBox*>(container->FindComponent(QStringLiteral("ComboSIRA1")))
                  : nullptr;
    // Sort settings load only when "ComboSIRA1" exists. Custom criteria still load below with a
    // null combo, in which case they build nothing.
    if (firstCombo) {
        FFormSiralamaComboAktar(DataSet, sort.Combos);
        FFormSiralamaYukle(container, sort.Combos, sort.Checks, Prefix);
    }
    // The custom field editors are built before the customization is read, so their stored filter
    // types apply to them too. Default criteria sets come last.
    FFormOzelKriterYukle(Form, firstCombo, TableNames, DataSet, KeyPress, FiltreGruplari);
    FFormOzellestirmeYukle(Form, Prefix);
    if (FQzFFormExtPopup)
        FFormVarsayilanKriterYukle(Form);
}

void TQzGenelCmp::FFormAyarKaydet(TComponent* Form, const QString& Prefix) {
    TComponent* container = SortContainer(Form);
    if (container && container->FindComponent(QStringLiteral("ComboSIRA1"))) {
        const TSortControls sort = SortControls(container);
        FFormSiralamaKaydet(container, sort.Combos, sort.Checks, Prefix);
    }
    FFormOzellestirmeKaydet(Form, Prefix);
    FFormOzelKriterKaydet(Form);
    // Saving comes before freeing, so the custom editors are still there to be written.
    FFormFiltreFree(Form);
}

void TQzGenelCmp::FFormOzellestirmeKaydet(TComponent* Form, const QString& FileEkParam) {
    const auto* base = dynamic_cast<const TQzFormBaseF*>(Form);
    // Returns when a criteria set has been loaded on this base form, so the set's types are not
    // written as the form's own.
    if (!Form || (base && base->NesneOzellestirmeYuklendi))
        return;
    const QString section = FormSection(Form);
    const QString separators = section + QStringLiteral("_Ayirac");
    TMemIniFile ini(CustomizationFile(*this, FileEkParam));
    // Both sections are erased, so controls no longer customized lose their entries.
    ini.EraseSection(section);
    ini.EraseSection(separators);
    ForEachFormComponent(Form, [&](TComponent* component) {
        const QString name = component->Name();
        if (name.isEmpty())
            return;
        const bool customized = QzFiltreCompCustomized(component);
        const auto saveText = [&](TFilterType type, QChar separator) {
            // The type is written only for customized controls. A separator is written for any
            // named text control whose separator is not null.
            if (customized)
                ini.WriteInteger(section, name, int(type));
            if (!separator.isNull())
                ini.WriteInteger(separators, name, separator.unicode());
        };
        if (auto* edit = dynamic_cast<TQzFiltreEdit*>(component))
            saveText(edit->F_FilterType, edit->F_Ayirac);
        else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(component))
            saveText(combo->F_FilterType, combo->F_Ayirac);
        else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(component); date && customized)
            ini.WriteInteger(section, name, int(date->F_FilterType));
        else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(component); number && customized)
            ini.WriteInteger(section, name, int(number->F_FilterType));
    });
    ini.UpdateFile();
}

void TQzGenelCmp::FFormOzellestirmeYukle(TComponent* Form, const QString& FileEkParam) {
    const QString file = CustomizationFile(*this, FileEkParam);
    if (!Form || !QFileInfo::exists(file))
        return;
    const TMemIniFile ini(file);
    const QString section = FormSection(Form);
    if (!ini.SectionExists(section))
        return;
    ForEachFormComponent(Form, [&](TComponent* component) {
        // Only customized controls read a stored type, matching what the save writes.
        if (!QzFiltreCompCustomized(component))
            return;
        try {
            if (auto* edit = dynamic_cast<TQzFiltreEdit*>(component))
                LoadTextFilterType(ini, section, *edit, Yetki_SQLLikeYY);
            else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(component))
                LoadTextFilterType(ini, section, *combo, Yetki_SQLLikeYY);
            else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(component))
                LoadDateFilterType(ini, section, *date);
            else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(component))
                LoadDateFilterType(ini, section, *number);
        } catch (const std::exception&) {
            // one control's trouble leaves the others loading
        }
    });
}

void TQzGenelCmp::FFormFiltreFree(TComponent* Form) {
    if (!Form)
        return;
    // Copies the component list first, then walks it backwards while group boxes are deleted.
    // Editors created inside a box go with it as its Qt children.
    const std::vector<TComponent*> owned = Form->ComponentList();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if ((*it)->Tag == CustomFieldGroupTag && dynamic_cast<QGroupBox*>(*it))
            delete *it;
}

void TQzGenelCmp::FFormRasgeleVeriDoldur(TComponent* AForm) {
    if (!AForm)
        return;
    // Sample values: "123" for text, 1 to 99 for numbers, and dates 1 to 100 days before today
    // (bounded excludes its upper limit).
    QRandomGenerator& random = *QRandomGenerator::global();
    for (TComponent* component : AForm->ComponentList()) {
        if (auto* edit = dynamic_cast<TQzFiltreEdit*>(component)) {
            edit->setText(QStringLiteral("123"));
        } else if (auto* combo = dynamic_cast<TQzFiltreComboBox*>(component)) {
            combo->setCurrentText(QStringLiteral("123"));
            // A drop-down list cannot take free text, so it gets index 1.
            if (combo->IsDropDownList())
                combo->setCurrentIndex(1);
        } else if (auto* number = dynamic_cast<TQzFiltreCalcEdit*>(component)) {
            number->SetValue(random.bounded(1, 100));
        } else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(component)) {
            date->SetDate(::Date() - random.bounded(1, 101));
        }
    }
}

void TQzGenelCmp::FFormKriterMenuAc(QAction* Action) {
    QObject* list = Action ? Action->parent() : nullptr;
    if (!list)
        return;
    auto* listComponent = dynamic_cast<TComponent*>(list);
    // The form is the list's owner when the list is a component, else its Qt parent.
    TComponent* form = listComponent ? listComponent->Owner() : dynamic_cast<TComponent*>(list->parent());
    auto* button = dynamic_cast<QAbstractButton*>(
        TQzGenelCmp::FindComponent(form, QStringLiteral("Button_FiltreKaydet")));
    if (!button)
        return;
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    // A press and release at the button's centre, sent straight to it, make it react as to a mouse
    // click without moving the cursor.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}
