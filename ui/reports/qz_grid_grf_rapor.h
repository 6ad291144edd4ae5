#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "ui/shell/ui_text.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;
class TDataSet;
class TField;
class TQuery;
class TQzGenelCmp;
class TQzGrafikF;
class TQzMemoryData;
class TQZRXDBGrid;

// A value column of a report: the field as stored, the source field it names, the grouped table's field,
// the kind (1 sum, 2 count) and the series colour.
class TVeri {
public:
    TField* SourceField = nullptr;
    TField* DescField = nullptr;
    QString FieldName;
    int Islem_Turu = 1;
    int Color = 255;
};

// The group column of a report.
class TGroupField {
public:
    TField* SourceField = nullptr;
    TField* DescField = nullptr;
    QString GrupFieldName;
    QString GrupFieldTitle;
};

class TRapor {
public:
    QString RaporAdi;
};

// A value column handed directly to the second Onizleme.
struct TGrfStnList {
    QString Title;
    TField* Field = nullptr;
    int Islem_Turu = 1;
    TColor Color = 255;
};

using TGraphForm = TEvent<void(TQzGrafikF* QzGrafikF)>;

// A graphic report over the dataset behind a grid: one group column (a field, or its period, hour or
// weekday) and value columns that sum or count a field. The grouped rows come from one grouped query in
// the database's dialect when the source is a query whose names can be used, else from grouping in
// memory; the chart form shows them. Saved reports live in one ini file per grid.
class TQzGridGrfRapor : public TComponent {
public:
    // More groups than this make no chart: such a grouping is refused with a message, before the
    // groups are all built.
    static constexpr int GrfMaxGroups = 10000;

    explicit TQzGridGrfRapor(TComponent* AOwner = nullptr);
    ~TQzGridGrfRapor() override;

    void SetComponent(TQzGenelCmp* AQzGenel, TDataSet* ADataSet, TQZRXDBGrid* AQzGrid,
                      const QString& AIniFilename);
    // The report names in list order (sorted when asked).
    void RaporStringsYukle(QStringList& AStrings, bool Sorted = false) const;
    void IniFileYukle(const QString& ARaporAdi);
    void RaporSil(const QString& ARaporAdi);
    // Prepares the data and shows the chart (modally) or embeds it in the control.
    void Onizleme(QWidget* AParentControl);
    // A report without a file: the value columns and the group field given here.
    void Onizleme(const QString& ARaporAdi, int AAnalizTipi, QWidget* AParentControl,
                  const std::vector<TGrfStnList>& AGrfSutunList, const QString& AGroupTitle,
                  TField* AGroupField);
    // Prepares the grouped table and hands it to the chart form.
    void Filtrele();

    TGraphForm OnAfterGrfForm;

    TQZRXDBGrid* QzGrid = nullptr;
    std::vector<TGrfStnList> FGrfSutunList;
    std::unique_ptr<TQzMemoryData> FDescDs;
    bool FParentKontrol = false;
    TQzGenelCmp* SetQzGenel = nullptr;
    TQzGenelCmp* QzGenel = nullptr;
    std::vector<std::unique_ptr<TVeri>> VerilerList;
    std::vector<std::unique_ptr<TRapor>> RaporlarList;
    TGroupField GroupField;
    QString RaporAdi;
    QString FIniFilename;
    TDataSet* SourceDS = nullptr;
    int AnalizTipi = -1;
    bool GrfShowing = true;
    QPointer<TQzGrafikF> QzGrafikF;
    bool Sort = true;
    bool FooterShow = false;
    QStringList Values, Titles, VFormats;
    std::vector<TColor> AColor;

    // How the last table was made: the grouped query's text, empty when the rows were grouped in memory.
    QString LastGroupedSql;

    // ---- small routines
    static QString AfterDot(const QString& Name);
    // The caption of a field: its first grid column's title, else the translated field name.
    QString AlanBaslik(const TField* Field) const;
    // The source field a stored name names: the last one whose field name is the name's first "."-piece
    // or whose origin is the whole name.
    TField* AlanBul(const QString& Name) const;
    // The grouped table's column of a value: the source field's name, numbered when taken again.
    QString ValueColumnName(const TVeri& Veri) const;

private:
    void LoadRaporlar();
    void FillArrays();
    std::unique_ptr<TQzMemoryData> PrepareTable();
    std::unique_ptr<TQuery> GroupedQuery();
    void GroupInMemory(TQzMemoryData& Table, TField& GroupColumn, const std::vector<TField*>& ValueColumns);
    [[noreturn]] void RefuseGrouping() const;
    void SetChartCaptions();
    void CloseChartForm();
    QString Translate(const QString& Text) const;
    QWidget* WaitForm() const;
};
