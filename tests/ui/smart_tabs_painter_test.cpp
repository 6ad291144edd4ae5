#include "ui/tabs/qz_smart_tabs.h"
#include "ui/tabs/smart_tabs_painter.h"
#include "ui_test_util.h"

#include <QPainter>
#include <gtest/gtest.h>

using UiTest::Pixel;

namespace {
// Channels within a few steps: anti-aliasing and gradient rounding are the platform's.
::testing::AssertionResult Near(const QColor& actual, const QColor& expected, int tolerance = 6) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour " << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

QColor Between(const QColor& top, const QColor& bottom, double t) {
    return QColor(int(top.red() + (bottom.red() - top.red()) * t),
                  int(top.green() + (bottom.green() - top.green()) * t),
                  int(top.blue() + (bottom.blue() - top.blue()) * t));
}

// The gradient a tab of that state shows at row y.
QColor TabGradient(int state, int y) {
    return Between(TSmartTabsPainter::GradientTop(state, false),
                   TSmartTabsPainter::GradientBottom(state, false), y / 27.0);
}

struct Painting : ::testing::Test {
    TQzSmartTabs bar;
    void SetUp() override {
        bar.resize(800, 28);
        bar.SetLook([](TSmartTabsLook& l) { l.Transparent = false; });
    }
};
} // namespace

TEST_F(Painting, EmptyBarShowsBackgroundAddButtonAndTheBottomLine) {
    bar.SetLook([](TSmartTabsLook& l) { l.ShowButton = true; });
    const QImage image = bar.RenderPicture();
    EXPECT_EQ(Pixel(image, 400, 10), QColor(Qt::white));
    for (int x : {0, 300, 799})
        EXPECT_EQ(Pixel(image, x, 27), QColor(0x99, 0x99, 0x99));
    // The add button's grey gradient left of its white plus sign.
    const int c = bar.Geometry().ClsBtnX;
    EXPECT_TRUE(
        Near(Pixel(image, c + 2, 20), Between(QColor(255, 255, 255), QColor(192, 192, 192), 20 / 23.0), 10));
    EXPECT_EQ(Pixel(image, c + 4 + 4, bar.Geometry().TabOffsetTop + 12 + 1), QColor(Qt::white));
}

TEST_F(Painting, TabsInTheirStateColours) {
    for (const char* t : {"Bir", "İki", "Üç"})
        bar.AddTab(QString::fromUtf8(t));
    bar.SetActiveTab(1);
    // The pointer rests on tab 0: it is drawn in the hot gradient.
    UiTest::Move(&bar, QPoint(60, 20));
    const QImage image = bar.RenderPicture();
    const TSmartTabGeometry& g = bar.Geometry();
    ASSERT_EQ(g.TabWidth, 170);

    EXPECT_TRUE(Near(Pixel(image, 60, 4), TabGradient(1, 4)));
    EXPECT_TRUE(Near(Pixel(image, 150 + 85 + 30, 4), TabGradient(2, 4)));
    EXPECT_TRUE(Near(Pixel(image, 300 + 120, 4), TabGradient(0, 4)));
    // The active tab's border is dark (black, anti-aliased) along its flat top.
    EXPECT_LT(Pixel(image, 235, 2).lightness(), 160);
    // Right of the last tab lies the background; the bottom row is the grey line.
    EXPECT_EQ(Pixel(image, 700, 10), QColor(Qt::white));
    EXPECT_EQ(Pixel(image, 235, 27), QColor(0x99, 0x99, 0x99));
}

TEST_F(Painting, HotCloseGlyphSitsOnARedDisc) {
    bar.AddTab("Bir");
    bar.AddTab("İki");
    const QImage before = bar.RenderPicture();
    const QRect glyph = bar.Geometry().CloseGlyphRect(1);
    const QPoint disc(glyph.left() + 2, glyph.center().y());
    EXPECT_FALSE(Near(Pixel(before, disc.x(), disc.y()), QColor(192, 52, 52), 30));
    UiTest::Move(&bar, glyph.center());
    ASSERT_TRUE(bar.State().HotClose);
    const QImage hot = bar.RenderPicture();
    EXPECT_TRUE(Near(Pixel(hot, disc.x(), disc.y()), QColor(192, 52, 52), 12));
    UiTest::Press(&bar, glyph.center());
    EXPECT_TRUE(Near(Pixel(bar.RenderPicture(), disc.x(), disc.y()), QColor(52, 52, 52), 12));
    UiTest::Release(&bar, QPoint(600, 20));
}

TEST_F(Painting, PinnedTabsShowNoText) {
    bar.AddTab("!Sabitlenmiş Uzun Başlık");
    bar.AddTab("Serbest");
    bar.SetActiveTab(1);
    const QImage image = bar.RenderPicture();
    // Inside the pinned tab, clear of its edges and of the active tab over its right end: only the
    // light gradient.
    int dark = 0;
    for (int x = 14; x <= 28; ++x)
        for (int y = 8; y <= 22; ++y)
            if (Pixel(image, x, y).lightness() < 180)
                ++dark;
    EXPECT_EQ(dark, 0);
    // The unpinned tab's caption is there.
    int ink = 0;
    for (int x = 29 + 20; x < 29 + 80; ++x)
        for (int y = 8; y <= 22; ++y)
            if (Pixel(image, x, y).lightness() < 120)
                ++ink;
    EXPECT_GT(ink, 10);
}

TEST_F(Painting, ImagesComeFromTheImageIndexEvent) {
    QList<QPixmap> images;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images << red;
    bar.SetImages(&images);
    bar.OnGetImageIndex = [](TObject*, int index, int& image) { image = index == 0 ? 0 : -1; };
    bar.AddTab("!Pinned");
    bar.AddTab("Serbest");
    const QImage image = bar.RenderPicture();
    // Centred on the pinned tab's text rectangle (20 .. 28), from 8 px above the middle.
    EXPECT_EQ(Pixel(image, 20, 10), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 17, 7), QColor(Qt::red));
    EXPECT_NE(Pixel(image, 60, 10), QColor(Qt::red));
}

TEST_F(Painting, TransparentBarShowsItsParentsBackground) {
    QWidget parent;
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xF0, 0xE0));
    parent.setPalette(p);
    TQzSmartTabs transparent(&parent);
    transparent.resize(600, 28);
    transparent.AddTab("Bir");
    EXPECT_EQ(Pixel(transparent.RenderPicture(), 500, 10), QColor(0xE0, 0xF0, 0xE0));
}

TEST_F(Painting, ScrollModeDrawsTheVisiblePartOfTheStrip) {
    for (int i = 0; i < 10; ++i)
        bar.AddTab(QStringLiteral("Form %1").arg(i));
    bar.SetActiveTab(0);
    QImage image = bar.RenderPicture();
    const TSmartTabGeometry& g = bar.Geometry();
    ASSERT_TRUE(g.ScrollMode);
    ASSERT_EQ(g.ScrollOff, 0);
    // The active tab is the first on the strip, which starts at x = 20 after the left arrow.
    EXPECT_TRUE(Near(Pixel(image, 20 + 100, 4), TabGradient(2, 4)));
    EXPECT_EQ(Pixel(image, 10, 4), QColor(Qt::white)); // the arrow's column above the arrow

    bar.SetActiveTab(9); // scrolled to the end
    image = bar.RenderPicture();
    ASSERT_EQ(g.ScrollOff, g.ScrollMax);
    const int left = g.BmTabs.left() + 9 * 100 - g.ScrollOff;
    EXPECT_TRUE(Near(Pixel(image, left + 100, 4), TabGradient(2, 4)));
    // Nothing of the strip leaks over the right arrow.
    EXPECT_EQ(Pixel(image, 800 - 30, 4), QColor(Qt::white));
}

TEST_F(Painting, CustomDrawGetsEachTabWithItsState) {
    bar.AddTab("Bir");
    bar.AddTab("İki");
    std::vector<std::pair<int, int>> drawn;
    bar.OnCustomDraw = [&](TObject*, QPainter& canvas, int index, int state, const QString&, const QRect& r) {
        drawn.emplace_back(index, state);
        canvas.fillRect(QRect(r.left() + 25, 10, 4, 4), Qt::magenta);
    };
    const QImage image = bar.RenderPicture();
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));
    EXPECT_EQ(Pixel(image, 150 + 26, 11), QColor(Qt::magenta));
}
