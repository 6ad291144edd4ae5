/*
 * Parses the version page's answer, compares version texts, builds the news address, filters
 * download links and keeps the automatic-check settings in a TStringList of NAME=value lines.
 * SurumAyarVarsayilan fills a fresh list, SurumKontrolZamani reads it to decide whether a check is
 * due, and SurumSonKontrolYaz stamps a date into it. These three share the keys OTOKONTROL, ARALIK
 * and SONKONTROLGUN/AY/YIL.
 */
#include "foundation/core/version_check.h"

#include "platform/string_list.h"

#include <QUrl>

namespace {

// The part before the first point; empty when there is none.
QString HeadPart(const QString& AVersion) {
    const qsizetype point = AVersion.indexOf(u'.');
    return point < 0 ? QString() : AVersion.left(point);
}

int DottedDigitsValue(QString AText) {
    // "1.02.3" becomes "1023"; a text with other characters, or one beyond the int range, fails
    // toInt and gives 0.
    AText.remove(u'.');
    bool ok = false;
    const int value = AText.toInt(&ok);
    return ok ? value : 0;
}

int IntDef(const QString& AText, int ADefault) {
    bool ok = false;
    const int value = AText.trimmed().toInt(&ok);
    return ok ? value : ADefault;
}

} // namespace

TQzGenel::TSurumCevabi TQzGenel::SurumCevabiOku(const QString& ABody) {
    TStringList lines;
    // The page separates its lines with "<br>", so each becomes CRLF before the list splits the
    // text into NAME=value lines.
    lines.SetText(QString(ABody).replace(QStringLiteral("<br>"), QStringLiteral("\r\n")));
    return {lines.Values(QStringLiteral("SURUM")), lines.Values(QStringLiteral("DOWNLOADLINK"))};
}

bool TQzGenel::YeniSurumVar(const QString& S, const QString& C) {
    // Trace with S "10.2.1" and C "9.9.9": C's head is shorter, so length is 5 and C.left(5) is
    // "9.9.9". That gives 999 against 1021, so S is newer. With S "1.2" and C "1.2.3", only "1.2"
    // of C is read, so 12 against 12 is not newer.
    qsizetype length = S.size();
    const qsizetype sHead = HeadPart(S).size();
    const qsizetype cHead = HeadPart(C).size();
    if (cHead < sHead)
        --length;
    else if (sHead < cHead)
        ++length;
    return DottedDigitsValue(C.left(std::max<qsizetype>(length, 0))) < DottedDigitsValue(S);
}

QString TQzGenel::GuncelHaberAdresi(const QString& AAdres, const QString& AVersiyon) {
    QString address = AAdres;
    // Each "%s" is searched anew in the changing text, so the first is the id and the second the
    // version; a text with only one "%s" just loses it.
    const qsizetype first = address.indexOf(QStringLiteral("%s"));
    if (first >= 0)
        address.replace(first, 2, QString());
    const qsizetype second = address.indexOf(QStringLiteral("%s"));
    // mid(2) drops the first two characters, so "ab1.2" becomes "1.2", which is then
    // percent-encoded for the query.
    if (second >= 0)
        address.replace(second, 2, QString::fromLatin1(QUrl::toPercentEncoding(AVersiyon.mid(2))));
    return address;
}

bool TQzGenel::WebLinkiMi(const QString& AUrl) {
    const QUrl url(AUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString TQzGenel::SurumAyarDosyasi(const QString& AIniDizini, const QString& AMakine) {
    // AIniDizini is joined as given, so it must already end with a path separator.
    return QStringLiteral("%1guncellemeayar_%2.ini").arg(AIniDizini, AMakine);
}

void TQzGenel::SurumAyarVarsayilan(TStringList& AAyar, TDateTime ABugun) {
    AAyar.SetValues(QStringLiteral("OTOKONTROL"), QStringLiteral("True"));
    AAyar.SetValues(QStringLiteral("ARALIK"), QStringLiteral("7"));
    // Writing today as the last check means SurumKontrolZamani finds 0 days passed and is not due
    // until ARALIK days later.
    SurumSonKontrolYaz(AAyar, ABugun);
}

int TQzGenel::SurumAyarAralik(const TStringList& AAyar) {
    // A missing or non-numeric ARALIK, after blanks are trimmed, gives 7.
    return IntDef(AAyar.Values(QStringLiteral("ARALIK")), 7);
}

bool TQzGenel::SurumKontrolZamani(const TStringList& AAyar, TDateTime ABugun) {
    if (AAyar.Values(QStringLiteral("OTOKONTROL")) != QLatin1String("True"))
        return false;
    TDateTime last = 0;
    // A missing date gives 1.1.1980, which is far enough back to be due at once.
    if (!TryEncodeDate(IntDef(AAyar.Values(QStringLiteral("SONKONTROLYIL")), 1980),
                       IntDef(AAyar.Values(QStringLiteral("SONKONTROLAY")), 1),
                       IntDef(AAyar.Values(QStringLiteral("SONKONTROLGUN")), 1), last))
        return true;
    // DateOf drops today's time, so whole days are counted. A last check on 1.3, today 8.3 at noon
    // and ARALIK 7 give 7, which is due.
    return DateOf(ABugun) - last >= SurumAyarAralik(AAyar);
}

void TQzGenel::SurumSonKontrolYaz(TStringList& AAyar, TDateTime ABugun) {
    int year = 0, month = 0, day = 0;
    DecodeDate(ABugun, year, month, day);
    AAyar.SetValues(QStringLiteral("SONKONTROLGUN"), QString::number(day));
    AAyar.SetValues(QStringLiteral("SONKONTROLAY"), QString::number(month));
    AAyar.SetValues(QStringLiteral("SONKONTROLYIL"), QString::number(year));
}
