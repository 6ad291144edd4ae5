#include "workbook/core/xls_base.h"

#include "platform/codepage.h"

#include <atomic>

namespace {
std::atomic<int> DefaultCodePage{0};
std::atomic<char16_t> DefaultListSeparator{0};
thread_local const TXLSTextSettings* ScopeSettings = nullptr;
} // namespace

int XLSCodePage() {
    const int own = ScopeSettings ? ScopeSettings->CodePage : 0;
    return own ? own : DefaultCodePage.load(std::memory_order_relaxed);
}

void SetXLSCodePage(int codePage) {
    DefaultCodePage.store(codePage, std::memory_order_relaxed);
}

int XLSEffectiveCodePage() {
    const int codePage = XLSCodePage();
    return codePage ? codePage : SystemCodePage();
}

QChar XLSListSeparator() {
    const QChar own = ScopeSettings ? ScopeSettings->ListSeparator : QChar();
    return own.isNull() ? QChar(DefaultListSeparator.load(std::memory_order_relaxed)) : own;
}

void SetXLSListSeparator(QChar separator) {
    DefaultListSeparator.store(separator.unicode(), std::memory_order_relaxed);
}

TXLSTextScope::TXLSTextScope(const TXLSTextSettings& Settings) : FPrevious(ScopeSettings) {
    ScopeSettings = &Settings;
}

TXLSTextScope::~TXLSTextScope() {
    ScopeSettings = FPrevious;
}
