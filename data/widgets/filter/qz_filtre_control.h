#pragma once

#include "data/widgets/filter/filter_types.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The criteria form of the filter-code question, for callers that build their own query.
class IQzFilterCodeEx {
public:
    static constexpr const char* IID = "{3841D802-C5BD-4B4E-8B74-DAA0D20D11DE}";
    virtual ~IQzFilterCodeEx() = default;
    virtual std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                                      const QString& AFiltreGrubu) const = 0;
};

// What every filter editor shares: the field it filters, its filter group and whether the user changed
// its filter type. A control answers only for its own group (exact; an empty group matches an empty one);
// an empty field name argument means the control's own field.
class TQzFiltreControl : public IQzFilterCodeEx {
public:
    QString F_FieldName;
    QString F_FiltreGrubu;
    bool F_Customized = false;

    virtual QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const = 0;
    virtual QString GetTanim() const = 0;

protected:
    bool InGroup(const QString& AFiltreGrubu) const { return AFiltreGrubu == F_FiltreGrubu; }
    QString FieldFor(const QString& AFieldName) const {
        return AFieldName.isEmpty() ? F_FieldName : AFieldName;
    }
    // Runs a fragment builder; a value that cannot become a literal is reported on AControl (focused, the
    // message shown) and the filter run stops there with the silent abort.
    static QString Reporting(QWidget* AControl, const std::function<QString()>& ABuild);
};
