#pragma once

#include "ui/grid/qz_grid_search.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TQZRXDBGrid;
class TQzGenelCmp;

// The grid's find window (Ctrl+F): one per process, modeless and on top, serving the grid that opened
// it last. F3 finds the next occurrence of the text, F2 the one before; the text columns of the grid
// are searched record by record, Turkish letters matched case-blind. Esc stops a running search, and
// closes the window when none runs. After a hit the grid's window comes forward.
class TQZDG_FindDialogF : public QDialog {
public:
    // The one window, made on first use.
    static TQZDG_FindDialogF& Instance();
    // The window, or null before the first use.
    static TQZDG_FindDialogF* Existing();

    // Points the window at the grid and shows it (modeless).
    void ShowFor(TQZRXDBGrid& Grid);
    TQZRXDBGrid* DBGrid() const { return FSearch.Grid(); }

    // The two search actions share one handler: forwards for FindNext, backwards for FindPrior.
    void Find(bool Forward);
    void KapatExecute();
    bool Finding() const { return FSearch.Finding(); }
    bool FindFirst() const { return FSearch.FindFirst; }
    int LastFoundIndex() const { return FSearch.LastFoundIndex; }

    QLabel* Label1;
    QLineEdit* EditFIND;
    QAction* FindNext;
    QAction* FindPrior;
    QAction* Kapat;
    QPushButton* BtnNext;
    QPushButton* BtnPrior;
    QPushButton* BtnKapat;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    TQZDG_FindDialogF();
    void EditChange();
    void TimerTick();
    TQzGenelCmp* Genel() const;
    QString Text(const QString& Value) const;

    TQzGridSearch FSearch;
    QPointer<QObject> FTypedAhead; // the keys typed before the window has the focus, while they come
};
