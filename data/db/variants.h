#pragma once

#include "platform/bcd.h"
#include "platform/date_time.h"

#include <QString>
#include <QVariant>

// Variant rules of the dataset layer: an invalid QVariant (or one holding a null) is Null, which is not
// the same as an empty text. Conversions follow the original run-time library: texts become numbers and
// dates by the process format settings, numbers and dates become texts the same way, Null becomes an empty
// text or zero. Conversions that cannot be made raise EConvertError.

bool VarIsNull(const QVariant& v);
QString VarToStr(const QVariant& v);
qint64 VarToInt64(const QVariant& v);
double VarToFloat(const QVariant& v);
bool VarToBool(const QVariant& v);
TDateTime VarToDateTime(const QVariant& v);
bool VarIsBcd(const QVariant& v); // holds a TBcd
// Exact decimals: a TBcd as it is, whole numbers exactly, texts digit for digit, doubles by their
// shortest text. Null is zero.
TBcd VarToBcd(const QVariant& v);
// A date-time cut to whole milliseconds, never rounded up into the next second or day: the parts a server
// keeps beyond them (Firebird's tenths of a millisecond) are read at that precision and dropped.
TDateTime TruncToMSec(TDateTime value);
// The date and the time of day of a date-time cut to whole milliseconds: what DateTimeToQDate and
// DateTimeToQTime give for TruncToMSec(value), worked out once with whole numbers.
void SplitAtMSec(TDateTime value, QDate& date, QTime& time);

// Orders two values: Null before everything, numbers and dates by value (decimals exactly against each
// other and whole numbers, as doubles against doubles), texts by their characters (ignoring case when
// asked). Values of different kinds are compared as texts.
int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive = false);
