/*
 * Tests a masked time edit bound to the ZAMAN field of a one-record in-memory table whose value
 * starts null. The fixture binds the edit through a data source and gives helpers that set the
 * field, focus the edit at position 0, and move focus to a second line edit. The tests check the
 * display of null and set values, typed times that keep the stored day, cleared digits that store
 * null, a null value that takes day zero, the 't' key, and read-only handling.
 */
#include "data/db/qz_memory_data.h"
#include "grid_test_support.h"
#include "platform/date_time.h"
#include "ui/grid/qz_db_time_edit.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// A time edit on the field ZAMAN of a one-record table, with a second control to leave it for.
struct TimeEditOnTable : ::testing::Test {
    TQzMemoryData table;
    TDataSource source;
    QWidget window;
    TQzDBTimeEdit* edit = nullptr;
    QLineEdit* other = nullptr;

    void SetUp() override {
        DefineTable(table, {{"ZAMAN", ftDateTime}});
        table.AppendRecord({QVariant()});
        source.SetDataSet(&table);
        edit = new TQzDBTimeEdit(&window);
        other = new QLineEdit(&window);
        other->move(0, 40);
        edit->SetDataSource(&source);
        edit->SetDataField(QStringLiteral("ZAMAN"));
        window.show();
        window.activateWindow();
        Pump();
    }
    // Detaches the edit from the data source before the fixture's members are destroyed.
    void TearDown() override { edit->SetDataSource(nullptr); }
    TField* Field() { return table.FieldByName("ZAMAN"); }
    void SetValue(const QVariant& Value) {
        table.Edit();
        Field()->SetValue(Value);
        table.Post();
    }
    // The tests read the stored field only after this step, so the typed text is checked as
    // written back on leaving.
    void Leave() {
        other->setFocus();
        Pump();
    }
    void Enter() {
        edit->setFocus();
        edit->setCursorPosition(0);
        Pump();
    }
};

} // namespace

TEST_F(TimeEditOnTable, ShowsTheTimeOfTheValueOrNothing) {
    // A null value shows the empty mask, and the edit reports read-only at this point.
    EXPECT_EQ(edit->text(), QStringLiteral("__:__"));
    EXPECT_TRUE(edit->isReadOnly());
    SetValue(EncodeDateTime(2024, 5, 14, 9, 30, 0, 0));
    EXPECT_EQ(edit->text(), QStringLiteral("09:30"));
}

TEST_F(TimeEditOnTable, TypedTimeKeepsTheDay) {
    SetValue(EncodeDateTime(2024, 5, 14, 9, 30, 0, 0));
    Enter();
    Type(edit, QStringLiteral("1015"));
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    Leave();
    // Typing 1015 over 09:30 on 14.05.2024 changes only the time, giving 14.05.2024 10:15.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), Field()->AsDateTime()),
              QStringLiteral("14.05.2024 10:15"));
}

TEST_F(TimeEditOnTable, ClearedDigitsStoreNull) {
    SetValue(EncodeDateTime(2024, 5, 14, 9, 30, 0, 0));
    Enter();
    edit->setCursorPosition(5);
    for (int i = 0; i < 5; ++i)
        Key(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    Leave();
    EXPECT_TRUE(Field()->IsNull());
}

TEST_F(TimeEditOnTable, NullValueEditedTakesDayZero) {
    Enter();
    Type(edit, QStringLiteral("0800"));
    EXPECT_EQ(edit->text(), QStringLiteral("08:00"));
    Leave();
    // A null value has no day, so the typed 08:00 is stored on day zero of the date-time scale,
    // 30.12.1899.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), Field()->AsDateTime()),
              QStringLiteral("30.12.1899 08:00"));
}

TEST_F(TimeEditOnTable, TPutsInTheCurrentDateAndTime) {
    Enter();
    const TDateTime before = Now();
    Type(edit, QStringLiteral("t"));
    const TDateTime after = Now();
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    // Allows one second either side of the two Now() readings taken around the keystroke.
    EXPECT_GE(Field()->AsDateTime(), before - 1.0 / SecsPerDay);
    EXPECT_LE(Field()->AsDateTime(), after + 1.0 / SecsPerDay);
    EXPECT_EQ(edit->text(), FormatDateTime(QStringLiteral("hh:nn"), Field()->AsDateTime()));
}

TEST_F(TimeEditOnTable, ReadOnlyDeleteStartsNoEdit) {
    SetValue(EncodeDateTime(2024, 5, 14, 9, 30, 0, 0));
    edit->SetReadOnly(true);
    Enter();
    // While read-only, Delete and typing leave the table browsing and the text unchanged; once it
    // is writable, Delete alone starts an edit.
    Key(edit, Qt::Key_Delete);
    Type(edit, QStringLiteral("1"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(edit->text(), QStringLiteral("09:30"));
    edit->SetReadOnly(false);
    Key(edit, Qt::Key_Delete);
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
}
