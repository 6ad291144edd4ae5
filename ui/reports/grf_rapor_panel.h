#pragma once

#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"
#include "platform/component.h"
#include "ui/shell/ui_text.h"

#include <QPointer>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TQZRXDBGrid;
class TQzFiltreComboBox;
class TQzGenelCmp;
class TQzGridGrfRapor;
class TQzPopup;

// What the report choice of the grid menu leads to.
enum class TGrfIslem { Onizleme, Tasarla, Sil };

// The graphic report actions of the grid menu and their panels: the choice of a saved report to preview,
// design or delete, and the design panel in which a report's name, group field, analysis type and value
// columns are edited and written into the grid's report file.
class TQzGrfRaporPanel : public QWidget, public TComponent {
public:
    explicit TQzGrfRaporPanel(TQzGenelCmp* AQzGenel, QWidget* AParent = nullptr);
    ~TQzGrfRaporPanel() override;

    // ---- menu handlers
    void GrfEkleClick(TQZRXDBGrid& Grid);
    void GrfOnizlemeClick(TQZRXDBGrid& Grid, TGrfIslem Islem);
    // The report file of a grid, its folder made when missing.
    QString GrfIniDosyaAdi(TQZRXDBGrid& Grid) const;

    // ---- the design panel
    void GrfRaporDoldur(TQzGridGrfRapor& Rapor);
    // Runs the design panel on the report and saves it when left with OK; true when saved.
    bool GrfRaporTasarla(TQzGridGrfRapor& Rapor);
    QString AlanBaslikGetir(const QString& FieldName) const;

    // ---- handlers of the panels
    void ComboBoxYatayFieldChange();
    void QZRXDBGrid1DblClick();
    void sBitBtnAS3Click();    // the field list's choice
    void sSpeedButton1Click(); // "Kayıt Sil"
    void sSpeedButton2Click(); // "Kayıt Ekle"
    void sBitBtnAS2Click();    // the design panel's "Tamam"
    void sBitBtnAS5Click();    // the report list's "Tamam"

    TQzGridGrfRapor* GccQzGridGrfRapor = nullptr;
    TQzMemoryData GrfRapor_M;
    TDataSource GrfRapor_S;
    QWidget* PanelGrfRapor = nullptr;
    QListWidget* ListBoxRaporlar = nullptr;
    QWidget* PanelGrfRaporEkle = nullptr;
    QLabel* LabelGrfAdi = nullptr;
    QLineEdit* EditGrfAdi = nullptr;
    QLabel* LabelYatayField = nullptr;
    TQzFiltreComboBox* ComboBoxYatayField = nullptr;
    QWidget* TrhPanelAnaliz = nullptr;
    TQzFiltreComboBox* ComboBoxAnlzTipi = nullptr;
    TQZRXDBGrid* QZRXDBGrid1 = nullptr;
    QWidget* PanelFieldList = nullptr;
    QListWidget* ListBoxFieldList = nullptr;
    QListWidget* ListBoxFieldListValue = nullptr;
    TQzPopup* QzPopup1 = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateTable();
    void CreatePanels();
    int ShowPanel(QWidget* Panel, const QString& Title);
    void EndPanel(int Result);
    void GrfRapor_MAfterInsert();
    void GrfRapor_MBeforePost();
    void GrfRapor_MBeforeDelete();
    void GrfRapor_MCalcFields();
    void GetCellParams(TField* Field, TColor& Background);
    void WriteReport(TQzGridGrfRapor& Rapor);
    QString Translate(const QString& Text) const;
    TField* Field(const char* Name) const;

    TQzGenelCmp* FQzGenel;
    TQZRXDBGrid* FGrid = nullptr;
    QPointer<QDialog> FHost;
};
