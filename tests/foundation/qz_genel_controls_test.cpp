// The control, menu and grid helpers and the sizing and placing of windows.
#include "foundation/widgets/combo_drop_down.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/ui_services.h"
#include "platform/string_list.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Indices are 1-based like spreadsheet columns: 27 rolls over to AA and 703 to AAA, while 0 has no
// name and gives an empty string.
TEST(GenelGrids, SpreadsheetColumnNames) {
    const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                                                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(TQzGenelCmp::GridCollNameBul(index), QString::fromLatin1(name)) << index;
}

// A grid as the helpers see it: a list of columns.
struct TColumnGrid : IQzDataGrid {
    // Each field becomes a column with default settings, which leaves every column visible at the
    // start.
    explicit TColumnGrid(const QStringList& Fields) {
        for (const QString& field : Fields) {
            TQzGridColumn column;
            column.FieldName = field;
            Columns.push_back(column);
        }
    }
    void SetQzGenel1(TQzGenelCmp*) override {}
    QString GetSelectedFilterCode(const QString&) const override { return {}; }
    // Lists field names in column order and marks hidden columns with a trailing dash, so a single
    // comparison shows both visibility and removals.
    QStringList Shown() const {
        QStringList fields;
        for (const TQzGridColumn& column : Columns)
            fields << column.FieldName + (column.Visible ? "" : "-");
        return fields;
    }
};

TEST(GenelGrids, ColumnsFoundHiddenAndRemovedByField) {
    TColumnGrid grid({"ID", "ADI", "KAYDEDEN", "ADI", "KAYIT_TARIHI"});
    // With two ADI columns the lookup answers the first, index 1, and the comparison is case
    // sensitive.
    EXPECT_EQ(TQzGenelCmp::GriddeAlanBulIndex(&grid, "ADI", false), 1);
    EXPECT_EQ(TQzGenelCmp::GriddeAlanBulIndex(&grid, "adi", false), -1); // exact names
    EXPECT_EQ(TQzGenelCmp::GriddeAlanBulCol(&grid, "KAYDEDEN"), &grid.Columns[2]);
    TQzGenelCmp::GriddeAlanSakla(&grid, "ADI", false);
    EXPECT_EQ(grid.Shown(), (QStringList{"ID", "ADI-", "KAYDEDEN", "ADI", "KAYIT_TARIHI"}));
    // With the flag set, the hidden ADI at index 1 is passed over and the visible one at 3 is
    // returned.
    EXPECT_EQ(TQzGenelCmp::GriddeAlanBulIndex(&grid, "ADI", true), 3);
    TQzGenelCmp::GriddeAlanSakla(&grid, "ADI", true); // the user's visibility, which is always on
    EXPECT_EQ(grid.Shown(), (QStringList{"ID", "ADI", "KAYDEDEN", "ADI", "KAYIT_TARIHI"}));
    // The list variant hides every column whose field is named, including both ADI duplicates.
    TQzGenelCmp::GriddeAlanSaklaA(&grid, {"ADI", "ID"}, false);
    EXPECT_EQ(grid.Shown(), (QStringList{"ID-", "ADI-", "KAYDEDEN", "ADI-", "KAYIT_TARIHI"}));
    // Removal takes out every matching column, both ADI copies included, and an unknown name such
    // as YOK is ignored.
    TQzGenelCmp::GriddeAlanSil(&grid, {"KAYDEDEN", "ADI", "YOK"});
    EXPECT_EQ(grid.Shown(), (QStringList{"ID-", "KAYIT_TARIHI"}));
}

TEST(GenelControls, TabSheetAccelerators) {
    // Captions of one form in order, with the accelerator each gets.
    const std::pair<const char*, const char*> sheets[] = {
        {"Genel", "&Genel"}, {"Gelir", "G&elir"}, {"Ayar", "A&yar"},     // A is never chosen
        {"Şube", "Ş&ube"},   {"Ölçü", "Ö&lçü"},   {"İçerik", "İçe&rik"}, // nor Turkish letters or used ones
        {"GE", "G&E"},       {"X", "&X"},         {"Xy", "&Xy"},         // one character is not recorded
        {"ÇŞ", "ÇŞ&"},       {"Aa ", "Aa &"},     {"gy", "g&y"},         // the last one is taken though used
    };
    // used collects the chosen accelerator letters across calls. For example, Gelir cannot take G,
    // which Genel already took, so it gets e; İçerik passes over İ and ç, and over e from Gelir,
    // to reach r.
    QString used;
    for (const auto& [caption, expected] : sheets)
        EXPECT_EQ(TQzGenelCmp::TabSheetAccelerator(QString::fromUtf8(caption), used),
                  QString::fromUtf8(expected))
            << caption;
    EXPECT_EQ(used, "GeyulrEXy");
}

TEST(GenelControls, PanelPopupStaysOnTheWorkArea) {
    const QRect work(0, 0, 1000, 800);
    const QSize popup(200, 100);
    // Traces with a 10-pixel margin: at x 900, 900 + 200 passes 1000, so x becomes 1000 − 200 − 10
    // = 790. Below a control at 750 the popup would end past 800, so it is lifted to 800 − 100 −
    // 10 = 690. That still overlaps the control, so it goes above it at 750 − 100 − 1 = 649. For
    // the control at 795, 690 no longer overlaps and is kept.
    const struct {
        QRect control;
        QPoint at;
    } cases[] = {
        {{100, 100, 50, 20}, {100, 121}}, // one pixel below the control
        {{900, 100, 50, 20}, {790, 121}}, // pulled in from the right edge
        {{100, 750, 50, 20}, {100, 649}}, // over the bottom edge and the control: above it
        {{100, 795, 50, 3}, {100, 690}},  // over the bottom edge, lifted clear of the control
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQzGenelCmp::PanelPopupPosition(c.control, popup, work), c.at) << c.control.y();
}

// Every window test gets a 1000 by 700 main form registered as MainForm, the size that
// FormBoyutlandir measures against.
struct GenelWindows : ::testing::Test {
    TQzGenelCmp genel;
    QWidget main;
    void SetUp() override {
        main.resize(1000, 700);
        genel.MainForm = &main;
    }
};

// The fitting modes give width 1000 − 5 = 995. The height drops by 28 without a tab menu and by 35
// with one. afgtSigdir keeps a height already taller than the main form. afgtOrjBoyut subtracts
// the scroll-bar extent plus 5 and 20 and pins the old size as the minimum. afgtNull keeps the
// size. Every mode moves the form to the origin and fires the event once, five times in all.
TEST_F(GenelWindows, FormBoyutlandirArithmetic) {
    int events = 0;
    genel.OnFormBoyutlandir = [&](QWidget*, TQzFormGosterimTipi, bool) { ++events; };
    QWidget tabs;
    tabs.resize(100, 30);
    const int scrollBar = main.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const struct {
        TQzFormGosterimTipi mode;
        QObject* tabMenu;
        QSize before, after;
    } cases[] = {
        {TQzFormGosterimTipi::afgtSigdirBaslikGizle, nullptr, {400, 300}, {995, 700 - 28}},
        {TQzFormGosterimTipi::afgtSigdirBaslikGizle, &tabs, {400, 300}, {995, 700 - 35}},
        {TQzFormGosterimTipi::afgtSigdir, nullptr, {400, 900}, {995, 900}}, // taller: keeps its height
        {TQzFormGosterimTipi::afgtOrjBoyut,
         nullptr,
         {400, 300},
         {1000 - scrollBar - 5, 700 - scrollBar - 20}},
        {TQzFormGosterimTipi::afgtNull, nullptr, {400, 300}, {400, 300}},
    };
    for (const auto& c : cases) {
        QWidget form;
        form.move(50, 60);
        form.resize(c.before);
        genel.TabMenu = c.tabMenu;
        genel.FormBoyutlandir(&form, c.mode, false);
        EXPECT_EQ(form.size(), c.after) << int(c.mode);
        EXPECT_EQ(form.pos(), QPoint(0, 0));
        if (c.mode == TQzFormGosterimTipi::afgtOrjBoyut) {
            EXPECT_EQ(form.minimumSize(), c.before);
        }
        if (c.mode == TQzFormGosterimTipi::afgtSigdirBaslikGizle) {
            // The hide-title fitting mode also clears the close button hint from the window flags.
            EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
        }
    }
    EXPECT_EQ(events, 5);
}

// Answers every message box and keeps its text.
class TBoxTexts : public IMessagePresenter {
public:
    // Installs itself as the message presenter for its own lifetime and uninstalls itself on
    // destruction, so no real box is shown during a test.
    TBoxTexts() { SetMessagePresenter(this); }
    ~TBoxTexts() override { SetMessagePresenter(nullptr); }
    // Returns Ok without showing anything, recording the text only of dialogs that are QMessageBox
    // instances.
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
            Texts << box->text();
        return QMessageBox::Ok;
    }
    QStringList Texts;
};

TEST_F(GenelWindows, AssignObjectCopiesNamedPropertiesAndStopsAtAMissingOne) {
    TBoxTexts boxes;
    QLineEdit source;
    source.setToolTip("ipucu");
    source.setEnabled(false);
    QPushButton first, second;
    // All three names exist on both a line edit and a push button, so every target is updated and
    // no message box is raised.
    genel.AssignObject(&source, true, {"toolTip", "text", "enabled"}, {&first, &second});
    for (QPushButton* button : {&first, &second}) {
        EXPECT_EQ(button->toolTip(), "ipucu");
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(boxes.Texts.isEmpty());
    QPushButton third;
    // Renk is not a property of the line edit, so the copy stops there and one message reaches the
    // presenter.
    genel.AssignObject(&source, true, {"toolTip", "Renk", "enabled"}, {&third});
    EXPECT_EQ(third.toolTip(), "ipucu");
    EXPECT_TRUE(third.isEnabled()); // the names after the missing one are skipped
    EXPECT_EQ(boxes.Texts, QStringList{"Renk property not found."});
}

TEST_F(GenelWindows, FindersWalkFramesAndOwners) {
    TComponent form;
    auto* edit = new TQzOwned<QLineEdit>(&form);
    edit->SetName("EditKOD");
    auto* frame = new TFrame(&form);
    frame->SetName("FR_Adres1");
    auto* framed = new TQzOwned<QLineEdit>(frame);
    framed->SetName("EditIL");
    // The search enters the frame the form owns to reach EditIL, and matches names exactly, so
    // editil finds nothing.
    EXPECT_EQ(TQzGenelCmp::FindComponent(&form, "EditIL"), framed);
    EXPECT_EQ(TQzGenelCmp::FindComponent(&form, "editil"), nullptr);
    EXPECT_EQ(TQzGenelCmp::FindComponent(&form, "FR_Adres1"), nullptr); // frames are entered, not matched
    EXPECT_EQ(TQzGenelCmp::FindComponent(&form, "EditKOD"), edit);

    TQzGenelCmp owner;
    auto* ownFrame = new TFrame(&owner);
    auto* inFrame = new TQzOwned<QAction>(ownFrame, nullptr);
    inFrame->SetName("ActKaydet");
    // Unlike the static FindComponent, _FindComponent matched actkaydet against ActKaydet, looking
    // through a frame owned by the component itself.
    EXPECT_EQ(owner._FindComponent("actkaydet"), inFrame);
    delete inFrame;
    delete ownFrame;
    delete framed;
    delete frame;
    delete edit;
}

TEST_F(GenelWindows, ComboDropDownWidthFollowsTheWidestItem) {
    QWidget form;
    auto* combo = new QComboBox(&form);
    // With no items the dropped width stays 0.
    TQzGenelCmp::ComboBoxAutoDropDownWidht(combo);
    EXPECT_EQ(ComboDroppedWidth(combo), 0);
    combo->addItems({"kısa", "çok daha uzun bir kalem", "orta uzunluk"});
    const QFontMetrics metrics(form.font());
    TQzGenelCmp::ComboBoxAutoDropDownWidht(combo);
    // The width is the widest item's advance in the form's font plus 40 pixels.
    EXPECT_EQ(ComboDroppedWidth(combo), metrics.horizontalAdvance("çok daha uzun bir kalem") + 40);

    // A combo box with a handler of its own keeps it.
    int own = 0;
    // SetComboDropDown installs a handler of the combo box's own, and opening the popup calls it
    // once.
    SetComboDropDown(combo, [&](QComboBox*) { ++own; });
    EXPECT_TRUE(HasComboDropDown(combo));
    form.show();
    combo->showPopup();
    EXPECT_EQ(own, 1);
    combo->hidePopup();
}

TEST_F(GenelWindows, KeyPressKontrol) {
    QWidget form;
    auto* combo = new QComboBox(&form);
    combo->addItems({"a", "b"});
    auto* edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    edit->setFocus();
    // A single quote is swallowed by nulling the key, while an ordinary letter passes unchanged.
    QChar key = u'\'';
    TQzGenelCmp::KeyPressKontrol(&form, key);
    EXPECT_TRUE(key.isNull());
    key = u'x';
    TQzGenelCmp::KeyPressKontrol(&form, key);
    EXPECT_EQ(key, u'x');
    key = u'\r';
    TQzGenelCmp::KeyPressKontrol(&form, key);
    EXPECT_TRUE(key.isNull()); // on to the next control

    // With the list dropped down, Enter is left alone, so the combo box can take it.
    combo->setFocus();
    combo->showPopup();
    key = u'\r';
    TQzGenelCmp::KeyPressKontrol(&form, key);
    EXPECT_EQ(key, u'\r'); // the dropped-down list takes it
    combo->hidePopup();
}

TEST_F(GenelWindows, ToolBarNarrowerThanItsParentIsLeftAlone) {
    QWidget parent;
    parent.resize(800, 100);
    auto* bar = new QToolBar(&parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction("Kaydet");
    bar->addAction("Yazdır");
    parent.show();
    // Two short buttons fit easily in an 800-wide parent, so their size is left as it was.
    const QSize before = bar->widgetForAction(bar->actions().first())->size();
    TQzGenelCmp::SetToolBarWidth(bar);
    EXPECT_EQ(bar->widgetForAction(bar->actions().first())->size(), before);

    parent.resize(120, 100);
    bar->addAction("Çok uzun bir düğme yazısı");
    bar->adjustSize();
    TQzGenelCmp::SetToolBarWidth(bar);
    auto* cut = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().last()));
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->text().endsWith("..")) << cut->text().toStdString();
    // Once the bar outgrows a 120-wide parent, each of the three buttons is cut to (120 − 10) / 3
    // = 36 pixels and its text is shortened to end in two dots.
    EXPECT_EQ(cut->width(), (120 - 10) / 3);
}

TEST_F(GenelWindows, PopupMenuKnowsTheButtonItWasOpenedFor) {
    QWidget parent;
    auto* bar = new QToolBar(&parent);
    bar->addAction("Bir");
    bar->addAction("İki");
    bar->addAction("Üç");
    parent.show();
    QMenu menu;
    // A menu without the PopupComponent property maps to no widget.
    EXPECT_EQ(TQzGenelCmp::PopupMenuToPopupComponent(&menu), nullptr);
    QWidget* second = bar->widgetForAction(bar->actions()[1]);
    menu.setProperty("PopupComponent", QVariant::fromValue<QObject*>(bar));
    // With a tool bar as the component and a global point over the second button, that button is
    // answered.
    menu.setProperty("PopupPoint", bar->mapToGlobal(QPoint(second->x(), 30)));
    EXPECT_EQ(TQzGenelCmp::PopupMenuToPopupComponent(&menu), second);
    // A point left of every button still gives a button, the last one here, rather than null.
    menu.setProperty("PopupPoint", bar->mapToGlobal(QPoint(-50, 0)));
    EXPECT_EQ(TQzGenelCmp::PopupMenuToPopupComponent(&menu), bar->widgetForAction(bar->actions()[2]));

    auto* edit = new QLineEdit(&parent);
    // ShowPopupMenu records the edit it was opened for, so the later lookup answers that edit
    // directly.
    TQzGenelCmp::ShowPopupMenu(&menu, edit);
    EXPECT_EQ(TQzGenelCmp::PopupMenuToPopupComponent(&menu), edit);
    menu.hide();
}

TEST_F(GenelWindows, DocumentBadgesAreMadeOncePerCount) {
    QList<QPixmap> images;
    QPixmap plain(32, 32);
    plain.fill(Qt::white);
    images << plain;
    QAction action;
    // A count of 0 leaves the action on the base image 0 and adds nothing to the list.
    genel.MakeFileImageIcon(nullptr, "B1", &action, &images, 0, 0);
    EXPECT_EQ(action.property("ImageIndex").toInt(), 0);
    // A nonzero count appends one badge image built on the base image and points the action at it.
    genel.MakeFileImageIcon(nullptr, "B1", &action, &images, 0, 3);
    EXPECT_EQ(images.size(), 2);
    EXPECT_EQ(action.property("ImageIndex").toInt(), 1);
    const QImage badge = images[1].toImage();
    EXPECT_EQ(QColor(badge.pixel(24, 7)).red(), 255); // the red ellipse at the top right
    // Away from the badge, pixels are copied unchanged from the base image.
    EXPECT_EQ(badge.pixel(2, 30), plain.toImage().pixel(2, 30));
    // A second item with the same count, 3, reuses image 1; the new count 12 makes a third image,
    // so the list ends with three.
    genel.MakeFileImageIcon(nullptr, "B2", &action, &images, 0, 3);
    genel.MakeFileImageIcon(nullptr, "B3", &action, &images, 0, 12);
    EXPECT_EQ(images.size(), 3);
    EXPECT_EQ(action.property("ImageIndex").toInt(), 2);
}

} // namespace
