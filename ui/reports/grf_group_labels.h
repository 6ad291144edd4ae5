#pragma once

#include "platform/date_time.h"

#include <QString>

class TField;
class TQzGenelCmp;

// The texts a graphic report shows for its group column.

// The period label of a date (types 0 to 5) and of a period key made by the database's ANALIZGUNBUL,
// through the general component's analysis-period family.
QString GrfAnalizGunBul(const TQzGenelCmp* Genel, int AnalizTipi, TDateTime Tarih);
QString GrfAnalizGunBulDB(const TQzGenelCmp* Genel, const QString& Key);
// "14:00 - 14:59" for the hour 14.
QString GrfHourLabel(int Hour);
// The translated name of a weekday, 1 = Monday to 7 = Sunday; empty outside.
QString GrfWeekdayLabel(const TQzGenelCmp* Genel, int Day);

// Gives the group column the label of its analysis type (0 and up); a null value shows nothing.
void InstallGrfGroupLabels(TField& Column, int AnalizTipi, const TQzGenelCmp* Genel);
