#pragma once

// The e-mail OtmMailGonder sends, written as the bytes of an Internet message (RFC 5322 with MIME), without
// a network: "multipart/mixed" holding "multipart/related" (type "multipart/alternative") holding
// "multipart/alternative" with the text (and for an HTML text a plain stand-in "HTML MESSAGE" before it),
// then one part per attachment. Every text part is UTF-8 in Base64.
//
// Header values are checked: a subject, name or address holding CR or LF is refused, and non-ASCII text is
// written as RFC 2047 encoded words (names and subject) or as the ASCII form of the domain (addresses).

#include "platform/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TQzGenel {

// One mailbox: an optional display name and the address.
struct TMailAdresi {
    QString Ad;
    QString Adres;
};

// The mailboxes of a list separated by "," or ";" ("Name <a@b>", "<a@b>" or "a@b"; double quotes group).
// Raises Exception for an entry that is no address (CR or LF, blanks, no "@", a non-ASCII local part).
QList<TMailAdresi> MailAdresleri(const QString& AListe);
// One mailbox; the same checks.
TMailAdresi MailAdresi(const QString& AAd, const QString& AAdres);
// The address in the form the SMTP envelope and headers take: the domain in its ASCII (punycode) form.
QString MailAdresiAscii(const QString& AAdres);

// A header value: as it stands when it is printable ASCII that fits a line, else RFC 2047 "B" encoded words
// of UTF-8 (no character split), folded. CR or LF raise Exception.
QByteArray MailBaslikMetni(const QString& AText);

struct TMailMesaji {
    QString GoruntuAdi; // the sender's name; blank: none
    QString MailAdresi; // the sender's address (From and Reply-To)
    QString Alici;      // the recipients' list
    QString Konu;
    QString Mesaj;     // an HTML text when it holds "<html>" in any case
    QStringList Ekler; // files to attach
};

// The message's bytes, lines ended by CR LF. Raises Exception for a refused header value or an attachment
// that cannot be read.
QByteArray MailMesajiYaz(const TMailMesaji& AMesaj, TDateTime ATarih = Now());

} // namespace TQzGenel
