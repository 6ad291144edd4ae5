/*
 * Turns every way text enters a QLineEdit from outside into an insertion of SingleLineText. An
 * event filter owned by the edit catches the paste keys, the context menu, the middle button and
 * drops. Clipboard edits from keys and from the menu run through one method, ClipboardEdit. Other
 * events pass on to the edit untouched.
 */
#include "ui/grid/editors/qz_single_line_paste.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>

QString SingleLineText(const QString& Text) {
    static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    // Splits on CR, LF and the Unicode line and paragraph separators. It keeps the first line that
    // is not blank once control characters are removed: "\n  \nAB\tC" gives "ABC". If every line
    // is blank the result is empty.
    for (QString line : Text.split(lineEnd)) {
        line.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        if (!line.trimmed().isEmpty())
            return line;
    }
    return {};
}

void TQzSingleLinePaste::Install(QLineEdit* Edit) {
    // The filter is parented to the edit, so it is deleted together with it.
    Edit->installEventFilter(new TQzSingleLinePaste(Edit));
}

TQzSingleLinePaste::TQzSingleLinePaste(QLineEdit* Edit) : QObject(Edit), FEdit(Edit) {}

void TQzSingleLinePaste::ClipboardEdit(TQzClipboardEdit What) {
    switch (What) {
    case TQzClipboardEdit::Paste:
    case TQzClipboardEdit::PasteSelection:
        // A read-only edit takes no paste; Cut and Delete are passed straight to the edit.
        if (!FEdit->isReadOnly())
            FEdit->insert(SingleLineText(PastedText(What)));
        break;
    case TQzClipboardEdit::Cut:
        FEdit->cut();
        break;
    case TQzClipboardEdit::Delete:
        FEdit->del();
        break;
    }
}

bool TQzSingleLinePaste::eventFilter(QObject* Watched, QEvent* e) {
    if (Watched != FEdit)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
        // Only a paste is taken over here. The Cut and Delete keys go on to the edit's own
        // handling.
        if (ClipboardEditOfKey(*static_cast<QKeyEvent*>(e)) == TQzClipboardEdit::Paste) {
            ClipboardEdit(TQzClipboardEdit::Paste);
            return true;
        }
        return false;
    case QEvent::ContextMenu:
        ExecEditMenu(*FEdit, static_cast<QContextMenuEvent*>(e)->globalPos(),
                     [this](TQzClipboardEdit What) { ClipboardEdit(What); });
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        // Both the press and the release of the middle button are consumed, so the edit's own
        // selection paste never runs.
        if (mouse->button() != Qt::MiddleButton)
            return false;
        // The paste happens on release, at the clicked point, and only where the platform has a
        // selection clipboard.
        if (e->type() == QEvent::MouseButtonRelease && QGuiApplication::clipboard()->supportsSelection()) {
            FEdit->deselect();
            FEdit->setCursorPosition(FEdit->cursorPositionAt(mouse->position().toPoint()));
            ClipboardEdit(TQzClipboardEdit::PasteSelection);
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        // A drop without text, a drop into a read-only edit, or a drag that starts in this same
        // edit is left to the edit's own drop handling.
        if (!drop->mimeData()->hasText() || FEdit->isReadOnly() || drop->source() == FEdit)
            return false;
        FEdit->deselect();
        // The drop point, not the old cursor position, decides where the text goes. The selection
        // is dropped first so that insert does not replace it.
        FEdit->setCursorPosition(FEdit->cursorPositionAt(drop->position().toPoint()));
        FEdit->insert(SingleLineText(drop->mimeData()->text()));
        drop->acceptProposedAction();
        FEdit->setFocus(Qt::MouseFocusReason);
        return true;
    }
    default:
        return false;
    }
}
