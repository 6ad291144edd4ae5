/*
 * Builds the language chooser and reads the value paired with the selected item.
 */
#include "foundation/widgets/qz_lang_combo_box.h"

TQzLangComboBox::TQzLangComboBox(QWidget* AParent, TComponent* AOwner)
    : QComboBox(AParent), TComponent(AOwner) {}

QString TQzLangComboBox::GetValue() const {
    // currentIndex is -1 with no selection, and the value list may be shorter than the items, so
    // both bounds are checked.
    const int index = currentIndex();
    return index >= 0 && index < FFieldList.Count() ? FFieldList[index] : QString();
}
