/*
 * Tests the message helpers of TQzGenelCmp and the message-box functions around them: information
 * boxes and balloon hints, FOnMessageHook, the exit variants that throw EAbort, yes/no and
 * confirmation questions, the platform button sets of ShowMessageBox, the custom dialogs of
 * OzelDiyalog, and DSA messages whose choice is stored in DSA.ini. TAnsweringPresenter runs each
 * dialog in place of the modal loop. It records the caption, text, icon, buttons and default of
 * each dialog, then answers through Answer, which usually clicks a real button so the dialog's own
 * result comes back. The Messages fixture sets the application title, which appears in captions,
 * and registers the presenter; DsaMessages adds a temporary program folder.
 */
#include "foundation/core/utils_environment.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"
#include "support/dialog_ways.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {
// Answers every box at once and remembers what it was shown.
struct TAnsweringPresenter : IMessagePresenter {
    // When Answer is left empty, the dialog's current result is returned without any button being
    // pressed.
    std::function<int(QDialog&)> Answer;
    struct TShown {
        QString Text, Caption;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Default = QMessageBox::NoButton;
    };
    std::vector<TShown> Shown;

    int Execute(QDialog& Dialog) override {
        TShown shown;
        shown.Caption = Dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
            shown.Text = box->text();
            shown.Icon = box->icon();
            shown.Buttons = box->standardButtons();
            // The default button is mapped back to its standard button; a box without one records
            // NoButton.
            shown.Default =
                box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        }
        Shown.push_back(shown);
        return Answer ? Answer(Dialog) : Dialog.result();
    }
};

// Presses a standard button of the box, as a person would.
std::function<int(QDialog&)> Press(QMessageBox::StandardButton button) {
    return [button](QDialog& d) {
        static_cast<QMessageBox&>(d).button(button)->click();
        // The click ends the dialog through the box's own handling, so result() is what the box
        // set.
        return d.result();
    };
}

struct TCountingBalloon : IBalloonHint {
    int Calls = 0;
    QString Header;
    // Each balloon must be asked to stay for 5000 ms.
    void ActivateHint(QWidget*, const QString&, const QString& header, int ms) override {
        ++Calls;
        Header = header;
        EXPECT_EQ(ms, 5000);
    }
};

struct Messages : ::testing::Test {
    TAnsweringPresenter presenter;
    TQzGenelCmp genel;
    std::vector<TMesajHookType> hookKinds;

    void SetUp() override {
        TUtils::SetApplicationTitle("Brivan");
        SetMessagePresenter(&presenter);
    }
    void TearDown() override { SetMessagePresenter(nullptr); }
    // A hook that records every call and accepts with the given answer, or declines.
    void Hook(bool accept, int answer = 0) {
        // An accepting hook takes the place of the message: nothing is shown and its result
        // becomes the answer. A declining hook lets the message go on.
        genel.FOnMessageHook = [this, accept, answer](bool& AAccept, TMesajHookType kind, const QString&,
                                                      int& result) {
            hookKinds.push_back(kind);
            AAccept = accept;
            result = answer;
        };
    }
};
} // namespace

TEST_F(Messages, InformationBoxIsTranslatedAndCaptioned) {
    TFileSearch search;
    search.SetFilename(FixturePath("foundation/lang/english.lng"));
    genel.FileSearch = &search;
    // The caption is built from the application title and the translated kind of box, while the
    // text "Kaydedildi" comes back as given.
    genel.MesajBilgi("Kaydedildi");
    ASSERT_EQ(presenter.Shown.size(), 1u);
    EXPECT_EQ(presenter.Shown[0].Text, "Kaydedildi");
    EXPECT_EQ(presenter.Shown[0].Caption, "Brivan - Information");
    EXPECT_EQ(presenter.Shown[0].Icon, QMessageBox::Information);
    EXPECT_EQ(presenter.Shown[0].Buttons, QMessageBox::Ok);
}

TEST_F(Messages, BalloonForControlsUnlessKindOneForcesTheBox) {
    TCountingBalloon balloon;
    QLineEdit edit;
    genel.BalloonHint = &balloon;
    // Kind 0 with a control shows a balloon headed "Bilgi" and no box; kind 1 shows the box and
    // leaves the balloon count at 1.
    genel.MesajBilgi("x", 0, &edit);
    EXPECT_EQ(balloon.Calls, 1);
    EXPECT_EQ(balloon.Header, "Bilgi");
    EXPECT_TRUE(presenter.Shown.empty());
    genel.MesajBilgi("x", 1, &edit);
    EXPECT_EQ(balloon.Calls, 1);
    EXPECT_EQ(presenter.Shown.size(), 1u);
    // With MesajTipi set to 1, MesajBilgiB also shows a box for a control.
    genel.MesajTipi = 1;
    genel.MesajBilgiB("x", &edit);
    EXPECT_EQ(presenter.Shown.size(), 2u);
}

TEST_F(Messages, HookThatAcceptsShowsNothing) {
    // The single answer IDYES is returned by both questions, and each call reports its own hook
    // kind, in call order.
    Hook(true, IDYES);
    genel.MesajBilgi("a");
    EXPECT_EQ(genel.MesajYESNO("b"), IDYES);
    EXPECT_EQ(genel.MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil), IDYES);
    EXPECT_TRUE(presenter.Shown.empty());
    EXPECT_EQ(hookKinds,
              (std::vector<TMesajHookType>{TMesajHookType::mhtMesajBilgi, TMesajHookType::mhtMesajYesNo,
                                           TMesajHookType::mhtMesajOnay}));
}

TEST_F(Messages, ExitFormsAbortSilentlyAfterTheMessage) {
    // A false condition shows nothing and does not throw.
    genel.MesajBilgiExit(false, "x");
    EXPECT_TRUE(presenter.Shown.empty());

    Hook(false);
    // With the hook declining, the message is shown and EAbort is thrown.
    EXPECT_THROW(genel.MesajBilgiExit(true, "Tutar boş olamaz"), EAbort);
    ASSERT_EQ(presenter.Shown.size(), 1u);
    EXPECT_EQ(presenter.Shown[0].Text, "Tutar boş olamaz");
    // The hook is asked for the exit and again for the message itself.
    EXPECT_EQ(hookKinds, (std::vector<TMesajHookType>{TMesajHookType::mhtMesajBilgiExit,
                                                      TMesajHookType::mhtMesajBilgi}));

    Hook(true);
    // An accepting hook stops both the message and the abort; the count stays at the earlier 1.
    EXPECT_NO_THROW(genel.MesajBilgiExitB(true, "x"));
    EXPECT_EQ(presenter.Shown.size(), 1u);
}

TEST_F(Messages, ExitShowsTheTabPageOfTheControlFirst) {
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.addTab(first, "1");
    tabs.addTab(second, "2");
    auto* edit = new QLineEdit(second);
    // The edit lies on the second page; after the abort that page is current, so it was selected
    // before EAbort left the call.
    EXPECT_THROW(genel.MesajBilgiExit(true, "x", 1, edit), EAbort);
    EXPECT_EQ(tabs.currentWidget(), second);
}

TEST_F(Messages, DatasetExitReenablesControlsAndAbortsEvenWithoutText) {
    int enabled = 0;
    // Kind 2 with no text runs the enabling callback once, shows nothing and still aborts. Kind 0
    // shows the message and aborts without calling it. A false condition neither throws nor calls
    // it.
    EXPECT_THROW(genel.MesajBilgiExitDs(
                     2, [&] { ++enabled; }, true, ""),
                 EAbort);
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(presenter.Shown.empty());
    EXPECT_THROW(genel.MesajBilgiExitDs(
                     0, [&] { ++enabled; }, true, "m"),
                 EAbort);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(presenter.Shown.size(), 1u);
    EXPECT_NO_THROW(genel.MesajBilgiExitDs(
        1, [&] { ++enabled; }, false, "m"));
    EXPECT_EQ(enabled, 1);
}

TEST_F(Messages, ExitFReturnsInsteadOfAborting) {
    // A false condition returns true; a true one shows the message and returns false.
    EXPECT_TRUE(genel.MesajBilgiExitF(false, "x"));
    EXPECT_FALSE(genel.MesajBilgiExitF(true, "x"));
    EXPECT_EQ(presenter.Shown.size(), 1u);
    // An accepting hook decides the result instead of a box: answer 1 gives true, 2 gives false,
    // and no further box appears.
    Hook(true, 1);
    EXPECT_TRUE(genel.MesajBilgiExitF(true, "x"));
    Hook(true, 2);
    EXPECT_FALSE(genel.MesajBilgiExitF(true, "x"));
    EXPECT_EQ(presenter.Shown.size(), 1u);
}

TEST_F(Messages, QuestionsReturnThePressedButton) {
    presenter.Answer = Press(QMessageBox::No);
    // MB_DEFBUTTON2 makes No the default and MB_ICONQUESTION gives the question icon; the caption
    // joins the application title with "Soru".
    EXPECT_EQ(genel.MesajYESNO("Silinsin mi?", MB_DEFBUTTON2, MB_ICONQUESTION), IDNO);
    EXPECT_EQ(presenter.Shown[0].Caption, "Brivan Soru");
    EXPECT_EQ(presenter.Shown[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(presenter.Shown[0].Default, QMessageBox::No);
    EXPECT_EQ(presenter.Shown[0].Icon, QMessageBox::Question);

    presenter.Answer = Press(QMessageBox::Yes);
    // The record-delete confirmation keeps No as default with MB_DEFBUTTON2 and is captioned
    // "Soru" alone.
    EXPECT_EQ(genel.MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil, MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(presenter.Shown[1].Text, "Bu kaydı silmek istediğinizden emin misiniz?");
    EXPECT_EQ(presenter.Shown[1].Caption, "Soru");
    EXPECT_EQ(presenter.Shown[1].Default, QMessageBox::No);

    // Closing the form asks yes/no/cancel and ignores the default-button argument.
    presenter.Answer = Press(QMessageBox::Cancel);
    EXPECT_EQ(genel.MesajGosterONAY(TMesajGosterONAYTipi::mtFormClose, MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(presenter.Shown[2].Text, "Kart üzerindeki değişiklikleri kaydetmek ister misiniz?");
    EXPECT_EQ(presenter.Shown[2].Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(presenter.Shown[2].Default, QMessageBox::Yes);
}

// Each of the platform's button sets shows its buttons, each answering its code; a box left without a
// button (its loop ended by a quit, Esc, its close button) answers as its escape button does: a question
// is never taken as answered yes, and a retry loop can always be left.
TEST_F(Messages, EveryButtonSetAnswersItsCodesAndEndsWithoutAButtonAsEsc) {
    // Escape is the answer expected when the box ends without a button: the refusing button where
    // there is one, IDOK for a lone OK, and IDABORT for abort/retry/ignore.
    const struct {
        int Flags;
        std::vector<int> Answers;
        int Escape;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL},
    };
    // The button of an answer: Qt's own, or ours captioned in Turkish.
    auto buttonOf = [](QMessageBox& box, int answer) -> QAbstractButton* {
        // Platform codes that have a Qt standard button map to it; IDTRYAGAIN and IDCONTINUE have
        // none, so their buttons are found by their Turkish captions.
        const std::map<int, QMessageBox::StandardButton> standard = {
            {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
            {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
            {IDNO, QMessageBox::No}};
        if (auto it = standard.find(answer); it != standard.end())
            return box.button(it->second);
        for (QAbstractButton* b : box.buttons())
            if (b->text() == (answer == IDTRYAGAIN ? "Yeniden Dene" : "Devam"))
                return b;
        return nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Flags);
        for (int answer : c.Answers) {
            presenter.Answer = [&](QDialog& d) {
                auto& box = static_cast<QMessageBox&>(d);
                // The box must hold exactly the buttons of its set, none added.
                EXPECT_EQ(box.buttons().size(), qsizetype(c.Answers.size()));
                QAbstractButton* button = buttonOf(box, answer);
                EXPECT_NE(button, nullptr) << answer;
                if (button)
                    button->click();
                return d.result();
            };
            EXPECT_EQ(ShowMessageBox("?", "", c.Flags), answer);
        }
        // Every way from EndedWithoutAButton must give the set's escape answer.
        for (const auto& way : EndedWithoutAButton()) {
            presenter.Answer = way;
            EXPECT_EQ(ShowMessageBox("?", "", c.Flags), c.Escape);
        }
    }
}

TEST_F(Messages, CustomDialogReturnsTheValueOfThePressedButton) {
    TMessageForm* form = nullptr;
    // The blank caption "   " gives "Brivan Soru". The default value 20 makes the second button
    // default, the buttons run left to right in list order, and clicking the third returns its
    // value 30.
    presenter.Answer = [&](QDialog& d) {
        form = static_cast<TMessageForm*>(&d);
        EXPECT_EQ(d.windowTitle(), "Brivan Soru");
        EXPECT_NE(d.findChild<QLabel*>("Image"), nullptr);
        const auto buttons = d.findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), 3);
        EXPECT_TRUE(buttons[1]->isDefault());
        EXPECT_LT(buttons[0]->x(), buttons[1]->x());
        buttons[2]->click();
        return d.result();
    };
    EXPECT_EQ(genel.OzelDiyalog(TMsgDlgType::mtConfirmation, "   ", "Ne yapılsın?",
                                {"&Kaydet", "Vazgeç", "Sil"}, {10, 20, 30}, 20),
              30);
    ASSERT_NE(form, nullptr);

    // Two captions with one value are refused with Exception.
    EXPECT_THROW(genel.OzelDiyalog(TMsgDlgType::mtCustom, "", "m", {"A", "B"}, {1}, 1), Exception);
}

// Each way a dialog ends without a button, as the presenter runs it: its answer, and whether the dialog
// was still open after it.
std::function<int(QDialog&)> Noting(const std::function<int(QDialog&)>& AWay, bool& AStayed) {
    // Visibility is read right after the way runs; the dialog is then hidden so it is not left
    // shown for the next case.
    return [AWay, &AStayed](QDialog& d) {
        const int result = AWay(d);
        AStayed = d.isVisible();
        d.hide();
        return result;
    };
}

// Closed without a button (Esc, its close button, a run that ends at once after the quit): free values
// answer one no button has (-1, else below the lowest taken); button kinds answer the refusing one, and
// where none refuses Esc and the close leave the dialog open and the answer is mrNone.
TEST_F(Messages, CustomDialogEndedWithoutAButtonNeverAnswersAConsentingButton) {
    using enum TMsgDlgBtn;
    // Free values answer -1 unless -1 is taken, then one below the lowest: {-1, 2} gives -2 and
    // {-2, -1, 5} gives -3. IDYES and IDNO given as values still give -1.
    const struct {
        std::vector<int> Values;
        int Answer;
    } free[] = {{{1, 2}, -1},        {{10, 20}, -1}, {{1, 2, 3}, -1},
                {{IDYES, IDNO}, -1}, {{-1, 2}, -2},  {{-2, -1, 5}, -3}};
    // Where several buttons refuse, Cancel wins over No; NoToAll answers 13, and a lone OK answers
    // IDOK.
    const struct {
        TMsgDlgButtons Kinds;
        int Answer;
    } kinds[] = {
        {{mbYes, mbNo}, IDNO},
        {{mbYes, mbCancel}, IDCANCEL},
        {{mbYes, mbNoToAll}, 13},
        {{mbYes, mbNo, mbCancel}, IDCANCEL},
        {{mbAbort, mbRetry, mbIgnore}, IDABORT},
        {{mbOK}, IDOK},
        {{mbYes, mbYesToAll}, NoAnswer},
        {{mbYes, mbAll}, NoAnswer},
        {{mbRetry, mbIgnore}, NoAnswer},
        {{mbYes}, NoAnswer},
        {{mbYes, mbHelp}, NoAnswer},
    };
    const auto ways = EndedWithoutAButton();
    // ways[0] and ways[1] are Esc and the close button, the only ways expected to leave the dialog
    // open.
    for (size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE(w);
        // stayed is shared by every case of a way and overwritten by each run.
        bool stayed = false;
        presenter.Answer = Noting(ways[w], stayed);
        for (const auto& c : free) {
            QStringList captions;
            for (size_t i = 0; i < c.Values.size(); ++i)
                captions << QString::number(i);
            EXPECT_EQ(
                genel.OzelDiyalog(TMsgDlgType::mtCustom, "Başlık", "m", captions, c.Values, c.Values[0]),
                c.Answer);
            EXPECT_FALSE(stayed);
        }
        for (const auto& c : kinds) {
            // Only kinds are given, no captions; the default is the first kind in the set's
            // iteration order.
            EXPECT_EQ(genel.OzelDiyalog(TMsgDlgType::mtCustom, "Başlık", "m", {}, c.Kinds, *c.Kinds.begin()),
                      c.Answer);
            EXPECT_EQ(stayed, c.Answer == NoAnswer && w < 2); // Esc and the close do nothing
        }
    }
}

// Button kinds are captioned from the list in their own order, the rest with their usual captions; each
// answers its modal result.
TEST_F(Messages, CustomDialogWithButtonKindsAnswersModalResults) {
    using enum TMsgDlgBtn;
    // The kinds are given as Help, YesToAll, Yes, but the buttons appear as Yes, YesToAll, Help.
    // The two captions go to Yes and YesToAll, Help keeps "Yardım", and the pressed buttons answer
    // IDYES, 14 and IDHELP.
    for (const auto& [index, result] : std::vector<std::pair<int, int>>{{0, IDYES}, {1, 14}, {2, IDHELP}}) {
        presenter.Answer = [&, index = index](QDialog& d) {
            const auto buttons = d.findChildren<QPushButton*>();
            EXPECT_EQ(buttons.size(), 3);
            EXPECT_EQ(buttons[0]->text(), "Sil");
            EXPECT_EQ(buttons[1]->text(), "Tümünü sil");
            EXPECT_EQ(buttons[2]->text(), "Yardım");
            // Passing mbYesToAll as the default makes the second button default.
            EXPECT_TRUE(buttons[1]->isDefault());
            buttons[index]->click();
            return d.result();
        };
        EXPECT_EQ(genel.OzelDiyalog(TMsgDlgType::mtConfirmation, "", "Silinsin mi?", {"Sil", "Tümünü sil"},
                                    {mbHelp, mbYesToAll, mbYes}, mbYesToAll),
                  result);
    }
}

// A question box none of whose buttons refuses: Esc and its close button leave it open (Qt would take a
// lone button for the escape one), and ended without a button it answers mrNone.
TEST_F(Messages, QuestionBoxWithoutARefusingButtonCannotBeClosed) {
    const std::vector<int> sets[] = {{IDYES, 14}, {IDYES, 12}, {IDRETRY, IDIGNORE}, {IDYES}, {IDYES, IDHELP}};
    const auto ways = EndedWithoutAButton();
    for (const auto& answers : sets)
        for (size_t w = 0; w < ways.size(); ++w) {
            SCOPED_TRACE(testing::Message() << answers.front() << "/" << answers.size() << ", way " << w);
            // CreateQuestionBox sets no escape button for these sets, so Qt has none to pick.
            auto box = CreateQuestionBox(QMessageBox::Question, "Soru", "?", answers);
            EXPECT_EQ(box->escapeButton(), nullptr);
            bool stayed = false;
            const int result = Noting(ways[w], stayed)(*box);
            EXPECT_EQ(stayed, w < 2);
            // QuestionAnswer turns whatever the way returned into NoAnswer.
            EXPECT_EQ(QuestionAnswer(*box, result), NoAnswer);
        }
}

TEST_F(Messages, CustomDialogCopiesItselfWithCtrlC) {
    auto form = CreateCustomMessageDialog(4, "Başlık", "İleti", {"&Evet", "Hayır"}, {1, 2}, 1);
    EXPECT_EQ(form->findChild<QLabel*>("Image"), nullptr); // a custom dialog has no icon
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(form.get(), &ctrlC);
    const QString rule(27, '-');
    // Ctrl+C copies four rules of 27 dashes framing the caption, the message and the button
    // captions. Each button caption has its & removed and is followed by three spaces, and every
    // line ends with CRLF.
    EXPECT_EQ(QApplication::clipboard()->text(), rule + "\r\nBaşlık\r\n" + rule + "\r\nİleti\r\n" + rule +
                                                     "\r\nEvet   Hayır   \r\n" + rule + "\r\n");
}

struct DsaMessages : Messages {
    TempFolder dir;
    void SetUp() override {
        Messages::SetUp();
        // The program folder is the temporary folder, so the DSA.ini found under IniDizini lies
        // inside it.
        genel.ProgramFolder = dir.Path();
    }
    QString DsaValue(const QString& name) {
        TMemIniFile ini(genel.IniDizini() + "DSA.ini");
        // "missing" is returned when the name has no entry in the DSA section.
        return ini.ReadString("DSA", name, "missing");
    }
};

TEST_F(DsaMessages, TickedBoxStopsTheMessage) {
    presenter.Answer = [](QDialog& d) {
        auto& form = static_cast<TK_DSA_MesajF&>(d);
        // Without auto-close, the countdown label is hidden and the window is 180 high.
        EXPECT_EQ(form.LabelMesaj->text(), "Yeni sürüm var");
        EXPECT_TRUE(form.LabelOTOKAPAT->isHidden());
        EXPECT_EQ(form.height(), 180);
        form.CheckDSA->setChecked(true);
        form.QzWinButton1->click();
        return d.result();
    };
    genel.DSAMesajGoster("Yeni sürüm var", "SURUM");
    EXPECT_EQ(presenter.Shown.size(), 1u);
    // Ticking the box stores "0" under the name, and the next call with that name shows nothing.
    EXPECT_EQ(DsaValue("SURUM"), "0");
    genel.DSAMesajGoster("Yeni sürüm var", "SURUM");
    EXPECT_EQ(presenter.Shown.size(), 1u); // not shown again
}

TEST_F(DsaMessages, UnwritableChoiceIsReportedAndTheWindowStillCloses) {
    QStringList errors;
    SetApplicationErrorHandler([&](const QString& message) { errors << message; });
    bool closed = false;
    presenter.Answer = [&](QDialog& d) {
        auto& form = static_cast<TK_DSA_MesajF&>(d);
        QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
        // The settings folder gives way to a file while the message is shown: "DSA.ini" cannot be
        // written, not even by root.
        const QString folder = genel.IniDizini();
        EXPECT_TRUE(QDir(folder).removeRecursively());
        // A file now stands where the settings folder was; the name is made relative to the
        // temporary folder by cutting off its path and the separator.
        dir.Write(QDir(folder).absolutePath().mid(dir.Path().size() + 1), "not a folder");
        form.CheckDSA->setChecked(true);
        form.QzWinButton1->click(); // the clicked handler must not let the write error escape
        return d.result();
    };
    EXPECT_NO_THROW(genel.DSAMesajGoster("m", "YAZILAMAZ"));
    // The handler is cleared so later tests do not write into the local errors list.
    SetApplicationErrorHandler(nullptr);
    EXPECT_TRUE(closed);
    ASSERT_EQ(errors.size(), 1);
    // The failed write is reported once through the application error handler, with a message
    // naming DSA.ini.
    EXPECT_TRUE(errors[0].contains("DSA.ini")) << errors[0].toStdString();
}

TEST_F(DsaMessages, TheWindowIsTranslatedAsAWhole) {
    TFileSearch search;
    search.SetFilename(dir.Write("en.lng",
                                 "x\r\nTamam=OK\r\nBu mesajı bir daha gösterme=Do not show this again\r\n"
                                 "Yeni sürüm var=A new version is out\r\n"));
    genel.FileSearch = &search;
    presenter.Answer = [](QDialog& d) {
        auto& form = static_cast<TK_DSA_MesajF&>(d);
        EXPECT_EQ(form.QzWinButton1->text(), "OK");
        EXPECT_EQ(form.CheckDSA->text(), "Do not show this again");
        EXPECT_EQ(form.LabelMesaj->text(), "A new version is out");
        EXPECT_EQ(form.LabelMesaj->font().family(), "Tahoma"); // the language's font
        return QDialog::Accepted;
    };
    genel.DSAMesajGoster("Yeni sürüm var", "YENI");
    EXPECT_EQ(presenter.Shown.size(), 1u);
    // search is a local destroyed at the end of the test while genel lives on in the fixture, so
    // the pointer is cleared.
    genel.FileSearch = nullptr;
}

TEST_F(DsaMessages, AutoCloseCountsDownAndKeepsTheMessageOn) {
    std::vector<QString> countdown;
    bool closed = false;
    presenter.Answer = [&](QDialog& d) {
        auto& form = static_cast<TK_DSA_MesajF&>(d);
        // The timer is already running when the dialog comes up, because auto-close was asked for.
        EXPECT_TRUE(form.JvTimer1->isActive());
        QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(closed) << i;
            // TimerTick is called directly so the countdown needs no real seconds; three ticks for
            // the 3 seconds bring the label from 2 down to 0 and finish the dialog.
            form.TimerTick();
            countdown.push_back(form.LabelOTOKAPAT->text());
        }
        // The timer is stopped once the countdown ends.
        EXPECT_FALSE(form.JvTimer1->isActive());
        return d.result();
    };
    genel.DSAMesajGoster("m", "OTO", true, 3);
    EXPECT_TRUE(closed);
    ASSERT_EQ(countdown.size(), 3u);
    EXPECT_EQ(countdown[0], "2 saniye sonra pencere kapanacaktır.");
    EXPECT_EQ(countdown[2], "0 saniye sonra pencere kapanacaktır.");
    // The box was never ticked, and "1" is stored under the name.
    EXPECT_EQ(DsaValue("OTO"), "1");
}
