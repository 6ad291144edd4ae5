/*
 * Builds and runs a grid's right-click menu and the popups it opens: the column list, the footer
 * statistic chooser and the memo window. The menu comes from a static table (ItemDefs). AddItems
 * wires each entry either to a built-in handler or to a TQzGridCommands command. BuildMenu runs
 * again whenever the commands' version changes. PopupGridPopup must run before the menu shows: it
 * records the grid the handlers act on, translates the captions and sets which entries are
 * visible. The first instance created is kept as the shared one.
 */
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"

#include "data/db/field.h"
#include "foundation/widgets/lent_widget.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui/grid/qz_db_memo.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui/popup/qz_popup.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Holds the first form created. QPointer clears it when that form is destroyed, and the next form
// constructed then takes its place.
QPointer<TK_QzRxDBGridGenelF> gShared;

enum class TKind { Item, Submenu, Separator };
} // namespace

// One entry of the menu: where it sits, and either a built-in handler or a command of another unit
// (without a handler for that command the entry is left out).
struct TK_QzRxDBGridGenelF::TItemDef {
    const char* Name;
    const char* Caption;
    const char* Parent;
    TKind Kind;
    // When Command is set, the entry is shown only if TQzGridCommands has that command. Handler
    // runs on a click and receives the form, the grid the menu was opened on, and the clicked
    // action as Sender.
    std::optional<TQzGridCommand> Command;
    std::function<void(TK_QzRxDBGridGenelF& Form, TQZRXDBGrid& Grid, QObject* Sender)> Handler;
};

namespace {
using TDef = TK_QzRxDBGridGenelF;

void RunCommand(TQzGridCommand Command, TQZRXDBGrid& Grid, QObject* Sender) {
    TQzGridCommands::Run(Command, Grid, Sender);
}
} // namespace

// ---- construction

TK_QzRxDBGridGenelF::TK_QzRxDBGridGenelF(TQzRxDBGridPopup* AOwner)
    : QWidget(nullptr), TComponent(AOwner), FOwner(AOwner) {
    setObjectName(QStringLiteral("K_QzRxDBGridGenelF"));
    SetName(QStringLiteral("K_QzRxDBGridGenelF"));
    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    PopupGrid->setSeparatorsCollapsible(true);
    QzPopup1 = new TQzPopup(this);
    QzPopup1->SetName(QStringLiteral("QzPopup1"));
    // Closing any popup of QzPopup1 reports the panel it held. Only the column panel reacts to
    // this (see PopupClosed).
    QzPopup1->OnPopupClose = [this](TObject*, int&) { PopupClosed(QzPopup1->PopupControl()); };
    CreateImages();
    CreatePanels();
    BuildMenu();
    if (!gShared)
        gShared = this;
}

TK_QzRxDBGridGenelF::~TK_QzRxDBGridGenelF() {
    // The callback is cleared first so that closing an open popup here cannot call back into
    // PopupClosed on a form being destroyed.
    QzPopup1->OnPopupClose = nullptr;
    QzPopup1->FormPopupClose();
}

TK_QzRxDBGridGenelF* TK_QzRxDBGridGenelF::Shared() {
    return gShared;
}

TQZRXDBGrid* TK_QzRxDBGridGenelF::GetQzRxDbGrid() const {
    return FPopupComponent;
}

void TK_QzRxDBGridGenelF::SetPopupComponent(TQZRXDBGrid* Grid) {
    FPopupComponent = Grid;
}

TQzGenelCmp* TK_QzRxDBGridGenelF::QzGenel() const {
    // The owner's general component takes precedence. Without an owner, or without a component on
    // it, the global one is used, and that can be null too.
    return FOwner && FOwner->QzGenel ? FOwner->QzGenel : GlobalQzGenel;
}

QString TK_QzRxDBGridGenelF::Translate(const QString& Text) const {
    const TQzGenelCmp* genel = QzGenel();
    // Without a general component the caption is shown as written in the table.
    return genel ? genel->_(Text) : Text;
}

// The pictures of the footer's statistics: sum, average, count, maximum, minimum, none.
void TK_QzRxDBGridGenelF::CreateImages() {
    // ImageList16 is filled in the order of the comment above. Each glyph is drawn bold at 12
    // pixels, in dark blue, centred on a transparent 16×16 picture.
    for (const char* glyph : {"\u03A3", "x\u0304", "#", "\u2191", "\u2193", "\u2013"}) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 128));
        painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromUtf8(glyph));
        ImageList16 << QIcon(picture);
    }
}

void TK_QzRxDBGridGenelF::CreatePanels() {
    PanelCol = new QWidget(this);
    PanelCol->setObjectName(QStringLiteral("PanelCol"));
    CheckListBoxCol = new TQzColumnCheckList(PanelCol);
    auto* colLayout = new QVBoxLayout(PanelCol);
    colLayout->setContentsMargins(2, 2, 2, 2);
    colLayout->addWidget(CheckListBoxCol);
    // Top-to-bottom flow with wrapping lays the lines out in list columns. ColVisibleFormAc counts
    // these as m when it sizes the panel.
    CheckListBoxCol->setFlow(QListView::TopToBottom);
    CheckListBoxCol->setWrapping(true);
    CheckListBoxCol->setResizeMode(QListView::Adjust);
    // The panel is sized to hold every line; no bar may take room from them, but where the list columns
    // are wider than the screen a horizontal one is added below them.
    CheckListBoxCol->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListBoxCol->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A line moved in the list moves the matching grid column as well.
    CheckListBoxCol->OnMove = [this](int From, int To) { MoveColumnItem(From, To); };
    // Every check change applies all the lines to the grid again.
    connect(CheckListBoxCol, &QListWidget::itemChanged, this,
            [this] { SafeCall([&] { CheckListBoxColClickCheck(); }); });
    PanelCol->hide();

    PanelSummaryType = new QWidget(this);
    PanelSummaryType->setObjectName(QStringLiteral("PanelSummaryType"));
    SummaryTypeList = new QListWidget(PanelSummaryType);
    SummaryTypeList->setObjectName(QStringLiteral("SummaryTypeList"));
    auto* sumLayout = new QVBoxLayout(PanelSummaryType);
    sumLayout->setContentsMargins(2, 2, 2, 2);
    sumLayout->addWidget(SummaryTypeList);
    PanelSummaryType->resize(140, 6 * 18 + 10);
    connect(SummaryTypeList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SafeCall([&] { SummaryTypeListClick(SummaryTypeList->row(item)); });
    });
    PanelSummaryType->hide();

    PanelBLOB = new QWidget(this);
    PanelBLOB->setObjectName(QStringLiteral("PanelBLOB"));
    MemoBLOB = new TQzDBMemo(PanelBLOB);
    auto* blobLayout = new QVBoxLayout(PanelBLOB);
    blobLayout->setContentsMargins(0, 0, 0, 0);
    blobLayout->addWidget(MemoBLOB);
    PanelBLOB->resize(400, 250);
    PanelBLOB->hide();
}

// ---- the menu

namespace {
const std::vector<TDef::TItemDef>& ItemDefs();
}

void TK_QzRxDBGridGenelF::BuildMenu() {
    // Submenus are children of PopupGrid, not of the actions, so clear() leaves them in place.
    // Deleting the direct child menus here keeps a rebuild from piling up old submenus.
    PopupGrid->clear();
    for (QMenu* sub : PopupGrid->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete sub;
    // FItems still points at the actions clear() removed, so it is emptied before AddItems fills
    // it again.
    FItems.clear();
    AddItems(PopupGrid, nullptr);
    // The recorded version lets PopupGridPopup rebuild only when TQzGridCommands::Version()
    // differs from it.
    FBuiltVersion = TQzGridCommands::Version();
    // AltToplam and its separator start hidden after every build. PopupGridPopup only updates
    // AltToplam's caption.
    SetVisible("AltToplam", false);
    SetVisible("AlToplamCizgi", false);
}

void TK_QzRxDBGridGenelF::AddItems(QMenu* Menu, const char* Parent) {
    for (const TItemDef& def : ItemDefs()) {
        // Picks the table entries whose Parent matches this menu: top-level entries when Parent is
        // null, otherwise those naming this submenu, compared as strings. Within each level, table
        // order is menu order.
        if ((Parent == nullptr) != (def.Parent == nullptr) || (Parent && qstrcmp(Parent, def.Parent) != 0))
            continue;
        QAction* action = nullptr;
        switch (def.Kind) {
        case TKind::Separator:
            action = Menu->addSeparator();
            break;
        case TKind::Submenu: {
            // The submenu is filled by recursion before it is added. If only separators are left
            // in it, because all of its commands are missing, it is deleted and its name is not
            // entered in FItems.
            auto* sub = new QMenu(PopupGrid);
            sub->setObjectName(QString::fromLatin1(def.Name));
            AddItems(sub, def.Name);
            const QList<QAction*> children = sub->actions();
            const bool empty =
                std::none_of(children.begin(), children.end(), [](QAction* a) { return !a->isSeparator(); });
            if (empty) {
                delete sub;
                continue;
            }
            action = Menu->addMenu(sub);
            break;
        }
        case TKind::Item: {
            // An entry whose command TQzGridCommands lacks is left out entirely. Item() then
            // returns null for it, and SetVisible on it does nothing.
            if (def.Command && !TQzGridCommands::Has(*def.Command))
                continue;
            action = Menu->addAction(QString());
            // The handler is copied into the slot. The grid is read from FPopupComponent at click
            // time, so a click acts on the grid the menu was last opened for, and does nothing if
            // none was set.
            const auto handler = def.Handler;
            connect(action, &QAction::triggered, this, [this, action, handler] {
                SafeCall([&] {
                    if (TQZRXDBGrid* grid = FPopupComponent)
                        handler(*this, *grid, action);
                });
            });
            break;
        }
        }
        // Unnamed entries (the separators named "") are not registered. A repeated name would
        // overwrite the earlier map entry.
        if (def.Name[0]) {
            action->setObjectName(QString::fromLatin1(def.Name));
            FItems[QString::fromLatin1(def.Name)] = action;
        }
        // The caption is kept as written in the table so that PopupGridPopup can translate it
        // afresh each time the menu opens.
        action->setProperty("QzCaption", QString::fromUtf8(def.Caption));
    }
}

QAction* TK_QzRxDBGridGenelF::Item(const QString& Name) const {
    const auto it = FItems.find(Name);
    return it == FItems.end() ? nullptr : it->second;
}

void TK_QzRxDBGridGenelF::SetVisible(const char* Name, bool Visible) {
    if (QAction* action = Item(QString::fromLatin1(Name)))
        action->setVisible(Visible);
}

bool TK_QzRxDBGridGenelF::IsVisible(const char* Name) const {
    QAction* action = Item(QString::fromLatin1(Name));
    return action && action->isVisible();
}

bool TK_QzRxDBGridGenelF::CanImport(TQZRXDBGrid& Grid) {
    // A grid tagged 7777, or one whose dataset is inactive, never offers import. Otherwise one
    // column is enough if its field is stored and writable both in the field and in the column's
    // look.
    if (Grid.Tag == 7777 || !Grid.DataSetActive())
        return false;
    for (int i = 0; i < Grid.GridColumns().Count(); ++i) {
        const TQzColumn* column = Grid.GridColumns().Items(i);
        const TField* field = column->Field();
        if (field && !field->IsCalculated() && !field->ReadOnly && !column->Look.ReadOnly)
            return true;
    }
    return false;
}

void TK_QzRxDBGridGenelF::PopupGridPopup(TQZRXDBGrid* Grid) {
    if (!Grid)
        return;
    FPopupComponent = Grid;
    if (FBuiltVersion != TQzGridCommands::Version())
        BuildMenu();
    // The global settings file is created once, in the general component's ini folder, and only
    // when a general component is found. Later openings reuse it.
    if (!GlobalIni)
        if (TQzGenelCmp* genel = QzGenel())
            GlobalIni =
                std::make_unique<TIniFile>(genel->IniDizini() + QStringLiteral("GlbGridSettings.ini"));
    // Captions are translated on every opening rather than once at build time.
    for (const auto& [name, action] : FItems)
        if (!action->isSeparator())
            action->setText(Translate(action->property("QzCaption").toString()));
    const bool full = Grid->Qz_PopupMenuType == TQzGridPopupMenuType::gptFullMenu;
    // CokluSecim1 shows when the grid has a non-blank field origin or when CookluSecim is set.
    SetVisible("CokluSecim1", !Grid->F_FieldOrigin.trimmed().isEmpty() || CookluSecim);
    for (const char* name : {"GridArrange1", "TabloYerleiminiKaydet1", "KayitliTabloYerlesiminiYukle1",
                             "OrjinalTabloYerleiminiYukle1"})
        SetVisible(name, full);
    SetVisible("SeciliCikti1", full && GridYetki.SeciliCikti);
    SetVisible("Ozelletir1", full);
    SetVisible("TamEkran1", full);
    SetVisible("TabCustomize1", Grid->Qz_CustomTabOrder && !Grid->ReadOnly());
    // XMLAktar1 follows ExceleAktar1 as it stands before the owner's OnShowPopup below has run.
    SetVisible("XMLAktar1", IsVisible("ExceleAktar1"));
    SetVisible("GrafikRaporu", Grid->Qz_Options.count(TQzOption::Export_Graphics) > 0);
    SetVisible("ExceldenAktar1", CanImport(*Grid));
    SetVisible("AlanAl1", AlanAlVisible);
    // The caption names what a click would do: hide while the summary footer is visible, show
    // otherwise.
    if (QAction* item = Item(QStringLiteral("AltToplam")))
        item->setText(Translate(Grid->SummaryFooter() && Grid->SummaryFooter()->isVisible()
                                    ? QStringLiteral("Alt Toplamı Gizle")
                                    : QStringLiteral("Alt Toplamı Göster")));
    if (QAction* item = Item(QStringLiteral("CokluSecim1")))
        item->setText(Translate((Grid->Options() & dgMultiSelect) ? QStringLiteral("Çoklu Seçimi Kaldır")
                                                                  : QStringLiteral("Çoklu Seçim Yap")));
    // The owner's OnShowPopup runs after the defaults are set, so it may override them.
    // ExceleAktar2 and ExceleAktar3 are decided afterward, so they follow the owner's choice for
    // ExceleAktar1; the detailed one also needs at least one detail grid.
    if (FOwner)
        FOwner->OnShowPopup(FOwner, PopupGrid);
    const bool spreadsheet = IsVisible("ExceleAktar1");
    SetVisible("ExceleAktar2", spreadsheet);
    SetVisible("ExceleAktar3", spreadsheet && Grid->QZ_DetailGrid().Count() > 0);
}

// ---- built-in handlers

QString TK_QzRxDBGridGenelF::LayoutFileName(TQZRXDBGrid& Grid, const QString& Tail, bool WithHash) const {
    const TQzGenelCmp* genel = QzGenel();
    if (!genel)
        return {};
    // The columns' MD5 is added only when WithHash is set and GridSaveMD5 is on. For example,
    // owner class TMain, grid Grid1 and no extra parameter give
    // "<GridDizini>TMain_<md5>_Grid1.ini" with the hash and "<GridDizini>TMain_Grid1.ini" without
    // it. Without a general component the name is empty.
    const QString hash = WithHash && Grid.GridSaveMD5 ? QLatin1Char('_') + Grid.GetColumnsMD5() : QString();
    return genel->GridDizini() + Grid.OwnerClassName() + hash + QLatin1Char('_') + Grid.Name() +
           Grid.QZ_IniEkParam() + Tail;
}

void TK_QzRxDBGridGenelF::SaveLayout(TQZRXDBGrid& Grid) {
    Grid.Save(LayoutFileName(Grid, QStringLiteral(".ini"), true));
}

void TK_QzRxDBGridGenelF::TabloYerleiminiKaydet1Click() {
    if (TQZRXDBGrid* grid = FPopupComponent)
        SaveLayout(*grid);
}

void TK_QzRxDBGridGenelF::KayitliTabloYerlesiminiYukle1Click() {
    // OnCustomize is raised after loading so that listeners see the new layout.
    if (TQZRXDBGrid* grid = FPopupComponent) {
        grid->Load(LayoutFileName(*grid, QStringLiteral(".ini"), false));
        grid->OnCustomize(grid);
    }
}

void TK_QzRxDBGridGenelF::OrjinalTabloYerleiminiYukle1Click() {
    if (TQZRXDBGrid* grid = FPopupComponent) {
        // The "_o.ini" file of the same base name is read as the original layout.
        grid->Load(LayoutFileName(*grid, QStringLiteral("_o.ini"), false));
        grid->OnCustomize(grid);
    }
}

namespace {
QString ExportBase(const TQzGenelCmp* Genel) {
    if (!Genel)
        throw Exception(QStringLiteral("Dışa aktarım klasörü belirlenemedi."));
    // Exports go under TEMP\Temp, resolved against the program folder. Without a general component
    // an exception stops the export before anything is written.
    return ResolvePath(Genel->ProgramDizini(), QStringLiteral("TEMP\\Temp"));
}
} // namespace

void TK_QzRxDBGridGenelF::ExceleAktar1Click(QObject* Sender) {
    TQZRXDBGrid* grid = FPopupComponent;
    if (!grid)
        return;
    // The owner's OnExceleAktar runs first and receives ExcelSifreStr. The password is read only
    // after that call returns.
    if (FOwner)
        FOwner->OnExceleAktar(FOwner, grid, FOwner->ExcelSifreStr);
    const QString password = FOwner ? FOwner->ExcelSifreStr : QString();
    // The kind passed is 3 for the OpenOfficeAktar1 entry and 1 for any other sender.
    const int kind = Sender && Sender == Item(QStringLiteral("OpenOfficeAktar1")) ? 3 : 1;
    grid->ExcelAktar(ExportBase(QzGenel()), 0, kind, password);
}

void TK_QzRxDBGridGenelF::HTMLyeAktar1Click() {
    if (TQZRXDBGrid* grid = FPopupComponent)
        grid->HTMLAktar(ExportBase(QzGenel()));
}

void TK_QzRxDBGridGenelF::XMLAktar1Click() {
    if (TQZRXDBGrid* grid = FPopupComponent)
        grid->ExportToXML(ExportBase(QzGenel()));
}

void TK_QzRxDBGridGenelF::CokluSecim1Click() {
    // XOR toggles only the multi-select flag and leaves the other options as they are.
    if (TQZRXDBGrid* grid = FPopupComponent)
        grid->SetOptions(grid->Options() ^ dgMultiSelect);
}

void TK_QzRxDBGridGenelF::AltToplamClick() {
    // Shows the footer when it is missing or hidden, and hides it when it is visible.
    if (TQZRXDBGrid* grid = FPopupComponent)
        grid->SetQz_SummaryFooter(!(grid->SummaryFooter() && grid->SummaryFooter()->isVisible()));
}

namespace {
bool AskText(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
    QInputDialog dialog(Parent);
    dialog.setWindowTitle(Caption);
    dialog.setLabelText(Prompt);
    dialog.setTextValue(Value);
    // A cancelled dialog leaves Value unchanged and returns false.
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return false;
    Value = dialog.textValue();
    return true;
}

// The answer names a file in the program folder: it may not lead out of it.
QString PlainFileName(QString Name) {
    // Path separators and drive colons become underscores, and the names "." and ".." become "_".
    // For example, "../a:b" is saved as ".._a_b".
    for (QChar& c : Name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    return Name == QStringLiteral("..") || Name == QStringLiteral(".") ? QStringLiteral("_") : Name;
}
} // namespace

// A developer's tool: the dataset's fields as lines of a field-list file.
void TK_QzRxDBGridGenelF::AlanAl1Click() {
    TQZRXDBGrid* grid = FPopupComponent;
    if (!grid || !grid->DataSet())
        return;
    QString g, gd, d, dd;
    const QString caption = windowTitle();
    // Cancelling any of the four questions abandons the export before any line is built.
    if (!AskText(grid, caption, QStringLiteral("Grup Adı"), g) ||
        !AskText(grid, caption, QStringLiteral("Grup Adı Display"), gd) ||
        !AskText(grid, caption, QStringLiteral("DataSet Adı"), d) ||
        !AskText(grid, caption, QStringLiteral("DataSet Adı Display"), dd))
        return;
    TStringList lines;
    bool first = true;
    for (TField* field : grid->DataSet()->Fields()) {
        const TQzColumn* column = grid->GridColumns().FindField(field->FieldName());
        const QString title = column ? column->Look.TitleCaption : QString();
        // The first field's line carries all four answers, and later lines leave the display
        // columns empty. For example, with answers G, GD, D and DD, and fields ID (titled "No")
        // and AD (no column), the lines are "G|GD|D|DD|ID|No|" and "G||D||AD||".
        lines.Add(first ? QStringLiteral("%1|%2|%3|%4|%5|%6|").arg(g, gd, d, dd, field->FieldName(), title)
                        : QStringLiteral("%1||%2||%3|%4|").arg(g, d, field->FieldName(), title));
        first = false;
    }
    const TQzGenelCmp* genel = QzGenel();
    // Without a general component the file goes to C:/. The name is the DataSet display answer
    // made into a plain file name.
    const QString folder = genel ? genel->ProgramDizini() : QStringLiteral("C:/");
    lines.SaveToFile(folder + PlainFileName(dd) + QStringLiteral(".txt"));
}

// ---- column visibility

void TK_QzRxDBGridGenelF::ColVisibleFormAc(TQZRXDBGrid* QzRxDbGrid, int, int RowHeights) {
    // Only full-menu grids offer the column list. The grid is remembered in GccQzRxDbGrid for the
    // check and move handlers and for PopupClosed.
    if (!QzRxDbGrid || QzRxDbGrid->Qz_PopupMenuType != TQzGridPopupMenuType::gptFullMenu)
        return;
    GccQzRxDbGrid = QzRxDbGrid;
    QPoint p = QzRxDbGrid->mapToGlobal(QPoint(0, 0));
    const TQzColumns& columns = QzRxDbGrid->GridColumns();
    const int n = columns.Count();
    const QScreen* screen = QzRxDbGrid->screen() ? QzRxDbGrid->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // One past the bottom edge, because QRect::bottom() is inclusive.
    const int screenHeight = area.bottom() + 1;
    // Each line as high as the list draws it (its font, or its check box where that is higher) and as
    // wide as its check box and title.
    const QFontMetrics metrics = CheckListBoxCol->fontMetrics();
    const QStyle* style = CheckListBoxCol->style();
    const int lineHeight =
        std::max({14, metrics.height() + 2, style->pixelMetric(QStyle::PM_IndicatorHeight) + 2});
    // The frame, the panel's margins, and the pixel the list keeps free below its last line (a line
    // reaching its bottom edge goes to the next list column).
    const int frame = 2 * CheckListBoxCol->frameWidth() + 4 + 1;
    int widest = 0;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(columns.Items(i)->Look.TitleCaption));
    // All lines get the same width, taken from the widest title, so every list column is equally
    // wide.
    const int lineWidth = widest + style->pixelMetric(QStyle::PM_IndicatorWidth) + 16;
    // As few list columns as let the panel fit below the titles or above the grid; one line per
    // list column at most.
    int m = 1, h = 0;
    // Tries m = 1, 2, 3 and so on. The first height that fits below the titles puts the panel
    // there; failing that, one that fits above the grid puts it above; at m = n it stops below the
    // titles regardless. For example, 30 columns, lineHeight 20, frame 7, 400 pixels free below
    // and 300 above: m=1 needs 607 and fits neither way, while m=2 needs 307 and goes below.
    for (;; ++m) {
        h = static_cast<int>(std::ceil(double(std::max(n, 1)) / m)) * lineHeight + frame;
        if (p.y() + RowHeights + h < screenHeight) {
            p.ry() += RowHeights;
            break;
        }
        if (p.y() - area.top() >= h) {
            p.ry() -= h;
            break;
        }
        if (m >= n) {
            p.ry() += RowHeights;
            break;
        }
    }
    {
        // Signals are blocked while the list is refilled, so setting each check state does not run
        // CheckListBoxColClickCheck against the grid.
        const QSignalBlocker block(CheckListBoxCol);
        CheckListBoxCol->clear();
        for (int i = 0; i < n; ++i) {
            const TQzColumn* column = columns.Items(i);
            auto* item = new QListWidgetItem(column->Look.TitleCaption, CheckListBoxCol);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
            item->setCheckState(column->Visible() ? Qt::Checked : Qt::Unchecked);
            // Each line stores its column's logical index, so checks are applied by that index
            // rather than by list position.
            item->setData(Qt::UserRole, column->Logical());
            item->setSizeHint(QSize(lineWidth, lineHeight));
        }
    }
    // List columns wider than the screen: the panel takes the screen's width and a scroll bar.
    int width = lineWidth * m + frame;
    // When the list columns are wider than the screen, the panel is cut to the screen's width and
    // grows by the scroll bar's height. It is then pulled up so its bottom stays on screen, but
    // never above the area's top.
    const bool scrolls = width > area.width();
    CheckListBoxCol->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (scrolls) {
        width = area.width();
        h += style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, CheckListBoxCol);
        p.setY(std::max(area.top(), std::min(p.y(), screenHeight - h)));
    }
    PanelCol->resize(width, h);
    QzPopup1->PositionTasmaAyarla(PanelCol, p);
    QzPopup1->ShowPopup(PanelCol, p);
}

void TK_QzRxDBGridGenelF::CheckListBoxColClickCheck() {
    TQZRXDBGrid* grid = GccQzRxDbGrid;
    if (!grid)
        return;
    // Blocking signals keeps the read-back loop below from re-entering this handler through
    // itemChanged.
    const QSignalBlocker block(CheckListBoxCol);
    grid->BeginColumnsUpdate();
    for (int i = 0; i < CheckListBoxCol->count(); ++i) {
        QListWidgetItem* item = CheckListBoxCol->item(i);
        if (TQzColumn* column = grid->GridColumns().ByLogical(item->data(Qt::UserRole).toInt()))
            column->SetVisible(item->checkState() == Qt::Checked);
    }
    grid->EndColumnsUpdate();
    grid->OnCustomize(this);
    // The checks are read back from the columns after OnCustomize, so the list shows any
    // visibility the update or a listener changed.
    for (int i = 0; i < CheckListBoxCol->count(); ++i) {
        QListWidgetItem* item = CheckListBoxCol->item(i);
        if (TQzColumn* column = grid->GridColumns().ByLogical(item->data(Qt::UserRole).toInt()))
            item->setCheckState(column->Visible() ? Qt::Checked : Qt::Unchecked);
    }
}

void TK_QzRxDBGridGenelF::MoveColumnItem(int From, int To) {
    TQZRXDBGrid* grid = GccQzRxDbGrid;
    // Out-of-range or equal positions do nothing. Otherwise the list line and the grid column move
    // by the same From and To, matching the column order ColVisibleFormAc filled the list in.
    if (!grid || From < 0 || To < 0 || From >= CheckListBoxCol->count() || To >= CheckListBoxCol->count() ||
        From == To)
        return;
    const QSignalBlocker block(CheckListBoxCol);
    QListWidgetItem* item = CheckListBoxCol->takeItem(From);
    CheckListBoxCol->insertItem(To, item);
    CheckListBoxCol->setCurrentRow(To);
    grid->GridColumns().Move(From, To);
    grid->OnCustomize(this);
}

void TK_QzRxDBGridGenelF::PopupClosed(QObject* Closed) {
    // Only the closing of the column panel matters here. The summary chooser closes through the
    // same callback.
    if (Closed != PanelCol)
        return;
    TQZRXDBGrid* grid = GccQzRxDbGrid;
    if (!grid)
        return;
    // The column button's pressed state is cleared, and the grid and any child named
    // ColVisibleButton are repainted.
    grid->ColVisibleBtnState = false;
    grid->update();
    for (QWidget* child : grid->findChildren<QWidget*>(QStringLiteral("ColVisibleButton")))
        child->update();
    // The panel's grid also becomes the menu's grid, and its layout is saved as soon as the panel
    // closes.
    FPopupComponent = grid;
    SaveLayout(*grid);
}

// ---- footer statistic

void TK_QzRxDBGridGenelF::ShowSummaryChooser(TQZRXDBGrid& Grid, TQzFooterCalcEdit& Box) {
    GccQzRxDbGrid = &Grid;
    QzFooterCalcEdit = &Box;
    SummaryTypeList->clear();
    for (const char* name : {"Hiçbiri", "Toplamı", "Ortalaması", "Kayıt Sayısı", "Maksimum", "Minimum"})
        SummaryTypeList->addItem(Translate(QString::fromUtf8(name)));
    // The list row equals the box's TMathType value, so the names must stay in the enum's order,
    // with Hiçbiri at 0.
    SummaryTypeList->setCurrentRow(static_cast<int>(Box.MathType()));
    QzPopup1->ShowPopup(PanelSummaryType, &Box, TAlign::alBottom);
}

void TK_QzRxDBGridGenelF::SummaryTypeListClick(int Index) {
    // Rows past mtmin, the last accepted value, are ignored, and so is -1 when no row is given.
    if (Index < 0 || Index > static_cast<int>(TMathType::mtmin))
        return;
    if (QzFooterCalcEdit)
        QzFooterCalcEdit->SetMathType(static_cast<TMathType>(Index));
    QzPopup1->FormPopupClose();
    // The footer is recalculated after the popup closes so that it shows the newly chosen
    // statistic.
    if (GccQzRxDbGrid && GccQzRxDbGrid->SummaryFooter())
        GccQzRxDbGrid->SummaryFooter()->Calc();
}

// ---- memo

void TK_QzRxDBGridGenelF::ShowMemo(TQZRXDBGrid& Grid, TField& Field, const QString& Caption, bool ReadOnly,
                                   int Width, int Height) {
    // The memo is bound to the field only while the dialog is open, and unbound at the end.
    MemoBLOB->Bind(Grid.DataSource(), Field.FieldName());
    MemoBLOB->setReadOnly(ReadOnly);
    // A negative width or height keeps the panel's current size in that direction.
    PanelBLOB->resize(Width >= 0 ? Width : PanelBLOB->width(), Height >= 0 ? Height : PanelBLOB->height());
    QDialog dialog(Grid.window());
    dialog.setObjectName(QStringLiteral("MemoWindow"));
    dialog.setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    TLentWidget lent;
    const QSize size = PanelBLOB->size();
    // The panel is lent to the dialog's layout and given back afterward at the size the user left
    // it, so the next memo opens at that size unless a size is passed.
    lent.Lend(PanelBLOB, &dialog, layout);
    PanelBLOB->show();
    dialog.resize(size);
    MessagePresenter().Execute(dialog);
    const QSize kept = PanelBLOB->size();
    // Edits are written to the record after the dialog closes, however it was closed, but only
    // when the memo was editable.
    if (!ReadOnly)
        MemoBLOB->UpdateRecord();
    lent.GiveBack();
    PanelBLOB->resize(kept);
    MemoBLOB->Bind(nullptr, QString());
}

// ---- the table of the menu, in its order

namespace {
const std::vector<TDef::TItemDef>& ItemDefs() {
    using F = TK_QzRxDBGridGenelF;
    using G = TQZRXDBGrid;
    // builtin wraps a form method that takes no arguments. command wraps a TQzGridCommands run on
    // the grid and sender of the click.
    auto builtin = [](void (F::*Method)()) { return [Method](F& Form, G&, QObject*) { (Form.*Method)(); }; };
    auto command = [](TQzGridCommand Command) {
        return [Command](F&, G& Grid, QObject* Sender) { RunCommand(Command, Grid, Sender); };
    };
    // Order here is menu order within each level. A child may sit anywhere in the table, because
    // AddItems scans all of it for each parent. Only named separators, such as AlToplamCizgi, can
    // be shown or hidden.
    static const std::vector<TDef::TItemDef> defs{
        {"GridArrange1", "Tablo Yerleşimi", nullptr, TKind::Submenu, {}, {}},
        {"TabloYerleiminiKaydet1",
         "Tablo Yerleşimini Kaydet",
         "GridArrange1",
         TKind::Item,
         {},
         builtin(&F::TabloYerleiminiKaydet1Click)},
        {"KayitliTabloYerlesiminiYukle1",
         "Kayıtlı Tablo Yerleşimini Yükle",
         "GridArrange1",
         TKind::Item,
         {},
         builtin(&F::KayitliTabloYerlesiminiYukle1Click)},
        {"", "-", "GridArrange1", TKind::Separator, {}, {}},
        {"OrjinalTabloYerleiminiYukle1",
         "Orjinal Tablo Yerleşimini Yükle",
         "GridArrange1",
         TKind::Item,
         {},
         builtin(&F::OrjinalTabloYerleiminiYukle1Click)},
        {"", "-", nullptr, TKind::Separator, {}, {}},
        {"DisaAktar1", "Aktar", nullptr, TKind::Submenu, {}, {}},
        {"ExceleAktar1",
         "Excel' e Aktar",
         "DisaAktar1",
         TKind::Item,
         {},
         [](F& Form, G&, QObject* Sender) { Form.ExceleAktar1Click(Sender); }},
        {"OpenOfficeAktar1",
         "Open Office Aktar",
         "DisaAktar1",
         TKind::Item,
         {},
         [](F& Form, G&, QObject* Sender) { Form.ExceleAktar1Click(Sender); }},
        {"ExceleAktar2", "Excel'e Formatlı Aktar", "DisaAktar1", TKind::Item, TQzGridCommand::FormattedExport,
         command(TQzGridCommand::FormattedExport)},
        {"ExceleAktar3", "Excel'e Formatlı Aktar (Detaylı)", "DisaAktar1", TKind::Item,
         TQzGridCommand::FormattedExportDetailed, command(TQzGridCommand::FormattedExportDetailed)},
        {"", "-", "DisaAktar1", TKind::Separator, {}, {}},
        {"HTMLyeAktar1", "HTML' ye Aktar", "DisaAktar1", TKind::Item, {}, builtin(&F::HTMLyeAktar1Click)},
        {"XMLAktar1", "XML'e Aktar", "DisaAktar1", TKind::Item, {}, builtin(&F::XMLAktar1Click)},
        {"", "-", "DisaAktar1", TKind::Separator, {}, {}},
        {"ExceldenAktar1", "Excel' den Aktar", "DisaAktar1", TKind::Item, TQzGridCommand::SpreadsheetImport,
         command(TQzGridCommand::SpreadsheetImport)},
        {"GrafikRaporu", "Grafik Raporu", nullptr, TKind::Submenu, {}, {}},
        {"GrfOnizleme", "Grafik Raporu Önizleme", "GrafikRaporu", TKind::Item, TQzGridCommand::GraphicPreview,
         command(TQzGridCommand::GraphicPreview)},
        {"", "-", "GrafikRaporu", TKind::Separator, {}, {}},
        {"GrfEkle", "Yeni Grafik Raporu Ekle", "GrafikRaporu", TKind::Item, TQzGridCommand::GraphicAdd,
         command(TQzGridCommand::GraphicAdd)},
        {"GrfTasarla", "Kayıtlı Grafik Raporu Tasarla", "GrafikRaporu", TKind::Item,
         TQzGridCommand::GraphicDesign, command(TQzGridCommand::GraphicDesign)},
        {"GrfSil", "Grafik Raporu Sil", "GrafikRaporu", TKind::Item, TQzGridCommand::GraphicDelete,
         command(TQzGridCommand::GraphicDelete)},
        {"SeciliCikti1", "Seçili Çıktı", nullptr, TKind::Item, TQzGridCommand::SelectedOutput,
         [](F&, G& Grid, QObject*) { Grid.SeciliCikti(); }},
        {"", "-", nullptr, TKind::Separator, {}, {}},
        {"CokluSecim1", "Çoklu Seçim", nullptr, TKind::Item, {}, builtin(&F::CokluSecim1Click)},
        {"Ozelletir1", "Özelleştir", nullptr, TKind::Item, TQzGridCommand::Customize,
         [](F& Form, G& Grid, QObject*) {
             // The form's general component is handed to the grid before Customize runs.
             Grid.SetQzGenel1(Form.QzGenel());
             Grid.Customize();
         }},
        {"TabCustomize1", "Tab Sıralaması Özelleştir", nullptr, TKind::Item, TQzGridCommand::TabOrder,
         [](F&, G& Grid, QObject*) { Grid.ExecuteTabOrderDialog(); }},
        {"", "-", nullptr, TKind::Separator, {}, {}},
        {"AltToplam", "Alt Toplamı Göster", nullptr, TKind::Item, {}, builtin(&F::AltToplamClick)},
        {"AlToplamCizgi", "-", nullptr, TKind::Separator, {}, {}},
        {"TamEkran1", "Tam Ekran", nullptr, TKind::Item, TQzGridCommand::FullScreen,
         command(TQzGridCommand::FullScreen)},
        {"", "-", nullptr, TKind::Separator, {}, {}},
        {"AlanAl1", "****** Alan Al ******", nullptr, TKind::Item, {}, builtin(&F::AlanAl1Click)},
    };
    return defs;
}
} // namespace
