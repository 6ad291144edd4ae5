#include "demo_window.h"
#include "ui/tabs/qz_smart_tabs.h"
#include "ui_test_util.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>
#include <gtest/gtest.h>

// The demonstration window with several forms, one tab pinned and one active, written to a PNG file
// that a person can open.
TEST(DemoWindow, ScreenshotWithPinnedAndActiveTabs) {
    TDemoMainWindow window;
    window.show();
    window.OpenForm(QStringLiteral("Cari Kart Listesi"));
    window.OpenForm(QStringLiteral("Stok Kartları"));
    QWidget* fatura = window.OpenForm(QStringLiteral("Satış Faturası"));
    window.OpenForm(QStringLiteral("Kasa Hareketleri"));
    window.Tabs->PinTab(0);
    window.Mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(fatura->parentWidget()));
    window.Mdi->tileSubWindows();
    UiTest::Pump();

    ASSERT_EQ(window.Tabs->TabCount(), 4);
    EXPECT_TRUE(window.Tabs->TabPinned(0));
    EXPECT_EQ(window.Tabs->GetTabName(window.Tabs->ActiveTab()), "Satış Faturası");

    const QImage shot = window.grab().toImage();
    // The pinned tab shows its picture, the active tab its blue gradient, the bar its grey bottom line.
    auto at = [&](int x, int y) { return shot.pixelColor(window.Tabs->mapTo(&window, QPoint(x, y))); };
    EXPECT_EQ(at(25, 15), window.Images[0].toImage().pixelColor(8, 8));
    const int active = window.Tabs->Geometry().TabLeft(window.Tabs->ActiveTab());
    EXPECT_GT(at(active + 100, 4).blue(), at(active + 100, 4).red());
    EXPECT_EQ(at(300, 27), QColor(0x99, 0x99, 0x99));
    const QString path = QStringLiteral(QZ_BINARY_DIR "/tests/ui/demo_window.png");
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(shot.save(path));
    std::printf("Demo window screenshot: %s\n", qPrintable(path));
}
