#pragma once

#include <QByteArray>
#include <QString>

enum TCellHyperlinkType { hltAuto, hltURL, hltFile, hltUNC, hltCurrentWorkbook };

// The hyperlink object of an HLINK record: the body after its 8-byte cell range.
QByteArray BuildHyperlinkData(const QString& Address, TCellHyperlinkType LinkType);
// The address of a whole HLINK body; damaged data raises EXLS_INVALIDHLINK.
QString ParseHyperlinkData(const QByteArray& Body, TCellHyperlinkType& LinkType, int& RowFirst, int& RowLast,
                           int& ColumnFirst, int& ColumnLast);
