/*
 * Builds the keys the saved filter settings use for a form, and collects the form's sort controls.
 * Sections are keyed by class name. A criteria-set prefix adds the form prefix and "|", so a class
 * "TOrderF" with prefix "2" gives "TOrderF2|". SortControls looks up the five numbered combos and
 * checks by name and keeps those of the right type, so a missing number only shortens the vectors.
 */
#include "data/widgets/settings/filter_settings.h"

#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/qz_form_base.h"
#include "foundation/widgets/qz_lang_combo_box.h"

#include <QCheckBox>

QString FormSection(const TComponent* AForm) {
    return ComponentClassName(AForm);
}

QString FormPrefixOf(const TComponent* AForm) {
    const auto* base = dynamic_cast<const TQzFormBaseF*>(AForm);
    return base ? base->FormPrefix() : QString();
}

QString CriteriaSectionPrefix(const TComponent* AForm) {
    return FormSection(AForm) + FormPrefixOf(AForm) + QLatin1Char('|');
}

TSortControls SortControls(TComponent* AContainer) {
    TSortControls controls;
    if (!AContainer)
        return controls;
    for (int i = 1; i <= 5; ++i) {
        if (auto* combo = dynamic_cast<TQzLangComboBox*>(
                AContainer->FindComponent(QStringLiteral("ComboSIRA%1").arg(i))))
            controls.Combos.push_back(combo);
        if (auto* check =
                dynamic_cast<QCheckBox*>(AContainer->FindComponent(QStringLiteral("CheckTERS%1").arg(i))))
            controls.Checks.push_back(check);
    }
    return controls;
}
