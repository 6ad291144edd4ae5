#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class TQZRXDBGrid;

// The grid's Enter-key order: the columns Enter moves to, and in which order, chosen from the grid's
// visible columns. Confirming stores the order in the grid's tab-order file.
class TQZDG_TabOrderF : public QDialog {
public:
    explicit TQZDG_TabOrderF(TQZRXDBGrid& Grid, QWidget* Parent = nullptr);

    // Shows the window for the grid; on "Tamam" the grid takes the order. True when confirmed.
    static bool Execute(TQZRXDBGrid& Grid);

    TQZRXDBGrid* DBGrid;
    QCheckBox* CheckCUST;
    QGroupBox* GroupLIST;
    QLabel* LabelKaynak;
    QLabel* LabelHedef;
    QLabel* LabelNot;
    QListWidget* ListKaynak;
    QListWidget* ListHedef;
    QPushButton* IncBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExclBtn;
    QPushButton* ExclAllBtn;
    QPushButton* BtnMoveUp;
    QPushButton* BtnMoveDown;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Fills the two lists from the grid's columns and order (what showing the window does).
    void FormShow();
    void CheckCUSTClick();
    void SetButtons();

private:
    void Translate();
};
