#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QDialog;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TK_QzRxDBGridGenelF;
class TQZRXDBGrid;
class TQzColumn;
class TQzExcel;
class TQzGenelCmp;

// The panel of the grid options form that appends the rows of one sheet of a spreadsheet file to the
// grid's dataset: the k-th cell of a row goes to the k-th importable column of the grid.
class TQzSpreadsheetImport : public QWidget {
public:
    explicit TQzSpreadsheetImport(TK_QzRxDBGridGenelF& Form);
    ~TQzSpreadsheetImport() override;

    // The panel of the options form, made on first use.
    static TQzSpreadsheetImport& Of(TK_QzRxDBGridGenelF& Form);
    // The columns that take values, in the grid's column order, hidden ones included: a field that is
    // neither calculated nor read-only, in a column that is not read-only.
    static std::vector<TQzColumn*> ImportableColumns(TQZRXDBGrid& Grid);
    // The column letters of a 1-based column number: 1 "A", 27 "AA".
    static QString ColumnLetters(int Column);

    // The menu item: fills the list and shows the panel; returns when it closes.
    void ExceldenAktar1Click(TQZRXDBGrid& Grid, const QString& Title);
    void RadioGroupExcelTypeClick();
    // "Tamam": imports the chosen sheet and closes the panel.
    void sBitBtnAS6Click();
    void BrowseClick();

    // Rows appended by the last import.
    int Appended() const { return FAppended; }

    QLineEdit* FilenameEditExcel = nullptr;
    QSpinBox* SpinEditExcelPage = nullptr;
    QRadioButton* ExcelTypeMS = nullptr;
    QRadioButton* ExcelTypeOO = nullptr;
    QCheckBox* CheckBASLIK = nullptr;
    QListWidget* ListBoxAktarimList = nullptr;
    QPushButton* BtnTamam = nullptr;
    QPushButton* BtnIptal = nullptr;
    TQzExcel* QzExcel1 = nullptr;

private:
    TQzGenelCmp* Genel() const;
    QString Translate(const QString& Text) const;
    void Info(const QString& Text);
    void SaveChoices();
    void Import(TQZRXDBGrid& Grid);

    TK_QzRxDBGridGenelF& FForm;
    std::unique_ptr<TQzExcel> FExcel; // named under the options form, as its component QzExcel1
    QPointer<TQZRXDBGrid> FGrid;
    QPointer<QDialog> FDialog;
    int FAppended = 0;
};
