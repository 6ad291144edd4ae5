/*
 * The check list box reports its checked items by their codes in Values, joined with the given
 * separator (',' when none is given), or as Qz_CheckedValues with a trailing comma. It also sets
 * checks from such a text. Items without codes stand for their own text, which is matched
 * regardless of case.
 */
#include "data/widgets/lists/qz_check_list_box.h"

#include <gtest/gtest.h>

namespace {

TEST(QzCheckListBox, CheckedCodesReadAndWritten) {
    TQzCheckListBox box;
    box.addItems({"Bir", "İki", "Üç"});
    box.Values().AddStrings(QStringList{"1", "2", "3"});
    box.SetChecked(0, true);
    box.SetChecked(2, true);
    EXPECT_EQ(box.GetChecked(""), "1,3");
    EXPECT_EQ(box.GetChecked(";"), "1;3");
    EXPECT_EQ(box.Qz_CheckedValues(), "1,3,");
    EXPECT_EQ(box.GetCheckedCount(), 2);

    // Setting from a text replaces the old checks: item 0, checked earlier, ends up unchecked.
    box.SetChecked("2;3", ";");
    EXPECT_FALSE(box.Checked(0));
    EXPECT_TRUE(box.Checked(1));
    EXPECT_TRUE(box.Checked(2));

    box.SetQz_CheckedValues("1,");
    EXPECT_EQ(box.Qz_CheckedValues(), "1,");
}

TEST(QzCheckListBox, ItemsWithoutCodesStandForTheirText) {
    TQzCheckListBox box;
    box.addItems({"Nakit", "Kredi"});
    box.SetChecked("kredi", "");
    EXPECT_EQ(box.GetChecked(","), "Kredi");
    EXPECT_EQ(box.Qz_CheckedValues(), "Kredi,");
    EXPECT_EQ(box.GetChecked(""), "Kredi");
}

} // namespace
