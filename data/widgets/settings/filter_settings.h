#pragma once

#include "platform/component.h"

#include <QString>
#include <vector>

class QCheckBox;
class TQzLangComboBox;

// What the saved filter settings share: the tags of custom filter fields, and how a form is keyed.

// The group box of a custom filter field, and the custom editors whose fields are saved.
constexpr std::intptr_t CustomFieldGroupTag = 1111;
constexpr std::intptr_t CustomFieldSavedTag = 1112;

// The section of a form in the settings files: its class name.
QString FormSection(const TComponent* AForm);
// The form's FormPrefix when it is a base form, else "".
QString FormPrefixOf(const TComponent* AForm);
// The start of the section of a criteria set of the form: class, FormPrefix and "|".
QString CriteriaSectionPrefix(const TComponent* AForm);

// The sort frame's (or the form's) "ComboSIRA1".."ComboSIRA5" and "CheckTERS1".."CheckTERS5" that exist.
struct TSortControls {
    std::vector<TQzLangComboBox*> Combos;
    std::vector<QCheckBox*> Checks;
};
TSortControls SortControls(TComponent* AContainer);
