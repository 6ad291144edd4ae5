#include "platform/page_store.h"
#include "workbook/file/xls_file.h"
#include "workbook_test_util.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Workbooks written and read back on several threads at once, each its own: their cells, texts and streams
// come from the shared page store and block carver (large enough for large blocks, faulted in behind), and
// the blocks of one thread's closed workbook serve another's next. Run under ThreadSanitizer in CI.
TEST(WorkbookThreads, WrittenAndReadInSeveralThreadsAtOnce) {
    constexpr int Threads = 4;
    constexpr int Rows = 12000, Columns = 6;
    TempFolder temp;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int round = 0; round < 2; ++round) {
                    const QString path = temp.File(QStringLiteral("book%1-%2.xls").arg(t).arg(round));
                    {
                        TXLSFile file;
                        TCells& cells = file.Workbook().Sheets()[0].Cells();
                        for (int row = 0; row < Rows; ++row)
                            for (int column = 0; column < Columns; ++column)
                                if (column % 2)
                                    cells.GetCell(row, column)
                                        ->SetValue(QStringLiteral("t%1 %2").arg(t).arg(row));
                                else
                                    cells.GetCell(row, column)->SetValue(row * 10 + column + t);
                        file.SaveAs(path);
                    }
                    TXLSFile read;
                    read.OpenFile(path);
                    const TCells& cells = read.Workbook().Sheets()[0].Cells();
                    for (int row = 0; row < Rows; row += 97) {
                        const TCell* number = cells.FindCell(row, 2);
                        const TCell* text = cells.FindCell(row, 3);
                        if (!number || !text || number->Value().toInt() != row * 10 + 2 + t ||
                            text->Value().toString() != QStringLiteral("t%1 %2").arg(t).arg(row))
                            ++wrong;
                    }
                }
            } catch (const std::exception&) {
                ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(TPageStore::Kept(), TPageStore::Budget());
}
