#pragma once

#include "data/db/data_source.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/component.h"
#include "platform/format_settings.h"
#include "support/temp_folder.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

// The window grids live on in the tests; its class name names the layout files.
class TF_StokListeF : public QWidget, public TComponent {
    Q_OBJECT
public:
    explicit TF_StokListeF(QWidget* Parent = nullptr) : QWidget(Parent) {}
};

// A field of a test table: name, type, size.
struct TFieldSpec {
    QString Name;
    TFieldType Type;
    int Size = 0;
};

// Defines the fields on a memory table and opens it.
void DefineTable(TQzMemoryData& Table, const std::vector<TFieldSpec>& Fields);

// Answers every modal dialog at once with a fixed result, and counts them.
class TAnswerPresenter : public IMessagePresenter {
public:
    explicit TAnswerPresenter(int Answer = QDialog::Accepted) : FAnswer(Answer) {}
    int Execute(QDialog& Dialog) override;
    int Count = 0;
    QString LastTitle;
    std::function<void(QDialog&)> OnShow;

private:
    int FAnswer;
};

// Runs each modal dialog for real (exec) and acts in it once it is the active window, as a user would;
// a dialog the script leaves open is cancelled.
struct WindowPresenter : IMessagePresenter {
    std::function<void(QDialog&)> Script;
    int Count = 0;
    WindowPresenter() { SetMessagePresenter(this); }
    ~WindowPresenter() override { SetMessagePresenter(nullptr); }
    int Execute(QDialog& Dialog) override;
};

// A window with a grid over a memory table, a general component whose program folder is a throw-away
// folder, and Turkish number formats.
struct GridOnTable {
    GridOnTable();
    ~GridOnTable();

    TempFolder Folder;
    TFormatSettings SavedSettings;
    std::unique_ptr<TQzGenelCmp> Genel;
    TF_StokListeF* Window = nullptr;
    TQzMemoryData Table;
    TDataSource Source;
    TQZRXDBGrid* Grid = nullptr;

    // Shows the window with the grid on it (the grid takes its hooks on first show).
    void Show(int Width = 640, int Height = 360);
    // Shows the window and activates it, so that the grid has the keyboard focus.
    void ShowActive(int Width = 800, int Height = 400);
    // The text of a cell as the view shows it.
    QString Cell(int Row, int Column) const;
    QString GridFolder() const;
};

// The same window over a query of a real database, open and bound to the grid (shown by the caller); the
// helpers name the cells by field.
struct QueryWindow : GridOnTable {
    TQuery Query;
    QueryWindow(TConnection& Db, const QString& Sql);
    ~QueryWindow();
    int Logical(const QString& Field) const;
    QRect CellRect(int Row, const QString& Field) const;
    // Makes the cell current.
    void GoTo(int Row, const QString& Field);
    bool Browsing() const { return Query.State() == TDataSetState::dsBrowse; }
    // Whether the grid or one of its editors has the keyboard focus.
    bool FocusInGrid() const;
};

// The text an in-cell editor shows: the line of a date edit, a time edit's own.
QString EditorText(QWidget* Editor);

// Catches the messages the grid's handlers show, as the application's error box would get them.
struct ShownErrors {
    QStringList Texts;
    ShownErrors();
    ~ShownErrors();
};

// The fixture files of the grid tests.
QString GridFixture(const QString& Name);
QByteArray ReadFile(const QString& Path);
// Writes the golden when QZ_UPDATE_GOLDENS is set; otherwise compares with it.
void ExpectGolden(const QString& Name, const QByteArray& Actual);
