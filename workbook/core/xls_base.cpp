#include "workbook/core/xls_base.h"

#include "platform/codepage.h"

namespace {
int CurrentCodePage = 0;
QChar CurrentListSeparator = QChar(0);
} // namespace

int XLSCodePage() {
    return CurrentCodePage;
}

void SetXLSCodePage(int codePage) {
    CurrentCodePage = codePage;
}

int XLSEffectiveCodePage() {
    return CurrentCodePage ? CurrentCodePage : SystemCodePage();
}

QChar XLSListSeparator() {
    return CurrentListSeparator;
}

void SetXLSListSeparator(QChar separator) {
    CurrentListSeparator = separator;
}
