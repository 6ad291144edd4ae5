#pragma once

// The rules of the web version check (TQZSurumKontrol), without a GUI or a network: reading the version
// page's answer, comparing versions, the update-news address, which download links may be opened, and
// the settings file that decides when the check runs by itself.

#include "platform/date_time.h"

#include <QString>

class TStringList;

namespace TQzGenel {

// The values of the version page's answer: every "<br>" is a line break, then the lines SURUM and
// DOWNLOADLINK.
struct TSurumCevabi {
    QString Surum;
    QString DownloadLink;
};
TSurumCevabi SurumCevabiOku(const QString& ABody);

// Whether the page's version S is newer than the running version C (without its prefix letter): S's
// length of characters of C compared, one less when C's part before the first point is the shorter, one
// more when S's is; points dropped and the digits read as integers (0 when they are none).
bool YeniSurumVar(const QString& S, const QString& C);

// The update-news page: AAdres's "%s" placeholders given an empty id and, as the version, the running
// version (without its prefix letter) from its third character on.
QString GuncelHaberAdresi(const QString& AAdres, const QString& AVersiyon);
// Only http and https addresses are opened.
bool WebLinkiMi(const QString& AUrl);

// The settings file of the automatic check: "<folder>guncellemeayar_<machine>.ini".
QString SurumAyarDosyasi(const QString& AIniDizini, const QString& AMakine);
// Defaults when the file is missing: OTOKONTROL=True, ARALIK=7, today as the last check.
void SurumAyarVarsayilan(TStringList& AAyar, TDateTime ABugun);
// ARALIK as an integer, 7 when it is none.
int SurumAyarAralik(const TStringList& AAyar);
// Whether the automatic check is due: OTOKONTROL exactly "True" and at least ARALIK whole days since the
// stored date (year 1980, month 1, day 1 for values that are no numbers; a date that cannot be, such as
// 31.02, counts as due).
bool SurumKontrolZamani(const TStringList& AAyar, TDateTime ABugun);
// Stores today as the last check.
void SurumSonKontrolYaz(TStringList& AAyar, TDateTime ABugun);

} // namespace TQzGenel
