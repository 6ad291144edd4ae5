#pragma once

#include "data/db/data_source.h"
#include "data/widgets/forms/qz_form_base.h"
#include "platform/string_list.h"
#include "ui/charts/grafik_look.h"
#include "ui/charts/qz_chart_series.h"

#include <QPointer>
#include <QStringList>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QMenu;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QPrinter;
class TDataSet;
class TQZFormHeader;
class TQZRXDBGrid;
class TQzCheckListBox;
class TQzGenelCmp;
class TQzGrafikChart;

// The chart form: a prepared table as a chart, one series per value column, with a page that shows the
// table in a grid, an options page for the look and a field list that switches series on and off. The
// look is kept per grid and report (or per embedding control) in a look file. The graphic report fills it
// with GrafikAyarla and shows it modally, or embeds its main panel in a control of the caller.
class TQzGrafikF : public TQzFormBaseF {
    Q_OBJECT
public:
    explicit TQzGrafikF(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);
    ~TQzGrafikF() override;

    // Fills and builds the chart: per value column i its colour, value format, title and field.
    void GrafikAyarla(TDataSet* ATable, const QString& ALabelField, const QString& ATitle,
                      const std::vector<TColor>& AColors, const QStringList& AVFormats,
                      const QStringList& ATitles, const QStringList& AValues);
    // Loads the stored look of a grid and report (every error ignored).
    void StorageKontrolAyarla(const QString& ARaporAdi, TQZRXDBGrid* AGrid);
    // Prepares the form for embedding its main panel in the control.
    void ParentKontrolAyarla(QWidget* AParentControl);
    // The last recorded series of a field name (case-blind), or null.
    TQzChartSeries* FindFieldSeries(const QString& AFieldName) const;
    // Saves the look; the form's closing runs it.
    void CloseEvent();
    // Shows the form modally in a window of its own; returns the window's result.
    int ShowModal();

    QString DefaultSeries() const { return FDefaultSeries; }
    void SetDefaultSeries(const QString& Value);

    std::vector<TFieldSeries> FieldSeriesList;
    QString SilinecekDosyaAyar; // a look file deleted when the form goes
    bool FooterShow = false;
    // Where printing goes: a PDF file; empty sends it to the default printer (or, when there is none,
    // to a PDF in the temporary folder that is then opened).
    QString PrintFileName;
    // The look file in use, empty while no look is loaded.
    QString StorageFileName() const { return FStorageFile; }
    bool Embedded() const { return FParentKontrol; }
    TGrafikLook CurrentLook() const;
    // The hint the last click on a point showed.
    QString HintHeader, HintText;

    // ---- components
    TQzGrafikChart* Chart1 = nullptr;
    TQZRXDBGrid* QZRXDBGrid1 = nullptr;
    TDataSource DataSource1;
    TQzCheckListBox* CheckListBox1 = nullptr;
    QTabWidget* PageControlData = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabGrafik = nullptr; // the chart page
    QWidget* PanelGrf = nullptr;  // on it, the panel that holds the chart
    QWidget* MainPanel = nullptr;
    QWidget* PanelHeader = nullptr;
    TQZFormHeader* QZFormHeader1 = nullptr;
    QAction* Kapat = nullptr;
    QAction* GrafikYaz = nullptr;
    QAction* TamEkran = nullptr;
    QAction* Kaydet = nullptr;
    QAction* YatayYazdir1 = nullptr;
    QAction* DikeyYazdir1 = nullptr;
    QToolButton* ToolButton6 = nullptr; // "Seçenekler"
    QToolButton* SpeedButtonVrs = nullptr;
    QComboBox* ComboBox_GrafikTuru = nullptr;
    QCheckBox* CheckBox3D = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* cbMarkVisible = nullptr;
    QCheckBox* cbMarksTransparent = nullptr;
    QComboBox* ComboBox_MarksStyle = nullptr;
    QCheckBox* CheckBoxCokRenkli = nullptr;
    QCheckBox* CheckBoxCizgi = nullptr;
    TColor ColorDialog1Color = 0xFFFFFF;
    QFont FontDialog1Font;
    TColor FontDialog1Color = 0;

    // ---- handlers
    void Chart1ClickSeries(TQzChartSeries* Series, int Index, QPoint GlobalPos);
    void Chart1DblClick();
    void Chart1UndoZoom();
    bool FormMouseWheel(int Delta);
    void CheckListBox1ClickCheck();
    void ComboBox_GrafikTuruChange();
    void cbMarkVisibleClick(); // every option that applies the look at once
    void btnMarksBackColorClick();
    void btnMarksFontClick();
    void sSpeedButton1Click(); // "Grafik"
    void sSpeedButton2Click(); // "Grafik Verisi"
    void ToolButton6Click();   // "Seçenekler"
    void SpeedButtonVrsClick();
    void KapatExecute();
    void GrafikYazExecute();
    void TamEkranExecute();
    void KaydetExecute();
    void YatayYazdir1Click();
    void DikeyYazdir1Click();
    // Prints the chart on one page in the orientation.
    void Yazdir(bool Landscape);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateComponents();
    QWidget* CreateOptionsPage();
    void SeriesOlustur();
    void ChartAyarYukle();
    void SetLookControls(const TGrafikLook& Look);
    void RestoreLook();
    void SaveLook();
    QString Translate(const QString& Text) const;
    TQzGenelCmp* Genel() const;
    bool Showing() const;
    QString FieldOfItem(int Index) const;

    TDataSet* FDataSet = nullptr;
    QString FLabelField;
    QStringList FValues, FTitles, FVFormats, FColor, FOldKaynak;
    QString FDefaultSeries;
    TQzChartSeries* FSelectedSeries = nullptr;
    int FValueIndex = -1;
    bool FParentKontrol = false;
    bool FStorageActive = false;
    QString FStorageFile;
    QPointer<QDialog> FHost;
    QPointer<QWidget> FLentMainPanel;
    bool FClosed = false;
};
