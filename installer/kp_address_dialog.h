#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class TQzStorage;

// Asks for the control-panel server's address and update port and stores them.
class TK_KontrolPanelBilgiF : public QDialog {
public:
    explicit TK_KontrolPanelBilgiF(TQzStorage& AStorage, QWidget* AParent = nullptr);

    QLineEdit* EditIP = nullptr;
    QSpinBox* EditPORT = nullptr;    // 1 to 65535; 0 means not given
    QPushButton* sButton1 = nullptr; // "Tamam"
    QPushButton* sButton2 = nullptr; // "Vazgeç"

    // Validates, stores KPIP and KPGUNCELLEMEPORT, saves and accepts.
    void sButton1Click();

private:
    TQzStorage& FStorage;
};
