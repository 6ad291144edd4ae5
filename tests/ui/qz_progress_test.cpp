/*
 * Checks TQZProgress. ProgressText joins the statement, an optional rounded "(position/max)" and a
 * rounded percentage. Picture renders the bar so that fill direction, frame and text colour can be
 * checked by pixel. SetPosition ignores negative values and refuses values beyond Max, though it
 * still repaints for them.
 */
#include "ui/controls/qz_progress.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

using UiTest::Pixel;

TEST(ProgressText, Table) {
    struct Case {
        const char* statement;
        bool showPosition;
        double position, max;
        const char* text;
    };
    // Rounding goes to the nearest value with ties to even. At 2.5 of 4 the position shows 2 and
    // 62.5 % shows 62, while 3.5 shows 4 and 87.5 % shows 88. An empty statement still leaves the
    // leading space.
    const Case cases[] = {
        {"", true, 30, 60, " (30/60) %50"},
        {"", false, 30, 60, " %50"},
        {"Aktarılıyor", false, 1, 3, "Aktarılıyor %33"},
        {"Kayıt", true, 2.5, 4, "Kayıt (2/4) %62"}, // 62.5: ties go to the even number
        {"Kayıt", true, 3.5, 4, "Kayıt (4/4) %88"},
        {"", false, 50, 0, " %0"}, // Max 0 shows 0 %
        {"", false, 100, 100, " %100"},
    };
    for (const Case& c : cases) {
        TQZProgress bar;
        bar.SetStatement(QString::fromUtf8(c.statement));
        bar.SetShowPosition(c.showPosition);
        bar.SetMax(c.max);
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.ProgressText(), QString::fromUtf8(c.text)) << c.statement << " " << c.position;
    }
}

TEST(Progress, PositionRules) {
    TQZProgress bar;
    bar.show();
    ASSERT_TRUE(UiTest::WaitFor([&] { return bar.PaintCount() > 0; }));
    bar.SetPosition(40);
    EXPECT_EQ(bar.Position(), 40);
    int paints = bar.PaintCount();
    bar.SetPosition(150); // beyond Max: kept, but painted at once
    EXPECT_EQ(bar.Position(), 40);
    EXPECT_EQ(bar.PaintCount(), paints + 1);
    paints = bar.PaintCount();
    bar.SetPosition(-1); // ignored
    // Setting the value the bar already holds causes no repaint.
    bar.SetPosition(40);
    EXPECT_EQ(bar.PaintCount(), paints);
    bar.SetMin(-5);
    // A negative minimum is refused, so Min stays 0 and the position is untouched.
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.GetPosition(), 40);
    bool replaced = false;
    // OnProgressChangeText receives the built text by reference and can replace it.
    bar.OnProgressChangeText = [&](TObject*, QString& text) {
        text = "özel";
        replaced = true;
    };
    EXPECT_EQ(bar.ProgressText(), "özel");
    EXPECT_TRUE(replaced);
}

TEST(Progress, FillsLeftToRightOrBottomUp) {
    TQZProgress bar;
    bar.resize(200, 40);
    bar.SetShowText(false);
    bar.SetBorderStyle(TProgressBorder::bsNone);
    // Position 25 fills a quarter of the bar: columns 0 to 49 of 200. In qzHorizontal the same
    // share of 40 rows fills rows 30 to 39 from the bottom.
    bar.SetPosition(25);
    QImage picture = bar.Picture();
    // qzVertical (the default) fills from the left: blue foreground, white background.
    EXPECT_EQ(Pixel(picture, 10, 20), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(picture, 49, 20), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(picture, 50, 20), QColor(Qt::white));
    bar.SetOriention(TOreiention::qzHorizontal);
    picture = bar.Picture();
    EXPECT_EQ(Pixel(picture, 100, 39), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(picture, 100, 30), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(picture, 100, 29), QColor(Qt::white));
}

TEST(Progress, BorderAndInvertedText) {
    TQZProgress bar;
    bar.resize(200, 40);
    bar.SetPosition(80);
    const QImage picture = bar.Picture();
    // The inner frame is black at the top left.
    EXPECT_EQ(Pixel(picture, 1, 1), QColor(Qt::black));
    // The text is drawn by XOR: over the blue part it turns yellow.
    int yellow = 0;
    // The scan stays inside the frame. More than 10 yellow pixels show the text was drawn over the
    // fill.
    for (int x = 2; x < 198; ++x)
        for (int y = 2; y < 38; ++y) {
            const QColor c = Pixel(picture, x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 60;
        }
    EXPECT_GT(yellow, 10);
    TQZProgress plain;
    plain.resize(200, 40);
    plain.SetShowText(false);
    plain.SetPosition(80);
    const QImage without = plain.Picture();
    // Without text, x 100 lies inside the 160-pixel fill of position 80 and is plain blue.
    EXPECT_EQ(Pixel(without, 100, 20), QColor(0, 0, 255));
}
