// Sums of NUMERIC columns in the grid footer and the report's grouping in memory: exact, as the server's SUM.
#include "grid_test_support.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui/reports/grf_memory_grouping.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

using enum TFieldType;

namespace {

// Amounts whose sum a double gets wrong (0,1 + 0,2) or cannot hold (18 digits); a null adds nothing.
struct DecimalGrid : GridOnTable {
    DecimalGrid() {
        DefineTable(Table, {{"BOLGE", ftString}, {"TUTAR", ftBCD, 2}});
        for (const char* amount :
             std::initializer_list<const char*>{"0,10", "0,20", "12345678901234,56", "-0,01", nullptr})
            Table.AppendRecord(
                {QStringLiteral("Ege"), amount ? QVariant(QString::fromLatin1(amount)) : QVariant()});
        Table.First();
    }
    const TBcd Expected = TBcd::Parse(QStringLiteral("12345678901234,85"));
};

} // namespace

TEST(DecimalSums, FooterAndMemoryGroupingAddExactly) {
    DecimalGrid t;
    t.Show(700, 300);
    t.Grid->SetQz_SummaryFooter(true);
    UiTest::Pump();
    TQzFooterCalcEdit* box = t.Grid->GetSummaryFooterCalcEdit(QStringLiteral("TUTAR"));
    ASSERT_NE(box, nullptr);
    box->SetMathType(TMathType::mttoplami);
    t.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(box->Toplam, t.Expected) << box->Toplam.ToString().toStdString();

    TGrfMemoryGrouping grouping(t.Table.FieldByName(QStringLiteral("BOLGE")), -1,
                                {{t.Table.FieldByName(QStringLiteral("TUTAR")), 1}});
    ASSERT_TRUE(grouping.Walk(t.Table));
    ASSERT_EQ(grouping.GroupCount(), 1);
    EXPECT_EQ(grouping.Result(0, 0).value<TBcd>(), t.Expected);
}
