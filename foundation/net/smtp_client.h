#pragma once

// Sends a written message over SMTP through libcurl (platform/net's TCurlEasy in its mail form): with TLS
// STARTTLS is required (TLS from the start on port 465), certificates are verified against the settings'
// CA file, TLS 1.2 at least, and only then the user logs in; without TLS no login is sent. Connect and
// low-speed time-outs are the settings'. A failure raises Exception with curl's text.

#include "platform/net/http_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TQzGenel {

struct TSmtpSunucu {
    QString Host;
    int Port = 25;
    QString KullaniciAdi;
    QString Sifre;
    bool Tls = false;
};

// AGonderen and AAlicilar are bare addresses (ASCII); AMesaj the message's bytes with CR LF lines.
void SmtpGonder(const TSmtpSunucu& ASunucu, const QString& AGonderen, const QStringList& AAlicilar,
                const QByteArray& AMesaj, const THttpSettings& ASettings = THttpSettings::Current());

} // namespace TQzGenel
