/*
 * Implements the tab bar widget. It owns the tab list (FTabs), the geometry bound to that list
 * (FGeometry), the look, the interaction state and the search helper. The tab methods change FTabs
 * and then, as each needs, recompute the layout, scroll the active unpinned tab into view in
 * scroll mode, request a repaint and fire OnTabChange. Painting lays the tabs out again and
 * renders a whole picture through TSmartTabsPainter, with the image and custom-draw events passed
 * in as hooks. Until the constructor finishes, InCreate suppresses repaints and AddObject's
 * tab-change event.
 */
#include "ui/tabs/qz_smart_tabs.h"

#include "platform/safe_call.h"
#include "ui/tabs/smart_tabs_form_event_control.h"
#include "ui/tabs/smart_tabs_painter.h"
#include "ui/tabs/smart_tabs_search.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace {
// Milliseconds since the first call, from a steady clock started lazily on that call; it is
// TickCount's default, which tests can replace.
uint64_t SteadyTickCount() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint64_t>(clock.elapsed());
}
} // namespace

TQzSmartTabs::TQzSmartTabs(QWidget* AParent, TComponent* AOwner)
    : QWidget(AParent), TComponent(AOwner), TickCount(SteadyTickCount) {
    setObjectName(QStringLiteral("QzSmartTabs"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(FGeometry.TabOffsetTop + 26);
    resize(150, height());

    FScrollTimer = new QTimer(this);
    // While running, the scroll timer moves the strip one step every 25 ms, in the direction held
    // in FState.ScrollLeft.
    FScrollTimer->setInterval(25);
    connect(FScrollTimer, &QTimer::timeout, this,
            [this] { SafeCall([this] { ScrollStep(FState.ScrollLeft ? -1 : 1); }); });
    FHintTimer = new QTimer(this);
    FHintTimer->setInterval(20);
    connect(FHintTimer, &QTimer::timeout, this, [this] { SafeCall([this] { HintTimerTick(); }); });

    // TabAreaWidth falls back to the full width while FSearch is still null.
    FSearch = std::make_unique<TSmartTabsSearch>(this);
    InCreate = false;
}

TQzSmartTabs::~TQzSmartTabs() {
    if (&TUiServices::SmartTabs() == this)
        TUiServices::SetSmartTabs(nullptr);
    FSearch.reset();
}

QSize TQzSmartTabs::sizeHint() const {
    return QSize(400, FGeometry.TabOffsetTop + 26);
}

// ---- tabs

void TQzSmartTabs::AddForm(QWidget* AForm) {
    // Null forms and forms that already have a tab are ignored; the hook created here adds and
    // activates the tab in its own constructor.
    if (!AForm || FindTabIndex(AForm) >= 0)
        return;
    new QzSmartTabsU::TFormEventControl(AForm, this);
}

int TQzSmartTabs::AddObject(const QString& ATab, QObject* AObject) {
    const int index = FTabs.Add(ATab, AObject);
    // The new tab always becomes active. In scroll mode an unpinned one is brought into view after
    // the strip is reset to its start.
    FTabs.ActiveTab = FTabs.Count() - 1;
    if (FGeometry.ScrollMode && !FTabs.TabPinned(index)) {
        CalcTabLayout();
        ScrollActiveIntoView(true);
    }
    Repaint();
    if (!InCreate)
        TabChanged();
    return index;
}

void TQzSmartTabs::InsertObj(int AIndex, const QString& ATab, QObject* AObject) {
    // Only an existing index is accepted, so this cannot append. The tab may be moved to keep the
    // pinned tabs in front, and the position where it ends up becomes active.
    if (!FTabs.InRange(AIndex))
        return;
    const int at = FTabs.InsertKeepingPinnedFirst(AIndex, ATab, AObject);
    FTabs.ActiveTab = at;
    CalcTabLayout();
    if (FGeometry.ScrollMode && !FTabs.TabPinned(at))
        ScrollActiveIntoView(at == FTabs.Count() - 1);
    Repaint();
    TabChanged();
}

void TQzSmartTabs::DeleteTab(int AIndex) {
    if (!FTabs.InRange(AIndex))
        return;
    FTabs.Delete(AIndex);
    // Keeps the active index in range; deleting the last remaining tab leaves it at -1, and a hot
    // index past the end is cleared.
    if (FTabs.ActiveTab >= FTabs.Count())
        FTabs.ActiveTab = FTabs.Count() - 1;
    if (FState.HotIdx >= FTabs.Count())
        FState.HotIdx = -1;
    TabChanged();
    if (FTabs.Count() == 0)
        FTabs.PinnedTabs = 0;
    CalcTabLayout();
    if (FGeometry.ScrollMode && FTabs.InRange(FTabs.ActiveTab) && !FTabs.TabPinned(FTabs.ActiveTab))
        ScrollActiveIntoView(FTabs.ActiveTab == FTabs.Count() - 1);
    Repaint();
}

bool TQzSmartTabs::DeleteTab(QObject* AObject) {
    const int index = FindTabIndex(AObject);
    if (index < 0)
        return false;
    DeleteTab(index);
    return true;
}

bool TQzSmartTabs::ActiveTabObj(QObject* AObject) {
    const int index = FindTabIndex(AObject);
    if (index < 0)
        return false;
    SetActiveTab(index);
    return true;
}

bool TQzSmartTabs::ReplaceTitle(const QString& ATitle, QObject* AObject) {
    const int index = FindTabIndex(AObject);
    if (index < 0)
        return false;
    // A pinned tab's stored string carries the prefix, so the new title is rebuilt that way before
    // comparing; an unchanged title causes no repaint.
    if (FTabs.Strings(index) != (FTabs.TabPinned(index) ? FTabs.PinnedStr + ATitle : ATitle)) {
        FTabs.SetTabName(index, ATitle);
        Repaint();
    }
    return true;
}

void TQzSmartTabs::SetTabName(int AIndex, const QString& AName) {
    FTabs.SetTabName(AIndex, AName);
    Repaint();
}

void TQzSmartTabs::PinTab(int AIndex) {
    if (FTabs.PinTab(AIndex))
        Repaint();
}

void TQzSmartTabs::UnPinTab(int AIndex) {
    if (FTabs.UnPinTab(AIndex))
        Repaint();
}

void TQzSmartTabs::SetActiveTab(int Value) {
    if (FTabs.InRange(Value)) {
        FTabs.ActiveTab = Value;
        if (FGeometry.ScrollMode && !FTabs.TabPinned(Value))
            ScrollActiveIntoView(Value == FTabs.Count() - 1);
        Repaint();
        TabChanged();
        return;
    }
    // An out-of-range value resets the active index to 0 and repaints without firing OnTabChange.
    FTabs.ActiveTab = 0;
    if (FGeometry.ScrollMode && FTabs.PinnedTabs == 0 && FTabs.Count() > 0)
        ScrollActiveIntoView(false);
    Repaint();
}

QStringList TQzSmartTabs::Tabs() const {
    QStringList list;
    for (int i = 0; i < FTabs.Count(); ++i)
        list << FTabs.Strings(i);
    return list;
}

void TQzSmartTabs::SetTabs(const QStringList& Value) {
    FTabs.Clear();
    for (const QString& s : Value)
        FTabs.Add(s, nullptr);
    CalcTabLayout();
    // Every object becomes null; the active index is clamped to the new last tab, so an empty list
    // gives -1.
    FTabs.ActiveTab = std::min(FTabs.ActiveTab, FTabs.Count() - 1);
    Repaint();
    TabChanged();
}

void TQzSmartTabs::ScrollActiveIntoView(bool FromStart) {
    if (FromStart)
        FGeometry.SetScrollOff(0);
    // Geometry scrolls by strip index, which counts unpinned tabs only: with 2 pinned tabs, active
    // tab 5 is strip tab 3.
    FGeometry.ScrollIntoView(FTabs.ActiveTab - FTabs.PinnedTabs);
}

void TQzSmartTabs::TabChanged() {
    if (OnTabChange)
        OnTabChange(this);
}

// ---- options

void TQzSmartTabs::SetTabOffset(int Value) {
    FGeometry.TabOffset = Value;
    Repaint();
}

void TQzSmartTabs::SetPinnedStr(const QString& Value) {
    FTabs.PinnedStr = Value;
    Repaint();
}

void TQzSmartTabs::SetLook(const std::function<void(TSmartTabsLook&)>& Change) {
    Change(FLook);
    Repaint();
}

void TQzSmartTabs::SetImages(QList<QPixmap>* Value) {
    FImages = Value;
    Repaint();
}

// ---- layout and painting

int TQzSmartTabs::TabAreaWidth() const {
    return FSearch ? FSearch->TabAreaRight(width()) : width();
}

void TQzSmartTabs::CalcTabLayout() {
    // The look's button and close-glyph switches are copied into the geometry before each layout,
    // because the geometry reads only its own fields.
    FGeometry.ShowButton = FLook.ShowButton;
    FGeometry.AutoHideClose = FLook.AutoHideClose;
    FGeometry.CalcTabLayout(TabAreaWidth(), height());
}

void TQzSmartTabs::Repaint() {
    if (!InCreate)
        update();
}

QImage TQzSmartTabs::Background() const {
    QImage bmp(size(), QImage::Format_ARGB32);
    // A transparent bar starts from the colour of its parent's background role, or its own when it
    // has no parent.
    if (FLook.Transparent) {
        // What lies under the bar: its parent's background.
        const QWidget* under = parentWidget() ? parentWidget() : this;
        bmp.fill(under->palette().color(under->backgroundRole()));
    } else {
        bmp.fill(ColorOf(FLook.ColorBackground, 0));
    }
    return bmp;
}

QImage TQzSmartTabs::RenderPicture() {
    CalcTabLayout();
    TSmartTabsPainter::THooks hooks;
    hooks.Images = FImages;
    if (OnGetImageIndex)
        hooks.ImageIndex = [this](int index) {
            int image = -1;
            OnGetImageIndex(this, index, image);
            return image;
        };
    if (OnCustomDraw)
        hooks.CustomDraw = [this](QPainter& p, int index, int state, const QString& caption, const QRect& r) {
            OnCustomDraw(this, p, index, state, caption, r);
        };
    const TSmartTabsPainter painter(FTabs, FGeometry, FLook, FState, font(),
                                    palette().color(QPalette::Window), std::move(hooks));
    return TSmartTabsPainter::ToScreen(painter.Paint(Background()));
}

void TQzSmartTabs::paintEvent(QPaintEvent*) {
    QImage picture;
    SafeCall([&] { picture = RenderPicture(); });
    QPainter p(this);
    p.drawImage(0, 0, picture);
}

void TQzSmartTabs::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The search box is placed first because the tab area width, and so the layout, depends on it;
    // setting the active tab again scrolls it back into view and fires OnTabChange.
    SafeCall([this] {
        FSearch->PlaceBox();
        CalcTabLayout();
        if (FTabs.Count() > 0 && FTabs.ActiveTab != -1)
            SetActiveTab(FTabs.ActiveTab);
    });
}

void TQzSmartTabs::SearchBoxChanged() {
    // The box changes the tab area width, so the tabs are laid out again.
    CalcTabLayout();
    Repaint();
}

// ---- search

QMenuBar* TQzSmartTabs::Qz_MainMenu() const {
    // These accessors forward to the search helper, which exists from the constructor until the
    // destructor resets it.
    return FSearch->MainMenu();
}
void TQzSmartTabs::SetQz_MainMenu(QMenuBar* Value) {
    FSearch->SetMainMenu(Value);
}
TMyComboEdit* TQzSmartTabs::Qz_AramaBtnEdit() const {
    return FSearch->Box();
}
bool TQzSmartTabs::Qz_AramaVisible() const {
    return FSearch->Wanted();
}
void TQzSmartTabs::SetQz_AramaVisible(bool Value) {
    FSearch->SetWanted(Value);
}
void TQzSmartTabs::RefreshData() {
    FSearch->RefreshData();
}
void TQzSmartTabs::AramaDurumAyarla(bool AEnable) {
    FSearch->AramaDurumAyarla(AEnable);
}
