#pragma once

#include "data/widgets/filter/qz_filtre_control.h"
#include "foundation/widgets/qz_btn_edit.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QPointer>

class QLabel;

// The filter edit: what the user types, cut at the separator, compared with the field; or, with a
// template in F_SQLCode, the designer's condition with the text in place of "%v".
class TQzFiltreEdit : public TQzBtnEdit, public TQzFiltreControl {
public:
    explicit TQzFiltreEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.03"); }

    TQzFFieldType F_FieldType = TQzFFieldType::FtString;
    TFilterType F_FilterType = TFilterType::ftEsit;
    QChar F_Ayirac = QLatin1Char(',');
    QPointer<QLabel> F_Label;
    QString F_Collate;
    QString F_SQLCode;
    TQZFSQLUpperType F_UpperType = TQZFSQLUpperType::sutVTSART;
    TDatabaseType DatabaseType = TDatabaseType::dbtFirebird;

    // Another filter edit that follows this one's text; cleared when it is freed.
    TQzFiltreEdit* SyncEdit() const { return FSyncEdit; }
    void SetSyncEdit(TQzFiltreEdit* Value) { FSyncEdit = Value; }

    QString GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const override;
    std::unique_ptr<TQzFilterServiceCriteria> GetFilterCodeEx(const QString& AFieldName,
                                                              const QString& AFiltreGrubu) const override;
    QString GetTanim() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool HasTemplate() const { return !F_SQLCode.trimmed().isEmpty() && !text().trimmed().isEmpty(); }
    void TextChanged();

    QPointer<TQzFiltreEdit> FSyncEdit;
};
