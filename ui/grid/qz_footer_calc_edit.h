#pragma once

#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "platform/bcd.h"
#include "ui/grid/qz_summary_footer_collection.h"

#include <QLineEdit>
#include <memory>

class QAction;
class TField;
class TMemIniFile;
class TQZRXDBGrid;
class TQzGenelCmp;
class TQzSummaryFooter;

// One box of the summary footer: the statistic of one numeric column, formatted with the field's
// display format. Its button opens the statistic chooser; the chosen statistic is kept per window,
// grid and field in a small settings file, written when the box goes and the choice changed.
class TQzFooterCalcEdit : public QLineEdit, public TObject {
public:
    TQzFooterCalcEdit(TQzSummaryFooter& Footer, TQZRXDBGrid& Grid);
    ~TQzFooterCalcEdit() override;

    TMathType MathType() const { return FMathType; }
    void SetMathType(TMathType Value);
    TField* Field() const;
    QString FieldName() const { return FFieldName; }
    void SetField(TField* Value);
    // The figure; one being worked out beside the grid is waited for.
    double Value() const;
    void SetValue(double Value);
    // The figure as formatted, waited for as Value; text() shows it cut with "…" when the box is too
    // narrow for it, and "…" alone while it is being worked out.
    const QString& FullText() const;
    // The chooser button; hidden when the grid allows no choice.
    void SetButtonShown(bool Value);
    QAction* Button() const { return FButton; }
    QString Hint() const { return FHint; }
    void TranslateHint(const TQzGenelCmp& Genel);
    // The settings file of this box ("" without a general component).
    QString SettingsFileName() const;

    // The pass: Reset, then Accumulate on each record, then ShowStatistic.
    void Reset();
    void Accumulate();
    void ShowStatistic();
    // In place of the walk: the figures the server worked out over count records.
    void TakeFigures(qint64 Count, const TColumnFigures& Figures);
    // The figures are being worked out.
    void ShowPending();

    TBcd Toplam; // exact: a column of decimals adds up to what the server's SUM gives
    double Sayisi = 0;
    double Max = 0;
    double Min = 0;
    bool MinHesaplama = false;
    TMathType VRSMathType = TMathType::mtnone;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ChooseStatistic();
    void FormatValue();
    void FitText();

    TQzSummaryFooter& FFooter;
    TQZRXDBGrid& FGrid;
    TFieldDataLink FDataLink;
    QString FFieldName;
    QString FDisplayFormat;
    QString FFullText;
    TMathType FMathType = TMathType::mtnone;
    double FValue = 0;
    bool FHasField = false;
    bool FPending = false; // "…" until the figures come
    std::unique_ptr<TMemIniFile> FIniFile;
    QAction* FButton = nullptr;
    QString FHint;
};
