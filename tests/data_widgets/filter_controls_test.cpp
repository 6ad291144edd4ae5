// What the filter editors answer besides their fragments: groups, criteria, links and the custom filter.
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_custom.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"

#include <gtest/gtest.h>

namespace {

using O = TQzFilterServiceCompOperator;

// A control gives a fragment only for the group passed in, compared exactly with F_FiltreGrubu. A
// different, empty or differently cased group gives empty code and a null criteria object.
TEST(FilterControls, AnswerOnlyTheirOwnGroup) {
    TQzFiltreEdit edit;
    edit.F_FieldName = "AD";
    edit.F_UpperType = TQZFSQLUpperType::sutYok;
    edit.setText("x");
    TQzFiltreCalcEdit number;
    number.F_FieldName = "N";
    number.SetValue(3);
    for (TQzFiltreControl* control : std::initializer_list<TQzFiltreControl*>{&edit, &number}) {
        control->F_FiltreGrubu = "A";
        EXPECT_EQ(control->GetFilterCode("", "B"), "");
        EXPECT_EQ(control->GetFilterCode("", ""), "");
        EXPECT_EQ(control->GetFilterCode("", "a"), ""); // exact, case and all
        EXPECT_EQ(control->GetFilterCodeEx("", "B"), nullptr);
        EXPECT_NE(control->GetFilterCode("", "A"), "");
    }
    // The first argument stands in for F_FieldName in the fragment.
    EXPECT_EQ(edit.GetFilterCode("C.AD", "A"), " AND C.AD='x'"); // the argument names the field
}

TEST(FilterControls, CriteriaCarryTheValuesAsTyped) {
    TQzFiltreEdit edit;
    edit.F_FieldName = "AD";
    edit.F_FilterType = TFilterType::ftLike2;
    // ftLike2 splits the text on commas, keeping leading spaces and dropping empty items: "a, b,,"
    // gives a and " b".
    edit.setText("a, b,,");
    auto c = edit.GetFilterCodeEx("", "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FieldName, "AD");
    EXPECT_EQ(c->CompOperator, O::afcoLike2);
    EXPECT_EQ(c->Values, QStringList({"a", " b"}));

    // ftIsNull needs no value, so an empty edit still gives criteria with no values; ftEsit gives
    // none.
    edit.F_FilterType = TFilterType::ftIsNull;
    edit.clear();
    c = edit.GetFilterCodeEx("", "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CompOperator, O::afcoIsNull);
    EXPECT_TRUE(c->Values.isEmpty());
    edit.F_FilterType = TFilterType::ftEsit;
    EXPECT_EQ(edit.GetFilterCodeEx("", ""), nullptr); // no value, no criteria

    // With F_SQLCode, the text replaces %V with its quotes doubled, and each line of the code
    // becomes one value. As expected here, O'Brien goes in lower-cased as o''brien.
    edit.F_SQLCode = "AND AD = '%V'\r\nOR AD IS NULL";
    edit.setText("O'Brien");
    c = edit.GetFilterCodeEx("", "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CompOperator, O::afcoSQLCode);
    EXPECT_EQ(c->Values, QStringList({"AND AD = 'o''brien'", "OR AD IS NULL"}));

    // In SQL-code mode the combo takes its code from Values() at the current index; item 1 has no
    // entry there.
    TQzFiltreComboBox combo;
    combo.F_SQLCode = true;
    combo.addItems({"Hepsi", "Açık"});
    combo.Values().Add("X = 1\r\nAND Y = 2");
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.GetFilterCodeEx("", ""), nullptr); // no ready condition for that item
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.GetFilterCodeEx("", "")->Values, QStringList({"X = 1", "AND Y = 2"}));

    // With dtDateOrTime and no date set there are no criteria; once a date is set, one SQL-code
    // value compares the field with it in day.Mon.year form.
    TQzFiltreDateEdit date;
    date.F_FieldName = "T";
    date.F_FieldType = TFiltreDateType::dtDateOrTime;
    EXPECT_EQ(date.GetFilterCodeEx("", ""), nullptr);
    date.SetDate(EncodeDate(2024, 1, 5));
    c = date.GetFilterCodeEx("", "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CompOperator, O::afcoSQLCode);
    EXPECT_EQ(c->Values, QStringList({" T='5.Jan.2024'"}));
}

TEST(FilterControls, LinksAreForgottenWhenTheLinkedControlGoes) {
    TQzFiltreDateEdit date;
    date.F_FieldName = "T";
    date.SetDate(EncodeDate(2024, 1, 5));
    // The time edit is created on the heap so it can be deleted while the date edit lives;
    // deleting it must clear the date edit's F_QzFltTimeEdit.
    auto* time = new TQzFiltreTimeEdit;
    time->F_FieldName = "T";
    time->SetTime(EncodeTime(9, 0, 0, 0));
    date.F_QzFltTimeEdit = time;
    time->F_QzFltDateEdit = &date;
    EXPECT_EQ(time->GetFilterCode("", ""), ""); // the date edit speaks for both
    EXPECT_EQ(date.GetFilterCode("", ""), " AND T ='5.Jan.2024 9.0.0'");
    delete time;
    EXPECT_EQ(date.F_QzFltTimeEdit, nullptr);
    // On its own, the date edit compares only the date part, casting the field to DATE and back to
    // TIMESTAMP.
    EXPECT_EQ(date.GetFilterCode("", ""), " AND CAST(CAST(T AS DATE) AS TIMESTAMP)='5.Jan.2024'");
}

TEST(FilterControls, DateEditShowsTheShortDateOrder) {
    TQzFiltreDateEdit date;
    EXPECT_EQ(date.Date(), 0);
    // The half day is dropped: the edit shows 07.03.2024 and Date() gives midnight. An impossible
    // date or a negative value reads 0.
    date.SetDate(EncodeDate(2024, 3, 7) + 0.5);
    EXPECT_EQ(date.text(), "07.03.2024");
    EXPECT_EQ(date.Date(), EncodeDate(2024, 3, 7));
    date.setText("31.02.2024"); // no such day
    EXPECT_EQ(date.Date(), 0);
    date.SetDate(-1);
    EXPECT_EQ(date.Date(), 0);
}

TEST(FilterControls, NumberEditFollowsItsTextAndShowsItsFormat) {
    TQzFiltreCalcEdit number;
    number.F_FieldName = "N";
    // With no value set there is no fragment.
    EXPECT_EQ(number.GetFilterCode("", ""), "");
    // With DisplayFormat ",0.00" the expected text uses . for thousands and , for decimals, and
    // typed text in that form is parsed back. Text that is no number reads 0.
    number.DisplayFormat = ",0.00";
    number.SetValue(1234.5);
    EXPECT_EQ(number.text(), "1.234,50");
    number.setText("1.234,75");
    EXPECT_EQ(number.Value(), 1234.75);
    number.setText("abc");
    EXPECT_EQ(number.Value(), 0);
}

// The custom filter gives no fragment until FilterEvent is set; after that, the handler's result
// is returned for any group, even an empty one.
TEST(FilterControls, CustomFilterAsksItsHandlerForEveryGroup) {
    TQzFiltreCustom custom;
    EXPECT_EQ(custom.GetFilterCode("G"), "");
    custom.FilterEvent = [](const QString& group, QString& result) { result = " AND GRUP='" + group + "'"; };
    EXPECT_EQ(custom.GetFilterCode("G"), " AND GRUP='G'");
    EXPECT_EQ(custom.GetFilterCode(""), " AND GRUP=''");
}

} // namespace
