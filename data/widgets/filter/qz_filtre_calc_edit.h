#pragma once

#include "data/widgets/filter/qz_filtre_control.h"
#include "platform/component.h"

#include <QLineEdit>

// The filter number edit: a number in the locale's form; 0 is empty.
class TQzFiltreCalcEdit : public QLineEdit, public TComponent, public TQzFiltreControl {
public:
    explicit TQzFiltreCalcEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.02"); }

    TDateFilterType F_FilterType = TDateFilterType::dftEsit;

    double Value() const { return FValue; }
    void SetValue(double AValue);
    // How the value is shown: DisplayFormat (a FormatFloat mask) when set, else with DecimalPlaces
    // decimals, all of them when DecimalPlacesAlwaysShown.
    int DecimalPlaces = 2;
    bool DecimalPlacesAlwaysShown = false;
    QString DisplayFormat;
    // Re-shows the value in its format.
    void FormatValue();

    QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const override;
    std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                              const QString& AFiltreGrubu) const override;
    QString GetTanim() const override;

private:
    // The value follows the text as it is typed or set; showing the value in its format keeps it exact.
    void TextChanged(const QString& AText);

    double FValue = 0;
    bool FFormatting = false;
};
