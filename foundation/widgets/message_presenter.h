#pragma once

#include "platform/component.h"

#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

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

// Answers are modal results, which are the platform's message-box codes too: OK 1, Cancel 2, Abort 3,
// Retry 4, Ignore 5, Yes 6, No 7, Close 8, Help 9, Try again 10, Continue 11, All 12, No to all 13, Yes
// to all 14.

// The answer of a question that ends without a button (Esc, its window's close, an ending signal, a
// question shown after the quit was asked), of the answers AAnswers its buttons give: the one that
// refuses most (Cancel, No, No to all, Abort, Close, Ignore, OK, in that order), else the last button's.
// Never one its buttons cannot give.
int EscapeAnswerOf(const std::vector<int>& AAnswers);

// A question box whose buttons give AAnswers (modal results, in that order); ADefault (0: none) is the
// default button. Esc and its close button press the escape button (EscapeAnswerOf).
std::unique_ptr<QMessageBox> CreateQuestionBox(QMessageBox::Icon AIcon, const QString& ACaption,
                                               const QString& AText, const std::vector<int>& AAnswers,
                                               int ADefault = 0);
// The answer of a question box whose run returned AResult: the button pressed, else its escape answer.
int QuestionAnswer(const QMessageBox& ABox, int AResult);

// A message box built from the platform's MB_* flags: the buttons of each of the seven sets (OK, OK
// Cancel, Abort Retry Ignore, Yes No Cancel, Yes No, Retry Cancel, Cancel Try-again Continue), the icon,
// the default button (MB_DEFBUTTONn, the n-th of the set).
std::unique_ptr<QMessageBox> CreateMessageBox(const QString& Text, const QString& Caption, int Flags);
// Runs a box through the presenter; the answer is the platform's code of the button pressed, or the
// escape answer.
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags);

class QLabel;
class QCheckBox;
class QTimer;
class QPushButton;
class TMemIniFile;
class TQzGenelCmp;

// The dialog with free button captions: each button ends it with its own value; ending it any other way
// (Esc, its close button, an ending signal, a run that ends at once after the quit was asked) gives the
// escape value of its buttons' values (EscapeAnswerOf), -1 when it has no buttons.
class TMessageForm : public QDialog {
public:
    explicit TMessageForm(QWidget* AParent = nullptr);
    // The value of the button pressed, -1 before one is.
    int LastValue() const { return FLastValue; }
    void ButtonPressed(int AValue);
    void SetValues(std::vector<int> AValues) { FValues = std::move(AValues); }
    int EscapeValue() const;
    // What the dialog answers once its run has ended.
    int Answer() const { return FPressed ? FLastValue : EscapeValue(); }
    // The dialog as text, as Ctrl+C puts it on the clipboard.
    QString ClipboardText() const;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FLastValue = -1;
    bool FPressed = false;
    std::vector<int> FValues;
};

// The 32 x 32 system icon of a dialog type (warning, error, information, confirmation); null for custom.
QPixmap MessageIconPixmap(int ADlgType);

// Builds the dialog: icon by type (none for a custom one), word-wrapped message, one button per
// caption whose value comes from the same index of AValues. Fewer values than captions raise. Its
// answer is TMessageForm::Answer.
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
