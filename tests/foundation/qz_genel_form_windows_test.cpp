// The window helpers around form display: a panel in a modal window, closing child windows, the shared
// references of SetComponent and the field-name action.
#include "foundation/widgets/custom_context_menu.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_admin_user.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs a step in each modal window instead of showing it.
class TModal : public IMessagePresenter {
public:
    // Registering in the constructor sends every dialog run through the presenter to Execute for
    // the fixture's lifetime; the destructor clears the registration so nothing reaches this
    // object once it is gone.
    TModal() { SetMessagePresenter(this); }
    ~TModal() override { SetMessagePresenter(nullptr); }
    // Step answers the dialogs that are not message boxes; by default it returns 1 at once, and
    // tests replace it to inspect the dialog while it is up.
    std::function<int(QDialog&)> Step = [](QDialog&) { return 1; };
    int Execute(QDialog& Dialog) override {
        // Message boxes never reach Step: their text is recorded in Messages and they are answered
        // Ok.
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
            Messages << box->text();
            return QMessageBox::Ok;
        }
        return Step(Dialog);
    }
    QStringList Messages;
};

// The fixture shows a main window whose central widget is an MDI area and hands it to genel as
// MainForm, so MDI children and window titles come from this window.
struct FormWindows : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    QMainWindow main;
    QMdiArea* area = new QMdiArea(&main);
    TModal modal;

    void SetUp() override {
        // The program folder is a Bin directory created inside the temporary folder.
        genel.ProgramFolder = dir.Path() + "/Bin";
        QDir().mkpath(genel.ProgramFolder);
        genel.LoginUserName = "ali";
        main.setWindowTitle("Brivan Muhasebe");
        main.setCentralWidget(area);
        main.resize(900, 600);
        main.show();
        genel.MainForm = &main;
    }
    // Returns the form itself, not its sub-window, so results can be compared with the widgets
    // MDIChildren gives back.
    QWidget* Child(QWidget* AForm) {
        area->addSubWindow(AForm)->show();
        return AForm;
    }
};

TEST_F(FormWindows, PanelInAModalWindowIsGivenBack) {
    QWidget owner;
    auto* panel = new QWidget(&owner);
    panel->resize(300, 120);
    bool checked = false;
    modal.Step = [&](QDialog& Form) {
        checked = true;
        EXPECT_EQ(panel->window(), &Form);
        EXPECT_TRUE(panel->isVisibleTo(&Form));
        EXPECT_EQ(Form.windowTitle(), "Brivan Muhasebe");
        auto* header = Form.findChild<TQZFormHeader*>();
        EXPECT_NE(header, nullptr);
        if (header) {
            EXPECT_EQ(header->Title(), "Başlık");
            EXPECT_TRUE(header->isVisibleTo(&Form));
        }
        return 1;
    };
    // Step returns 1 and PanelFormGoster passes that value back; while it ran, the panel belonged
    // to the modal window, which took the main window's title.
    EXPECT_EQ(genel.PanelFormGoster(panel, "Başlık", true, true, false), 1);
    EXPECT_TRUE(checked);
    // After the window closes, the panel is back under its owner, hidden, at its old 300x120 size.
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_FALSE(panel->isVisibleTo(&owner));
    EXPECT_EQ(panel->size(), QSize(300, 120));

    // Cancelled with Esc, without a header, the size taken from the window.
    modal.Step = [&](QDialog& Form) {
        EXPECT_FALSE(Form.findChild<TQZFormHeader*>()->isVisibleTo(&Form));
        // Widening the window by 40 pixels brings the panel back 340 wide (300 + 40), with its
        // height of 120 unchanged.
        Form.resize(Form.width() + 40, Form.height());
        return int(QDialog::Rejected);
    };
    // A Rejected result comes back from PanelFormGoster as 2.
    EXPECT_EQ(genel.PanelFormGoster(panel, "Başlık", false, false, false), 2);
    EXPECT_EQ(panel->parentWidget(), &owner);
    EXPECT_EQ(panel->size(), QSize(340, 120));
}

TEST_F(FormWindows, ChildWindowsAreClosed) {
    class TF_KeepF : public QWidget {};
    auto* keep = Child(new TF_KeepF);
    Child(new QLineEdit);
    Child(new QWidget);
    // Every MDI child is closed except the one whose class name is listed.
    genel.ChildFormCloseB(&main, {"TF_KeepF"});
    // Pending events are processed so that any close or deletion posted to the event loop has run
    // before the children are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(genel.MDIChildren().size(), 1);
    EXPECT_EQ(genel.MDIChildren().first(), keep);

    Child(new QWidget);
    // ChildFormClose closes the kept child as well as the new one and reports true.
    EXPECT_TRUE(genel.ChildFormClose(&main));
    EXPECT_TRUE(genel.MDIChildren().isEmpty());
}

TEST_F(FormWindows, SetComponentHandsOutTheSharedReferences) {
    TQzDBNavigator nav16, nav32;
    QObject actions;
    TQzAdminUser admin;
    // Only the second navigator, the action owner and the admin user are checked afterwards; the
    // first navigator is passed as well.
    genel.SetComponent(nullptr, nullptr, &nav16, &nav32, nullptr, nullptr, nullptr, {}, &actions, &admin);
    EXPECT_EQ(genel.DBNavigator32, &nav32);
    EXPECT_EQ(genel.QzAdminUser, &admin);
    QStringList captions;
    for (TQzNavButton* button : nav32.Buttons())
        captions << button->text();
    EXPECT_EQ(captions, (QStringList{"İlk Kayıt", "Önceki", "Sonraki", "Son Kayıt", "Ekle", "Sil", "Düzenle",
                                     "Kaydet", "Vazgeç", "Yenile"}));
    // IniDizini is used as a prefix, with the file name appended directly.
    EXPECT_EQ(admin.FileName(), genel.IniDizini() + "AdminUser.qzf");
    TQzStoreCollectionItem* timing = admin.QzStore().FindItem("FORMCREATE_TIMESTEP");
    ASSERT_NE(timing, nullptr);
    EXPECT_FALSE(timing->IniSave);
    // The store item is tied to the component: setting it turns AU_FormCreateTimeStep on.
    timing->SetValue(true);
    EXPECT_TRUE(genel.AU_FormCreateTimeStep);
    EXPECT_NE(TCustomContextMenu::MenuForm(), nullptr);

    // The field-name action copies the data field of the focused control of the active child.
    ASSERT_NE(genel.ActionDBFieldStr, nullptr);
    EXPECT_EQ(genel.ActionDBFieldStr->shortcut(), QKeySequence("Ctrl+Alt+F9"));
    auto* edit = new QLineEdit;
    edit->setProperty("DataField", "CARI_ADI");
    Child(edit);
    // The edit is the only child, so the first sub-window holds it; the action reads the focused
    // control of the active child, so both activation and focus are needed.
    area->setActiveSubWindow(area->subWindowList().first());
    edit->setFocus();
    genel.ActionDBFieldStr->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "CARI_ADI");
    // The confirmation goes through the presenter as a message box, which TModal records and
    // answers Ok.
    EXPECT_EQ(modal.Messages.value(0), "Alan Adı : CARI_ADI\r\nAktif alan adı hafızaya kopyalanmıştır.");
}

} // namespace
