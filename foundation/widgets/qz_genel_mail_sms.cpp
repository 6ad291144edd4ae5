// TQzGenelCmp's e-mail and SMS family: sending a mail over SMTP, handing an SMS to the sender program,
// the SMS length caption and mobile numbers. MakeMailSMSSablon, which reads data sets, is defined in data/.
#include "foundation/core/mail_message.h"
#include "foundation/core/mail_sms.h"
#include "foundation/core/sms_sender.h"
#include "foundation/net/smtp_client.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/string_list.h"

// The method returns an empty string on success. On any std::exception it returns a translated
// error word, the current time in the given pattern and the exception's message, so callers test
// for an empty result instead of catching.
QString TQzGenelCmp::OtmMailGonder(const QString& MailSunucu, const QString& GoruntuAdi,
                                   const QString& MailAdresi, const QString& KullaniciAdi,
                                   const QString& KullaniciPwd, const QString& Alici, const QString& Konu,
                                   const QString& Mesaj, int Port, bool SSL,
                                   const TStringList* AAttachments) {
    try {
        TQzGenel::TMailMesaji message;
        message.GoruntuAdi = GoruntuAdi;
        message.MailAdresi = MailAdresi;
        message.Alici = Alici;
        message.Konu = Konu;
        message.Mesaj = Mesaj;
        if (AAttachments)
            message.Ekler = AAttachments->ToStringList();
        const QByteArray bytes = TQzGenel::MailMesajiYaz(message);
        QStringList recipients;
        // Alici can hold several addresses. Each parsed address becomes an ASCII-form envelope
        // recipient, while the header keeps the Alici text as given.
        for (const TQzGenel::TMailAdresi& recipient : TQzGenel::MailAdresleri(Alici))
            recipients << TQzGenel::MailAdresiAscii(recipient.Adres);
        const TQzGenel::TSmtpSunucu server{MailSunucu, Port, KullaniciAdi, KullaniciPwd, SSL};
        // The sender address is trimmed only for the SMTP envelope. The header carries MailAdresi
        // unchanged.
        TQzGenel::SmtpGonder(server, TQzGenel::MailAdresiAscii(MailAdresi.trimmed()), recipients, bytes);
        return {};
    } catch (const std::exception& e) {
        return _(QStringLiteral("Hata")) + QStringLiteral(" : ") +
               FormatDateTime(QStringLiteral("dd.mm.yyyy:hh:nn "), Now()) + ExceptionMessage(e);
    }
}

QString TQzGenelCmp::OtomatikSMSGonder(const QString& SMSAppFolder, const QString& Alici,
                                       const QString& Mesaj) {
    // The component's four timing fields are copied on every call, so a change to them applies
    // from the next SMS.
    TQzGenel::TSmsZamanlama timings;
    timings.IlkBeklemeMs = SmsIlkBeklemeMs;
    timings.YoklamaMs = SmsYoklamaMs;
    timings.YoklamaSiniri = SmsYoklamaSiniri;
    timings.DurdurmaBeklemeMs = SmsDurdurmaBeklemeMs;
    // The interface-language flag and a lambda over this component's translation are passed on, so
    // texts come out in the component's language.
    return TQzGenel::OtomatikSMSGonder(SMSAppFolder, Alici, Mesaj, TurkceAraYuz(), timings,
                                       [this](const QString& AText) { return _(AText); });
}

// The setting is looked up in the program folder on each call, not cached.
bool TQzGenelCmp::UzunSmsAktif() const {
    return TQzGenel::UzunSmsAktif(ProgramDizini());
}

QString TQzGenelCmp::SmsMemoLabelCaption(const QString& SmsMesaji, bool IzinLinkiGonder) const {
    // Whether long SMS is enabled is read anew for each caption.
    return TQzGenel::SmsMemoLabelCaption(SmsMesaji, IzinLinkiGonder, UzunSmsAktif(),
                                         [this](const QString& AText) { return _(AText); });
}

// The check is delegated unchanged, with no language setting.
QString TQzGenelCmp::CepTelHarfDuzelt(const QString& AStr) {
    return TQzGenel::CepTelHarfDuzelt(AStr);
}

QString TQzGenelCmp::CepTelKontrol(const QString& CepTel) const {
    // The component's interface language is added to the check.
    return TQzGenel::CepTelKontrol(CepTel, TurkceAraYuz());
}

QString TQzGenelCmp::CepTelKontrolInt(const QString& aCepTel, const QString& aUlkeKodu) {
    // The call is delegated unchanged, with the country code given by the caller.
    return TQzGenel::CepTelKontrolInt(aCepTel, aUlkeKodu);
}
