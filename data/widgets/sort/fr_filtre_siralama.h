#pragma once

#include "foundation/widgets/frame.h"

#include <array>

class QCheckBox;
class QLabel;
class TQzLangComboBox;

// The sort frame: five sort fields, each a combo of field origins ("ComboSIRA1".."ComboSIRA5", the
// display texts with the origins in FieldList, entry 0 the empty choice) with its reverse box
// ("CheckTERS1".."CheckTERS5").
class TFR_FiltreSiralama : public TFrame {
public:
    explicit TFR_FiltreSiralama(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);

    QLabel* Label16;
    std::array<TQzLangComboBox*, 5> ComboSIRA;
    std::array<QCheckBox*, 5> CheckTERS;
};
