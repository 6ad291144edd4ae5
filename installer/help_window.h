#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The help text about installation types, Turkish with an English copy.
class TYardimF : public QDialog {
public:
    explicit TYardimF(QWidget* AParent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* MemoEN = nullptr; // hidden
    QPushButton* ButtonOK = nullptr;

    // Shows the English text in place of the Turkish one.
    void UseEnglish();
};

// The help topics; Durum is the chosen button's tag, -1 when closed without a choice.
class TYardimPopup : public QDialog {
public:
    explicit TYardimPopup(QWidget* AParent = nullptr);

    int Durum = -1;
    QPushButton* ButtonYardim = nullptr;         // 1
    QPushButton* ButtonbrivanYardim = nullptr;   // 2, online
    QPushButton* sButton1 = nullptr;             // 3
    QPushButton* sButton2 = nullptr;             // 4
    QPushButton* sButton3 = nullptr;             // 5
    QPushButton* ButtonBrivan7Upgrade = nullptr; // 6, online

    void ShowOnlineButtons(bool AVisible);

private:
    QPushButton* AddButton(const QString& ACaption, int ATag);
};
