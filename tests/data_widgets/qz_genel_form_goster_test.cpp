// Form display in a real MDI main window: creation steps, numbering of multiple instances, re-activation
// and the preparation of a form's components.
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/forms/qz_form_base.h"
#include "foundation/widgets/combo_drop_down.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/ui_services.h"
#include "support/temp_folder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The form-display messages a form received.
class TF_CariF : public TQzFormBaseF {
public:
    // The header is named "QzFormHeader1" because the fixture's Title() looks it up by that name.
    // The tab captions carry no '&', so the accelerators checked in ComponentsArePrepared are the
    // ones that display adds.
    explicit TF_CariF(TComponent* AOwner) : TQzFormBaseF(AOwner) {
        auto* header = new TQZFormHeader(this, this);
        header->SetName("QzFormHeader1");
        header->SetTitle("Cari");
        Pages = new TQzOwned<QTabWidget>(this, this);
        for (const char* caption : {"Genel", "Gelir", "Ayar"}) {
            auto* sheet = new TQzOwned<QWidget>(this);
            Pages->addTab(sheet, QString::fromLatin1(caption));
        }
        OwnCombo = new TQzOwned<QComboBox>(this, this);
        // OwnCombo gets its own drop-down handler before display, which lets the test check that
        // preparation keeps it. Combo has none, and it is expected to get one.
        SetComboDropDown(OwnCombo, [this](QComboBox*) { ++OwnDropDowns; });
        Combo = new TQzOwned<QComboBox>(this, this);
        auto* edit = new TQzOwned<QLineEdit>(this, this);
        edit->SetName("EditADI");
        Edit = edit;
        Calc = new TQzFiltreCalcEdit(this, this);
    }
    TQzFiltreCalcEdit* Calc;
    QTabWidget* Pages;
    QComboBox* OwnCombo;
    QComboBox* Combo;
    QLineEdit* Edit;
    int OwnDropDowns = 0;
    QList<int> Messages;

protected:
    // Each user event is stored as its offset from QEvent::User, so Messages holds the same
    // numbers as the QZ_MSG_* constants the tests compare.
    void customEvent(QEvent* e) override { Messages << int(e->type()) - int(QEvent::User); }
};

// A filter form: its name starts with "f_", it has a status bar, a grid and its action lists.
struct TFilterGrid : TComponent, IQzDataGrid {
    // A data grid with no widget: SetQzGenel1 keeps the pointer so the filter test can see that
    // display handed over the general component.
    explicit TFilterGrid(TComponent* AOwner) : TComponent(AOwner) {}
    void SetQzGenel1(TQzGenelCmp* Value) override { Genel = Value; }
    QString GetSelectedFilterCode(const QString&) const override { return {}; }
    TQzGenelCmp* Genel = nullptr;
};

class TF_FilterF : public TQzFormBaseF {
public:
    // The name "f_CariListe" matches the section of the ShortCuts.ini written in the filter test.
    // Kaydet starts on F2 there, so finding Ctrl+S afterwards proves the file was applied.
    explicit TF_FilterF(TComponent* AOwner) : TQzFormBaseF(AOwner) {
        SetName("f_CariListe");
        StatusBar = new TQzOwned<QStatusBar>(this, this);
        Grid = std::make_unique<TFilterGrid>(this); // no widget, so no parent: the form frees it
        auto* list = new TQzOwned<QObject>(this, this);
        list->SetName("ActionKS");
        ActionKS = list;
        auto* kaydet = new QAction(ActionKS);
        kaydet->setObjectName("Kaydet");
        kaydet->setShortcut(QKeySequence(Qt::Key_F2));
    }
    QStatusBar* StatusBar;
    std::unique_ptr<TFilterGrid> Grid;
    QObject* ActionKS;
};

class TF_BosF : public TQzFormBaseF {
public:
    explicit TF_BosF(TComponent* AOwner) : TQzFormBaseF(AOwner) {}
};

// Members are built in declaration order. The area is parented to main, which deletes it together
// with every MDI sub-window when the fixture ends.
struct FormGoster : ::testing::Test {
    TQzGenelCmp genel;
    QMainWindow main;
    QMdiArea* area = new QMdiArea(&main);
    QList<TStepState> steps;
    TStepStateEvent record = [this](TStepState AState) { steps << AState; };

    // The main window is shown and set as genel.MainForm so that forms open as sub-windows of this
    // area and activation and maximising take effect.
    void SetUp() override {
        main.setCentralWidget(area);
        main.resize(1000, 700);
        main.show();
        genel.MainForm = &main;
    }
    // Passes ACode as the state code and record as the step callback. processEvents afterwards
    // delivers the posted form messages, so Messages is filled before the test reads it.
    QWidget* Show(const TFormClass& AClass, QPointer<QWidget>& AForm, bool AMulti, int16_t ACode,
                  const TBrivanFormYetkiKontrol& ARights = {}) {
        QWidget* form = genel.FormGoster(AClass, AForm, true, AMulti, ARights, {}, nullptr, false, false,
                                         nullptr, ACode, false, nullptr, record);
        QCoreApplication::processEvents();
        return form;
    }
    // Reads the title from the named header, so it works only for forms built with TF_CariF's
    // header.
    static QString Title(QWidget* AForm) {
        return dynamic_cast<TQZFormHeader*>(dynamic_cast<TComponent*>(AForm)->FindComponent("QzFormHeader1"))
            ->Title();
    }
};

// With MultiCreate and code -1, each call makes a new window, and even the first is numbered. The
// third call shows "Cari (3)", and the window title follows the header. The four steps repeat for
// each form. Because form ends up pointing at the third instance, its Messages hold only loaded
// and then shown.
TEST_F(FormGoster, MultiCreateNumbersEachNewInstance) {
    QPointer<QWidget> form;
    for (int n = 1; n <= 3; ++n) {
        QWidget* shown = Show(FormClassOf<TF_CariF>(), form, true, -1);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Title(shown), QStringLiteral("Cari (%1)").arg(n));
        EXPECT_EQ(shown->windowTitle(), Title(shown));
        EXPECT_EQ(area->activeSubWindow()->widget(), shown);
    }
    EXPECT_EQ(area->subWindowList().size(), 3);
    const QList<TStepState> once{TStepState::ssBeforeCreate, TStepState::ssAfterCreate, TStepState::ssLoaded,
                                 TStepState::ssCompleted};
    EXPECT_EQ(steps, once + once + once);
    auto* cari = static_cast<TF_CariF*>(form.data());
    EXPECT_EQ(cari->Messages, (QList<int>{QZ_MSG_FORMLOADED, QZ_MSG_FORMSHOWN}));
}

// With a state code, the first window keeps the plain title. Asking again for code 5 brings that
// same window forward without creating one, records only ssCompleted, and posts the reactivation
// message.
TEST_F(FormGoster, AnOpenWindowOfTheStateCodeIsBroughtForward) {
    QPointer<QWidget> first, second, other;
    Show(FormClassOf<TF_CariF>(), first, true, 5);
    ASSERT_TRUE(first);
    EXPECT_EQ(static_cast<TF_CariF*>(first.data())->FormDurumKodu(), 5);
    EXPECT_EQ(Title(first), "Cari"); // not numbered
    Show(FormClassOf<TF_CariF>(), other, true, 6);
    EXPECT_NE(other, first);
    EXPECT_EQ(area->activeSubWindow()->widget(), other);

    steps.clear();
    Show(FormClassOf<TF_CariF>(), second, true, 5);
    EXPECT_EQ(second, first);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_EQ(area->activeSubWindow()->widget(), first);
    EXPECT_EQ(steps, QList<TStepState>{TStepState::ssCompleted});
    EXPECT_EQ(static_cast<TF_CariF*>(first.data())->Messages.last(), QZ_MSG_FORMREACTIVATED);

    // A minimised one comes back to normal.
    first->parentWidget()->showMinimized();
    // Reactivation also restores a minimised sub-window.
    Show(FormClassOf<TF_CariF>(), second, true, 5);
    EXPECT_FALSE(first->parentWidget()->isMinimized());

    // Without MultiCreate the form given is the one brought forward.
    Show(FormClassOf<TF_CariF>(), other, false, -1);
    // Without MultiCreate, the form already held in the pointer (other, code 6) is activated, and
    // the window count stays at 2.
    EXPECT_EQ(area->activeSubWindow()->widget(), other);
    EXPECT_EQ(area->subWindowList().size(), 2);
    // FindFormClass matches on class and state code: 6 finds other, 7 finds nothing, and a class
    // never shown finds nothing.
    EXPECT_EQ(genel.FindFormClass(FormClassOf<TF_CariF>(), 6), other);
    EXPECT_EQ(genel.FindFormClass(FormClassOf<TF_CariF>(), 7), nullptr);
    EXPECT_EQ(genel.FindFormClass(FormClassOf<TF_BosF>(), -1), nullptr);
}

// A refusing rights check is asked once with the class name and code, and display returns null
// before any step is recorded or any window is made.
TEST_F(FormGoster, RightsCheckStopsBeforeAnything) {
    QPointer<QWidget> form;
    int asked = 0;
    const TBrivanFormYetkiKontrol deny = [&](const TFormClass& AClass, int ACode) {
        ++asked;
        EXPECT_EQ(AClass.ClassName, "TF_CariF");
        EXPECT_EQ(ACode, 3);
        return false;
    };
    EXPECT_EQ(Show(FormClassOf<TF_CariF>(), form, true, 3, deny), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(FormGoster, ComponentsArePrepared) {
    QPointer<QWidget> form;
    auto* cari = static_cast<TF_CariF*>(Show(FormClassOf<TF_CariF>(), form, false, -1));
    ASSERT_NE(cari, nullptr);
    // Each tab gets an accelerator letter, and no two tabs share one: G, e and y.
    EXPECT_EQ(cari->Pages->tabText(0), "&Genel");
    EXPECT_EQ(cari->Pages->tabText(1), "G&elir");
    EXPECT_EQ(cari->Pages->tabText(2), "A&yar");
    EXPECT_TRUE(HasComboDropDown(cari->Combo));
    cari->OwnCombo->addItem("x");
    cari->OwnCombo->showPopup();
    EXPECT_EQ(cari->OwnDropDowns, 1); // its own handler stays
    cari->OwnCombo->hidePopup();
    EXPECT_EQ(cari->Edit->contextMenuPolicy(), Qt::CustomContextMenu); // the shared edit menu
    // Display turns on DecimalPlacesAlwaysShown for calc edits.
    EXPECT_TRUE(cari->Calc->DecimalPlacesAlwaysShown);

    QPointer<QWidget> plain;
    QWidget* bos = Show(FormClassOf<TF_BosF>(), plain, false, -1);
    EXPECT_EQ(bos->windowTitle(), ""); // no header, no caption
}

// Focus must be inside the tab widget for FormShortCut to turn its pages. Ctrl+Tab moves from 0 to
// 1, then two Ctrl+Shift+Backtab presses go 1 to 0 and wrap to 2. A plain Tab is not handled and
// returns false.
TEST_F(FormGoster, CtrlTabTurnsPagesAndTheHeaderMaximises) {
    QPointer<QWidget> form;
    auto* cari = static_cast<TF_CariF*>(Show(FormClassOf<TF_CariF>(), form, false, -1));
    ASSERT_NE(cari, nullptr);
    cari->Pages->currentWidget()->setFocus();
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(genel.FormShortCut(&next));
    EXPECT_EQ(cari->Pages->currentIndex(), 1);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(genel.FormShortCut(&back));
    EXPECT_TRUE(genel.FormShortCut(&back));
    EXPECT_EQ(cari->Pages->currentIndex(), 2);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(genel.FormShortCut(&plain));

    auto* header = dynamic_cast<TQZFormHeader*>(cari->FindComponent("QzFormHeader1"));
    QWidget* frame = cari->parentWidget();
    // A double click on the header toggles maximised state on the MDI sub-window frame, not on the
    // form.
    header->OnDblClick(header);
    EXPECT_TRUE(frame->isMaximized());
    header->OnDblClick(header);
    EXPECT_FALSE(frame->isMaximized());
}

// The shortcut file goes in the folder KisayolDizini() derives from ProgramFolder and the login
// name. Its [f_CariListe] section maps Kaydet to Ctrl+S. The popup passed to FormGoster becomes
// both the filter button's menu and genel.FQzFFormExtPopup.
TEST_F(FormGoster, FilterFormsGetTheirButtonGridOptionsAndShortcuts) {
    TempFolder dir;
    genel.ProgramFolder = dir.Path() + "/Bin";
    genel.LoginUserName = "ali";
    QDir().mkpath(genel.ProgramFolder);
    QFile shortcuts(genel.KisayolDizini() + "ShortCuts.ini");
    ASSERT_TRUE(shortcuts.open(QIODevice::WriteOnly));
    shortcuts.write("[f_CariListe]\r\nKaydet=Ctrl+S\r\n");
    shortcuts.close();
    TQzOwned<QMenu> popup(nullptr);

    QPointer<QWidget> form;
    auto* filter = static_cast<TF_FilterF*>(
        genel.FormGoster(FormClassOf<TF_FilterF>(), form, true, false, {}, {}, nullptr, false, true, &popup));
    ASSERT_NE(filter, nullptr);
    auto* button = filter->StatusBar->findChild<QToolButton*>("Button_FiltreKaydet");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Filtreleme Seçenekleri");
    EXPECT_EQ(button->toolTip(), "Filtreleme Seçenekleri (Ctrl+G)");
    EXPECT_EQ(button->menu(), &popup);
    EXPECT_EQ(genel.FQzFFormExtPopup, &popup);
    EXPECT_EQ(TQzGenelCmp::FindComponent(filter, "Button_FiltreKaydet"), dynamic_cast<TComponent*>(button));
    QStringList keys;
    for (QAction* action : filter->ActionKS->findChildren<QAction*>())
        keys << action->shortcut().toString();
    EXPECT_TRUE(keys.contains("Ctrl+S")) << keys.join(',').toStdString(); // the window's shortcuts applied
    // Ctrl+G is the key shown in the filter button's tooltip, and it is added as an action
    // shortcut too.
    EXPECT_TRUE(keys.contains("Ctrl+G"));

    // Display hands the grid the general component and sets its options: End key on, theme switch
    // and boolean editor off, column moving by title button on, graphics export allowed.
    EXPECT_EQ(filter->Grid->Genel, &genel);
    EXPECT_TRUE(filter->Grid->KeyVK_END);
    EXPECT_FALSE(filter->Grid->ThemeSwitch);
    EXPECT_FALSE(filter->Grid->BooleanEditor);
    EXPECT_TRUE(filter->Grid->TitleButtonColumnMove);
    EXPECT_TRUE(filter->Grid->Qz_Options.contains(TQzOption::Export_Graphics));
}

} // namespace
