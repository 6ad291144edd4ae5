// The shared edit menu and the look of edits kept in "InputStyle.ini".
#include "foundation/widgets/custom_context_menu.h"
#include "foundation/widgets/f_cc_menu.h"
#include "foundation/widgets/input_style.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_bit_btn.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A form that owns three edits, named to match the sections of the style file. OwnMenu gets
// ActionsContextMenu before the shared menu is added, so the tests can check that an edit with its
// own menu is left alone.
class TF_StyleTestF : public QWidget, public TComponent {
public:
    TF_StyleTestF() : TComponent(nullptr) {
        Edit = new TQzOwned<QLineEdit>(this, this);
        Edit->SetName("EditADI");
        Memo = new TQzOwned<QPlainTextEdit>(this, this);
        Memo->SetName("MemoNOT");
        OwnMenu = new TQzOwned<QLineEdit>(this, this);
        OwnMenu->SetName("EditKOD");
        OwnMenu->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    TQzOwned<QLineEdit>* Edit;
    TQzOwned<QPlainTextEdit>* Memo;
    TQzOwned<QLineEdit>* OwnMenu;
};

// Runs a step inside every modal window instead of showing it, and answers with its result.
class TModalStep : public IMessagePresenter {
public:
    // The presenter is registered while this object lives and cleared in the destructor, so modal
    // windows come here only during a test.
    TModalStep() { SetMessagePresenter(this); }
    ~TModalStep() override { SetMessagePresenter(nullptr); }
    // By default, every dialog other than a message box is answered Rejected, as if cancelled.
    std::function<int(QDialog&)> Step = [](QDialog&) { return int(QDialog::Rejected); };
    int Execute(QDialog& Dialog) override {
        // Message boxes are recorded and answered Ok without calling Step, so Step only sees other
        // dialogs such as the look panel.
        if (qobject_cast<QMessageBox*>(&Dialog)) {
            Messages << qobject_cast<QMessageBox*>(&Dialog)->text();
            return QMessageBox::Ok;
        }
        return Step(Dialog);
    }
    QStringList Messages;
};

struct InputStyle : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    TModalStep modal;

    void SetUp() override {
        // Constructing the TQzGenelCmp member must have made it the global instance, which the
        // menu code reads.
        ASSERT_EQ(GlobalQzGenel, &genel);
        genel.ProgramFolder = dir.Path() + "/Bin";
        QDir().mkpath(genel.ProgramFolder);
        genel.LoginUserName = "ali";
    }
    // TCustomContextMenu keeps static state, so Finalize runs after each test to keep one test's
    // menu from carrying into the next.
    void TearDown() override { TCustomContextMenu::Finalize(); }

    QString StyleFile() const { return genel.IniDizini() + "InputStyle.ini"; }
    void WriteStyle(const QByteArray& Text) {
        QFile f(StyleFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
    QByteArray StyleBytes() const {
        QFile f(StyleFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the menu on the edit and runs the look setting, with Step acting in the look panel.
    void LookSetting(QWidget* Edit, std::function<int(TF_CCMenuF&)> Step) {
        // Popup creates the shared menu form for this edit. The popup menu is hidden at once so no
        // menu stays open, and triggering the action then opens the look panel as a modal dialog.
        TCustomContextMenu::Popup(Edit, QPoint(1, 1));
        TF_CCMenuF* menu = TCustomContextMenu::MenuForm();
        menu->CustomPopupMenu->hide();
        // The dialog is routed to modal.Execute, which calls this lambda. The lambda hands the
        // menu form to Step, so Step can change the panel's controls and choose the result.
        modal.Step = [&](QDialog&) { return Step(*menu); };
        menu->ActionGorunumAyari->trigger();
    }
};

TEST_F(InputStyle, EditsGetTheMenuAndTheirStoredLook) {
    WriteStyle("[TF_StyleTestF_EditADI]\r\nCOLOR=255\r\nFONT_COLOR=16711680\r\nFONT_SIZE=14\r\n"
               "FONT_STYLE=3\r\nFONT_NAME=DejaVu Sans Mono\r\n");
    // The name Initalize is spelled as in the class, and the call must succeed before menus are
    // added.
    EXPECT_TRUE(TCustomContextMenu::Initalize());
    TF_StyleTestF form;
    TCustomContextMenu::AddComponentContextMenu(&form);
    EXPECT_EQ(form.Edit->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form.Memo->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form.OwnMenu->contextMenuPolicy(), Qt::ActionsContextMenu);     // keeps its own menu
    EXPECT_EQ(form.Edit->palette().color(QPalette::Base), QColor(255, 0, 0)); // BGR 255 is red
    EXPECT_EQ(form.Edit->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(form.Edit->font().pointSize(), 14);
    EXPECT_TRUE(form.Edit->font().bold());
    EXPECT_TRUE(form.Edit->font().italic());
    EXPECT_FALSE(form.Edit->font().underline());
    EXPECT_EQ(form.Edit->font().family(), "DejaVu Sans Mono");
    // The memo still gets the shared menu above, but no look.
    EXPECT_NE(form.Memo->font().pointSize(), 14); // no section of its own
}

TEST_F(InputStyle, SwitchedOffNoMenuAndNoLook) {
    // ENABLED=0 under STYLE_STATE switches off both the menu and the stored look, even though the
    // edit's section exists.
    WriteStyle("[STYLE_STATE]\r\nENABLED=0\r\n[TF_StyleTestF_EditADI]\r\nFONT_SIZE=14\r\n");
    TF_StyleTestF form;
    TCustomContextMenu::AddComponentContextMenu(&form);
    EXPECT_EQ(form.Edit->contextMenuPolicy(), Qt::DefaultContextMenu);
    EXPECT_NE(form.Edit->font().pointSize(), 14);
}

TEST_F(InputStyle, LookSettingRoundTripAndNoChangeWritesNothing) {
    WriteStyle("[TF_Other_EditX]\r\nFONT_SIZE=9\r\n");
    TF_StyleTestF form;
    TCustomContextMenu::AddComponentContextMenu(&form);

    // Confirmed without a change: the file keeps its bytes.
    const QByteArray before = StyleBytes();
    // Returning 1 confirms the panel without any change.
    LookSetting(form.Edit, [](TF_CCMenuF&) { return 1; });
    EXPECT_EQ(StyleBytes(), before);

    // Cancelled with changes: nothing either.
    LookSetting(form.Edit, [](TF_CCMenuF& Menu) {
        Menu.ColorSelectArkaPlan->SetColorValue(QColor(1, 2, 3));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(StyleBytes(), before);

    LookSetting(form.Edit, [](TF_CCMenuF& Menu) {
        Menu.ColorSelectArkaPlan->SetColorValue(QColor(1, 2, 3));
        Menu.EditFont.setPointSize(17);
        Menu.EditFont.setUnderline(true);
        return 1;
    });
    const TMemIniFile ini(StyleFile());
    // COLOR is stored with blue in the high byte: QColor(1, 2, 3) becomes 0x030201, the reverse of
    // the 255 case above.
    EXPECT_EQ(ini.ReadInteger("TF_StyleTestF_EditADI", "COLOR", 0), 0x030201);
    EXPECT_EQ(ini.ReadInteger("TF_StyleTestF_EditADI", "FONT_SIZE", 0), 17);
    // Setting underline must set bit 4 of FONT_STYLE. The other bits are not checked here.
    EXPECT_EQ(ini.ReadInteger("TF_StyleTestF_EditADI", "FONT_STYLE", 0) & 4, 4);
    EXPECT_EQ(ini.ReadInteger("TF_Other_EditX", "FONT_SIZE", 0), 9);        // others kept
    EXPECT_EQ(form.Edit->palette().color(QPalette::Base), QColor(1, 2, 3)); // applied at once
    EXPECT_EQ(form.Edit->font().pointSize(), 17);

    // A new window of the class gets the look.
    TF_StyleTestF next;
    TCustomContextMenu::AddComponentContextMenu(&next);
    EXPECT_EQ(next.Edit->font().pointSize(), 17);
    EXPECT_TRUE(next.Edit->font().underline());

    // The default look: the section goes, the open edit keeps its look until reopened.
    LookSetting(form.Edit, [](TF_CCMenuF& Menu) {
        // Clicking sBitBtnQZ1 in the panel removes the section at once and shows one message box.
        // The panel's own Rejected result does not undo the removal.
        Menu.sBitBtnQZ1->click();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TMemIniFile(StyleFile()).SectionExists("TF_StyleTestF_EditADI"));
    EXPECT_EQ(modal.Messages, QStringList{"Ayarların aktif olabilmesi için formu yeniden açınız."});
    EXPECT_EQ(form.Edit->font().pointSize(), 17);
}

TEST_F(InputStyle, AnotherUsersWindowsReadThatUsersFile) {
    WriteStyle("[TF_StyleTestF_EditADI]\r\nFONT_SIZE=14\r\n");
    TF_StyleTestF first;
    TCustomContextMenu::AddComponentContextMenu(&first);
    EXPECT_EQ(first.Edit->font().pointSize(), 14);

    // After the user name changes, a new form reads size 19. The form opened before keeps the 14
    // it already had.
    genel.LoginUserName = "veli";
    WriteStyle("[TF_StyleTestF_EditADI]\r\nFONT_SIZE=19\r\n");
    TF_StyleTestF second;
    TCustomContextMenu::AddComponentContextMenu(&second);
    EXPECT_EQ(second.Edit->font().pointSize(), 19);
}

TEST_F(InputStyle, MenuFollowsTheEdit) {
    TF_StyleTestF form;
    TCustomContextMenu::AddComponentContextMenu(&form);
    form.Edit->setText("abc");
    form.Edit->setReadOnly(true);
    TCustomContextMenu::Popup(form.Edit, QPoint(1, 1));
    TF_CCMenuF* menu = TCustomContextMenu::MenuForm();
    menu->CustomPopupMenu->hide();
    // The section name joins the form's class name and the edit's name with an underscore.
    EXPECT_EQ(menu->Section(), "TF_StyleTestF_EditADI");
    // Paste is disabled while the edit is read-only. Popping up again after the edit becomes
    // writable refreshes the menu for its new state.
    EXPECT_FALSE(menu->EditPaste1->isEnabled());
    form.Edit->setReadOnly(false);
    form.Edit->selectAll();
    TCustomContextMenu::Popup(form.Edit, QPoint(1, 1));
    menu->CustomPopupMenu->hide();
    // With all the text selected, the delete action empties the edit.
    menu->EditDelete1->trigger();
    EXPECT_EQ(form.Edit->text(), "");
}

} // namespace
