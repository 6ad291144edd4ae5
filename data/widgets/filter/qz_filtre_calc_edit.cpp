/*
 * Keeps a number edit and its double value in step and turns that value into a filter fragment or
 * criteria. Typing updates FValue through TextChanged. Finishing the edit, or calling SetValue,
 * re-shows FValue through FormatValue. While FormatValue writes the text, FFormatting stays set,
 * so the formatted text is not parsed back into the value. The fragment comes from
 * CalcEditFilterCode, where 0 means no value.
 */
#include "data/widgets/filter/qz_filtre_calc_edit.h"

#include "data/widgets/filter/filter_code.h"
#include "platform/format_float.h"

TQzFiltreCalcEdit::TQzFiltreCalcEdit(QWidget* AParent, TComponent* AOwner)
    : QLineEdit(AParent), TComponent(AOwner) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Every typed change updates FValue at once, so a fragment asked for before editing finishes
    // still sees the latest text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { TextChanged(text); });
    connect(this, &QLineEdit::editingFinished, this, [this] { FormatValue(); });
    FormatValue();
}

QString TQzFiltreCalcEdit::GetTanim() const {
    return QStringLiteral("Filtre sayı kutusu");
}

void TQzFiltreCalcEdit::SetValue(double AValue) {
    FValue = AValue;
    FormatValue();
}

void TQzFiltreCalcEdit::FormatValue() {
    QString shown;
    if (!DisplayFormat.isEmpty())
        shown = FormatFloat(DisplayFormat, FValue);
    else
        shown = FormatFloat(QStringLiteral("0.") +
                                QString(std::max(DecimalPlaces, 0),
                                        DecimalPlacesAlwaysShown ? QLatin1Char('0') : QLatin1Char('#')),
                            FValue);
    FFormatting = true;
    setText(shown);
    FFormatting = false;
}

void TQzFiltreCalcEdit::TextChanged(const QString& AText) {
    if (FFormatting)
        return;
    // Thousand separators are removed before parsing. Blank or unparsable text becomes 0, which
    // the filter treats as empty.
    QString plain = AText;
    plain.remove(FormatSettings().ThousandSeparator);
    FValue = plain.trimmed().isEmpty() ? 0 : StrToFloatDef(plain.trimmed(), 0);
}

QString TQzFiltreCalcEdit::GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return {};
    return CalcEditFilterCode(FieldFor(AFieldName), F_FilterType, FValue);
}

std::unique_ptr<TQzFilterServiceCriteria>
TQzFiltreCalcEdit::GetFilterCodeEx(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return nullptr;
    return FilterFragmentCriteria(FieldFor(AFieldName), GetFilterCode(AFieldName, AFiltreGrubu));
}
