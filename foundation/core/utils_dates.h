#pragma once

// TUtils' dates and times (days since 1899-12-30, the fraction is the time of day).

#include "platform/date_time.h"

#include <QString>
#include <cstdint>

namespace TUtils {

bool DateInRange(TDateTime ADate, TDateTime AStartDate, TDateTime AEndDate, bool AInclusive = true);
bool DateTimeInRange(TDateTime ADateTime, TDateTime AStartDateTime, TDateTime AEndDateTime,
                     bool AInclusive = true);
bool TimeInRange(TDateTime ATime, TDateTime AStartTime, TDateTime AEndTime, bool AInclusive = true);
int64_t DateTimeToMilliseconds(TDateTime ADateTime);
int32_t TimeToMilliSeconds(TDateTime ATime);
// Locale-independent text of a date-time: 15 significant digits with "." as decimal separator.
QString DateTimeToStr(TDateTime ADateTime);
TDateTime StrToDateTime(const QString& AValue);
QString StrToDateTimeFormat(const QString& AValue, const QString& AFormat);
TDateTime StrToDateLocale(const QString& AValue);
int DateToInt(TDateTime ADate);
QString DateToStr(TDateTime ADate);
QString SQLConvertDate(const QString& NullValue, TDateTime Tarih);
QString SQLConvertTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih);
QString SQLConvertDateTime(const QString& NullValue, const QString& ASperator, TDateTime Tarih);
QString SQLTarihCevir(const QString& NullValue, const QString& ASperator, bool ATimeStamp, TDateTime Tarih);

} // namespace TUtils
