#pragma once

#include "data/widgets/filter/qz_filtre_control.h"
#include "platform/component.h"
#include "platform/string_list.h"

#include <QComboBox>
#include <QPointer>

class QLabel;

// The filter combo box: its text filters the field like the filter edit's; with F_SQLCode it chooses one
// of the ready conditions in Values (entry i for item i). An editable box has the drop-down style, a
// fixed one the drop-down-list style.
class TQzFiltreComboBox : public QComboBox, public TComponent, public TQzFiltreControl {
public:
    explicit TQzFiltreComboBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.03"); }

    TFilterType F_FilterType = TFilterType::ftEsit;
    QChar F_Ayirac = QLatin1Char(',');
    QPointer<QLabel> F_Label;
    QString F_Collate;
    bool F_SQLCode = false;
    TQZFSQLUpperType F_UpperType = TQZFSQLUpperType::sutVTSART;

    TStringList& Values() { return FValues; }
    const TStringList& Values() const { return FValues; }
    void SetValues(const TStringList& AValues) { FValues.Assign(AValues); }

    bool IsDropDownList() const { return !isEditable(); }

    QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const override;
    std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                              const QString& AFiltreGrubu) const override;
    QString GetTanim() const override;

private:
    // The ready condition of the selected item, when there is one.
    const QString* ChosenCondition() const;

    TStringList FValues;
};
