#pragma once

#include "data/data_error_text.h"
#include "ui/shell/ui_text.h"

// SafeCall for the grid and its editors where they write the record: a refusal of the data layer is
// shown in Turkish (through the translator), as every refusal of a cell is.
template <typename F> void GridSafeCall(F&& Body) noexcept {
    SafeDataCall(std::forward<F>(Body), [](const QString& Text) { return UiText(Text); });
}
