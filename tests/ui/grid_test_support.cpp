/*
 * Support for the grid UI tests: it builds memory tables, answers or scripts modal dialogs, and
 * hosts a grid in a window over a memory table or an opened query. It also reads in-cell editor
 * text, catches shown errors and compares output with golden files. GridOnTable swaps in Turkish
 * format settings for its lifetime and restores them on destruction. QueryWindow opens its query
 * in its constructor and binds it to the grid. ShownErrors installs a global error handler while
 * it lives and clears it when it goes.
 */
#include "grid_test_support.h"

#include "data/db/dataset_table_model.h"
#include "platform/safe_call.h"
#include "ui_test_util.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

void DefineTable(TQzMemoryData& Table, const std::vector<TFieldSpec>& Fields) {
    for (const TFieldSpec& spec : Fields) {
        TField* f = NewField(spec.Type);
        f->SetFieldName(spec.Name);
        // An explicit size wins; otherwise string fields get 40 and others 0, e.g. {"AD",
        // ftString} gives 40.
        f->SetSize(spec.Size > 0 ? spec.Size : (IsStringType(spec.Type) ? 40 : 0));
        f->SetDataSet(&Table);
    }
    // Opened only after every field is attached, so the table opens with the full field list.
    Table.Open();
}

int TAnswerPresenter::Execute(QDialog& Dialog) {
    ++Count;
    LastTitle = Dialog.windowTitle();
    if (OnShow)
        OnShow(Dialog);
    return FAnswer;
}

int WindowPresenter::Execute(QDialog& Dialog) {
    ++Count;
    // Queued with the dialog as context, so it runs once exec's loop is running and is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, &Dialog, [this, &Dialog] {
        const bool active = UiTest::WaitFor([&] { return QApplication::activeWindow() == &Dialog; });
        EXPECT_TRUE(active) << Dialog.objectName().toStdString();
        if (active && Script)
            Script(Dialog);
        // A dialog the script leaves open is rejected so exec returns.
        if (Dialog.isVisible())
            Dialog.reject();
    });
    return Dialog.exec();
}

// The current settings are copied before being replaced; the destructor puts them back.
GridOnTable::GridOnTable() : SavedSettings(FormatSettings()) {
    FormatSettings() = TurkishFormatSettings();
    Genel = std::make_unique<TQzGenelCmp>();
    Genel->ProgramFolder = Folder.Path();
    Genel->LoginUserName = QStringLiteral("TEST");
    Window = new TF_StokListeF;
    Window->SetName(QStringLiteral("F_StokListeF"));
    Source.SetDataSet(&Table);
    Grid = new TQZRXDBGrid(Window, Window);
    Grid->SetName(QStringLiteral("QZRXDBGrid1"));
    auto* layout = new QVBoxLayout(Window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
}

GridOnTable::~GridOnTable() {
    // The window is deleted before the memory table and source members, which are destroyed after
    // this body.
    delete Window;
    FormatSettings() = SavedSettings;
}

void GridOnTable::Show(int Width, int Height) {
    // Binds only when not yet bound, so a binding made by QueryWindow is kept.
    if (Grid->DataSource() != &Source)
        Grid->SetDataSource(&Source);
    Window->resize(Width, Height);
    Window->show();
    UiTest::Pump();
}

void GridOnTable::ShowActive(int Width, int Height) {
    Show(Width, Height);
    Window->activateWindow();
    Grid->setFocus();
    // A fatal failure here returns from ShowActive only; callers continue unless they check.
    ASSERT_TRUE(UiTest::WaitFor([&] { return QApplication::activeWindow() == Window && Grid->hasFocus(); }));
}

QString GridOnTable::Cell(int Row, int Column) const {
    return Grid->model()->data(Grid->model()->index(Row, Column)).toString();
}

QString GridOnTable::GridFolder() const {
    return Genel->GridDizini();
}

QueryWindow::QueryWindow(TConnection& Db, const QString& Sql) {
    Query.SetConnection(&Db);
    Query.SQL().SetText(Sql);
    Source.SetDataSet(&Query);
    Query.Open();
    Grid->SetDataSource(&Source);
    Grid->SetQzGenel1(Genel.get());
}

QueryWindow::~QueryWindow() {
    delete Window; // before the query it shows
    // Nulling Window makes the base destructor's delete a no-op.
    Window = nullptr;
}

int QueryWindow::Logical(const QString& Field) const {
    // FindField's result is dereferenced, so the field must have a grid column.
    return Grid->GridColumns().FindField(Field)->Logical();
}

QRect QueryWindow::CellRect(int Row, const QString& Field) const {
    return Grid->visualRect(Grid->model()->index(Row, Logical(Field)));
}

void QueryWindow::GoTo(int Row, const QString& Field) {
    Grid->setCurrentIndex(Grid->model()->index(Row, Logical(Field)));
    UiTest::Pump();
}

bool QueryWindow::FocusInGrid() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == Grid || Grid->isAncestorOf(focus));
}

QString EditorText(QWidget* Editor) {
    // Spin-box editors show their text in an inner line edit; any other editor is treated as a
    // QLineEdit.
    if (auto* date = qobject_cast<QAbstractSpinBox*>(Editor))
        return date->findChild<QLineEdit*>()->text();
    return static_cast<QLineEdit*>(Editor)->text();
}

ShownErrors::ShownErrors() {
    SetApplicationErrorHandler([this](const QString& Text) { Texts << Text; });
}

ShownErrors::~ShownErrors() {
    // Clears the handler that captured this, so it is not called after destruction.
    SetApplicationErrorHandler(nullptr);
}

QString GridFixture(const QString& Name) {
    return FixturePath(QStringLiteral("ui/grid/") + Name);
}

QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    // An unreadable file yields an empty array, which ExpectGolden reports as a missing golden.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ExpectGolden(const QString& Name, const QByteArray& Actual) {
    const QString path = GridFixture(Name);
    if (qEnvironmentVariableIsSet("QZ_UPDATE_GOLDENS")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(Actual);
        // Update mode writes the golden and skips the comparison.
        return;
    }
    const QByteArray expected = ReadFile(path);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden " << path.toStdString();
    EXPECT_EQ(Actual, expected) << "golden " << Name.toStdString() << " differs";
}
