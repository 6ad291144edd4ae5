#pragma once

#include "data/widgets/filter/qz_filtre_control.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/component.h"
#include "platform/date_time.h"

#include <QLineEdit>
#include <QPointer>

class TQzFiltreTimeEdit;

// The filter date edit: a masked date in the short date order of the format settings; no date (0) is
// empty. With a linked time edit that has a time, the pair filters the field as one timestamp.
class TQzFiltreDateEdit : public QLineEdit, public TComponent, public TQzFiltreControl {
public:
    explicit TQzFiltreDateEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.02"); }

    TDateFilterType F_FilterType = TDateFilterType::dftEsit;
    QPointer<TQzFiltreTimeEdit> F_QzFltTimeEdit;
    TFiltreDateType F_FieldType = TFiltreDateType::dtTimeStamp;
    QString F_QzRaporText;
    TDatabaseType DatabaseType = TDatabaseType::dbtFirebird;

    // The date shown; 0 when the text holds none.
    TDateTime Date() const;
    // 0 or less empties the edit.
    void SetDate(TDateTime AValue);

    QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const override;
    std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                              const QString& AFiltreGrubu) const override;
    QString GetTanim() const override;

    // The date format the edit shows: two-digit day and month and a four-digit year in the order of the
    // short date format, with its date separator.
    static QString DisplayFormat();
};
