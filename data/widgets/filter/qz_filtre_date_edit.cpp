/*
 * Holds a masked date edit and builds its filter fragment. A linked time edit joins in when it
 * holds a time.
 */
#include "data/widgets/filter/qz_filtre_date_edit.h"

#include "data/widgets/filter/filter_code.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"

#include <algorithm>

TQzFiltreDateEdit::TQzFiltreDateEdit(QWidget* AParent, TComponent* AOwner)
    : QLineEdit(AParent), TComponent(AOwner) {
    // Each letter of the display format becomes a required digit in the mask, with "_" as the
    // blank. For example, "dd.mm.yyyy" becomes "00.00.0000;_".
    QString mask = DisplayFormat();
    for (QChar& c : mask)
        if (c.isLetter())
            c = QLatin1Char('0');
    setInputMask(mask + QStringLiteral(";_"));
}

QString TQzFiltreDateEdit::GetTanim() const {
    return QStringLiteral("Filtre tarih kutusu");
}

QString TQzFiltreDateEdit::DisplayFormat() {
    return ShortDatePlaces();
}

TDateTime TQzFiltreDateEdit::Date() const {
    const QString shown = text();
    // An untouched mask shows only separators and blanks, which counts as no date.
    if (!std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); }))
        return 0;
    TFormatSettings settings = FormatSettings();
    // Parsing uses the display format as the short date format, so the fields are read in the
    // order the mask shows them. Partly filled text fails and gives 0.
    settings.ShortDateFormat = DisplayFormat();
    TDateTime value = 0;
    return TryStrToDate(shown, value, settings) ? value : 0;
}

void TQzFiltreDateEdit::SetDate(TDateTime AValue) {
    if (AValue <= 0)
        clear();
    else
        setText(FormatDateTime(DisplayFormat(), AValue));
}

QString TQzFiltreDateEdit::GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return {};
    std::optional<TDateTime> time;
    // An empty or missing time edit leaves the time unset, so a timestamp field is compared by its
    // day alone.
    if (F_QzFltTimeEdit && !F_QzFltTimeEdit->IsEmpty())
        time = F_QzFltTimeEdit->GetTime();
    return DateEditFilterCode(FieldFor(AFieldName), F_FilterType, Date(), time, F_FieldType, DatabaseType);
}

std::unique_ptr<TQzFilterServiceCriteria>
TQzFiltreDateEdit::GetFilterCodeEx(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return nullptr;
    // The fragment is wrapped as an afcoSQLCode criteria.
    return FilterFragmentCriteria(FieldFor(AFieldName), GetFilterCode(AFieldName, AFiltreGrubu));
}
