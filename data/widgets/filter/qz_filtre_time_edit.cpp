/*
 * Builds the time box's filter text and its criteria object. Both return nothing when the box is
 * outside the asked filter group, and the criteria object wraps the same text GetFilterCode
 * produces, for the same field.
 */
#include "data/widgets/filter/qz_filtre_time_edit.h"

#include "data/widgets/filter/filter_code.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"

TQzFiltreTimeEdit::TQzFiltreTimeEdit(QWidget* AParent, TComponent* AOwner) : TQzTimeEdit(AParent, AOwner) {}

QString TQzFiltreTimeEdit::GetTanim() const {
    return QStringLiteral("Filtre saat kutusu");
}

QString TQzFiltreTimeEdit::GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return {};
    // A linked date edit reaches TimeEditFilterCode only as a flag, true while the guarded pointer
    // still holds one.
    return TimeEditFilterCode(FieldFor(AFieldName), F_FilterType, GetTime(), F_FieldType,
                              !F_QzFltDateEdit.isNull(), DatabaseType);
}

std::unique_ptr<TQzFilterServiceCriteria>
TQzFiltreTimeEdit::GetFilterCodeEx(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return nullptr;
    return FilterFragmentCriteria(FieldFor(AFieldName), GetFilterCode(AFieldName, AFiltreGrubu));
}
