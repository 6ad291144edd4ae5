/*
 * Runs the grid's find window as one lazily made, process-wide dialog that ShowFor points at a
 * grid before showing it. F3 and F2 are window-wide actions mirrored by push buttons, and the
 * Kapat action doubles as a stop button while a search runs. Each search goes through the held
 * TQzGridSearch, which also holds the grid pointer the window reads back through DBGrid. After
 * each search a short single-shot timer brings the grid's form forward. Keys typed before the
 * window is active are rerouted into the search text by a temporary application-wide filter.
 */
#include "ui/grid/dialogs/qzdg_find_dialog_f.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/grid_parent_form.h"
#include "ui/grid/editors/qz_single_line_paste.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/mdi_forms.h"
#include "ui/shell/ui_text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Weak pointer to the single window: it turns null if the window is destroyed, so Instance then
// makes a new one.
QPointer<TQZDG_FindDialogF> gInstance;

// Makes a button that triggers the action and copies the action's text and enabled state on each
// change signal, so Find and EditChange only ever touch the actions. autoDefault is off so no
// button becomes the one Enter would press.
QPushButton* ActionButton(QAction* Action, QWidget* Parent) {
    auto* button = new QPushButton(Parent);
    button->setAutoDefault(false);
    button->setText(Action->text());
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, button, [button, Action] {
        button->setText(Action->text());
        button->setEnabled(Action->isEnabled());
    });
    return button;
}

// Keys typed right after Ctrl+F still reach the grid's window until the window manager has given the find
// window the focus: until then they go to the search text, never into the cell's editor. Ends once the
// find window is active or hidden, or a click elsewhere shows the user has gone on.
class TTypedAhead : public QObject {
public:
    // Parented to the find window so it is deleted with it; the filter is installed on the whole
    // application because the stray keys arrive at the grid's window, not at the dialog.
    TTypedAhead(TQZDG_FindDialogF& Find, QWidget* From) : QObject(&Find), FFind(Find), FFrom(From) {
        qApp->installEventFilter(this);
    }

protected:
    // Returns true only for key events aimed at the grid's window, which are swallowed there after
    // a copy goes to the search edit; every other event passes on untouched.
    bool eventFilter(QObject* Watched, QEvent* e) override {
        if (FDone)
            return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        switch (e->type()) {
        case QEvent::WindowActivate:
        case QEvent::Hide:
            if (Watched == &FFind)
                Done();
            return false;
        case QEvent::MouseButtonPress:
            if (widget && widget->window() != &FFind)
                Done();
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!widget || !FFrom || widget->window() != FFrom)
                return false;
            const auto* key = static_cast<QKeyEvent*>(e);
            // A fresh event is sent because e is swallowed here; the copy keeps the native codes,
            // text, autorepeat and count, so the edit sees the same keystroke.
            QKeyEvent copy(e->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                           key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                           key->count());
            QApplication::sendEvent(FFind.EditFIND, &copy);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // FDone is set first so events arriving before the deferred delete pass straight through;
    // deleteLater avoids deleting the filter from inside its own eventFilter call.
    void Done() {
        FDone = true;
        deleteLater();
    }

    TQZDG_FindDialogF& FFind;
    QPointer<QWidget> FFrom;
    bool FDone = false;
};
} // namespace

TQZDG_FindDialogF& TQZDG_FindDialogF::Instance() {
    if (!gInstance)
        gInstance = new TQZDG_FindDialogF;
    return *gInstance;
}

TQZDG_FindDialogF* TQZDG_FindDialogF::Existing() {
    return gInstance;
}

// No parent and kept above other windows, so it stays reachable over whichever grid window it
// serves.
TQZDG_FindDialogF::TQZDG_FindDialogF() : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("QZDG_FindDialogF"));
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    setFont(font);
    Label1 = new QLabel(this);
    EditFIND = new QLineEdit(this);
    EditFIND->setObjectName(QStringLiteral("EditFIND"));
    // The dialog's own eventFilter turns Enter in the edit into a forward search.
    EditFIND->installEventFilter(this);
    TQzSingleLinePaste::Install(EditFIND); // a cell copied with its line end finds what it shows
    FindNext = new QAction(this);
    FindNext->setObjectName(QStringLiteral("FindNext"));
    FindNext->setShortcut(Qt::Key_F3);
    FindPrior = new QAction(this);
    FindPrior->setObjectName(QStringLiteral("FindPrior"));
    FindPrior->setShortcut(Qt::Key_F2);
    Kapat = new QAction(this);
    Kapat->setObjectName(QStringLiteral("Kapat"));
    // WindowShortcut lets F3 and F2 work anywhere in this window; the actions must be added to the
    // dialog because they sit in no menu.
    for (QAction* action : {FindNext, FindPrior, Kapat}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(FindNext, &QAction::triggered, this, [this] { SafeCall([&] { Find(true); }); });
    connect(FindPrior, &QAction::triggered, this, [this] { SafeCall([&] { Find(false); }); });
    connect(Kapat, &QAction::triggered, this, [this] { SafeCall([&] { KapatExecute(); }); });
    BtnNext = ActionButton(FindNext, this);
    BtnPrior = ActionButton(FindPrior, this);
    BtnKapat = ActionButton(Kapat, this);
    // Single-shot timer whose delay Find picks per result; TimerTick is its handler.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { SafeCall([&] { TimerTick(); }); });
    connect(EditFIND, &QLineEdit::textChanged, this, [this] { SafeCall([&] { EditChange(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnPrior);
    buttons->addWidget(BtnKapat);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EditFIND);
    layout->addLayout(buttons);
}

// Prefers the grid's own component and falls back to GlobalQzGenel when there is no grid or the
// grid has none; the result can still be null, which Find checks.
TQzGenelCmp* TQZDG_FindDialogF::Genel() const {
    TQZRXDBGrid* grid = DBGrid();
    return grid && grid->QzGenel1() ? grid->QzGenel1() : GlobalQzGenel;
}

QString TQZDG_FindDialogF::Text(const QString& Value) const {
    return UiText(Value, Genel());
}

void TQZDG_FindDialogF::ShowFor(TQZRXDBGrid& Grid) {
    // Rewires only on a change of grid: the old grid's connections to this window are dropped so
    // its destruction no longer hides the window, and the search is repointed.
    if (DBGrid() != &Grid) {
        if (DBGrid())
            disconnect(DBGrid(), nullptr, this, nullptr);
        FSearch.SetGrid(&Grid);
        // A grid that goes while the window shows for it closes the window.
        connect(&Grid, &QObject::destroyed, this, [this] { hide(); });
    }
    show();
    raise();
    activateWindow();
    // Deleting through the QPointer is harmless when the filter is already gone, and keeps at most
    // one filter rerouting keys.
    delete FTypedAhead.data(); // one that waits still for another grid's window
    // When activation took effect at once there are no stray keys to catch, so no filter is made.
    if (!isActiveWindow())
        FTypedAhead = new TTypedAhead(*this, Grid.window());
}

void TQZDG_FindDialogF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Texts are refreshed on every show because Genel follows the current grid. EditChange is
    // called explicitly since clearing an already empty edit emits no textChanged.
    SafeCall([&] {
        setWindowTitle(Text(QStringLiteral("Metin Ara")));
        Label1->setText(Text(QStringLiteral("Aranacak Kelime")));
        FindNext->setText(Text(QStringLiteral("Sonrakini Bul")));
        FindPrior->setText(Text(QStringLiteral("Öncekini Bul")));
        Kapat->setText(Text(QStringLiteral("Kapat")));
        EditFIND->setFocus();
        EditFIND->clear();
        EditChange();
    });
}

void TQZDG_FindDialogF::EditChange() {
    // Whitespace-only text disables both searches; the search object is told of every change.
    const bool text = !EditFIND->text().trimmed().isEmpty();
    FindNext->setEnabled(text);
    FindPrior->setEnabled(text);
    FSearch.TextChanged();
}

// Enter in the edit searches forwards.
bool TQZDG_FindDialogF::eventFilter(QObject* Watched, QEvent* e) {
    if (Watched == EditFIND && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Return and Enter are eaten even when FindNext is disabled, so they never reach the
        // dialog's default-button handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (FindNext->isEnabled())
                FindNext->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, e);
}

void TQZDG_FindDialogF::Find(bool Forward) {
    // A new search is ignored while one runs. The QPointer below detects the window being
    // destroyed during the search or its message box.
    if (FSearch.Finding() || !DBGrid())
        return;
    const QPointer<TQZDG_FindDialogF> self(this);
    // While searching, the close action reads "Dur" because KapatExecute then stops the search
    // instead of closing.
    Kapat->setText(Text(QStringLiteral("Dur")));
    bool found = false;
    try {
        // The first move writes what the grid's editor holds, or is refused for it with its box.
        found = Forward ? FSearch.FindNext(EditFIND->text()) : FSearch.FindPrior(EditFIND->text());
    } catch (...) {
        if (self)
            Kapat->setText(Text(QStringLiteral("Kapat")));
        throw;
    }
    if (!self)
        return;
    Kapat->setText(Text(QStringLiteral("Kapat")));
    if (!DBGrid())
        return; // the grid went away during the search
    if (!found) {
        // The message may run a nested event loop in which the window can be destroyed, hence the
        // second check.
        if (TQzGenelCmp* genel = Genel())
            genel->MesajBilgi(Text(QStringLiteral("Aranan kelime bulunamadı.")), 2, this);
        if (!self)
            return;
    }
    // The grid's form comes forward 10 ms after a hit, 2000 ms after a miss.
    Timer1->start(found ? 10 : 2000);
}

void TQZDG_FindDialogF::KapatExecute() {
    // While a search runs, Esc and the button only stop it; otherwise QDialog::reject hides the
    // window.
    if (FSearch.Finding())
        FSearch.Stop();
    else
        QDialog::reject();
}

void TQZDG_FindDialogF::reject() {
    // Esc reaches reject, so it goes through the same stop-or-close choice.
    KapatExecute();
}

// Closing the window (its title bar) stops a search that runs.
void TQZDG_FindDialogF::closeEvent(QCloseEvent* e) {
    FSearch.Stop();
    // The timer is stopped too, so a pending TimerTick cannot bring the grid forward after
    // closing.
    Timer1->stop();
    e->accept();
}

// The window with the found record comes forward.
void TQZDG_FindDialogF::TimerTick() {
    Timer1->stop();
    // Visibility and the grid are checked again because either may have changed during the delay.
    if (isVisible() && DBGrid())
        PostFormForward(GridParentForm(DBGrid()));
}
