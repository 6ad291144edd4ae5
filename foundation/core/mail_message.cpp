/*
 * Builds the bytes of a MIME message. Addresses are split and checked, header texts become folded
 * ASCII or UTF-8 encoded words, and bodies and attachments become Base64 lines. The result nests a
 * mixed part holding a related part, which wraps the alternative texts, followed by the
 * attachments. Line breaks or invalid addresses throw through Refuse before any byte is built.
 */
#include "foundation/core/mail_message.h"

#include "platform/exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUrl>

namespace {

const QByteArray CRLF = "\r\n";
// Bytes of UTF-8 per encoded word: 52 characters of Base64, so that a folded line stays under 78.
constexpr int WordBytes = 39;
// Printable ASCII header text wraps before a word that would carry a line past this length.
constexpr int FoldAt = 66;

[[noreturn]] void Refuse(const QString& AWhat) {
    throw Exception(QStringLiteral("E-posta başlığı yazılamaz: ") + AWhat);
}

// A header value must be one line: a CR or LF would start a new header line in the written
// message.
void CheckLine(const QString& AText, const QString& AWhat) {
    if (AText.contains(u'\r') || AText.contains(u'\n'))
        Refuse(AWhat + QStringLiteral(" satır sonu içeriyor"));
}

// An empty text counts as printable; tab and DEL do not.
bool PrintableAscii(const QString& AText) {
    for (const QChar c : AText)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// RFC 2047 "B" words of UTF-8, never splitting a character's bytes.
QByteArray EncodedWords(const QString& AText) {
    // Each word takes up to WordBytes bytes, then backs off while the next byte is a continuation
    // byte. Example: 38 ASCII bytes followed by a two-byte "ş" end the first word after 38 bytes.
    // Words are joined by CRLF and a space, and empty text gives nothing.
    const QByteArray utf8 = AText.toUtf8();
    QByteArray out;
    qsizetype at = 0;
    while (at < utf8.size()) {
        qsizetype end = std::min<qsizetype>(at + WordBytes, utf8.size());
        while (end < utf8.size() && end > at && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += CRLF + ' ';
        out += "=?UTF-8?B?" + utf8.mid(at, end - at).toBase64() + "?=";
        at = end;
    }
    return out;
}

// Printable ASCII folded before a blank once a line would pass FoldAt.
QByteArray FoldedAscii(const QString& AText) {
    // Splitting on single spaces keeps runs of spaces as empty words. A break writes CRLF and then
    // the space, which counts toward the new line's length. The first word never breaks, and a
    // word longer than FoldAt stays whole.
    QByteArray out;
    qsizetype lineLength = 0;
    const QList<QByteArray> words = AText.toLatin1().split(' ');
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0) {
            if (lineLength > 0 && lineLength + 1 + words[w].size() > FoldAt) {
                out += CRLF;
                lineLength = 0;
            }
            out += ' ';
            ++lineLength;
        }
        out += words[w];
        lineLength += words[w].size();
    }
    return out;
}

// A display name as a quoted string, or as encoded words when it is not printable ASCII.
QByteArray DisplayName(const QString& AName) {
    // A name holding "=?" is encoded too, as MailBaslikMetni does. Otherwise backslashes are
    // escaped before quotes, so the added backslashes are not doubled.
    if (!PrintableAscii(AName) || AName.contains(QStringLiteral("=?")))
        return EncodedWords(AName);
    QString quoted = AName;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// A name that is blank after trimming leaves only the bare ASCII address; otherwise the address
// follows the name in angle brackets.
QByteArray Mailbox(const TQzGenel::TMailAdresi& AAddress) {
    const QByteArray address = TQzGenel::MailAdresiAscii(AAddress.Adres).toLatin1();
    if (AAddress.Ad.trimmed().isEmpty())
        return address;
    return DisplayName(AAddress.Ad.trimmed()) + " <" + address + '>';
}

// Twelve random bytes give 24 hex digits after the five-character prefix; MailMesajiYaz uses the
// part after the prefix as the Message-ID's left side.
QByteArray Boundary() {
    QByteArray random(12, Qt::Uninitialized);
    for (char& c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    // "=_" cannot appear in Base64 text, so no part's body can hold the boundary.
    return "=_qz_" + random.toHex();
}

QByteArray Base64Lines(const QByteArray& ABytes) {
    const QByteArray text = ABytes.toBase64();
    QByteArray out;
    for (qsizetype at = 0; at < text.size(); at += 76)
        out += text.mid(at, 76) + CRLF;
    return out;
}

QByteArray TextPart(const char* AType, const QString& AText) {
    return QByteArray("Content-Type: ") + AType + "; charset=\"utf-8\"" + CRLF +
           "Content-Transfer-Encoding: base64" + CRLF + CRLF + Base64Lines(AText.toUtf8());
}

// A MIME parameter: quoted ASCII, or the RFC 2231 form of UTF-8.
QByteArray Parameter(const char* AName, const QString& AValue) {
    // A quote or backslash also selects the percent-encoded form, so the quoted form never needs
    // escapes.
    if (PrintableAscii(AValue) && !AValue.contains(u'"') && !AValue.contains(u'\\'))
        return QByteArray(AName) + "=\"" + AValue.toLatin1() + '"';
    return QByteArray(AName) + "*=UTF-8''" + QUrl::toPercentEncoding(AValue);
}

// Reads the whole file into memory and takes the MIME type from Qt's database. A file that cannot
// be opened throws with the path and Qt's error text.
QByteArray AttachmentPart(const QString& AFile) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Ek dosya okunamadı: %1 (%2)").arg(AFile, file.errorString()));
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(AFile).fileName();
    const QString type = QMimeDatabase().mimeTypeForFile(QFileInfo(AFile)).name();
    return "Content-Type: " + type.toLatin1() + "; " + Parameter("name", name) + CRLF +
           "Content-Disposition: attachment; " + Parameter("filename", name) + CRLF +
           "Content-Transfer-Encoding: base64" + CRLF + CRLF + Base64Lines(bytes);
}

// The parts between the boundary's lines, with its closing line.
QByteArray Multipart(const QByteArray& ABoundary, const QList<QByteArray>& AParts) {
    // Each part follows a delimiter line and ends with CRLF, and the closing delimiter adds two
    // dashes.
    QByteArray out;
    for (const QByteArray& part : AParts)
        out += "--" + ABoundary + CRLF + part + CRLF;
    return out + "--" + ABoundary + "--" + CRLF;
}

} // namespace

// Only the domain after the last "@" is converted to its ASCII-compatible form.
QString TQzGenel::MailAdresiAscii(const QString& AAdres) {
    const qsizetype at = AAdres.lastIndexOf(u'@');
    const QString local = AAdres.left(at);
    const QByteArray domain = QUrl::toAce(AAdres.mid(at + 1));
    return local + u'@' + QString::fromLatin1(domain);
}

TQzGenel::TMailAdresi TQzGenel::MailAdresi(const QString& AAd, const QString& AAdres) {
    CheckLine(AAd, QStringLiteral("Ad"));
    CheckLine(AAdres, QStringLiteral("Adres"));
    const QString address = AAdres.trimmed();
    const qsizetype at = address.lastIndexOf(u'@');
    const QString local = at < 0 ? QString() : address.left(at);
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    static const QString forbidden = QStringLiteral(" \t<>()[],;:\\\"");
    bool valid = !local.isEmpty() && !domain.isEmpty() && PrintableAscii(local);
    for (const QChar c : address)
        if (forbidden.contains(c))
            valid = false;
    if (valid && QUrl::toAce(domain).isEmpty())
        valid = false;
    if (!valid)
        Refuse(QStringLiteral("geçersiz adres \"%1\"").arg(address));
    return {AAd, address};
}

QList<TQzGenel::TMailAdresi> TQzGenel::MailAdresleri(const QString& AListe) {
    CheckLine(AListe, QStringLiteral("Adres"));
    QStringList entries;
    QString current;
    bool quoted = false, angled = false;
    for (const QChar c : AListe) {
        if (c == u'"' && !angled)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            angled = true;
        else if (c == u'>' && !quoted)
            angled = false;
        if ((c == u',' || c == u';') && !quoted && !angled) {
            entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    entries << current;
    QList<TMailAdresi> result;
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype open = entry.lastIndexOf(u'<');
        if (open < 0) {
            result << MailAdresi(QString(), entry);
            continue;
        }
        const qsizetype close = entry.indexOf(u'>', open);
        if (close < 0 || !entry.mid(close + 1).trimmed().isEmpty())
            Refuse(QStringLiteral("geçersiz adres \"%1\"").arg(entry));
        QString name = entry.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2)
                       .replace(QStringLiteral("\\\""), QStringLiteral("\""))
                       .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        result << MailAdresi(name, entry.mid(open + 1, close - open - 1));
    }
    return result;
}

// Printable ASCII without "=?" is folded at blanks; anything else becomes encoded words.
QByteArray TQzGenel::MailBaslikMetni(const QString& AText) {
    CheckLine(AText, QStringLiteral("Metin"));
    if (PrintableAscii(AText) && !AText.contains(QStringLiteral("=?")))
        return FoldedAscii(AText);
    return EncodedWords(AText);
}

// All header inputs are checked before anything is written, and at least one recipient is
// required.
QByteArray TQzGenel::MailMesajiYaz(const TMailMesaji& AMesaj, TDateTime ATarih) {
    CheckLine(AMesaj.Konu, QStringLiteral("Konu"));
    CheckLine(AMesaj.GoruntuAdi, QStringLiteral("Gönderen adı"));
    const TMailAdresi sender = MailAdresi(AMesaj.GoruntuAdi.trimmed(), AMesaj.MailAdresi);
    const QList<TMailAdresi> recipients = MailAdresleri(AMesaj.Alici);
    if (recipients.isEmpty())
        Refuse(QStringLiteral("alıcı yok"));

    QByteArray to;
    for (const TMailAdresi& recipient : recipients)
        to += (to.isEmpty() ? QByteArray() : QByteArray("," + CRLF + ' ')) + Mailbox(recipient);
    const QByteArray senderAscii = MailAdresiAscii(sender.Adres).toLatin1();
    const QByteArray domain = senderAscii.mid(senderAscii.lastIndexOf('@') + 1);

    QByteArray head;
    head += "From: " + Mailbox(sender) + CRLF;
    head += "Reply-To: " + senderAscii + CRLF;
    head += "To: " + to + CRLF;
    head += "Subject: " + MailBaslikMetni(AMesaj.Konu) + CRLF;
    head += "Date: " + DateTimeToQDateTime(ATarih).toString(Qt::RFC2822Date).toLatin1() + CRLF;
    head += "Message-ID: <" + Boundary().mid(5) + '@' + domain + '>' + CRLF;
    head += "MIME-Version: 1.0" + CRLF;

    // The body counts as HTML when it holds "<html>" in any case, and then a fixed plain-text
    // alternative precedes it.
    const bool html = AMesaj.Mesaj.toLower().contains(QStringLiteral("<html>"));
    QList<QByteArray> texts;
    if (html) {
        texts << TextPart("text/plain", QStringLiteral("HTML MESSAGE"));
        texts << TextPart("text/html", AMesaj.Mesaj);
    } else {
        texts << TextPart("text/plain", AMesaj.Mesaj);
    }
    // One random boundary per nesting level, so an inner delimiter never closes an outer part.
    const QByteArray alternative = Boundary(), related = Boundary(), mixed = Boundary();
    const QByteArray alternativePart = "Content-Type: multipart/alternative; boundary=\"" + alternative +
                                       '"' + CRLF + CRLF + Multipart(alternative, texts);
    const QByteArray relatedPart = "Content-Type: multipart/related; type=\"multipart/alternative\";" + CRLF +
                                   " boundary=\"" + related + '"' + CRLF + CRLF +
                                   Multipart(related, {alternativePart});
    QList<QByteArray> parts{relatedPart};
    // Blank entries are skipped and paths are trimmed; an unreadable file aborts the whole
    // message.
    for (const QString& file : AMesaj.Ekler)
        if (!file.trimmed().isEmpty())
            parts << AttachmentPart(file.trimmed());
    head += "Content-Type: multipart/mixed; boundary=\"" + mixed + '"' + CRLF;
    return head + CRLF + Multipart(mixed, parts);
}
