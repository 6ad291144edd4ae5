#include "workbook/core/xls_base.h"

#include "platform/codepage.h"

#include <atomic>

namespace {
// Set by every workbook made, on whatever thread: atomic, so that workbooks on several threads do not race.
std::atomic<int> CurrentCodePage = 0;
std::atomic<char16_t> CurrentListSeparator = 0;
} // namespace

int XLSCodePage() {
    return CurrentCodePage.load(std::memory_order_relaxed);
}

void SetXLSCodePage(int codePage) {
    CurrentCodePage.store(codePage, std::memory_order_relaxed);
}

int XLSEffectiveCodePage() {
    const int codePage = CurrentCodePage.load(std::memory_order_relaxed);
    return codePage ? codePage : SystemCodePage();
}

QChar XLSListSeparator() {
    return QChar(CurrentListSeparator.load(std::memory_order_relaxed));
}

void SetXLSListSeparator(QChar separator) {
    CurrentListSeparator.store(separator.unicode(), std::memory_order_relaxed);
}
