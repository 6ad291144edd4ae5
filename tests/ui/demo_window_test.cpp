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
    const QString path = QStringLiteral(QZ_BINARY_DIR "/tests/ui/demo_window.png");
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(shot.save(path));
    std::printf("Demo window screenshot: %s\n", qPrintable(path));
}
