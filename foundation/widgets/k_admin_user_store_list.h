#pragma once

#include "platform/component.h"

#include <QDialog>
#include <memory>

class QAction;
class QDoubleSpinBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class QWidget;
class IPanelPopupForm;
class IQzStoreOwner;

// The administrator's editor of the registered values: one row per named item (name, description, value,
// type), sorted by name. A value is edited in a small panel at its cell: a memo for texts, two radio
// buttons for Booleans, a number edit for numbers. OK puts the values into the variables and saves the
// store; "Varsayılan Değerleri Yükle" deletes the store file.
class TK_AdminUserStoreListF : public QDialog, public TComponent {
public:
    TK_AdminUserStoreListF(IQzStoreOwner* AStore, TComponent* AOwner);
    ~TK_AdminUserStoreListF() override;

    enum TColumn { colName, colAciklama, colValue, colVarType, colCount };

    QGroupBox* GroupStore;
    QTableWidget* QZRXDBGrid1;
    QWidget* PanelBtn;
    QPushButton* BtnTamam;
    QPushButton* BtnIptal;
    QToolButton* sSpeedButton1;
    QAction* Kapat;
    QWidget* PanelString;
    QPlainTextEdit* MemoString;
    QPushButton* BtnStringTamam;
    QWidget* PanelBoolean;
    QRadioButton* RadioTrue;
    QRadioButton* RadioFalse;
    QWidget* PanelNumber;
    QDoubleSpinBox* JvCalcEditNumber;

    // Opens the value's editor on the current row; Key is the character typed (null for a double click).
    void EditValue(QChar Key);
    // The open editor panel, or null.
    QWidget* OpenPanel() const;
    void ClosePanel();
    void BtnTamamClick();
    void VarsayilanDegerler();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void FillRows();
    void ShowPanel(QWidget* Panel);
    void StoreValue(const QString& Text);

    IQzStoreOwner* FAdmin;
    std::unique_ptr<IPanelPopupForm> FPopup;
    QWidget* FPanel = nullptr;
    bool FFilled = false;
};
