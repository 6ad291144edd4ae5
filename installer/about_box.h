#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TQzGenelCmp;

// The about window: program name and version, warning text, the maker's details and the team list.
class TAboutF : public QDialog {
public:
    explicit TAboutF(QWidget* AParent = nullptr);

    QLabel* LabelTitle = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* PanelUyari = nullptr;
    QLabel* LabelLogo = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelRights = nullptr;
    QLabel* LabelTeam = nullptr; // hidden
    QLabel* PanelTeam = nullptr; // hidden
    QPlainTextEdit* MemoTeam = nullptr;
    QTimer* TimerTeam = nullptr;
    QPushButton* ButtonTamam = nullptr;
    int CurrentIndex = 0;

    // Shows or hides the staff list, which runs one line per second.
    void LabelTeamClick();
    void TimerTeamTimer();
};

// The about-box component.
class TQZAbout {
public:
    QString About() const { return QStringLiteral("s1.04"); }
    QString Caption;
    QString ProgramName;
    QString ProgramVersion;
    QStringList Team;
    QString UyariMetni;
    TQzGenelCmp* QzGenel = nullptr;

    void Execute(QWidget* AParent = nullptr);
};
