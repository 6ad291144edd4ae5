#include "grid_test_support.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_frozen_columns.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui_test_util.h"

#include <QDir>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <iostream>

using namespace UiTest;
using enum TFieldType;

// A stock list with a footer of sums, its first column fixed while the others are scrolled to the
// right, and alternate row colours, written as a picture a person can open.
TEST(GridScreenshot, FooterFrozenColumnAndAlternateColours) {
    TQzRxDBGridPopup popup; // the options menu: its corner button and the footer's chooser buttons
    GridOnTable t;
    t.Grid->SetPopupMenu(popup.GetPopupMenu());
    DefineTable(t.Table, {{"KOD", ftString},
                          {"AD", ftString},
                          {"BIRIM", ftString},
                          {"MIKTAR", ftFloat},
                          {"FIYAT", ftFloat},
                          {"TUTAR", ftFloat},
                          {"DEPO", ftString},
                          {"ACIKLAMA", ftString}});
    for (const char* money : {"FIYAT", "TUTAR"})
        t.Table.FieldByName(money)->DisplayFormat = QStringLiteral("#,##0.00");
    t.Table.FieldByName("MIKTAR")->DisplayFormat = QStringLiteral("#,##0");
    t.Table.FieldByName("KOD")->SetDisplayLabel(QStringLiteral("Stok Kodu"));
    t.Table.FieldByName("AD")->SetDisplayLabel(QStringLiteral("Stok Adı"));
    const char* names[] = {"Çay 1 kg",       "Şeker 5 kg",    "Un 10 kg",    "Pirinç 2 kg",
                           "Zeytinyağı 1 l", "Mercimek 1 kg", "Bulgur 2 kg", "Makarna 500 g",
                           "Salça 830 g",    "Peynir 1 kg",   "Yoğurt 2 kg", "Süt 1 l"};
    for (int i = 0; i < 12; ++i) {
        const double quantity = 10 + i * 7, price = 12.5 + i * 3.25;
        t.Table.AppendRecord({QStringLiteral("0%1").arg(1000 + i), QString::fromUtf8(names[i]),
                              QStringLiteral("Adet"), quantity, price, quantity * price,
                              QStringLiteral("Merkez"), QStringLiteral("Açıklama %1").arg(i + 1)});
    }
    t.Table.First();
    t.Show(760, 360);
    t.Grid->GridColumns().FindField("TUTAR")->SetWidth(100); // room for the footer's sum
    t.Grid->SetFixedCols(1);
    t.Grid->SetQz_SummaryFooter(true);
    for (const char* field : {"MIKTAR", "TUTAR"}) {
        t.Grid->GetSummaryFooterCalcEdit(field)->SetMathType(TMathType::mttoplami);
    }
    t.Grid->GetSummaryFooterCalcEdit("FIYAT")->SetMathType(TMathType::mtortlamasi);
    t.Grid->SummaryFooter()->Calc();
    t.Grid->horizontalScrollBar()->setValue(t.Grid->GridColumns().FindField("AD")->Width() / 2);
    t.Table.SetRecNo(4);
    Pump();

    const QImage picture = t.Window->grab().toImage();
    const QString file = QStringLiteral(QZ_BINARY_DIR "/tests/grid_screenshot.png");
    ASSERT_TRUE(picture.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;

    // The fixed column stays at the left with its own footer box; the scrolled-away one has none.
    auto* frozen = t.Grid->findChild<TQzFrozenColumns*>(QStringLiteral("FrozenColumns"));
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->x(), t.Grid->viewport()->x());
    // Scrolling goes by whole columns: half a column on means the whole of it.
    EXPECT_EQ(t.Grid->horizontalScrollBar()->value(), t.Grid->GridColumns().FindField("AD")->Width());
    EXPECT_EQ(t.Grid->columnViewportPosition(t.Grid->GridColumns().FindField("BIRIM")->Logical()),
              t.Grid->FrozenWidth());
    EXPECT_FALSE(t.Grid->GetSummaryFooterCalcEdit("MIKTAR") == nullptr);
    EXPECT_EQ(t.Grid->GetSummaryFooterCalcEdit("TUTAR")->text(), QStringLiteral("20.931,50"));
    // Odd record numbers have the alternate colour, even ones the window colour.
    const QPoint cells = t.Grid->viewport()->mapTo(t.Window, QPoint(0, 0));
    const int birim = t.Grid->GridColumns().FindField("BIRIM")->Logical();
    const QRect first = t.Grid->visualRect(t.Grid->model()->index(0, birim));
    const QRect second = t.Grid->visualRect(t.Grid->model()->index(1, birim));
    EXPECT_EQ(Pixel(picture, cells.x() + first.right() - 2, cells.y() + first.top() + 2),
              QColor(210, 233, 255));
    EXPECT_EQ(Pixel(picture, cells.x() + second.right() - 2, cells.y() + second.top() + 2),
              t.Grid->palette().color(QPalette::Base));
    // The footer strip under the rows.
    const QRect footer = t.Grid->SummaryFooter()->geometry();
    const QPoint strip = t.Grid->mapTo(t.Window, footer.topLeft());
    EXPECT_EQ(Pixel(picture, strip.x() + 2, strip.y() + footer.height() / 2), QColor(0xE6, 0xE6, 0xE6));
}
