#pragma once

#include "platform/exception.h"

#include <QStringList>
#include <cstdint>

enum TXLSErrorCode : uint8_t {
    EXLS_NOERROR,
    EXLS_NOTENOUGHBUFFER,
    EXLS_STREAMNOTFOUND,
    EXLS_BADCELLVALUE,
    EXLS_BADCELLPROPERTY,
    EXLS_BADROWCOL,
    EXLS_BADSHEETNAME,
    EXLS_BADSHEETNAMELENGTH,
    EXLS_BADFORMULA,
    EXLS_BADFORMULAFUNCTION,
    EXLS_FMLASTRINGTOOLONG,
    EXLS_INVALIDNAME,
    EXLS_NOSHEETS,
    EXLS_UNKNOWNFORMULA,
    EXLS_INVALIDLINKTABLE,
    EXLS_INVALIDDRAWING,
    EXLS_INVALIDHLINK,
    EXLS_PARTOFARRAY,
};

// The message of a code; %s marks where CreateFmt puts its arguments.
QString XLSErrorMessage(TXLSErrorCode code);

// Errors of the workbook library; the text comes from the message table.
class EXLSError : public Exception {
public:
    explicit EXLSError(TXLSErrorCode ACode);
    static EXLSError CreateFmt(TXLSErrorCode ACode, const QStringList& Args);
    static EXLSError CreateWithText(TXLSErrorCode ACode, const QString& Text);

    TXLSErrorCode ErrorCode() const { return FErrorCode; }

private:
    EXLSError(TXLSErrorCode ACode, const QString& message) : Exception(message), FErrorCode(ACode) {}
    TXLSErrorCode FErrorCode;
};
