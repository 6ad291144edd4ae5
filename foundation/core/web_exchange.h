#pragma once

// The text side of TQzGenelCmp's web-exchange family, without a network: JSON values and the flat
// name=value reading of a JSON object, the form encodings every request uses, the upload's items, the
// cloud switchboard's requests and the e-document integrator codes. The requests themselves go through
// foundation/net/web_requests.h.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace TQzGenel {

// A flat text reading of a one-level JSON object: every "{", "}" and double quote removed, every ":" made
// "=", every "," a line break; no JSON parsing (values holding "," or ":" are split or changed).
QStringList ParseSimpleJson(const QString& JsonStr);

// The text value at the path AName of the JSON text: names of nested objects separated by ".", an array
// element as "name[n]" (or "[n]"). Texts come unescaped, numbers and booleans as written, objects and
// arrays as JSON text; empty for a missing path or a null. Text that is no JSON raises EJSONError.
QString JsonValue(const QString& AJsonValue, const QString& AName);

// Every character but the unreserved ones of RFC 3986 (letters, digits, "-", ".", "_", "~") as %XX of its
// UTF-8 bytes, so that no value can end a field or start another.
QString PercentEncode(const QString& AValue);
// An application/x-www-form-urlencoded body of name=value pairs, names and values percent-encoded.
QByteArray FormUrlEncoded(const std::vector<std::pair<QString, QString>>& AFields);

// One item of PostDataToServer: the text before the first "=" is the name, the rest the value; a name
// holding "file_" makes the value a file to upload.
struct TPostItem {
    QString Name;
    QString Value;
    bool IsFile = false;
};
TPostItem SplitPostItem(const QString& AItem);
// PostDataToServer's reply: every "<br>" made CR LF.
QString PostReplyText(const QString& AReply);
// The text PostDataToServer answers with when the request fails.
QString PostConnectionError(const QString& AMessage);

// The e-document integrator's code: 0 "", 1 "DTP", 2 "EDM", 3 "IZIBIZ", 4 "QNB", 5 "SUPER"; another index
// gives ACurrent unchanged.
QString EDevletEntegratorStr(int AIntegratorIndex, const QString& ACurrent = {});

// The switchboard's number: the digits of Numara.
QString SantralNumarasi(const QString& Numara);
// The general switchboard's request: every "[PHONE]" of the address made the number (digits only).
QString SantralAdresi(const QString& ApiUrl, const QString& Numara);
// The call identifier of a general switchboard's reply: its flat value "uniqueId", empty for "<unknown>".
QString SantralCagriKimligi(const QString& AReply);

// Kobikom's request: the address is the text before the first "{", the rest a JSON object whose
// "[PHONE]" is the number; its "ApiKey" goes into the header API and is taken out of the form, the other
// name=value lines are the form's fields.
struct TKobikomIstek {
    QString Adres;
    QString ApiKey;
    std::vector<std::pair<QString, QString>> Alanlar;
};
TKobikomIstek KobikomIstegi(const QString& ApiUrl, const QString& Numara);

} // namespace TQzGenel
