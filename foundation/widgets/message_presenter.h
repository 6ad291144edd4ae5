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
// question shown after the quit was asked), of the answers AAnswers its buttons give: its refusing
// button's (Cancel, No, No to all, Abort, Close, OK, in that order), else NoAnswer, which no button gives.
// A question without a refusing button cannot be closed: Esc and its close button do nothing.
constexpr int NoAnswer = 0; // mrNone
int EscapeAnswerOf(const std::vector<int>& AAnswers);

// A button kind's modal result, and its caption where the dialog gives it none.
enum class TMsgDlgBtn : int;
int ModalResultOf(TMsgDlgBtn AKind);
QString DefaultCaptionOf(TMsgDlgBtn AKind);

// A question box whose buttons give AAnswers (modal results, in that order); ADefault (0: none) is the
// default button. Its escape button is its refusing one (EscapeAnswerOf); without one, Esc and its close
// button do nothing.
std::unique_ptr<QMessageBox> CreateQuestionBox(QMessageBox::Icon AIcon, const QString& ACaption,
                                               const QString& AText, const std::vector<int>& AAnswers,
                                               int ADefault = 0);
// The answer of a question box whose run returned AResult: the button pressed, else its escape button's,
// else NoAnswer.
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

// What a custom dialog's button values are: free integers of the caller's, or modal results of the
// platform's button kinds.
enum class TButtonValues { Free, ModalResults };

// The dialog with free button captions: each button ends it with its own value. Ending it any other way
// (Esc, its close button, an ending signal, a run that ends at once after the quit was asked) answers
// NoButtonValue: with free values -1, or where a button has -1 the first of -2, -3, ... no button has;
// with modal results the refusing button's (EscapeAnswerOf), and where none refuses, Esc and its close
// button do nothing and the answer is NoAnswer.
class TMessageForm : public QDialog {
public:
    explicit TMessageForm(QWidget* AParent = nullptr);
    // The value of the button pressed, -1 before one is.
    int LastValue() const { return FLastValue; }
    void ButtonPressed(int AValue);
    void SetValues(const std::vector<int>& AValues, TButtonValues AKind = TButtonValues::Free);
    int NoButtonValue() const { return FNoButtonValue; }
    // What the dialog answers once its run has ended.
    int Answer() const { return FPressed ? FLastValue : FNoButtonValue; }
    // The dialog as text, as Ctrl+C puts it on the clipboard.
    QString ClipboardText() const;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FLastValue = -1;
    bool FPressed = false;
    int FNoButtonValue = -1;
    bool FClosable = true; // whether Esc and its close button end it
};

// The 32 x 32 system icon of a dialog type (warning, error, information, confirmation); null for custom.
QPixmap MessageIconPixmap(int ADlgType);

// Builds the dialog: icon by type (none for a custom one), word-wrapped message, one button per
// caption whose value comes from the same index of AValues. Fewer values than captions raise. Its
// answer is TMessageForm::Answer.
std::unique_ptr<TMessageForm> CreateCustomMessageDialog(int ADlgType, const QString& ACaption,
                                                        const QString& AMsg, const QStringList& AButtons,
                                                        const std::vector<int>& AValues, int ADefaultValue,
                                                        TButtonValues AKind = TButtonValues::Free);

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
