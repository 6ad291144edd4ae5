#pragma once

#include "platform/component.h"

#include <QDialog>
#include <QListWidget>
#include <functional>

class QLabel;
class QPushButton;
class TQZFormHeader;
class TQzDualListDialog;

// A list of the dual-list window: sorted, multi-select, and a drop target only for its partner list.
class TDualListBox : public QListWidget {
public:
    explicit TDualListBox(QWidget* AParent);
    QListWidget* Partner = nullptr;
    // A drop from the partner moves the partner's selected items here.
    std::function<void()> OnDropFromPartner;
    void AddSorted(const QString& Text);
    QStringList Texts() const;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

// The window of the dual-list dialog: offered items on the left, chosen ones on the right, moved with
// four buttons, the space bar or drag and drop.
class TQzDualListBoxF : public QDialog, public TComponent {
public:
    explicit TQzDualListBoxF(QWidget* AParent = nullptr);

    TQzDualListDialog* QzDualListDialog = nullptr;
    TQZFormHeader* QZFormHeader1;
    QLabel* Label1;
    QLabel* Label2;
    TDualListBox* ListBox1;
    TDualListBox* ListBox2;
    QPushButton* IncBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExclBtn;
    QPushButton* ExclAllBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Takes the dialog's captions and lists.
    void FormShow();
    // Moves the selected items of From to To; the focus stays in From with the next item selected.
    void MoveSelected(QListWidget* From, QListWidget* To);
    void MoveAll(QListWidget* From, QListWidget* To);
    void SetButtons();

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;
};
