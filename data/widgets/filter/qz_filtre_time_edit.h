#pragma once

#include "data/widgets/filter/qz_filtre_control.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_time_edit.h"

#include <QPointer>

class TQzFiltreDateEdit;

// The filter time edit: the time part of a timestamp field, or a time field. Linked to a date edit it
// says nothing itself: the date edit speaks for both.
class TQzFiltreTimeEdit : public TQzTimeEdit, public TQzFiltreControl {
public:
    explicit TQzFiltreTimeEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.02"); }

    TDateFilterType F_FilterType = TDateFilterType::dftEsit;
    QPointer<TQzFiltreDateEdit> F_QzFltDateEdit;
    TFiltreDateType F_FieldType = TFiltreDateType::dtTimeStamp;
    TDatabaseType DatabaseType = TDatabaseType::dbtFirebird;

    QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const override;
    std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                              const QString& AFiltreGrubu) const override;
    QString GetTanim() const override;
};
