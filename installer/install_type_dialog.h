#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

// Asks how this computer is used (server, client or both) and the drive of first installations.
class TK_KurulumTipF : public QDialog {
public:
    // AStoredDrive: the stored SURUCU; preselected when it is exactly one letter.
    explicit TK_KurulumTipF(const QString& AStoredDrive, QWidget* AParent = nullptr);

    QPushButton* sButton1 = nullptr; // server
    QPushButton* sButton2 = nullptr; // client
    QPushButton* sButton3 = nullptr; // server and client
    QPushButton* sButton4 = nullptr; // cancel
    QPushButton* ButtonYardim = nullptr;
    QLabel* sLabel1 = nullptr;
    QComboBox* JvDriveCombo1 = nullptr;

    int InstallRes = 0; // chosen type, 0 when cancelled
    QString SelectedDrive;

    // The drive letters the picker offers: those of the Wine prefix, C always.
    static QStringList DriveLetters();

private:
    void Choose(int ATag);
};
