/*
 * Sends one message over SMTP with libcurl. The server record gives an smtp or smtps URL, each
 * envelope address is checked and wrapped in angle brackets, and the message bytes are uploaded
 * through a read callback. Credentials go out only with TLS and a non-empty user name. A failed
 * transfer raises Exception with curl's text.
 */
#include "foundation/net/smtp_client.h"

#include "platform/exception.h"
#include "platform/net/curl_easy.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>

namespace {

struct TReader {
    const QByteArray* Data;
    qsizetype At = 0;
};

// libcurl's read callback: it copies as much of the rest as the buffer holds and advances At, and
// returning 0 ends the upload. A 10 000-byte message with a 16 384-byte buffer gives 10 000, then
// 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* source) {
    auto* reader = static_cast<TReader*>(source);
    const size_t left = size_t(reader->Data->size() - reader->At);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, reader->Data->constData() + reader->At, n);
    reader->At += qsizetype(n);
    return n;
}

// Rejects control characters, spaces, non-ASCII characters and angle brackets, so that wrapping
// the address in <> and converting it to Latin-1 neither loses nor adds anything.
void CheckEnvelope(const QString& AText) {
    for (const QChar c : AText)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E || c == u'<' || c == u'>')
            throw Exception(QStringLiteral("Geçersiz e-posta adresi: ") + AText);
}

} // namespace

void TQzGenel::SmtpGonder(const TSmtpSunucu& ASunucu, const QString& AGonderen, const QStringList& AAlicilar,
                          const QByteArray& AMesaj, const THttpSettings& ASettings) {
    if (ASunucu.Host.trimmed().isEmpty())
        throw Exception(QStringLiteral("Mail sunucusu belirtilmemiş"));
    QUrl url;
    // With TLS, port 465 speaks TLS from the connect (smtps). Other ports start plain, and
    // CURLOPT_USE_SSL below demands STARTTLS.
    url.setScheme(ASunucu.Tls && ASunucu.Port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(ASunucu.Host.trimmed());
    url.setPort(ASunucu.Port);
    if (!url.isValid())
        throw Exception(QStringLiteral("Geçersiz mail sunucusu: ") + ASunucu.Host);
    TCurlEasy curl(url.toString(QUrl::FullyEncoded), ASettings, TCurlProtocols::Mail);
    CURL* handle = curl.Handle();
    if (ASunucu.Tls) {
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        const QByteArray user = ASunucu.KullaniciAdi.toUtf8(), password = ASunucu.Sifre.toUtf8();
        if (!user.isEmpty()) {
            curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        }
    }
    CheckEnvelope(AGonderen);
    const QByteArray from = '<' + AGonderen.toLatin1() + '>';
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* recipients = nullptr;
    for (const QString& recipient : AAlicilar) {
        CheckEnvelope(recipient);
        recipients = curl_slist_append(recipients, ('<' + recipient.toLatin1() + '>').constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients);
    TReader reader{&AMesaj};
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl.TryPerform();
    // libcurl reads the list during the transfer, so it is freed only afterwards, and before any
    // throw.
    curl_slist_free_all(recipients);
    if (code != CURLE_OK)
        throw Exception(curl.Message(code));
}
