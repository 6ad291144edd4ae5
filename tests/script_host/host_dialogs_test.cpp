// The message dialogs of scripts: the button sets, the modal results and the boxes they build.
#include "foundation/widgets/message_presenter.h"
#include "host_support.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// Answers each box with the button whose text is Answer (or Qt's answer code), noting the buttons shown.
class TButtonPresenter : public IMessagePresenter {
public:
    // The presenter installs itself for its lifetime and removes itself on destruction, so each
    // loop pass gets its own.
    TButtonPresenter() { SetMessagePresenter(this); }
    ~TButtonPresenter() override { SetMessagePresenter(nullptr); }
    // An input dialog takes InputText and is accepted only when that text is non-empty. A message
    // box is recorded as its title and sorted button names, with standard buttons as hex codes and
    // custom ones by text, and is then answered with Answer.
    int Execute(QDialog& ADialog) override {
        if (auto* input = qobject_cast<QInputDialog*>(&ADialog)) {
            Shown << input->windowTitle() + ":" + input->labelText();
            input->setTextValue(InputText);
            return InputText.isEmpty() ? QDialog::Rejected : QDialog::Accepted;
        }
        auto* box = qobject_cast<QMessageBox*>(&ADialog);
        if (!box)
            return QDialog::Rejected;
        QStringList names;
        for (QAbstractButton* b : box->buttons()) {
            const auto standard = box->standardButton(b);
            names << (standard == QMessageBox::NoButton ? b->text() : QString::number(standard, 16));
        }
        std::sort(names.begin(), names.end());
        Shown << box->windowTitle() + ":" + names.join(',');
        // Custom buttons have no standard code to return, so ClickAll clicks them. The mbAll call
        // gets mrAll this way while Answer stays NoButton.
        if (ClickAll)
            for (QAbstractButton* b : box->buttons())
                if (box->standardButton(b) == QMessageBox::NoButton)
                    b->click();
        return Answer;
    }
    QStringList Shown;
    int Answer = QMessageBox::NoButton;
    bool ClickAll = false;
    QString InputText;
};

// This formats the expected buttons the same way Execute does, as sorted hex codes, so comparisons
// ignore the order in which a box adds its buttons.
QString Hex(std::initializer_list<QMessageBox::StandardButton> AButtons) {
    QStringList names;
    for (auto b : AButtons)
        names << QString::number(b, 16);
    std::sort(names.begin(), names.end());
    return names.join(',');
}

} // namespace

TEST(ScriptDialogs, ButtonSetsBuildTheirBoxesAndAnswersAreModalResults) {
    using B = QMessageBox;
    // Each case holds the script call, the title and buttons the box must show, the presenter's
    // answer and the number the script must print.
    struct TCase {
        const char* Call;
        QString Buttons;
        int Answer;
        int Expected;
    } cases[] = {
        {"MessageDlg('Kaydet?', mtConfirmation, mbYesNoCancel, 0)", "Onay:" + Hex({B::Yes, B::No, B::Cancel}),
         B::No, 7},
        {"MessageDlg('Sil?', mtWarning, mbYesNo, 0)", "Uyarı:" + Hex({B::Yes, B::No}), B::Yes, 6},
        {"MessageDlg('x', mtError, mbOKCancel, 0)", "Hata:" + Hex({B::Ok, B::Cancel}), B::NoButton, 2},
        {"MessageDlg('x', mtInformation, mbAbortRetryIgnore, 0)",
         "Bilgi:" + Hex({B::Abort, B::Retry, B::Ignore}), B::Retry, 4},
        // Ended without a button: the escape button's result, never one the box cannot give.
        {"MessageDlg('x', mtWarning, mbAbortIgnore, 0)", "Uyarı:" + Hex({B::Abort, B::Ignore}), B::NoButton,
         3},
        {"MessageDlg('Sil?', mtConfirmation, mbYesNo, 0)", "Onay:" + Hex({B::Yes, B::No}), B::NoButton, 7},
        {"MessageDlg('x', mtWarning, [mbOK, mbHelp], 0)", "Uyarı:" + Hex({B::Ok, B::Help}), B::NoButton, 1},
        {"MessageDlg('x', mtWarning, mbYesAllNoAllCancel, 0)",
         "Uyarı:" + Hex({B::Yes, B::YesToAll, B::No, B::NoToAll, B::Cancel}), B::NoToAll, 13},
        {"MessageDlg('x', mtWarning, [mbOK, mbHelp], 0)", "Uyarı:" + Hex({B::Ok, B::Help}), B::Ok, 1},
        // A set without Cancel, No, Abort, Close or OK: its No to all is its escape.
        {"MessageDlg('x', mtWarning, [mbYes, mbNoToAll], 0)", "Uyarı:" + Hex({B::Yes, B::NoToAll}),
         B::NoButton, 13},
    };
    // Every case runs with RegisterAllClass both off and on, each time with a fresh fixture and
    // presenter.
    for (bool all : {false, true})
        for (const TCase& c : cases) {
            THostFixture f;
            f.Host->RegisterAllClass = all;
            TButtonPresenter presenter;
            presenter.Answer = c.Answer;
            ASSERT_TRUE(f.Compile(QString("procedure Go; begin Print(IntToStr(%1)); end;").arg(c.Call)))
                << c.Call << f.Result.HataMsg.toStdString();
            f.Host->CallProc("Go");
            EXPECT_EQ(presenter.Shown, QStringList{c.Buttons}) << c.Call;
            // Answering No prints 7 and answering Yes prints 6. The mbYesNo case ended without a
            // button also expects 7, the No button's result. [mbOK, mbHelp] ended without a button
            // gives 1, the same as answering Ok.
            EXPECT_EQ(f.Output, QStringList{QString::number(c.Expected)}) << c.Call;
        }
}

TEST(ScriptDialogs, ModalResultConstantsAllButtonShowMessageAndInputBox) {
    THostFixture f;
    TButtonPresenter presenter;
    // ClickAll lets the custom All button decide the result, and InputText answers the input box.
    presenter.ClickAll = true;
    presenter.InputText = "Ayşe";
    ASSERT_TRUE(
        f.Compile("procedure Go;\r\n"
                  "begin\r\n"
                  "  if MessageDlg('Hepsi?', mtCustom, [mbYes, mbAll], 0) = mrAll then Print('all');\r\n"
                  "  ShowMessage('Bitti');\r\n"
                  "  Print(InputBox('Ad', 'Adınız', 'yok'));\r\n"
                  "  Print(IntToStr(mrYes + mrNo + mrYesToAll));\r\n"
                  "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    // ShowMessage prints nothing but still shows a box, the second of three recorded. '27' is the
    // sum of the three constants as the script defines them.
    EXPECT_EQ(f.Output, (QStringList{"all", "Ayşe", "27"}));
    ASSERT_EQ(presenter.Shown.size(), 3);
    // The input box is recorded as its window title and label text.
    EXPECT_EQ(presenter.Shown[2], "Ad:Adınız");
    // a dismissed input box keeps the default
    presenter.InputText.clear();
    f.Output.clear();
    // The rerun has an empty InputText, so the dialog is rejected and InputBox returns its default
    // as the second printed line.
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Output.value(1), "yok");
}
