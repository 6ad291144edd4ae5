#pragma once

#include "ui/grid/dialogs/qz_list_report.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TQZRXDBGrid;
class TQzGenelCmp;

// "Seçili Çıktı": the user picks fields of the grid's dataset and previews them as a printed list,
// the fields as wide as their grid columns.
class TQz_SecCiktiF : public QDialog {
public:
    TQz_SecCiktiF(TQZRXDBGrid& AGrid, TQzGenelCmp* AQzGenel, QWidget* Parent = nullptr);

    // Shows the dialog for the grid until the user closes it.
    static void Execute(TQZRXDBGrid& Grid, TQzGenelCmp* Genel);
    // The display width in characters a grid column of that many pixels gives its field.
    static int DisplayWidthOf(int ColumnWidth, int AvgCharWidth, int Overhang);

    TQZRXDBGrid* Grid;
    TQzGenelCmp* QzGenel;
    QListWidget* SrcList;
    QListWidget* DstList;
    QPushButton* IncludeBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExcludeBtn;
    QPushButton* ExAllBtn;
    QPushButton* BitBtn2; // "Ön İzleme"
    QPushButton* BitBtn1; // "Kapat"

    // Fills the field list and gives the fields their grid columns' widths (what showing does).
    void FormShow();
    void SetButtons();
    // Previews the chosen fields as a list titled "Liste"; says so when none is chosen.
    void Preview();
    // The list report of the chosen fields, read from the dataset.
    TQzListReport BuildReport();

private:
    void Translate();

    QLabel* LabelSrc;
    QLabel* LabelDst;
    QLabel* LabelTitle;
    QLabel* LabelNote;
};
