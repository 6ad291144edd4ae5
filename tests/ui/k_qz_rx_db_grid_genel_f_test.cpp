/*
 * Tests the shared grid options menu: which items it shows for a grid's settings, how captions
 * follow the grid's state, and what the layout, export, column-list, field-list and dialog items
 * do. MenuGrid builds a one-record, three-column grid and wires it to the shared form and its
 * popup. LaterDialogs installs or clears handlers in the global TQzGridCommands table, which
 * decides whether the later-unit items exist. Visible and Trigger both reopen the menu through
 * PopupGridPopup before touching items, because item states are read after that call.
 */
#include "grid_test_support.h"
#include "ui/grid/dialogs/customize_form.h"
#include "ui/grid/dialogs/grid_dialogs.h"
#include "ui/grid/dialogs/k_qz_rx_db_grid_tam_ekran_f.h"
#include "ui/grid/dialogs/qz_sec_cikti_f.h"
#include "ui/grid/dialogs/qzdg_tab_order_f.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui/popup/qz_popup.h"
#include "ui_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <gtest/gtest.h>
#include <set>

using namespace UiTest;
using enum TFieldType;

namespace {

// The eleven commands LaterDialogs toggles together; the dialog-wiring tests set single entries of
// the same global table directly.
const std::vector<TQzGridCommand> LaterCommands{
    TQzGridCommand::FormattedExport,   TQzGridCommand::FormattedExportDetailed,
    TQzGridCommand::SpreadsheetImport, TQzGridCommand::GraphicPreview,
    TQzGridCommand::GraphicAdd,        TQzGridCommand::GraphicDesign,
    TQzGridCommand::GraphicDelete,     TQzGridCommand::SelectedOutput,
    TQzGridCommand::Customize,         TQzGridCommand::TabOrder,
    TQzGridCommand::FullScreen};

// Puts a handler on every command of the later units (or takes them all off again).
struct LaterDialogs {
    // Commands in the order their handlers ran; the tests shown never read it.
    std::vector<TQzGridCommand> Ran;
    // With Present false every command gets an empty handler, so the menu treats the later units
    // as missing.
    explicit LaterDialogs(bool Present) {
        for (TQzGridCommand command : LaterCommands)
            TQzGridCommands::Set(command,
                                 Present ? TQzGridCommandHandler([this, command](TQZRXDBGrid&, QObject*) {
                                     // The handler captures this, so the object must outlive any
                                     // trigger of these items, and it reports success by returning
                                     // true.
                                     Ran.push_back(command);
                                     return true;
                                 })
                                         : TQzGridCommandHandler());
    }
    // Clears every entry even when built with Present true, so no handler leaks into the next case
    // or test.
    ~LaterDialogs() {
        for (TQzGridCommand command : LaterCommands)
            TQzGridCommands::Set(command, nullptr);
    }
};

// A grid with the shared options menu.
struct MenuGrid : GridOnTable {
    TQzRxDBGridPopup Popup;
    // Points at the one shared form, which this struct does not own.
    TK_QzRxDBGridGenelF* Form = nullptr;
    MenuGrid() {
        DefineTable(Table, {{"ID", ftInteger}, {"KOD", ftString}, {"AD", ftString}});
        Table.AppendRecord({1, QStringLiteral("A"), QStringLiteral("Elma")});
        // The popup reads its settings from Genel, which must exist before the menu is attached to
        // the grid.
        Popup.SetComponent(Genel.get());
        Form = TK_QzRxDBGridGenelF::Shared();
        Grid->SetPopupMenu(Popup.GetPopupMenu());
        Show();
    }
    // Checks a fixed list of 25 names; a name whose item was never created is left out, the same
    // as a hidden one.
    std::set<QString> Visible() {
        Form->PopupGridPopup(Grid);
        std::set<QString> names;
        for (const char* name : {"GridArrange1",
                                 "TabloYerleiminiKaydet1",
                                 "KayitliTabloYerlesiminiYukle1",
                                 "OrjinalTabloYerleiminiYukle1",
                                 "DisaAktar1",
                                 "ExceleAktar1",
                                 "OpenOfficeAktar1",
                                 "ExceleAktar2",
                                 "ExceleAktar3",
                                 "HTMLyeAktar1",
                                 "XMLAktar1",
                                 "ExceldenAktar1",
                                 "GrafikRaporu",
                                 "GrfOnizleme",
                                 "GrfEkle",
                                 "GrfTasarla",
                                 "GrfSil",
                                 "SeciliCikti1",
                                 "CokluSecim1",
                                 "Ozelletir1",
                                 "TabCustomize1",
                                 "AltToplam",
                                 "AlToplamCizgi",
                                 "TamEkran1",
                                 "AlanAl1"})
            if (QAction* item = Form->Item(QString::fromLatin1(name)); item && Shown(item))
                names.insert(QString::fromLatin1(name));
        return names;
    }
    // Visible itself and within a visible submenu.
    bool Shown(QAction* Item) {
        if (!Item->isVisible())
            return false;
        for (QObject* owner : Item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner);
                menu && menu != Form->PopupGrid && menu->menuAction() != Item)
                return Shown(menu->menuAction());
        return true;
    }
    // Reopens the menu first so the item's visibility and caption are current; the ASSERT just
    // returns from this void helper on a missing item.
    void Trigger(const QString& Name) {
        Form->PopupGridPopup(Grid);
        QAction* item = Form->Item(Name);
        ASSERT_NE(item, nullptr) << Name.toStdString();
        item->trigger();
    }
};

std::set<QString> NameSet(std::initializer_list<const char*> List) {
    std::set<QString> names;
    for (const char* name : List)
        names.insert(QString::fromLatin1(name));
    return names;
}

// The four table-layout items, hidden only by the reduced menu in the cases below.
const std::set<QString> Layout = NameSet({"GridArrange1", "TabloYerleiminiKaydet1",
                                          "KayitliTabloYerlesiminiYukle1", "OrjinalTabloYerleiminiYukle1"});
const std::set<QString> Exports =
    NameSet({"DisaAktar1", "ExceleAktar1", "OpenOfficeAktar1", "HTMLyeAktar1", "XMLAktar1"});
const std::set<QString> Graphics =
    NameSet({"GrafikRaporu", "GrfOnizleme", "GrfEkle", "GrfTasarla", "GrfSil"});

// Merges sets; duplicate names collapse, so overlapping groups may be joined freely.
std::set<QString> Union(std::initializer_list<std::set<QString>> Sets) {
    std::set<QString> all;
    for (const auto& s : Sets)
        all.insert(s.begin(), s.end());
    return all;
}

} // namespace

// Which items a grid's menu shows, by the grid's settings; items of units not yet present are absent.
TEST(GridOptionsMenu, VisibilityMatrix) {
    // Later chooses whether LaterDialogs installs handlers, and Setup runs after the grid is built
    // but before the menu opens.
    struct Case {
        const char* Name;
        bool Later;
        std::function<void(MenuGrid&)> Setup;
        std::set<QString> Expected;
    };
    // Items that appear only when later handlers exist and no setting hides them.
    const std::set<QString> later =
        NameSet({"ExceleAktar2", "ExceldenAktar1", "SeciliCikti1", "Ozelletir1", "TamEkran1"});
    // Tag 7777 and read-only fields both drop ExceldenAktar1 but keep the other later items.
    // Read-only also hides TabCustomize1 even with a custom tab order. The reduced menu keeps only
    // the exports plus two spreadsheet items.
    const Case cases[] = {
        {"plain grid, nothing later", false, [](MenuGrid&) {}, Union({Layout, Exports})},
        {"plain grid", true, [](MenuGrid&) {}, Union({Layout, Exports, later})},
        {"key origin", true, [](MenuGrid& t) { t.Grid->F_FieldOrigin = QStringLiteral("STOK.ID"); },
         Union({Layout, Exports, later, NameSet({"CokluSecim1"})})},
        {"multi-select for every grid", true, [](MenuGrid& t) { t.Form->CookluSecim = true; },
         Union({Layout, Exports, later, NameSet({"CokluSecim1"})})},
        {"reduced menu", true, [](MenuGrid& t) { t.Grid->Qz_PopupMenuType = TQzGridPopupMenuType::gptExcel; },
         Union({Exports, NameSet({"ExceleAktar2", "ExceldenAktar1"})})},
        {"custom tab order", true, [](MenuGrid& t) { t.Grid->Qz_CustomTabOrder = true; },
         Union({Layout, Exports, later, NameSet({"TabCustomize1"})})},
        {"custom tab order, read-only", true,
         [](MenuGrid& t) {
             t.Grid->Qz_CustomTabOrder = true;
             t.Grid->SetReadOnly(true);
         },
         Union({Layout, Exports, later})},
        {"graphic reports", true, [](MenuGrid& t) { t.Grid->Qz_Options.insert(TQzOption::Export_Graphics); },
         Union({Layout, Exports, later, Graphics})},
        {"detail grid", true, [](MenuGrid& t) { t.Grid->QZ_DetailGrid().Add().Grid = t.Grid; },
         Union({Layout, Exports, later, NameSet({"ExceleAktar3"})})},
        {"tag 7777", true, [](MenuGrid& t) { t.Grid->Tag = 7777; },
         Union({Layout, Exports, NameSet({"ExceleAktar2", "SeciliCikti1", "Ozelletir1", "TamEkran1"})})},
        {"read-only fields", true,
         [](MenuGrid& t) {
             for (TField* f : t.Table.Fields())
                 f->ReadOnly = true;
         },
         Union({Layout, Exports, NameSet({"ExceleAktar2", "SeciliCikti1", "Ozelletir1", "TamEkran1"})})},
        {"no selected-output right", true, [](MenuGrid& t) { t.Form->GridYetki.SeciliCikti = false; },
         Union({Layout, Exports, NameSet({"ExceleAktar2", "ExceldenAktar1", "Ozelletir1", "TamEkran1"})})},
        {"window hides the spreadsheet exports", true,
         [](MenuGrid& t) {
             // The detail grid adds ExceleAktar3, yet the expected set drops it together with
             // ExceleAktar1 and ExceleAktar2, which Shown reaches through their parent submenu.
             t.Grid->QZ_DetailGrid().Add().Grid = t.Grid;
             // A change made in OnShowPopup stands over the menu's own choice, as this case and
             // the next one, which shows AltToplam, expect.
             t.Popup.OnShowPopup = [&t](TObject*, QMenu*) {
                 t.Form->Item("ExceleAktar1")->setVisible(false);
             };
         },
         Union({Layout, NameSet({"DisaAktar1", "OpenOfficeAktar1", "HTMLyeAktar1", "XMLAktar1",
                                 "ExceldenAktar1", "SeciliCikti1", "Ozelletir1", "TamEkran1"})})},
        {"window shows the footer item", true,
         [](MenuGrid& t) {
             t.Popup.OnShowPopup = [&t](TObject*, QMenu*) { t.Form->Item("AltToplam")->setVisible(true); };
         },
         Union({Layout, Exports, later, NameSet({"AltToplam"})})},
    };
    for (const Case& c : cases) {
        // Built before t so that t is destroyed first and the handlers are cleared only after the
        // grid is gone.
        LaterDialogs dialogs(c.Later);
        MenuGrid t;
        c.Setup(t);
        EXPECT_EQ(t.Visible(), c.Expected) << c.Name;
        // Without handlers these items are not created at all, so Item returns null rather than a
        // hidden action.
        if (!c.Later) {
            for (const char* absent : {"ExceleAktar2", "ExceleAktar3", "ExceldenAktar1", "GrafikRaporu",
                                       "SeciliCikti1", "Ozelletir1", "TabCustomize1", "TamEkran1"})
                EXPECT_EQ(t.Form->Item(QString::fromLatin1(absent)), nullptr) << absent;
        }
    }
}

// Each caption reflects the current state, and triggering the item toggles that state, so
// reopening the menu flips both captions.
TEST(GridOptionsMenu, CaptionsFollowTheGrid) {
    MenuGrid t;
    t.Form->PopupGridPopup(t.Grid);
    EXPECT_EQ(t.Form->Item("CokluSecim1")->text(), QStringLiteral("Çoklu Seçim Yap"));
    EXPECT_EQ(t.Form->Item("AltToplam")->text(), QStringLiteral("Alt Toplamı Göster"));
    t.Trigger("CokluSecim1");
    EXPECT_TRUE(t.Grid->Options() & dgMultiSelect);
    t.Trigger("AltToplam");
    EXPECT_TRUE(t.Grid->Qz_SummaryFooter());
    t.Form->PopupGridPopup(t.Grid);
    EXPECT_EQ(t.Form->Item("CokluSecim1")->text(), QStringLiteral("Çoklu Seçimi Kaldır"));
    EXPECT_EQ(t.Form->Item("AltToplam")->text(), QStringLiteral("Alt Toplamı Gizle"));
    // The global settings must end up either in the settings file under the ini folder or held by
    // the form's GlobalIni.
    EXPECT_TRUE(QFileInfo::exists(t.Genel->IniDizini() + "GlbGridSettings.ini") || t.Form->GlobalIni);
}

// A later unit wires its dialog in with one line; the item then appears and runs it.
TEST(GridOptionsMenu, ALaterDialogIsWiredInWithOneLine) {
    // Without a Customize handler the item is absent; setting one makes it appear on the next
    // popup, and clearing it removes it again.
    MenuGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    t.Form->PopupGridPopup(t.Grid);
    EXPECT_EQ(t.Form->Item("Ozelletir1"), nullptr);
    int runs = 0, customized = 0;
    t.Grid->OnCustomize = [&](TObject*) { ++customized; };
    // Always returns true, since runs starts at 0, so the grid goes on to raise OnCustomize and
    // save its layout.
    TQzGridCommands::Set(TQzGridCommand::Customize, [&](TQZRXDBGrid&, QObject*) { return ++runs > 0; });
    t.Trigger("Ozelletir1");
    TQzGridCommands::Set(TQzGridCommand::Customize, nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_GE(customized, 1);
    EXPECT_TRUE(QFileInfo::exists(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1.agr")); // confirmed: saved
    t.Form->PopupGridPopup(t.Grid);
    EXPECT_EQ(t.Form->Item("Ozelletir1"), nullptr);
}

// Saving writes the column width into the layout file, loading the saved layout brings back 123,
// and loading the original layout drops it.
TEST(GridOptionsMenu, LayoutItemsSaveAndLoad) {
    MenuGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    t.Grid->GridColumns().FindField("AD")->SetWidth(123);
    t.Trigger("TabloYerleiminiKaydet1");
    EXPECT_TRUE(ReadFile(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1.agr").contains("WIDTH=123"));
    t.Grid->GridColumns().FindField("AD")->SetWidth(50);
    t.Trigger("KayitliTabloYerlesiminiYukle1");
    EXPECT_EQ(t.Grid->GridColumns().FindField("AD")->Width(), 123);
    t.Trigger("OrjinalTabloYerleiminiYukle1");
    EXPECT_NE(t.Grid->GridColumns().FindField("AD")->Width(), 123);
    // With GridSaveMD5 the file name carries the columns' MD5 between the form part and the grid
    // name.
    t.Grid->GridSaveMD5 = true;
    t.Trigger("TabloYerleiminiKaydet1");
    EXPECT_TRUE(
        QFileInfo::exists(t.GridFolder() + "TF_StokListeF_" + t.Grid->GetColumnsMD5() + "_QZRXDBGrid1.agr"));
}

// The spreadsheet item asks the window for a password first, then writes under the program folder.
TEST(GridOptionsMenu, ExportItemsWriteUnderTheProgramFolder) {
    MenuGrid t;
    QStringList opened;
    t.Grid->OnShellExec = [&](const QString& File, const QString& Params) {
        opened << File + "|" + Params;
        return true;
    };
    TQZRXDBGrid* asked = nullptr;
    // The window's callback receives the grid and fills in the password, which the popup keeps in
    // ExcelSifreStr.
    t.Popup.OnExceleAktar = [&](TObject*, TQZRXDBGrid* Grid, QString& Password) {
        asked = Grid;
        Password = QStringLiteral("parola");
    };
    t.Trigger("ExceleAktar1");
    EXPECT_EQ(asked, t.Grid);
    // Every export file is written under the TEMP folder of the test folder, with names built on
    // Temp.
    const QString base = t.Folder.Path() + "/TEMP/Temp";
    EXPECT_EQ(t.Popup.ExcelSifreStr, QStringLiteral("parola"));
    EXPECT_TRUE(QFileInfo::exists(base + "1.txt"));
    t.Trigger("OpenOfficeAktar1");
    t.Trigger("HTMLyeAktar1");
    t.Trigger("XMLAktar1");
    // A written text file that nothing holds open is written again.
    EXPECT_EQ(opened, QStringList({base + "1.txt|", "soffice|--calc -o \"" + base + "1.txt\"",
                                   base + ".html|", base + ".xml|"}));
}

// The corner button opens the column list; a change shows at once, and closing saves the layout.
TEST(GridOptionsMenu, ColumnVisibilityPopup) {
    MenuGrid t;
    t.Grid->SetQzGenel1(t.Genel.get());
    QWidget* corner = t.Grid->findChild<QWidget*>(QStringLiteral("ColVisibleButton"));
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    // Clicking it opens the column list, and ColVisibleBtnState stays true while the list is open.
    Click(corner, QPoint(3, 3));
    ASSERT_NE(t.Form->QzPopup1->PopupForm(), nullptr);
    EXPECT_TRUE(t.Grid->ColVisibleBtnState);
    // The list holds one line per column in grid order: ID, KOD, AD.
    ASSERT_EQ(t.Form->CheckListBoxCol->count(), 3);
    EXPECT_EQ(t.Form->CheckListBoxCol->item(2)->text(), QStringLiteral("AD"));
    int customized = 0;
    t.Grid->OnCustomize = [&](TObject*) { ++customized; };
    // Unchecking KOD hides its column at once and raises OnCustomize exactly once.
    t.Form->CheckListBoxCol->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(t.Grid->GridColumns().FindField("KOD")->Visible());
    EXPECT_EQ(customized, 1);
    // Moving AD to the front gives AD, ID, KOD, which is why KOD is saved below with INDEX=2.
    t.Form->MoveColumnItem(2, 0);
    EXPECT_EQ(t.Grid->GridColumns().Items(0)->FieldName(), QStringLiteral("AD"));
    t.Form->MoveColumnItem(0, 7); // dropped where no line lies
    EXPECT_EQ(t.Grid->GridColumns().Items(0)->FieldName(), QStringLiteral("AD"));
    // The close is completed by the event loop, so Pump must run before the state and file are
    // checked.
    t.Form->QzPopup1->FormPopupClose();
    Pump();
    EXPECT_FALSE(t.Grid->ColVisibleBtnState);
    const QByteArray saved = ReadFile(t.GridFolder() + "TF_StokListeF_QZRXDBGrid1.agr");
    // The layout file uses CRLF line ends and one section per field.
    EXPECT_TRUE(saved.contains("[KOD]\r\nINDEX=2\r\nCOLOR=clWindow\r\nVISIBLE=0"));
    // The reduced menu has no corner button.
    t.Grid->Qz_PopupMenuType = TQzGridPopupMenuType::gptExcel;
    // The resize forces a relayout, which is where the corner button's visibility is worked out
    // again.
    t.Grid->resize(t.Grid->width() + 1, t.Grid->height());
    Pump();
    EXPECT_FALSE(corner->isVisible());
}

// The developer's field list: four answers and one line per field, written in the program folder.
TEST(GridOptionsMenu, FieldListTool) {
    MenuGrid t;
    // The marker file is looked for in the parent of the program folder, which here is the test
    // folder.
    t.Genel->ProgramFolder = t.Folder.Path() + "/program"; // the marker lies beside the program folder
    QDir().mkpath(t.Genel->ProgramFolder);
    // The popup reads the marker's presence when given its component, so SetComponent must run
    // again after the marker is created.
    t.Popup.SetComponent(t.Genel.get());
    EXPECT_EQ(t.Visible().count("AlanAl1"), 0u);
    QFile marker(t.Folder.Path() + "/programci_dil_dosyasi.txt");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    t.Popup.SetComponent(t.Genel.get());
    EXPECT_EQ(t.Visible().count("AlanAl1"), 1u);
    TAnswerPresenter presenter;
    // Four input dialogs are answered in order; the last answer names the output file, with its
    // slash turned into an underscore.
    QStringList answers{"G", "GD", "D", "../Liste"};
    presenter.OnShow = [&](QDialog& Dialog) {
        if (auto* input = dynamic_cast<QInputDialog*>(&Dialog))
            input->setTextValue(answers.takeFirst());
    };
    SetMessagePresenter(&presenter);
    t.Trigger("AlanAl1");
    SetMessagePresenter(nullptr);
    marker.remove();
    EXPECT_EQ(presenter.Count, 4);
    // The first line carries all four answers followed by the field name twice. Later lines keep
    // only the first and third answers, leaving the second and fourth empty.
    EXPECT_EQ(ReadFile(t.Folder.Path() + "/program/.._Liste.txt"),
              QByteArray("G|GD|D|../Liste|ID|ID|\r\nG||D||KOD|KOD|\r\nG||D||AD|AD|\r\n"));
}

// The grid's own dialogs behind the menu's items: customize, selected output, tab order, full screen.
TEST(GridOptionsMenu, ItemsOpenTheGridDialogs) {
    // Empty handlers go in first and RegisterGridDialogs then sets the real ones; the destructor
    // clears them all at the end of the test.
    LaterDialogs none(false);
    RegisterGridDialogs();
    MenuGrid t;
    t.Grid->Qz_CustomTabOrder = true;
    const std::set<QString> visible = t.Visible();
    for (const char* name : {"Ozelletir1", "SeciliCikti1", "TabCustomize1", "TamEkran1"})
        EXPECT_EQ(visible.count(QString::fromLatin1(name)), 1u) << name;
    // Every dialog is rejected, so nothing is applied, and each trigger still counts one shown
    // dialog.
    TAnswerPresenter presenter(QDialog::Rejected);
    QStringList shown;
    presenter.OnShow = [&](QDialog& Dialog) {
        if (dynamic_cast<TCustomizeForm*>(&Dialog))
            shown << QStringLiteral("customize");
        else if (dynamic_cast<TQz_SecCiktiF*>(&Dialog))
            shown << QStringLiteral("selected output");
        else if (dynamic_cast<TQZDG_TabOrderF*>(&Dialog))
            shown << QStringLiteral("tab order");
        else if (dynamic_cast<TK_QzRXDBGridTamEkranF*>(&Dialog))
            shown << QStringLiteral("full screen");
    };
    SetMessagePresenter(&presenter);
    for (const char* name : {"Ozelletir1", "SeciliCikti1", "TabCustomize1", "TamEkran1"})
        t.Trigger(QString::fromLatin1(name));
    SetMessagePresenter(nullptr);
    EXPECT_EQ(presenter.Count, 4);
    // The dialogs open in the same order as the items were triggered.
    EXPECT_EQ(shown, QStringList({"customize", "selected output", "tab order", "full screen"}));
}
