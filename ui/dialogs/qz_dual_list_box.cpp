/*
 * Runs the two-list choosing window: items are offered in the left list and chosen in the right,
 * and they move between the lists by buttons, the space bar or a drag onto the other list. Each
 * list keeps its items in case-blind order through AddSorted. Each list is linked to its partner,
 * which is the only drag source it accepts. A drop runs the window's MoveSelected for the
 * partner's selection, and every move ends in SetButtons, which enables a button only when it has
 * something to move. FormShow must run after QzDualListDialog is set, and it fills both lists from
 * that dialog.
 */
#include "ui/dialogs/qz_dual_list_box.h"

#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/dialogs/qz_dual_list_dialog.h"
#include "ui/shell/ui_text.h"

#include <QApplication>
#include <QCollator>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

namespace {
// Case-blind, in the user's language, as the original's sorted lists.
bool Before(const QString& a, const QString& b) {
    // Built once, on the first call, and then shared by all later comparisons.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

// The title of the first top-level QMainWindow; it is empty when there is none, and then FormShow
// keeps the window's own title.
QString MainFormCaption() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w->windowTitle();
    return QString();
}
} // namespace

// ExtendedSelection allows several items to be picked with Shift and Ctrl. The copy default keeps
// Qt from deleting the dragged items in the source list.
TDualListBox::TDualListBox(QWidget* AParent) : QListWidget(AParent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Inserts before the first item that Text sorts ahead of, so equal texts go after the ones already
// there. With "a","c", adding "b" passes "a" (at=1) and stops at "c", giving "a","b","c".
void TDualListBox::AddSorted(const QString& Text) {
    int at = 0;
    while (at < count() && !Before(Text, item(at)->text()))
        ++at;
    insertItem(at, Text);
}

// In the order shown, which is sorted order.
QStringList TDualListBox::Texts() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << item(i)->text();
    return texts;
}

// Only the partner list is accepted as a source, so a drag within the same list or from another
// widget is refused.
void TDualListBox::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == Partner)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TDualListBox::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() == Partner)
        e->acceptProposedAction();
    else
        e->ignore();
}

// The base handler is never called, so the dragged data inserts nothing itself. The items come
// from the partner's current selection through OnDropFromPartner.
void TDualListBox::dropEvent(QDropEvent* e) {
    if (e->source() != Partner) {
        e->ignore();
        return;
    }
    // The move removes the items itself; the drag must not remove them a second time.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    SafeCall([this] {
        if (OnDropFromPartner)
            OnDropFromPartner();
    });
}

// The geometry is fixed in pixels to match the fixed window size.
TQzDualListBoxF::TQzDualListBoxF(QWidget* AParent) : QDialog(AParent), TComponent(nullptr) {
    setObjectName(QStringLiteral("QzDualListBoxF"));
    setFixedSize(419, 320);
    QZFormHeader1 = new TQZFormHeader(this, this);
    QZFormHeader1->SetName(QStringLiteral("QZFormHeader1"));
    QZFormHeader1->setGeometry(0, 0, 419, 30);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 33, 403, 4);
    Label1 = new QLabel(this);
    Label1->setGeometry(11, 39, 180, 16);
    Label2 = new QLabel(this);
    Label2->setGeometry(227, 39, 180, 16);
    ListBox1 = new TDualListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(11, 57, 180, 219);
    ListBox2 = new TDualListBox(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setGeometry(227, 57, 180, 219);
    // The partners are linked both ways. Each list's drop callback moves from the other list into
    // itself.
    ListBox1->Partner = ListBox2;
    ListBox2->Partner = ListBox1;
    ListBox1->OnDropFromPartner = [this] { MoveSelected(ListBox2, ListBox1); };
    ListBox2->OnDropFromPartner = [this] { MoveSelected(ListBox1, ListBox2); };

    // Buttons are not auto-default, so Enter reaches OkBtn, which is the default button.
    auto button = [this](const QString& text, int y, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(196, y, 26, 26);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        return b;
    };
    IncBtn = button(QStringLiteral(">"), 90, "IncBtn");
    IncAllBtn = button(QStringLiteral(">>"), 120, "IncAllBtn");
    ExclBtn = button(QStringLiteral("<"), 170, "ExclBtn");
    ExclAllBtn = button(QStringLiteral("<<"), 200, "ExclAllBtn");
    OkBtn = new QPushButton(UiText(QStringLiteral("Tamam")), this);
    OkBtn->setGeometry(141, 283, 130, 30);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(UiText(QStringLiteral("İptal")), this);
    CancelBtn->setGeometry(277, 283, 130, 30);

    connect(IncBtn, &QPushButton::clicked, this,
            [this] { SafeCall([this] { MoveSelected(ListBox1, ListBox2); }); });
    connect(ExclBtn, &QPushButton::clicked, this,
            [this] { SafeCall([this] { MoveSelected(ListBox2, ListBox1); }); });
    connect(IncAllBtn, &QPushButton::clicked, this,
            [this] { SafeCall([this] { MoveAll(ListBox1, ListBox2); }); });
    connect(ExclAllBtn, &QPushButton::clicked, this,
            [this] { SafeCall([this] { MoveAll(ListBox2, ListBox1); }); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists refresh the buttons when their selection changes. Their key presses pass through
    // eventFilter for the space bar.
    for (QListWidget* list : {static_cast<QListWidget*>(ListBox1), static_cast<QListWidget*>(ListBox2)}) {
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
        list->installEventFilter(this);
    }
}

// Empty OK and Cancel captions from the dialog keep the window's own texts. Both lists are cleared
// and refilled sorted, so the caller's order does not matter, and duplicates are kept.
void TQzDualListBoxF::FormShow() {
    const QString caption = MainFormCaption();
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!QzDualListDialog)
        return;
    const IDualListDialog& d = *QzDualListDialog;
    QZFormHeader1->SetTitle(d.Title);
    Label1->setText(d.Label1Caption);
    Label2->setText(d.Label2Caption);
    if (!d.Caption_BtnOK.isEmpty())
        OkBtn->setText(d.Caption_BtnOK);
    if (!d.Caption_BtnCnc.isEmpty())
        CancelBtn->setText(d.Caption_BtnCnc);
    ListBox1->clear();
    ListBox2->clear();
    for (const QString& s : d.List1)
        ListBox1->AddSorted(s);
    for (const QString& s : d.List2)
        ListBox2->AddSorted(s);
    if (d.Genel && d.Genel->FileSearch)
        d.Genel->ControlDilYukle(this);
    // Runs last, once the lists are filled.
    SetButtons();
}

// The single-item moves need a selection, and the move-all buttons need at least one item.
void TQzDualListBoxF::SetButtons() {
    const bool left = ListBox1->count() > 0;
    const bool right = ListBox2->count() > 0;
    IncBtn->setEnabled(left && !ListBox1->selectedItems().isEmpty());
    IncAllBtn->setEnabled(left);
    ExclBtn->setEnabled(right && !ListBox2->selectedItems().isEmpty());
    ExclAllBtn->setEnabled(right);
}

// Rescans from the start after each move, because takeItem shifts the rows behind it. To must be a
// TDualListBox, because of the cast.
void TQzDualListBoxF::MoveSelected(QListWidget* From, QListWidget* To) {
    auto* to = static_cast<TDualListBox*>(To);
    int first = -1;
    for (;;) {
        int selected = -1;
        for (int i = 0; i < From->count() && selected < 0; ++i)
            if (From->item(i)->isSelected())
                selected = i;
        if (selected < 0)
            break;
        if (first < 0)
            first = selected;
        to->AddSorted(From->item(selected)->text());
        // With a,b,c,d and b,c selected: first=1, b moves, then c (now row 1) moves, leaving a,d.
        delete From->takeItem(selected);
    }
    From->setFocus();
    From->clearSelection();
    if (From->count() > 0) {
        // Row first now holds the item after the moved ones: d in the example above. The clamp
        // handles a move that ended at the list's end, and first=-1 (nothing selected) turns into
        // row 0.
        const int index = std::min(std::max(first, 0), From->count() - 1);
        From->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    SetButtons();
}

// After selectAll the first selected row is 0.
void TQzDualListBoxF::MoveAll(QListWidget* From, QListWidget* To) {
    From->selectAll();
    MoveSelected(From, To);
}

// Space moves a list's selection only when the matching button is enabled, that is when something
// is selected, and then the key is consumed. In every other case the key goes on as usual.
bool TQzDualListBoxF::eventFilter(QObject* Watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        if (Watched == ListBox1 && IncBtn->isEnabled()) {
            SafeCall([this] { MoveSelected(ListBox1, ListBox2); });
            return true;
        }
        if (Watched == ListBox2 && ExclBtn->isEnabled()) {
            SafeCall([this] { MoveSelected(ListBox2, ListBox1); });
            return true;
        }
    }
    return QDialog::eventFilter(Watched, e);
}
