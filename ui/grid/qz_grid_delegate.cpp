#include "ui/grid/qz_grid_delegate.h"

#include "data/data_error_text.h"
#include "data/db/dataset.h"
#include "data/db/dataset_table_model.h"
#include "data/db/field.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_pick_list.h"
#include "ui/grid/editors/qz_single_line_paste.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/flag_guard.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QTimer>

namespace {
// The text an editor showed as its cell's value or last wrote into it.
const char* const WrittenText = "qzWrittenText";

// The line the user types in: the text editor itself, or a pick list's.
QLineEdit* EditLine(const QWidget* Editor) {
    if (auto* list = qobject_cast<const QComboBox*>(Editor))
        return list->lineEdit();
    return qobject_cast<QLineEdit*>(const_cast<QWidget*>(Editor));
}
} // namespace

TQzGridDelegate::TQzGridDelegate(TQZRXDBGrid& Grid, QObject* Parent)
    : QStyledItemDelegate(Parent), FGrid(Grid) {}

void TQzGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    TQzColumn* column = FGrid.GridColumns().ByLogical(index.column());
    if (!column)
        return;
    QFont font = column->Look.Font;
    TColor fontColor = column->Look.FontColor;
    TColor background = column->Look.Color;
    const bool highlight = option->state & QStyle::State_Selected;
    FGrid.GetCellParams(index.row(), *column, font, fontColor, background, highlight);
    const QPalette& palette = FGrid.palette();
    const QColor back = ResolveColor(background, palette);
    const QColor fore = ResolveColor(fontColor, palette);
    if (font != option->font) {
        option->font = font;
        option->fontMetrics = QFontMetrics(font);
    }
    // The view has painted its base already: only other colours are filled in.
    if (back != palette.color(QPalette::Base))
        option->backgroundBrush = back;
    if (option->palette.color(QPalette::Text) != fore)
        option->palette.setColor(QPalette::Text, fore);
    if (highlight) {
        option->palette.setColor(QPalette::Highlight, back);
        option->palette.setColor(QPalette::HighlightedText, fore);
    }
}

void TQzGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    if (FDetached)
        return;
    // An editor whose text nobody changed (or whose text went in already) writes nothing: closing it
    // would otherwise put a row back into edit.
    if (const QLineEdit* line = EditLine(editor);
        line && line->text() == line->property(WrittenText).toString())
        return;
    // A column made read-only while its editor was open takes nothing; a field made read-only says so.
    const TQzColumn* column = FGrid.GridColumns().ByLogical(index.column());
    const TField* field = column ? column->Field() : nullptr;
    if (column && FGrid.ColumnReadOnly(*column) && !(field && field->ReadOnly))
        return;
    const QByteArray property = editor->metaObject()->userProperty().name();
    const TFlagGuard writing(FWriting);
    if (model->setData(index, editor->property(property), Qt::EditRole)) {
        FRefusedEditor = nullptr;
        return;
    }
    const TDataSetTableModel* source = FGrid.SourceModel();
    FMessage = source ? source->LastError() : QString();
    FRefusedEditor = FMessage.isEmpty() ? nullptr : editor;
    FRefusedText = EditorText(editor);
}

void TQzGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QLineEdit* line = EditLine(editor);
    if (line && line->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
    Written(editor);
    if (line && line != editor)
        line->selectAll(); // typing replaces the value, as in the text editor
}

void TQzGridDelegate::ShowStored(QWidget* Editor) const {
    const QLineEdit* line = EditLine(Editor);
    if (line && line->isModified() && FOpenIndex.isValid())
        Discard(Editor, FOpenIndex);
}

void TQzGridDelegate::Written(QWidget* Editor) {
    if (QLineEdit* line = EditLine(Editor)) {
        line->setProperty(WrittenText, line->text());
        line->setModified(false);
    }
}

void TQzGridDelegate::Discard(QWidget* Editor, const QModelIndex& Index) const {
    if (QLineEdit* line = EditLine(Editor))
        line->setModified(false);
    if (FRefusedEditor == Editor)
        FRefusedEditor = nullptr;
    setEditorData(Editor, Index);
}

QString TQzGridDelegate::EditorText(const QWidget* Editor) {
    const QLineEdit* line = EditLine(Editor);
    return line ? line->text() : QString();
}

bool TQzGridDelegate::HoldsRefused() const {
    return FRefusedEditor && FRefusedEditor->isVisible() && EditorText(FRefusedEditor) == FRefusedText;
}

QWidget* TQzGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const TQzColumn* column = FGrid.GridColumns().ByLogical(index.column());
    QWidget* editor = column && TQzDGPickList::Serves(*column)
                          ? new TQzDGPickList(parent, &FGrid, *column)
                          : QStyledItemDelegate::createEditor(parent, option, index);
    FOpenEditor = editor;
    FOpenIndex = index;
    FGrid.CellEditors().Shortcuts.Install(editor);
    if (auto* list = qobject_cast<QComboBox*>(editor))
        QObject::connect(list, &QComboBox::activated, list, [this] {
            GridSafeCall([&] { FGrid.CommitOpenEditor(); }); // a line chosen from the list
        });
    // Typing puts the record into edit, so that a post of the window (Ctrl+S) writes the text first; a
    // paste goes in as one line, the way typing it would.
    if (QLineEdit* line = EditLine(editor)) {
        TQzSingleLinePaste::Install(line);
        QObject::connect(line, &QLineEdit::textEdited, line, [this] {
            GridSafeCall([&] {
                if (TDataSet* ds = FGrid.DataSet(); ds && ds->State() == TDataSetState::dsBrowse)
                    ds->Edit();
            });
        });
    }
    return editor;
}

// The field's words (in Turkish where the data layer's texts are known), as a date the editor refuses is
// said: through the application's error box, once for one action of the user.
void TQzGridDelegate::RaiseRefusal() {
    if (!HoldsRefused())
        return;
    const TQzGenelCmp* genel = FGrid.QzGenel1() ? FGrid.QzGenel1() : GlobalQzGenel;
    FRefusal.Raise(FRefusedText, DataErrorText(FMessage, [genel](const QString& Text) {
                       return genel ? genel->_(Text) : Text;
                   }));
}

bool TQzGridDelegate::MayClose(QWidget* Editor) {
    if (!HoldsRefused() || FRefusedEditor != Editor)
        return true;
    SafeCall([&] { RaiseRefusal(); });
    FocusRefused();
    return false;
}

void TQzGridDelegate::FocusRefused() {
    // Once the box (if any) has gone: it takes the focus while it shows.
    QTimer::singleShot(0, FRefusedEditor, [editor = FRefusedEditor] {
        if (editor && editor->isVisible())
            editor->setFocus(Qt::OtherFocusReason);
    });
}

// The window losing its activation (to the refusal's box, say) is no leaving of the editor: its text
// stays as it is, neither written nor dropped.
bool TQzGridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (FDetached)
        return false;
    if (event->type() == QEvent::FocusOut && !TQzTypedRefusal::Leaves(static_cast<QFocusEvent*>(event)))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
