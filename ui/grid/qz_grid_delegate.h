#pragma once

#include "ui/grid/editors/qz_typed_refusal.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class TQZRXDBGrid;

// Paints each cell with what the grid's cell parameters give it: the column's font and colours, the
// alternate row colour and the window's own handler. A text the field refuses ("12a" in an integer
// column) is not dropped: the grid's text editor stays open with it and the refusal is said once.
class TQzGridDelegate : public QStyledItemDelegate {
public:
    TQzGridDelegate(TQZRXDBGrid& Grid, QObject* Parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The cell's value shown in the editor, unless the user has typed there already (the record going
    // into edit as the first key is typed tells the view the row changed).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The grid's text editor last opened, while it lives, and the cell it was opened on.
    QWidget* OpenEditor() const { return FOpenEditor; }
    const QPersistentModelIndex& OpenIndex() const { return FOpenIndex; }
    // The editor's text is in its field now: closing it later writes nothing again.
    static void Written(QWidget* Editor);
    // Drops what was typed into the editor and shows the cell's value (its field was set by code).
    void Discard(QWidget* Editor, const QModelIndex& Index) const;
    // Whether an editor's text is being written into its field.
    bool Writing() const { return FWriting; }
    // The cell's value shown again over what was typed (the record given up under the editor).
    void ShowStored(QWidget* Editor) const;
    // Raises the refusal of the editor's text (once for one action of the user); nothing when none.
    void RaiseRefusal();
    // Asked by the grid as the editor is to close: false, with the refusal shown, when the editor's
    // text was refused; then the editor stays open and takes the focus back.
    bool MayClose(QWidget* Editor);
    // Whether the open text editor holds the text last refused.
    bool HoldsRefused() const;
    void FocusRefused();
    // The grid is going: an editor still open is neither written nor asked about any more.
    void Detach() { FDetached = true; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    static QString EditorText(const QWidget* Editor);

    TQZRXDBGrid& FGrid;
    // The editor whose text the field refused, the text and what was said about it.
    mutable QPointer<QWidget> FOpenEditor;
    mutable QPersistentModelIndex FOpenIndex;
    mutable QPointer<QWidget> FRefusedEditor;
    mutable QString FRefusedText;
    mutable QString FMessage;
    TQzTypedRefusal FRefusal{nullptr};
    bool FDetached = false;
    mutable bool FWriting = false;
};
