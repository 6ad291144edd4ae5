#pragma once

#include <functional>

class QComboBox;

// The drop-down handler of a combo box: runs each time its list opens, before the list is shown at
// its final width. A combo box has at most one; setting another replaces it.
using TComboDropDownHandler = std::function<void(QComboBox* Combo)>;
void SetComboDropDown(QComboBox* Combo, TComboDropDownHandler Handler);
bool HasComboDropDown(const QComboBox* Combo);
// The width the list opens with (the view's minimum width); 0 when none was set.
int ComboDroppedWidth(const QComboBox* Combo);
void SetComboDroppedWidth(QComboBox* Combo, int Width);
