#pragma once

#include <QString>
#include <QStringView>

// The one redaction of secrets that every log and trace goes through (the error log, the SOAP and SQL
// traces, the debug channel). Each pass reads the text once, front to back, whatever it holds: a text of
// any length and content takes time in proportion to its length.

// What stands where a secret was.
inline const QString RedactionMask = QStringLiteral("***");

// Whether a name (of a field, a header, a query item, an element, a column) names a secret. By pattern,
// not by a list, case-blind with Turkish letters folded to their plain forms (ŞİFRE is sifre): tokens,
// secrets, passwords and passphrases (pass, but not PassiveMode or passed), pwd, sifre, parola, tickets
// (not TicketNo), credentials, JSON web tokens, cookies, session ids (PHPSESSID, JSESSIONID), signatures
// (X-Amz-Signature), API, access, client, private, subscription and functions keys
// (Ocp-Apim-Subscription-Key, x-functions-key); pin, otp, pw and sig as parts of a name of their own
// (user_pin, pinCode, but not shipping); "auth" as a name of its own (Authorization, X-Auth, auth_key,
// basic_auth, but not GetUserAuthorization or AUTHORIZED). A run longer than 128 characters is no name.
bool IsSecretName(QStringView AName);

// Markup with the content of secret elements (up to their end tag, whatever lies between: CDATA,
// comments, child elements) and the values of secret attributes masked. Unclosed constructs run to the
// end.
QString RedactMarkup(const QString& AXml);

// Any text fit for a log: markup as RedactMarkup masks it, and in the rest
// - the user and password part of addresses (scheme://***@host, to the last "@" before the host, across
//   a blank in the password when a host follows the "@" on the same line), and the
//   password of "user:password@host:port" without a scheme,
// - the values of secret name=value pairs: up to the end of the line (or the next pair after "&", a
//   tag, or the quote the pair stands in) wherever it stands, up to a blank in a URL's query or fragment
//   (after "?", "&" or "#", where "key" and "code" are secret too), and of "--name value" options,
// - the value of a pair named by another (key="DbPassword" value="x", {"name": "password", "value":
//   "x"}) and the text of an element so named (<Param name="sifre">x</Param>),
// - the values of secret "name": value and \"name\": value pairs (JSON, also held in a string of
//   other JSON) and 'name': value pairs, quoted or not, arrays and objects whole; an apostrophe inside a
//   word (Ali'nin) opens no quote,
// - the values of secret "Name: value" lines (headers, also as an element's text) up to the end of the
//   line, and of name: value after "{", ",", ";", "(", "[", "?", "&" or "|" up to the next blank or
//   separator; a name: in prose ("Invalid password: the account is locked") is no pair unless one word
//   alone follows it ("Kullanıcı şifresi: x"), and prose after a line's name ("Şifre: en az 8 karakter")
//   stays,
// - an authorization scheme (Bearer, Basic, Token, ApiKey, ...) before a secret value stays, its
//   credentials go; "Bearer <credentials>" is masked wherever it stands (a short word of letters after
//   it is prose: "the bearer cheque"),
// - JSON web tokens wherever they stand, and the body of a PEM or PGP private key.
// A value that is masked already stays as it is, so that a text may pass more than once.
QString RedactSecrets(const QString& AText);

// Only the forms that stand on their own (the user and password part of addresses, Bearer credentials,
// JSON web tokens, private keys), for text whose name/value pairs follow a grammar of their own (SQL).
QString RedactStandaloneSecrets(const QString& AText);
