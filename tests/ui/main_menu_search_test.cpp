#include "demo_window.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"
#include "ui/popup/qz_popup.h"
#include "ui/skin/s_skin_manager.h"
#include "ui/tabs/f_smart_tabs.h"
#include "ui/tabs/main_menu_search.h"
#include "ui/tabs/my_combo_edit.h"
#include "ui/tabs/qz_smart_tabs.h"
#include "ui/tabs/smart_tabs_search.h"
#include "ui_test_util.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {
QStringList Names(const QList<QAction*>& items) {
    QStringList names;
    for (const QAction* a : items)
        names << a->objectName();
    return names;
}

struct MenuSearch : ::testing::Test {
    TDemoMainWindow window;
    TStringList macros;
    TMainMenuSearch search;
    QStringList Find(const QString& text) { return Names(search.Search(window.MainMenu->actions(), text)); }
};
} // namespace

TEST_F(MenuSearch, InitialsAndCaptions) {
    struct Case {
        const char* typed;
        QStringList found;
    };
    const Case cases[] = {
        {"ch", {"mnuCariHareket"}},
        {"c h", {"mnuCariHareket"}},
        {"CH", {"mnuCariHareket"}},
        // Two items with the initials SK: code matches go on top, the later one first.
        {"sk", {"mnuStokKlasor", "mnuStokKart"}},
        // "Tahsilat/Ödeme (Kasa)": the initials TÖK fold to TOK; captions containing TOK follow.
        {"tök", {"mnuTahsilat", "mnuStokKart", "mnuStokKlasor"}},
        {"kar", {"mnuCariKart", "mnuStokKart"}}, // "Cari &Kart Listesi": marks and spaces removed
        {"kartlis", {"mnuCariKart"}},
        {"sayım", {"mnuSayimGir"}},     // the sub-menu "Stok Sayımı" itself runs nothing
        {"müşteri'nin", {"mnuBakiye"}}, // apostrophes fold alike on both sides
        {"rapor", {}},                  // under a disabled parent
        {"depo", {}},                   // disabled
        {"fiyat", {}},                  // hidden
        {"çek", {}},                    // under a hidden parent
        {"  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(QString::fromUtf8(c.typed)), c.found) << c.typed;
}

TEST_F(MenuSearch, AbbreviationFile) {
    macros.LoadFromFile(FixturePath("ui/MainMenu_Macro.ini"));
    search.Macros = &macros;
    EXPECT_EQ(Find("ckl"), QStringList({"mnuCariKart"}));
    EXPECT_EQ(Find("yrd"), QStringList({"mnuHakkinda"}));
    // A blank abbreviation falls back to the initials.
    EXPECT_EQ(Find("sk"), QStringList({"mnuStokKlasor", "mnuStokKart"}));
    // An item that matches by abbreviation and by caption is listed once, at the top.
    macros.SetValues("mnuStokKart", "stok");
    EXPECT_EQ(Find("stok"), QStringList({"mnuStokKart", "mnuStokKlasor"}));
    EXPECT_EQ(search.ItemCode(window.Item("mnuHakkinda")), "YRD");
}

TEST_F(MenuSearch, WithoutTheGeneralComponentOnlyCaptionsCount) {
    search.UseCodes = false;
    EXPECT_EQ(Find("ch"), QStringList());
    EXPECT_EQ(Find("hareket"), QStringList({"mnuCariHareket"}));
}

// ---- the search box of the bar

namespace {
struct SearchBox : ::testing::Test {
    TDemoMainWindow window;
    TSmartTabsSearch* search = nullptr;
    TMyComboEdit* box = nullptr;
    QListWidget* list = nullptr;
    void SetUp() override {
        window.show();
        window.activateWindow();
        search = &window.Tabs->Search();
        box = window.Tabs->Qz_AramaBtnEdit();
        list = search->ResultForm()->JvImageListBox1;
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    }
    void Open() {
        Click(box, QPoint(5, 5));
        ASSERT_TRUE(WaitFor([&] { return box->width() == TSmartTabsSearch::ActiveWidth; }));
        ASSERT_EQ(box->text(), "");
    }
    bool Collapsed() { return box->width() == TSmartTabsSearch::CollapsedWidth && box->text() == "Arama..."; }
};
} // namespace

TEST_F(SearchBox, StartsCollapsedAndTheTabAreaEndsAtIt) {
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(Collapsed());
    EXPECT_TRUE(search->AramaDurum());
    EXPECT_EQ(window.Tabs->TabAreaWidth(), box->x());
    window.Tabs->SetQz_AramaVisible(false);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(window.Tabs->TabAreaWidth(), window.Tabs->width());
}

TEST_F(SearchBox, TypingListsCommandsAndEnterRunsTheChosenOneAfterTheSearchCloses) {
    Open();
    Type(box, "kar");
    EXPECT_EQ(box->text(), "KAR"); // typed letters become capitals
    ASSERT_TRUE(search->ResultsVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Cari Kart Listesi");
    EXPECT_EQ(QApplication::focusWidget(), box);

    // Down moves the list's selection; the box keeps its caret.
    box->setCursorPosition(1);
    Key(box, Qt::Key_Down);
    Pump();
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(box->cursorPosition(), 1);

    Key(box, Qt::Key_Return);
    EXPECT_TRUE(window.Ran.isEmpty()); // runs from the event loop, after the search closed
    EXPECT_TRUE(search->AramaDurum());
    EXPECT_FALSE(search->ResultsVisible());
    Pump();
    EXPECT_EQ(window.Ran, QStringList({"mnuStokKart"}));
    EXPECT_TRUE(WaitFor([&] { return Collapsed(); }));
}

// In a real X window (ctest runs this on Xvfb, with and without a window manager) the results window comes
// and goes through the X server, whose activation and focus events arrive later; the first search used to
// lose the box to them and collapse.
TEST_F(SearchBox, TheFirstSearchKeepsTheBoxOpenWhileTheResultsShow) {
    for (const char* typed : {"kart", "stok"}) {
        SCOPED_TRACE(typed);
        Open();
        Type(box, typed);
        WaitFor([] { return false; }, 800); // the window system's events, whatever they are
        EXPECT_FALSE(search->AramaDurum());
        EXPECT_EQ(box->width(), TSmartTabsSearch::ActiveWidth);
        EXPECT_EQ(box->text(), QString::fromLatin1(typed).toUpper());
        EXPECT_TRUE(search->ResultsVisible());
        EXPECT_EQ(list->count(), 2);
        // The offscreen platform activates every window it shows; a real X server leaves the focus alone.
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            EXPECT_EQ(QApplication::focusWidget(), box);
            EXPECT_EQ(QApplication::activeWindow(), &window);
        }
        // Typing goes on into the box.
        Type(box, "l");
        EXPECT_TRUE(box->text().endsWith("L"));
        Key(box, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return Collapsed(); }));
    }
}

TEST_F(SearchBox, EscapeClosesTheSearchAndIsNotAShortcutOfTheWindow) {
    int windowEscapes = 0;
    auto* escape = new QAction(&window);
    escape->setShortcut(Qt::Key_Escape);
    window.addAction(escape);
    QObject::connect(escape, &QAction::triggered, [&] { ++windowEscapes; });
    Open();
    Type(box, "stok");
    ASSERT_TRUE(search->ResultsVisible());
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &override);
    EXPECT_TRUE(override.isAccepted());
    Key(box, Qt::Key_Escape);
    EXPECT_FALSE(search->ResultsVisible());
    EXPECT_TRUE(WaitFor([&] { return Collapsed(); }));
    EXPECT_EQ(windowEscapes, 0);
}

TEST_F(SearchBox, DoubleClickRunsAResultAndTheRunIsQueued) {
    Open();
    Type(box, "hakkında");
    EXPECT_EQ(box->text(), "HAKKINDA");
    ASSERT_EQ(list->count(), 1);
    emit list->itemDoubleClicked(list->item(0));
    Pump();
    EXPECT_EQ(window.Ran, QStringList({"mnuHakkinda"}));
}

TEST_F(SearchBox, WithASkinTheBoxJumpsBetweenItsWidths) {
    TsSkinManager skin;
    skin.SetActive(true);
    search->AramaDurumAyarla(true);
    search->AnimateSearchBox();
    EXPECT_EQ(box->width(), TSmartTabsSearch::ActiveWidth);
    search->AramaDurumAyarla(false);
    search->AnimateSearchBox();
    EXPECT_EQ(box->width(), TSmartTabsSearch::CollapsedWidth);
    EXPECT_EQ(box->text(), "Arama...");
}

TEST(SearchAbbreviations, LoadedFromTheShortcutFolder) {
    TempFolder folder;
    TQzGenelCmp genel;
    genel.ProgramFolder = folder.Path();
    QFile::copy(FixturePath("ui/MainMenu_Macro.ini"), genel.KisayolDizini() + "MainMenu_Macro.ini");
    TDemoMainWindow window(&genel);
    ASSERT_NE(window.Tabs->Search().MacroList(), nullptr);
    EXPECT_EQ(window.Tabs->Search().MacroList()->Values("mnuHakkinda"), "yrd");
    EXPECT_EQ(genel.TabMenu, window.Tabs);
}
