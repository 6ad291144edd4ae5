/*
 * Turns error codes into messages and EXLSError exceptions. XLSErrorMessage looks a code up in a
 * table indexed by its value. Each way of building an EXLSError keeps the code and takes its text
 * from that message: as it stands, with its %s markers filled in, or with more text appended.
 */
#include "workbook/core/xls_error.h"

namespace {

// Indexed by TXLSErrorCode, so entries must follow the enum's order; the entry for EXLS_NOERROR is
// empty.
const char* const Messages[] = {
    "",
    "Buffer size is too small.",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type.",
    "Invalid cell property value.",
    "Invalid row or column number.",
    "Invalid or duplicated sheet name.",
    "Sheet name must have a length 1..255.",
    "Invalid formula.",
    "Invalid function in formula: %s.",
    "String constants in formula must have a length 0..255.",
    "Invalid range name: %s.",
    "There are no sheets in the workbook.",
    "Formula not recognized.",
    "Invalid data. Error in link table.",
    "Invalid data. Error in drawing stream.",
    "Invalid data. Error in hyperlink.",
    "Cannot change part of an array formula: %s.",
};

} // namespace

QString XLSErrorMessage(TXLSErrorCode code) {
    // A code beyond the table gives an empty string instead of reading past the array.
    return code < std::size(Messages) ? QString::fromLatin1(Messages[code]) : QString();
}

EXLSError::EXLSError(TXLSErrorCode ACode) : Exception(XLSErrorMessage(ACode)), FErrorCode(ACode) {}

EXLSError EXLSError::CreateFmt(TXLSErrorCode ACode, const QStringList& Args) {
    const QString format = XLSErrorMessage(ACode);
    QString text;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // Each "%s" takes the next argument in order. Markers without an argument become empty,
        // and extra arguments are dropped. For example, "Invalid range name: %s." with {"X1"}
        // gives "Invalid range name: X1.".
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
            text += next < Args.size() ? Args[next] : QString();
            ++next;
            ++i;
        } else {
            text += format[i];
        }
    }
    return EXLSError(ACode, text);
}

EXLSError EXLSError::CreateWithText(TXLSErrorCode ACode, const QString& Text) {
    // One space joins the message and the extra text.
    return EXLSError(ACode, XLSErrorMessage(ACode) + u' ' + Text);
}
