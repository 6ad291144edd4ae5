#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "platform/string_list.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <memory>
#include <utility>

class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;
class TQZRXDBGrid;
class TQzGenelCmp;

// A grid of another window on the whole screen, read-only, for a wall screen or a second monitor: the
// text larger or smaller and an optional refresh every few minutes. The font size and refresh interval
// of each source grid are kept in "GridFullScreen.Ini" in the grid-layout folder. The dataset is the
// source grid's own: scrolling here moves the source window's record.
class TK_QzRXDBGridTamEkranF : public QDialog, public TComponent, public IGridFullScreen {
    Q_OBJECT
public:
    explicit TK_QzRXDBGridTamEkranF(QWidget* Parent = nullptr);
    // Writes the source grid's font size and interval to the settings file.
    ~TK_QzRXDBGridTamEkranF() override;

    // Prepares the window for the source grid; once, before it is shown.
    void SetGrid(TQZRXDBGrid* aGrid, TQzGenelCmp* aQzGenel);
    void SetGrid(IQzDataGrid* Grid, TQzGenelCmp* Genel) override;
    // Shows the window modally.
    int Execute() override;
    // Opens a full-screen copy of the grid and waits until it closes.
    static void Show(TQZRXDBGrid& Grid, TQzGenelCmp* Genel);

    TQZRXDBGrid* QZRXDBGrid1;
    QWidget* sPanel1;
    QLabel* Label1;
    QSpinBox* sSpinEdit1;           // refresh interval, minutes
    QToolButton* SpeedButtonBuyult; // enlarge
    QToolButton* sSpeedButton2;     // shrink
    QToolButton* sSpeedButton1;     // close
    QTimer* Timer1;

    // The font size last applied; 0 until one is.
    int FontSize() const { return FFontSize; }
    // Gives every column and the rows that font size; never below 1.
    void ApplyFontSize(int Size);
    // One step larger (+1) or smaller (-1) than the first column's font.
    void ChangeFontSize(int Delta);
    // The timer runs every that many minutes; 0 stops it.
    void ApplyInterval(int Minutes);
    // The source dataset opened again with the parameter values it had; the copy shares it.
    void Refresh();
    // "GridFullScreen.Ini" in the grid-layout folder.
    QString SettingsFileName() const;
    // The keys' prefix: the class name of the source grid's form, "_", the grid's name.
    QString KeyPrefix() const;

private:
    void Translate();
    int DefaultFontSize() const;

    int FFontSize = 0;
    std::unique_ptr<TStringList> FList; // the settings file; null until SetGrid
    QPointer<TQZRXDBGrid> FGrid;
    TQzGenelCmp* FQzGenel = nullptr;
    QString FKeyPrefix;
    QHash<QString, std::pair<int, int>> FBaseWidths; // by field: width and font size it came with
    bool FRefreshing = false;
};
