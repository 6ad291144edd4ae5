/*
 * A single-line edit with an "..." tool button in its right end; line breaks are taken out of its
 * text whether typed, set or pasted, and Enter is accepted by the edit.
 */
#include "foundation/widgets/qz_btn_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace {
QString WithoutLineBreaks(QString s) {
    return s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}
} // namespace

TQzBtnEdit::TQzBtnEdit(QWidget* AParent, TComponent* AOwner)
    : QLineEdit(AParent), TComponent(AOwner), FButton(new QToolButton(this)) {
    FButton->setCursor(Qt::PointingHandCursor);
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus);
    // The setText in RemoveLineBreaks fires textChanged again, but that second pass finds no
    // breaks and stops.
    connect(this, &QLineEdit::textChanged, this, [this] { RemoveLineBreaks(); });
}

QString TQzBtnEdit::GetTanim() const {
    return QStringLiteral("Düğmeli metin kutusu");
}

int TQzBtnEdit::ButtonWidth() const {
    return FButton->isVisibleTo(this) ? FButton->width() : 0;
}

void TQzBtnEdit::RemoveLineBreaks() {
    const QString current = text();
    if (current.contains(QLatin1Char('\r')) || current.contains(QLatin1Char('\n'))) {
        const int cursor = cursorPosition();
        setText(WithoutLineBreaks(current));
        // Clamped because the text has become shorter.
        setCursorPosition(std::min(cursor, int(text().size())));
    }
}

void TQzBtnEdit::Paste() {
    if (isReadOnly()) {
        QLineEdit::paste();
        return;
    }
    const QString clip = WithoutLineBreaks(QApplication::clipboard()->text());
    const QString current = text();
    // A selection is replaced, otherwise the clip is inserted at the cursor: "abcd" with the
    // cursor at 2 and a clip of "X\nY" gives "abXYcd" and a cursor at 4.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    setText(WithoutLineBreaks(current.left(start) + clip + current.mid(start + length)));
    setCursorPosition(start + int(clip.size()));
}

void TQzBtnEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Focus from a left mouse press keeps the click's cursor position instead of selecting all.
    if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}

void TQzBtnEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    QLineEdit::keyPressEvent(e);
    // Accepted, so the key does not travel on to the parent widget.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        e->accept();
}

void TQzBtnEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const int side = height();
    // A square button as high as the edit in its right end; the right text margin keeps the text
    // from running under it.
    FButton->setGeometry(width() - side, 0, side, side);
    setTextMargins(0, 0, side, 0);
}
