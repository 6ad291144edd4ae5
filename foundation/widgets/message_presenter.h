#pragma once

#include "platform/component.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

class QMessageBox;

// Runs every modal box of the library. The default one runs the dialog's own modal loop; tests put one
// in place that answers the dialog at once, so that nothing waits on a person.
class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    // Shows the dialog modally and returns its result code.
    virtual int Execute(QDialog& Dialog) = 0;
};

IMessagePresenter& MessagePresenter();
// Null puts the default presenter back.
void SetMessagePresenter(IMessagePresenter* Presenter);

// A message box built from the platform's MB_* flags (buttons, icon, default button); Esc and its close
// button press Cancel where it has one, else No, else OK.
std::unique_ptr<QMessageBox> CreateMessageBox(const QString& Text, const QString& Caption, int Flags);
// Runs a box through the presenter; the answer is the platform's code (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags);
// The platform code of a box's result; a box ended without a button answers with its escape button.
int MessageBoxAnswer(const QMessageBox& Box, int Result);

class QLabel;
class QCheckBox;
class QTimer;
class QPushButton;
class TMemIniFile;
class TQzGenelCmp;

// The dialog with free button captions: each button ends it with its own value; closing it any
// other way gives the last value pressed, -1 when none was.
class TMessageForm : public QDialog {
public:
    explicit TMessageForm(QWidget* AParent = nullptr);
    int LastValue() const { return FLastValue; }
    void ButtonPressed(int AValue);
    // The dialog as text, as Ctrl+C puts it on the clipboard.
    QString ClipboardText() const;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FLastValue = -1;
};

// The 32 x 32 system icon of a dialog type (warning, error, information, confirmation); null for custom.
QPixmap MessageIconPixmap(int ADlgType);

// Builds the dialog: icon by type (none for a custom one), word-wrapped message, one button per
// caption whose value comes from the same index of AValues. Fewer values than captions raise.
std::unique_ptr<TMessageForm> CreateCustomMessageDialog(int ADlgType, const QString& ACaption,
                                                        const QString& AMsg, const QStringList& AButtons,
                                                        const std::vector<int>& AValues, int ADefaultValue);

// A message that the user can stop from being shown again; the choice is kept per name in "DSA.ini".
// Its controls are components it owns, so that the window is translated as a whole.
class TK_DSA_MesajF : public QDialog, public TComponent {
public:
    explicit TK_DSA_MesajF(TQzGenelCmp* AGenel, QWidget* AParent = nullptr);
    ~TK_DSA_MesajF() override;
    // Shows the message unless its name is switched off; returns whether it was shown.
    bool MesajAyarla(const QString& AMesaj, const QString& ADSAName, int ASeconds, bool AOtoKapan);
    // One second of the auto-close countdown.
    void TimerTick();
    void done(int r) override;

    QLabel* LabelMesaj;
    QLabel* LabelOTOKAPAT;
    QPushButton* QzWinButton1;
    QCheckBox* CheckDSA;
    QTimer* JvTimer1;
    int OtoKapanSure = 0;
    QString OtoKapanMesaj;

private:
    void SaveChoice();

    TQzGenelCmp* FGenel;
    std::unique_ptr<TMemIniFile> FIni;
    QString FName;
};
