/*
 * Shows another window's grid as a read-only full-screen copy that uses the same data source, with
 * a bottom bar for text size and an automatic refresh interval. SetGrid must run once before the
 * window is shown. It copies the source grid's painting, columns and footer, records each column's
 * width and font size, then loads and applies the saved interval and font size for that grid. The
 * bar's buttons and spin box go through SafeCall into ChangeFontSize and ApplyInterval, and the
 * timer goes into Refresh. The destructor writes the current interval and font size back under the
 * same key prefix.
 */
#include "ui/grid/dialogs/k_qz_rx_db_grid_tam_ekran_f.h"

#include "data/db/query.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/grid_parent_form.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int MinuteMs = 60000;

// Reads Name's value from the settings list as an integer. A missing key, an empty value or text
// that is not a whole number gives Default: " 7 " gives 7, "abc" gives Default.
int IntValue(const TStringList& List, const QString& Name, int Default) {
    bool ok = false;
    const int value = List.Values(Name).trimmed().toInt(&ok);
    return ok ? value : Default;
}

// A sunken vertical line that separates the groups of controls on the bottom bar.
QFrame* Bevel(QWidget* Parent) {
    auto* bevel = new QFrame(Parent);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}
} // namespace

// Builds the grid and the bar under it. No settings are applied until SetGrid, so the interval
// starts at 0 and the timer stays stopped.
TK_QzRXDBGridTamEkranF::TK_QzRXDBGridTamEkranF(QWidget* Parent) : QDialog(Parent) {
    SetName(QStringLiteral("K_QzRXDBGridTamEkranF"));
    // Frameless and sized to the primary screen's full geometry rather than its available area;
    // with no primary screen the default geometry stays.
    setWindowFlag(Qt::FramelessWindowHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());

    QZRXDBGrid1 = new TQZRXDBGrid(this, this);
    QZRXDBGrid1->SetName(QStringLiteral("QZRXDBGrid1"));
    // The titles keep their font when the cells' text grows.
    // (Each attribute set on its own, so that none follows the grid's font.)
    QFont titleFont = QZRXDBGrid1->horizontalHeader()->font();
    titleFont.setFamily(QStringLiteral("Tahoma"));
    titleFont.setPointSize(titleFont.pointSize());
    QZRXDBGrid1->horizontalHeader()->setFont(titleFont);
    QFont indicatorFont = QZRXDBGrid1->verticalHeader()->font();
    indicatorFont.setPointSize(indicatorFont.pointSize());
    QZRXDBGrid1->verticalHeader()->setFont(indicatorFont);

    sPanel1 = new QWidget(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    QFont bold = sPanel1->font();
    bold.setFamily(QStringLiteral("Tahoma"));
    bold.setBold(true);
    sPanel1->setFont(bold);
    Label1 = new QLabel(sPanel1);
    sSpinEdit1 = new QSpinBox(sPanel1);
    sSpinEdit1->setObjectName(QStringLiteral("sSpinEdit1"));
    // 0 to 30 minutes, where 0 means no automatic refresh; SetGrid clamps a stored value into this
    // range.
    sSpinEdit1->setRange(0, 30);
    sSpinEdit1->setValue(0);
    // Text-only, auto-raised tool buttons; the standard icon is set, but this button style does
    // not show it.
    auto button = [this](const char* Name, QStyle::StandardPixmap Icon, const QString& Text) {
        auto* b = new QToolButton(sPanel1);
        b->setObjectName(QString::fromLatin1(Name));
        b->setText(Text);
        b->setIcon(style()->standardIcon(Icon));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        return b;
    };
    SpeedButtonBuyult = button("SpeedButtonBuyult", QStyle::SP_ArrowUp, QStringLiteral("+"));
    sSpeedButton2 = button("sSpeedButton2", QStyle::SP_ArrowDown, QStringLiteral("−"));
    sSpeedButton1 = button("sSpeedButton1", QStyle::SP_DialogCloseButton, QStringLiteral("✕"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    // The leading stretch pushes the bar's content to the right: label and spin box, then enlarge
    // and shrink, then close, with bevels between the groups.
    auto* bar = new QHBoxLayout(sPanel1);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->addStretch();
    bar->addWidget(Label1);
    bar->addWidget(sSpinEdit1);
    bar->addWidget(Bevel(sPanel1));
    bar->addWidget(SpeedButtonBuyult);
    bar->addWidget(sSpeedButton2);
    bar->addWidget(Bevel(sPanel1));
    bar->addWidget(sSpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch factor 1 gives the grid all the height the bar does not use.
    layout->addWidget(QZRXDBGrid1, 1);
    layout->addWidget(sPanel1);

    // Each click moves one point from the first column's current font size.
    connect(SpeedButtonBuyult, &QToolButton::clicked, this, [this] { SafeCall([&] { ChangeFontSize(1); }); });
    connect(sSpeedButton2, &QToolButton::clicked, this, [this] { SafeCall([&] { ChangeFontSize(-1); }); });
    connect(sSpeedButton1, &QToolButton::clicked, this, &QDialog::reject);
    connect(sSpinEdit1, &QSpinBox::valueChanged, this,
            [this](int Minutes) { SafeCall([&] { ApplyInterval(Minutes); }); });
    // A failed refresh (a lost connection) is reported on every tick; the timer keeps running.
    connect(Timer1, &QTimer::timeout, this, [this] { SafeCall([&] { Refresh(); }); });
    Translate();
}

// The timer stops first, so no refresh fires during destruction. Without FList, SetGrid never ran
// and there is no key prefix, so nothing is saved. Otherwise the file is written back with all the
// keys it was loaded with, plus this grid's two values.
TK_QzRXDBGridTamEkranF::~TK_QzRXDBGridTamEkranF() {
    Timer1->stop();
    if (!FList)
        return;
    SafeCall([&] {
        FList->SetValues(FKeyPrefix + QStringLiteral("_Interval"), QString::number(sSpinEdit1->value()));
        FList->SetValues(FKeyPrefix + QStringLiteral("_FontSize"), QString::number(FFontSize));
        FList->SaveToFile(SettingsFileName());
    });
}

// Runs from the constructor while FQzGenel is still null, and again from SetGrid once the
// component is known, so the texts are looked up through it.
void TK_QzRXDBGridTamEkranF::Translate() {
    Label1->setText(UiText(QStringLiteral("Otomatik Yenileme Süresi (dakika)"), FQzGenel));
    SpeedButtonBuyult->setToolTip(UiText(QStringLiteral("Büyült"), FQzGenel));
    sSpeedButton2->setToolTip(UiText(QStringLiteral("Küçült"), FQzGenel));
    sSpeedButton1->setToolTip(UiText(QStringLiteral("Kapat"), FQzGenel));
}

// Falls back to the global component when none was given. With neither, the name is empty and
// SetGrid skips loading.
QString TK_QzRXDBGridTamEkranF::SettingsFileName() const {
    const TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel;
    return genel ? genel->GridDizini() + QStringLiteral("GridFullScreen.Ini") : QString();
}

QString TK_QzRXDBGridTamEkranF::KeyPrefix() const {
    return FKeyPrefix;
}

// Only a TQZRXDBGrid is accepted; any other grid leaves the window unprepared.
void TK_QzRXDBGridTamEkranF::SetGrid(IQzDataGrid* Grid, TQzGenelCmp* Genel) {
    if (auto* grid = dynamic_cast<TQZRXDBGrid*>(Grid))
        SetGrid(grid, Genel);
}

void TK_QzRXDBGridTamEkranF::SetGrid(TQZRXDBGrid* aGrid, TQzGenelCmp* aQzGenel) {
    FGrid = aGrid;
    FQzGenel = aQzGenel;
    FKeyPrefix = GridParentFormClassName(aGrid) + QLatin1Char('_') + aGrid->Name();
    // The copy paints as the source does, shows its columns and footer, and changes nothing.
    QZRXDBGrid1->OnGetCellParams = aGrid->WindowCellParams();
    QZRXDBGrid1->FooterFormClassName =
        aGrid->FooterFormClassName.isEmpty() ? aGrid->OwnerClassName() : aGrid->FooterFormClassName;
    QZRXDBGrid1->SetDataSource(aGrid->DataSource());
    QZRXDBGrid1->SetDefaultPopupMenu(false);
    QZRXDBGrid1->SetPopupMenu(nullptr);
    QZRXDBGrid1->SetReadOnly(true);
    QZRXDBGrid1->GridColumns().SetStates(aGrid->GridColumns().States());
    QZRXDBGrid1->SetQzGenel1(aQzGenel); // the copy's own layout files, named after this window
    // Base widths are taken after the columns get the source's states and before any font change.
    // Every later ApplyFontSize therefore scales from these values, and repeated steps do not
    // compound rounding.
    FBaseWidths.clear();
    for (int i = 0; i < QZRXDBGrid1->GridColumns().Count(); ++i) {
        const TQzColumn* column = QZRXDBGrid1->GridColumns().Items(i);
        FBaseWidths.insert(column->FieldName(), {column->Width(), column->Look.Font.pointSize()});
    }
    QZRXDBGrid1->SetQz_SummaryFooter(aGrid->Qz_SummaryFooter());
    Translate();

    // A fresh list on each call. A missing file leaves it empty, and both values then take their
    // defaults.
    FList = std::make_unique<TStringList>();
    const QString file = SettingsFileName();
    if (!file.isEmpty() && QFileInfo::exists(file))
        FList->LoadFromFile(file);
    // A stored interval outside the spin box's range is clamped: 45 becomes 30, and -3 becomes 0.
    const int interval = std::clamp(IntValue(*FList, FKeyPrefix + QStringLiteral("_Interval"), 0),
                                    sSpinEdit1->minimum(), sSpinEdit1->maximum());
    {
        // The blocker stops setValue from reaching ApplyInterval before the font is applied; the
        // interval is applied explicitly at the end.
        const QSignalBlocker block(sSpinEdit1);
        sSpinEdit1->setValue(interval);
    }
    ApplyFontSize(IntValue(*FList, FKeyPrefix + QStringLiteral("_FontSize"), DefaultFontSize()));
    ApplyInterval(interval);
}

// The first column's point size stands for the whole grid, because ApplyFontSize gives every
// column the same size; with no columns the result is 12.
int TK_QzRXDBGridTamEkranF::DefaultFontSize() const {
    const TQzColumns& columns = QZRXDBGrid1->GridColumns();
    if (columns.Count() == 0)
        return 12;
    return columns.Items(0)->Look.Font.pointSize();
}

// The columns widen and narrow with their text, from the widths they came with, so that larger text
// is not cut off; the titles keep their font.
void TK_QzRXDBGridTamEkranF::ApplyFontSize(int Size) {
    Size = std::max(1, Size);
    // The per-column changes sit between BeginColumnsUpdate and EndColumnsUpdate, which must stay
    // paired.
    QZRXDBGrid1->BeginColumnsUpdate();
    FFontSize = Size;
    TQzColumns& columns = QZRXDBGrid1->GridColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TQzColumn* column = columns.Items(i);
        column->Look.Font.setPointSize(Size);
        const auto base = FBaseWidths.constFind(column->FieldName());
        // Columns unknown to SetGrid, or with a base font size of 0, keep their width. Otherwise
        // the width is the base width times Size over the base size, rounded to nearest, at least
        // 4: a column 120 wide at 8 points becomes (120*12+4)/8 = 180 at 12 points.
        if (base != FBaseWidths.constEnd() && base->second > 0)
            column->SetWidth(std::max(4, (base->first * Size + base->second / 2) / base->second));
    }
    QZRXDBGrid1->EndColumnsUpdate();
    QFont font = QZRXDBGrid1->font();
    font.setPointSize(Size);
    QZRXDBGrid1->setFont(font); // the font of columns made anew
    // Row height follows the new font: its line height plus 6 pixels.
    QZRXDBGrid1->SetDefaultRowHeight(QFontMetrics(font).height() + 6);
    QZRXDBGrid1->viewport()->update();
}

// With no columns nothing happens, since DefaultFontSize would then give 12 whatever the current
// size is.
void TK_QzRXDBGridTamEkranF::ChangeFontSize(int Delta) {
    if (QZRXDBGrid1->GridColumns().Count() > 0)
        ApplyFontSize(DefaultFontSize() + Delta);
}

// Negative minutes count as 0, and 30 minutes gives 1,800,000 ms. Setting the interval of a
// running QTimer restarts it, so each change begins a full new period.
void TK_QzRXDBGridTamEkranF::ApplyInterval(int Minutes) {
    Timer1->setInterval(std::max(0, Minutes) * MinuteMs);
    if (Minutes > 0)
        Timer1->start();
    else
        Timer1->stop();
}

// Uses the source grid's dataset while that grid exists, and the copy's own dataset after it is
// gone.
void TK_QzRXDBGridTamEkranF::Refresh() {
    TDataSet* ds = FGrid ? FGrid->DataSet() : QZRXDBGrid1->DataSet();
    // A record being edited in the source window is not thrown away by a refresh.
    if (!ds || FRefreshing || ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
        return;
    // The window can be destroyed while the query reopens, so self is checked before members are
    // touched. TDone clears FRefreshing only if the window still exists, and it also runs when
    // Open throws. FRefreshing stops a tick that arrives during a refresh from starting another.
    const QPointer<TK_QzRXDBGridTamEkranF> self(this);
    FRefreshing = true;
    struct TDone {
        QPointer<TK_QzRXDBGridTamEkranF> Window;
        ~TDone() {
            if (Window)
                Window->FRefreshing = false;
        }
    } done{self};
    // A query's parameter values are copied before Close and assigned back, so it reopens with the
    // same values. Any other active dataset is refreshed in place; an inactive one is left alone.
    if (auto* query = dynamic_cast<TQuery*>(ds)) {
        const TParams params = query->Params();
        query->Close();
        query->Params().AssignValues(params);
        query->Open();
    } else if (ds->Active()) {
        ds->Refresh();
    }
    if (self)
        ApplyFontSize(FFontSize); // columns the reopening made anew
}

// Runs the window modally through MessagePresenter and returns its result.
int TK_QzRXDBGridTamEkranF::Execute() {
    return MessagePresenter().Execute(*this);
}

// The window lives on the stack, so its destructor saves the settings as soon as Execute returns.
void TK_QzRXDBGridTamEkranF::Show(TQZRXDBGrid& Grid, TQzGenelCmp* Genel) {
    TK_QzRXDBGridTamEkranF window;
    window.SetGrid(&Grid, Genel);
    window.Execute();
}
