/*
 * Tests the data-aware combo box bound to a one-field memory table, where items map to codes
 * through Values. The stored code chooses the shown item, and choosing an item writes its code,
 * but only while the table is being edited. SetUp fills the table before binding the source and
 * field, and it counts OnDataChange calls in written. Other tests cover type-ahead search across
 * record changes, how values outside the list are drawn, free typing when editable, finding the
 * data source, and the redraw switch.
 */
#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"
#include "data/widgets/lists/qz_db_combo_box.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

class QzDBComboBox : public ::testing::Test {
protected:
    void SetUp() override {
        table.AddFieldDef("ODEME", TFieldType::ftString, 10);
        table.Open();
        table.AppendRecord({"K"});
        source.SetDataSet(&table);
        combo.addItems({"Nakit", "Kredi Kartı"});
        combo.Values().AddStrings(QStringList{"N", "K"});
        combo.SetEnableValues(true);
        combo.SetDataSource(&source);
        combo.SetDataField("ODEME");
        combo.OnDataChange = [this](TObject*) { ++written; };
    }

    // Each channel may differ by up to 59, because smoothed text has few pixels of the exact
    // colour.
    static bool Near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
               std::abs(a.blue() - b.blue()) < 60;
    }
    // Whether the box, drawn, has pixels of (nearly) the colour; text is drawn smoothed.
    bool Shows(const QColor& colour) {
        // A fixed size makes grab() return a non-empty image to scan.
        combo.resize(160, 28);
        const QImage image = combo.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Near(image.pixelColor(x, y), colour))
                    return true;
        return false;
    }

    TQzMemoryData table;
    TDataSource source;
    TQzDBComboBox combo;
    int written = 0;
};

TEST_F(QzDBComboBox, ShowsTheEntryOfTheStoredCodeAndWritesTheChosenCode) {
    EXPECT_FALSE(combo.isEditable());
    // The stored "K" is the second code, so index 1 (Kredi Kartı) is shown.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.CurrentValue(), "K");

    combo.setCurrentIndex(0); // not editing: nothing is written
    EXPECT_EQ(table.FieldByName("ODEME")->AsString(), "K");
    EXPECT_EQ(written, 0);

    table.Edit();
    combo.setCurrentIndex(0);
    EXPECT_EQ(table.FieldByName("ODEME")->AsString(), "N");
    EXPECT_EQ(written, 1);
    table.Post();
    // After Post the box keeps showing the entry whose code was written.
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(QzDBComboBox, ChoosingAnEntryStartsEditing) {
    combo.setCurrentIndex(0);
    // The activated signal stands for a user choice; it puts the browsing table into dsEdit and
    // writes "N".
    emit combo.activated(0);
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(table.FieldByName("ODEME")->AsString(), "N");
}

// Letters typed quickly make one search, but only while the box shows what they chose: on another record,
// a new one or the same one cancelled, the next letter (the same one, here) starts a search of its own.
TEST_F(QzDBComboBox, ALetterAfterTheRecordChangedStartsItsOwnSearch) {
    // A second record gives "next record" somewhere to move to.
    table.AppendRecord({"K"});
    table.First();
    const auto typeN = [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("N"));
        QApplication::sendEvent(&combo, &key);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"next record",
         [this] {
             table.Post();
             table.Next();
         }},
        {"new record", [this] { table.Append(); }},
        {"cancelled", [this] { table.Cancel(); }},
    };
    for (const auto& [way, change] : ways) {
        SCOPED_TRACE(way);
        // The previous round left "N" behind, so both records are reset to "K" before typing.
        for (int record = 1; record <= 2; ++record) {
            table.SetRecNo(record);
            table.Edit();
            table.FieldByName("ODEME")->SetAsString("K");
            table.Post();
        }
        table.First();
        typeN();
        ASSERT_EQ(table.FieldByName("ODEME")->AsString(), "N");
        change();
        // This precondition guards the final checks: the box must show something else before the
        // second "N" is typed.
        ASSERT_NE(combo.currentIndex(), 0);
        typeN();
        EXPECT_EQ(table.FieldByName("ODEME")->AsString(), "N");
        EXPECT_EQ(combo.currentIndex(), 0);
        // Cancel discards the edit so the next round starts from a browsing table.
        table.Cancel();
    }
}

TEST_F(QzDBComboBox, ValueOutsideTheListIsDrawnInItsColour) {
    table.Edit();
    table.FieldByName("ODEME")->SetAsString("X");
    table.Post();
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.CurrentValue(), "X");
    // Without OutItemControl, an unknown value is not drawn in red; turning it on makes the red
    // visible.
    EXPECT_FALSE(Shows(QColor(255, 0, 0)));
    combo.OutItemControl = true;
    EXPECT_TRUE(Shows(QColor(255, 0, 0)));

    // The handler may rewrite both the shown text and its colour; RefreshData reapplies the field
    // value through it.
    combo.OutValueControl = [](QString& value, QColor& colour) {
        value = "Bilinmeyen " + value;
        colour = QColor(0, 0, 255);
    };
    combo.RefreshData();
    EXPECT_EQ(combo.CurrentValue(), "Bilinmeyen X");
    EXPECT_TRUE(Shows(QColor(0, 0, 255)));
}

TEST_F(QzDBComboBox, EditableBoxWritesWhatIsTyped) {
    // With codes off and the box editable, the typed text itself is stored.
    combo.SetEnableValues(false);
    combo.setEditable(true);
    table.Edit();
    combo.setEditText("Çek");
    EXPECT_EQ(table.FieldByName("ODEME")->AsString(), "Çek");
    EXPECT_EQ(combo.CurrentValue(), "Çek");
}

TEST_F(QzDBComboBox, FormPreparationFindsItsDataSource) {
    EXPECT_EQ(GetControlDataSource1(&combo), &source);
    QComboBox plain;
    EXPECT_EQ(GetControlDataSource1(&plain), nullptr);
}

TEST_F(QzDBComboBox, RedrawSwitchHoldsTheItemIndex) {
    // While redraw is off, SetItemIndex leaves the current index unchanged.
    combo.SetRedraw(false);
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.SetRedraw(true);
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.currentIndex(), 0);
}

} // namespace
