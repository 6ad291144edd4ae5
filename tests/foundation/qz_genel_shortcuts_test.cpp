// The shortcut files ("MainMenu.ini", "ShortCuts.ini", "Database.ini") applied to a real menu, action lists
// and navigators, and the suite's shortcut spelling.
#include "foundation/core/qz_storage.h"
#include "foundation/widgets/menu_switch.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/shortcut_text.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(ShortCutText, SuiteSpellingToAndFromKeySequences) {
    const struct {
        const char* text;
        QKeySequence keys;
        const char* written; // how the sequence is written back
    } cases[] = {
        {"PgUp", QKeySequence(Qt::Key_PageUp), "PgUp"},
        {"PgDn", QKeySequence(Qt::Key_PageDown), "PgDn"},
        {"BkSp", QKeySequence(Qt::Key_Backspace), "BkSp"},
        {"Ctrl+F2", QKeySequence(Qt::CTRL | Qt::Key_F2), "Ctrl+F2"},
        {"Alt+F2", QKeySequence(Qt::ALT | Qt::Key_F2), "Alt+F2"},
        {"Shift+Ctrl+Alt+A", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_A), "Shift+Ctrl+Alt+A"},
        // read in any order and case, written in the suite's order
        {"alt+ctrl+shift+a", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_A), "Shift+Ctrl+Alt+A"},
        {"Ctrl+Del", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Ctrl+Del"},
        {"Shift+Ins", QKeySequence(Qt::SHIFT | Qt::Key_Insert), "Shift+Ins"},
        {"F12", QKeySequence(Qt::Key_F12), "F12"},
        {"Ctrl+5", QKeySequence(Qt::CTRL | Qt::Key_5), "Ctrl+5"},
        {"Esc", QKeySequence(Qt::Key_Escape), "Esc"},
        {"", QKeySequence(), ""},
        {"Ctrl+", QKeySequence(), ""},    // a modifier alone names no key
        {"Ctrl+Foo", QKeySequence(), ""}, // nor does an unknown name
        {"F0", QKeySequence(), ""},
        {"F02", QKeySequence(), ""},
        // Turkish letters are keys of their own; Qt knows the keyboard's i key as I.
        {"Ctrl+Ş", QKeySequence(Qt::CTRL | Qt::Key(0x15E)), "Ctrl+Ş"},
        {"ctrl+ş", QKeySequence(Qt::CTRL | Qt::Key(0x15E)), "Ctrl+Ş"},
        {"Ctrl+Ü", QKeySequence(Qt::CTRL | Qt::Key_Udiaeresis), "Ctrl+Ü"},
        {"Alt+Ğ", QKeySequence(Qt::ALT | Qt::Key(0x11E)), "Alt+Ğ"},
        {"Ctrl+Ç", QKeySequence(Qt::CTRL | Qt::Key_Ccedilla), "Ctrl+Ç"},
        {"Ctrl+ö", QKeySequence(Qt::CTRL | Qt::Key_Odiaeresis), "Ctrl+Ö"},
        {"Ctrl+İ", QKeySequence(Qt::CTRL | Qt::Key_I), "Ctrl+I"},
        {"Ctrl+ı", QKeySequence(Qt::CTRL | Qt::Key_I), "Ctrl+I"},
        {"Ctrl+,", QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,"},
        // The keypad's keys.
        {"Ctrl+Num +", QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus), "Ctrl+Num +"},
        {"num -", QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), "Num -"},
        {"Shift+Num 5", QKeySequence(Qt::ShiftModifier | Qt::KeypadModifier | Qt::Key_5), "Shift+Num 5"},
        {"Num Del", QKeySequence(Qt::KeypadModifier | Qt::Key_Delete), "Num Del"},
        {"Ctrl++", QKeySequence(Qt::CTRL | Qt::Key_Plus), "Ctrl++"},
        {"Num x", QKeySequence(), ""},
        {"Ctrl+ŞŞ", QKeySequence(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(QString::fromUtf8(c.text)), c.keys) << c.text;
        EXPECT_EQ(ShortCutToText(c.keys), QString::fromUtf8(c.written)) << c.text;
    }
}

// A main window with a menu, a window with its action lists, the two navigators.
struct ShortCutFiles : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    QWidget main;
    TComponent mainOwner;
    TQzOwned<QMenuBar>* menu = new TQzOwned<QMenuBar>(&mainOwner, &main);
    QMenu* file = menu->addMenu("Dosya");
    QMenu* hiddenMenu = menu->addMenu("Gizli");
    QAction* cari = Item("MnuCari", file, "Ctrl+F5", true);
    QAction* stok = Item("MnuStok", file, "Ctrl+F6", true);
    QAction* noHandler = Item("MnuBos", file, "Ctrl+F7", false);
    QAction* inHidden = Item("MnuGizli", hiddenMenu, "Ctrl+F8", true);

    QWidget window;
    TComponent windowOwner;
    TQzOwned<QObject>* actionKS = new TQzOwned<QObject>(&windowOwner, &window);
    TQzOwned<QObject>* actionDS = new TQzOwned<QObject>(&windowOwner, &window);
    TQzDBNavigator nav16, nav32;

    void SetUp() override {
        genel.ProgramFolder = dir.Path() + "/Bin";
        QDir().mkpath(genel.ProgramFolder);
        genel.LoginUserName = "ali";
        hiddenMenu->menuAction()->setVisible(false);
        windowOwner.SetName("F_CariListeF");
        actionKS->SetName("ActionKS");
        actionDS->SetName("ActionDS");
        QStringList hints;
        for (int i = 0; i < TQzDBNavigator::ButtonCount; ++i)
            hints << QStringLiteral("Hint%1").arg(i);
        nav16.SetHints(hints);
        nav32.SetHints(hints);
    }

    QAction* Item(const char* Name, QMenu* Parent, const char* Keys, bool Handler) {
        auto* item = new TQzOwned<QAction>(&mainOwner, QString::fromLatin1(Name), Parent);
        item->SetName(QString::fromLatin1(Name));
        item->setShortcut(TextToShortCut(QString::fromLatin1(Keys)));
        Parent->addAction(item);
        if (Handler)
            QObject::connect(item, &QAction::triggered, item, [] {});
        return item;
    }
    QAction* Action(QObject* List, const char* Name, const char* Keys) {
        auto* action = new QAction(List);
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcut(TextToShortCut(QString::fromLatin1(Keys)));
        return action;
    }
    void Write(const char* File, const QByteArray& Text) {
        QFile f(genel.KisayolDizini() + QString::fromLatin1(File));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
    static QString Keys(const QAction* Action) { return ShortCutToText(Action->shortcut()); }
};

TEST_F(ShortCutFiles, MainMenu) {
    // No file: the menu stays as designed.
    genel.KisayolAktarAnamenu(menu);
    EXPECT_EQ(Keys(cari), "Ctrl+F5");
    EXPECT_EQ(Keys(inHidden), "Ctrl+F8");

    // A line per item; an item without a line, without a handler or under a hidden menu loses its key.
    Write("MainMenu.ini", "MnuCari=Shift+F9\r\nMnuBos=Alt+F1\r\nMnuGizli=Alt+F2\r\n");
    genel.KisayolAktarAnamenu(menu);
    EXPECT_EQ(Keys(cari), "Shift+F9");
    EXPECT_EQ(Keys(stok), "");
    EXPECT_EQ(Keys(noHandler), "");
    EXPECT_EQ(Keys(inHidden), "");

    // An empty file takes every shortcut away.
    cari->setShortcut(QKeySequence(Qt::Key_F5));
    Write("MainMenu.ini", "");
    genel.KisayolAktarAnamenu(menu);
    EXPECT_EQ(Keys(cari), "");
}

TEST_F(ShortCutFiles, WindowActions) {
    QAction* kaydet = Action(actionKS, "Kaydet", "F2");
    QAction* yazdir = Action(actionKS, "Yazdir", "Ctrl+P");

    // A file without the window's section keeps every shortcut.
    Write("ShortCuts.ini", "[F_StokListeF]\r\nKaydet=F9\r\n");
    genel.KisayolAktarForm(actionKS);
    EXPECT_EQ(Keys(kaydet), "F2");

    // The window's section: a key replaces, a missing key keeps, an empty one clears.
    Write("ShortCuts.ini", "[F_CariListeF]\r\nKaydet=Ctrl+S\r\n");
    genel.KisayolAktarForm(actionKS);
    EXPECT_EQ(Keys(kaydet), "Ctrl+S");
    EXPECT_EQ(Keys(yazdir), "Ctrl+P");
    Write("ShortCuts.ini", "[F_CariListeF]\r\nYazdir=\r\n");
    genel.KisayolAktarForm(actionKS);
    EXPECT_EQ(Keys(yazdir), "");
    // Entries with Turkish letters and keypad keys are kept, not dropped.
    Write("ShortCuts.ini", "[F_CariListeF]\r\nKaydet=Ctrl+Ş\r\nYazdir=Ctrl+Num +\r\n");
    genel.KisayolAktarForm(actionKS);
    EXPECT_EQ(Keys(kaydet), QString::fromUtf8("Ctrl+Ş"));
    EXPECT_EQ(Keys(yazdir), "Ctrl+Num +");
}

TEST_F(ShortCutFiles, NavigatorActionsAndHints) {
    genel.DBNavigator16 = &nav16;
    genel.DBNavigator32 = &nav32;
    QAction* post = Action(actionDS, "DSPOST", "");
    QAction* refresh = Action(actionDS, "DsRefresh", "F5");
    QAction* prior = Action(actionDS, "DsPrior", "");
    QAction* other = Action(actionDS, "DsYazdir", "F7");

    // Without "Database.ini": the defaults, none for refresh.
    genel.KisayolAktarNavigator(actionDS);
    EXPECT_EQ(Keys(post), "Alt+F2");
    EXPECT_EQ(Keys(prior), "PgUp");
    EXPECT_EQ(Keys(refresh), "");
    EXPECT_EQ(Keys(other), "F7");
    EXPECT_EQ(nav32.Hints().value(7), "Hint7 (Alt+F2)");
    EXPECT_EQ(nav32.Hints().value(1), "Hint1 (PgUp)");
    EXPECT_EQ(nav32.Hints().value(4), "Hint4 ()"); // no insert action in the list
    EXPECT_EQ(nav32.Hints().value(0), "Hint0");    // first: not a key of the file

    // With the file: a missing POST line clears the post action.
    Write("Database.ini", "PRIOR=Shift+Ctrl+PgUp\r\nREFRESH=Ctrl+R\r\n");
    genel.KisayolAktarNavigator(actionDS);
    EXPECT_EQ(Keys(post), "");
    EXPECT_EQ(Keys(prior), "Shift+Ctrl+PgUp");
    EXPECT_EQ(Keys(refresh), "Ctrl+R");
    EXPECT_EQ(nav32.Hints().value(7), "Hint7 ()");
    EXPECT_EQ(nav32.Hints().value(9), "Hint9 (Ctrl+R)");
}

// The four menu windows the switch closes.
class TPKF : public IQzPKF {
public:
    std::map<int, QWidget*> Windows;
    QWidget* PKFWindow(int Index) const override {
        const auto it = Windows.find(Index);
        return it == Windows.end() ? nullptr : it->second;
    }
};

TEST_F(ShortCutFiles, MenuSwitchUsesTheGivenFieldName) {
    TQzStorage store;
    store.SetFileName(dir.File("settings.ini"));
    QAction clickItem, switchItem;
    int clicks = 0;
    QObject::connect(&clickItem, &QAction::triggered, &clickItem, [&] { ++clicks; });
    QWidget first, third;
    first.show();
    third.show();
    TPKF pkf;
    pkf.Windows = {{0, &first}, {2, &third}};

    genel.KisayolMenuCaptionAyarla(&store, &switchItem, "MENU_A");
    EXPECT_EQ(switchItem.text(), "Klasik Menüye Geç");
    EXPECT_EQ(switchItem.toolTip(), "Masaüstü Menü");

    genel.KisayolCubuguDegistir(&store, &pkf, &clickItem, &switchItem, "MENU_A");
    EXPECT_EQ(store.StoredValue("MENU_A").toInt(), 1);
    EXPECT_EQ(switchItem.text(), "Masaüstü Menüye Geç");
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(third.isVisible());
    EXPECT_EQ(clicks, 1);
    genel.KisayolCubuguDegistir(&store, &pkf, &clickItem, &switchItem, "MENU_A");
    EXPECT_EQ(store.StoredValue("MENU_A").toInt(), 2);
    EXPECT_EQ(store.StoredValue("MENU_TIPI").toString(), "");

    EXPECT_EQ(TMemIniFile(dir.File("settings.ini")).ReadString("QzStored", "MENU_A", ""), "2");
}

} // namespace
