/*
 * Answers the filter question for a combo box in one of two ways. With F_SQLCode, the selected
 * item picks a designer's ready condition from Values. Otherwise the typed or chosen text is
 * compared with the field.
 */
#include "data/widgets/filter/qz_filtre_combo_box.h"

#include "data/widgets/filter/filter_code.h"

#include <QRegularExpression>

TQzFiltreComboBox::TQzFiltreComboBox(QWidget* AParent, TComponent* AOwner)
    : QComboBox(AParent), TComponent(AOwner) {
    // The box starts editable, so IsDropDownList is false until a caller changes it.
    setEditable(true);
}

QString TQzFiltreComboBox::GetTanim() const {
    return QStringLiteral("Filtre seçim kutusu");
}

const QString* TQzFiltreComboBox::ChosenCondition() const {
    // The index is -1 when nothing is selected. An item past the end of Values has no condition,
    // so Values may be shorter than the item list.
    const int index = currentIndex();
    return index >= 0 && index < FValues.Count() ? &FValues[index] : nullptr;
}

QString TQzFiltreComboBox::GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return {};
    if (F_SQLCode) {
        const QString* condition = ChosenCondition();
        // The ready condition is used as written, after " AND ". A blank one gives no fragment.
        return condition && !condition->trimmed().isEmpty() ? QStringLiteral(" AND ") + *condition
                                                            : QString();
    }
    const QString field = FieldFor(AFieldName);
    // The box always passes FtString, so its text is never checked for being a number here.
    return FilterValueListCode(field, currentText(), F_Ayirac, F_FilterType, TQzFFieldType::FtString,
                               F_UpperType);
}

std::unique_ptr<TQzFilterServiceCriteria>
TQzFiltreComboBox::GetFilterCodeEx(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return nullptr;
    const QString field = FieldFor(AFieldName);
    if (F_SQLCode) {
        const QString* condition = ChosenCondition();
        if (!condition)
            return nullptr;
        auto criteria = std::make_unique<TQzFilterServiceCriteria>();
        criteria->FieldName = field;
        criteria->CompOperator = TQzFilterServiceCompOperator::afcoSQLCode;
        // The condition becomes one criteria value per line, split at CRLF, CR or LF.
        criteria->Values = condition->split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        return criteria;
    }
    return FilterCriteria(field, currentText(), F_Ayirac, F_FilterType);
}
