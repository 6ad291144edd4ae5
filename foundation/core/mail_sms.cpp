/*
 * Implements the mail and SMS text helpers of mail_sms.h. Templates are filled through a lookup
 * the caller supplies. SMS text is reduced to plain Latin letters with "&" escaped, and mobile
 * numbers are reduced to their digits and then reformatted. SmsIstekMetni flattens the message to
 * one line and passes it through CepTelHarfDuzelt, and CepTelKontrol builds on SadeceRakamlar and
 * GecersizCepTel. No state is kept between calls.
 */
#include "foundation/core/mail_sms.h"

#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/string_list.h"

namespace {

// CR LF both separates the strict-mode error text from the name and ends the lines of the SMS
// request text.
const QString MessageLineBreak = QStringLiteral("\r\n");

} // namespace

QString TQzGenel::MakeMailSMSSablon(const QString& Sablon, const TSablonKaynagi& Kaynak, bool Strict,
                                    QChar Acilis, QChar Kapanis, const TTranslateFunc& ATranslate) {
    // With equal characters every closer would also be the next opener, so the pair is refused
    // before any scanning.
    if (Acilis == Kapanis)
        throw Exception(QStringLiteral("Şablonun açılış ve kapanış karakterleri farklı olmalıdır."));
    QString result = Sablon;
    qsizetype from = 0;
    for (;;) {
        // The search starts at from, which after a replacement points past the inserted value, so
        // inserted text is never scanned again.
        const qsizetype open = result.indexOf(Acilis, from);
        if (open < 0)
            return result;
        const qsizetype close = result.indexOf(Kapanis, open + 1);
        // Only the lone opener is deleted and the scan resumes at the same position, so "a{b{c}"
        // still fills "{c}" after dropping the first "{".
        if (close < 0) {
            result.remove(open, 1);
            from = open;
            continue;
        }
        const QString inner = result.mid(open + 1, close - open - 1);
        // The split is at the first ".": "{CARI.UNVAN}" gives table "CARI" and field "UNVAN",
        // "{X}" gives an empty table and field "X", and "{A.B.C}" gives table "A" and field "B.C".
        const qsizetype point = inner.indexOf(u'.');
        const QString table = point < 0 ? QString() : inner.left(point);
        const QString field = point < 0 ? inner : inner.mid(point + 1);
        // Without a source the default TSablonDegeri says TabloYok, so every placeholder is
        // removed, or raises in strict mode.
        const TSablonDegeri found = Kaynak ? Kaynak(table, field) : TSablonDegeri{};
        QString value;
        switch (found.Bulgu) {
        case TSablonDegeri::Deger:
            value = found.Metin;
            break;
        case TSablonDegeri::AlanYok:
            if (Strict)
                throw Exception(TranslateWith(ATranslate, QStringLiteral("Tanımlanamayan Alan Adı : ")) +
                                MessageLineBreak + field);
            break;
        case TSablonDegeri::TabloYok:
            if (Strict)
                throw Exception(TranslateWith(ATranslate, QStringLiteral("Tanımlanamayan Tablo Adı : ")) +
                                MessageLineBreak + table);
            break;
        }
        // The delimiters go with the placeholder: in "Sn {X}!" with "Ali", open is 3 and close is
        // 5, three characters are replaced, and from becomes 6, at "!".
        result.replace(open, close - open + 1, value);
        from = open + value.size();
    }
}

QString TQzGenel::CepTelHarfDuzelt(const QString& AStr) {
    // The two strings pair letters by position, so they must keep equal lengths.
    static const QString from = QStringLiteral("ÇÖÜçöüĞğİıŞş");
    static const QString to = QStringLiteral("COUcouGgIiSs");
    QString text;
    text.reserve(AStr.size());
    for (const QChar c : AStr) {
        if (c == u'\t' || c == u'"' || c == u'\'' || c == u'<' || c == u'>') {
            text += u' ';
            continue;
        }
        const qsizetype at = from.indexOf(c);
        text += at < 0 ? c : to[at];
    }
    // The second pass keeps an "&" that already starts "&#38;", so running the function twice does
    // not escape twice; "a&b" gives "a&#38;b".
    static const QString entity = QStringLiteral("&#38;");
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && !QStringView(text).mid(i).startsWith(entity)) {
            result += entity;
            continue;
        }
        result += text[i];
    }
    return result;
}

QString TQzGenel::GecersizCepTel() {
    return QStringLiteral("????????????");
}

QString TQzGenel::SadeceRakamlar(const QString& AText) {
    QString digits;
    for (const QChar c : AText)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

QString TQzGenel::CepTelKontrol(const QString& CepTel, bool TurkceAraYuz) {
    if (CepTel.trimmed().isEmpty())
        return GecersizCepTel();
    QString digits = SadeceRakamlar(CepTel);
    if (!TurkceAraYuz)
        return digits.isEmpty() ? GecersizCepTel() : digits;
    // More than five digits starting with 5 gain a leading 0: "5321234567" becomes "05321234567".
    // A "905…" number starts with 9 and is not touched.
    if (digits.size() > 5 && digits.startsWith(u'5'))
        digits.prepend(u'0');
    // "05321234567" gives "9" + "0" + "-" + "532" + "-" + "1234567", that is "90-532-1234567".
    if (digits.size() == 11 && digits.startsWith(QStringLiteral("05")))
        return QStringLiteral("9") + digits.left(1) + u'-' + digits.mid(1, 3) + u'-' + digits.mid(4);
    // "905321234567" gives the same "90-532-1234567".
    if (digits.size() == 12 && digits.startsWith(QStringLiteral("905")))
        return digits.left(2) + u'-' + digits.mid(2, 3) + u'-' + digits.mid(5);
    return GecersizCepTel();
}

QString TQzGenel::CepTelKontrolInt(const QString& aCepTel, const QString& aUlkeKodu) {
    if (aCepTel.trimmed().isEmpty())
        return aCepTel;
    QString digits = SadeceRakamlar(aCepTel);
    // Only one leading 0 is dropped, and the country code is put in front as given, with no
    // separator.
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return aUlkeKodu + digits;
}

bool TQzGenel::UzunSmsAktif(const QString& AProgramDizini) {
    const QString file = ResolvePath(AProgramDizini, QStringLiteral("smsayar.txt"));
    // A missing or unreadable file means short SMS. The value must be exactly "True", with case
    // counted.
    if (!FileExists(file))
        return false;
    TStringList settings;
    try {
        settings.LoadFromFile(file);
    } catch (const std::exception&) {
        return false;
    }
    return settings.Values(QStringLiteral("KARAKTERSAYISISERBEST")) == QLatin1String("True");
}

QString TQzGenel::SmsMemoLabelCaption(const QString& SmsMesaji, bool IzinLinkiGonder, bool AUzunSms,
                                      const TTranslateFunc& ATranslate) {
    // Without long SMS the count left can go negative: 150 characters plus the link give 216 and
    // "-56/160".
    const qsizetype length = SmsMesaji.size() + (IzinLinkiGonder ? 66 : 0);
    if (!AUzunSms)
        return QStringLiteral("%1/160").arg(160 - length);
    // Ceiling division: 160 characters give 1 part, 161 give 2, and an empty text without the link
    // gives 0.
    const qsizetype parts = (length + 159) / 160;
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::number(length), TranslateWith(ATranslate, QStringLiteral("karakter")),
             QString::number(parts), TranslateWith(ATranslate, QStringLiteral("SMS")));
}

QString TQzGenel::SmsIstekMetni(const QString& Mesaj, const QString& AAlici) {
    QString line = Mesaj;
    // CR LF pairs are replaced first so that each pair becomes one blank, and then any lone CR or
    // LF is replaced.
    line.replace(MessageLineBreak, QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    // The recipient is written twice and as given, without the SMS letter conversion.
    return CepTelHarfDuzelt(line) + MessageLineBreak + AAlici + u'|' + AAlici + u'|' + MessageLineBreak;
}
