#include "grid_test_support.h"
#include "ui/grid/qz_grid_search.h"
#include "ui_test_util.h"

#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UiTest;
using enum TFieldType;

namespace {

// Cities with a code and a number; the search sees the two text columns only.
struct CityGrid : GridOnTable {
    QLocale Saved;
    TQzGridSearch Search;
    CityGrid() {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        DefineTable(Table, {{"KOD", ftString}, {"SEHIR", ftString}, {"NUFUS", ftInteger}});
        Table.AppendRecord({QStringLiteral("06"), QStringLiteral("Ankara"), 5700});
        Table.AppendRecord({QStringLiteral("34"), QStringLiteral("İSTANBUL"), 15600});
        Table.AppendRecord({QStringLiteral("35"), QStringLiteral("İzmir ist"), 34});
        Table.AppendRecord({QStringLiteral("ist"), QStringLiteral("Bursa"), 3100});
        Table.First();
        Show();
        Search.SetGrid(Grid);
    }
    ~CityGrid() { QLocale::setDefault(Saved); }
    QString At() {
        return QStringLiteral("%1:%2").arg(Table.RecNo()).arg(Grid->SelectedField()->FieldName());
    }
};

} // namespace

TEST(GridSearch, FindsWithTurkishCasingAndContinuesToTheRight) {
    CityGrid t;
    t.Grid->SetSelectedIndex(0);
    ASSERT_TRUE(t.Search.FindNext(QStringLiteral("ist")));
    EXPECT_EQ(t.At(), QStringLiteral("2:SEHIR")); // İSTANBUL
    ASSERT_TRUE(t.Search.FindNext(QStringLiteral("ist")));
    EXPECT_EQ(t.At(), QStringLiteral("3:SEHIR")); // İzmir ist
    ASSERT_TRUE(t.Search.FindNext(QStringLiteral("ist")));
    EXPECT_EQ(t.At(), QStringLiteral("4:KOD"));
    EXPECT_FALSE(t.Search.FindNext(QStringLiteral("ist")));
    EXPECT_EQ(t.At(), QStringLiteral("4:KOD")); // no hit: the cursor stays
    // Backwards from the first column continues with the last column of the record before.
    ASSERT_TRUE(t.Search.FindPrior(QStringLiteral("ist")));
    EXPECT_EQ(t.At(), QStringLiteral("3:SEHIR"));
}

TEST(GridSearch, NumbersAreNeverHits) {
    CityGrid t;
    t.Grid->SetSelectedIndex(0);
    EXPECT_FALSE(t.Search.FindNext(QStringLiteral("5700")));
    EXPECT_EQ(t.Table.RecNo(), 1);
    EXPECT_EQ(t.Search.LastFoundIndex, -1);
    t.Search.TextChanged();
    EXPECT_TRUE(t.Search.FindNext(QStringLiteral("34")));
    EXPECT_EQ(t.At(), QStringLiteral("2:KOD"));
}

// A search that the user stops ends as one without a hit; one whose window closes ends at once.
TEST(GridSearch, StopAndAClosingWindow) {
    CityGrid t;
    for (int i = 0; i < 500; ++i)
        t.Table.AppendRecord({QStringLiteral("x"), QStringLiteral("y"), i});
    t.Table.AppendRecord({QStringLiteral("z"), QStringLiteral("hedef"), 0});
    t.Table.First();
    t.Grid->SetSelectedIndex(0);
    QTimer::singleShot(0, [&] { t.Search.Stop(); });
    EXPECT_FALSE(t.Search.FindNext(QStringLiteral("hedef")));
    EXPECT_EQ(t.Table.RecNo(), 1);
    EXPECT_FALSE(t.Search.Finding());
    QTimer::singleShot(0, [&] {
        delete t.Window;
        t.Window = nullptr;
    });
    EXPECT_FALSE(t.Search.FindNext(QStringLiteral("hedef")));
    EXPECT_EQ(t.Search.Grid(), nullptr);
    EXPECT_EQ(t.Table.DisableCount(), 0);
    EXPECT_EQ(t.Table.RecNo(), 1);
}
