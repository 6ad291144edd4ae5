#pragma once

// The text rules of TQzGenelCmp's e-mail and SMS family, without a GUI: message templates, text fit for
// an SMS, mobile numbers, the SMS length caption and the long-SMS setting.

#include "foundation/core/translate_func.h"

#include <QString>
#include <functional>

namespace TQzGenel {

// What a template's source gives for "TABLE.FIELD": a value, no data set of that table, or a data set
// without that field.
struct TSablonDegeri {
    enum TBulgu { Deger, TabloYok, AlanYok } Bulgu = TabloYok;
    QString Metin;
};
using TSablonKaynagi = std::function<TSablonDegeri(const QString& Tablo, const QString& Alan)>;

// Fills the placeholders (Acilis, table name, ".", field name, Kapanis; no "." means an empty table name)
// from left to right; each value is put in once and the scan goes on after it, so a value holding Acilis
// or its own placeholder stays as it is. An Acilis without a Kapanis after it is deleted. An unknown field
// gives an empty value, an unknown table removes the placeholder; in strict mode both raise Exception
// ("Tanımlanamayan Alan Adı : " / "Tanımlanamayan Tablo Adı : ", CR LF and the name). Equal Acilis and
// Kapanis raise Exception.
QString MakeMailSMSSablon(const QString& Sablon, const TSablonKaynagi& Kaynak, bool Strict, QChar Acilis,
                          QChar Kapanis, const TTranslateFunc& ATranslate = {});

// Tabs, double quotes, apostrophes, "<" and ">" made blanks, Turkish letters made plain Latin ones, every
// "&" that is not already "&#38;" made "&#38;".
QString CepTelHarfDuzelt(const QString& AStr);

// The invalid-number marker: twelve question marks.
QString GecersizCepTel();
// With the Turkish interface a Turkish mobile number as 90-5xx-xxxxxxx, else the marker; without it the
// digits (the marker for none). A blank text gives the marker.
QString CepTelKontrol(const QString& CepTel, bool TurkceAraYuz);
// The digits without one leading 0, after the country code; a blank text as it stands.
QString CepTelKontrolInt(const QString& aCepTel, const QString& aUlkeKodu);
// The digits of a text.
QString SadeceRakamlar(const QString& AText);

// "smsayar.txt" in the program folder allows long SMS with KARAKTERSAYISISERBEST=True.
bool UzunSmsAktif(const QString& AProgramDizini);
// "n karakter p SMS" when long SMS are allowed, else the characters left "m/160"; the permission link
// takes 66 characters.
QString SmsMemoLabelCaption(const QString& SmsMesaji, bool IzinLinkiGonder, bool AUzunSms,
                            const TTranslateFunc& ATranslate = {});

// The SMS request file's text: the message on one line, fit for an SMS, and "recipient|recipient|".
QString SmsIstekMetni(const QString& Mesaj, const QString& AAlici);

} // namespace TQzGenel
