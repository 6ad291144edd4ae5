#pragma once

#include "ui/grid/qz_columns.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class TQZRXDBGrid;
class TQzColumnCheckList;
class TQzGenelCmp;

// "Tablo Özelleştirme": the grid's columns as a check list (checked = shown) that the user reorders
// with the buttons or by dragging, a column's font and colour, the number of fixed columns and the row
// height. The grid changes only on "Tamam", and then at least one column must stay shown.
class TCustomizeForm : public QDialog {
public:
    TCustomizeForm(TQZRXDBGrid& AGrid, TQzGenelCmp* AQzGenel, QWidget* Parent = nullptr);

    // Shows the dialog for the grid; true when the grid took the user's changes.
    static bool Execute(TQZRXDBGrid& Grid, TQzGenelCmp* Genel);

    TQZRXDBGrid* Grid;
    TQzGenelCmp* QzGenel;
    TQzColumnCheckList* CheckListBox1;
    QPushButton* BitBtn3; // "Yukarı"
    QPushButton* BitBtn4; // "Aşağı"
    QPushButton* BitBtn5; // "Font"
    QPushButton* BitBtn6; // "Renk"
    QPushButton* BitBtn1; // "Tamam"
    QPushButton* BitBtn2; // "Vazgeç"
    QCheckBox* CheckBox1;
    QLabel* LabelFixedCols;
    QLabel* LabelRowHeight;
    QSpinBox* RxCalcEdit1;        // fixed columns
    QSpinBox* CalcEditSYukseklik; // row height
    QStatusBar* StatusBar1;
    QLabel* StatusPanel1;

    // The field name of each line, in the lines' order.
    QStringList FieldNameList() const;
    // The columns as the dialog has them now (the grid takes them on "Tamam").
    const std::vector<TQzColumnState>& WorkColumns() const { return FColumns; }

    void FormShow();
    void SetButtons();
    // Moves a line, its field and its column together; the moved line stays selected.
    void MoveLine(int From, int To);
    void FontClick();
    void ColorClick();
    void CheckBox1Click();
    void OkClick();

private:
    void Translate();
    void CheckBox1Caption();
    QString LineText(const TQzColumnState& Column) const;

    std::vector<TQzColumnState> FColumns; // parallel to the lines
};
