#pragma once

#include <QString>
#include <QStringView>

// Masks secrets in an envelope before anyone sees it: the content of elements and attributes named like
// passwords, secret keys, session identifiers, tickets and tokens, whatever the content holds (CDATA,
// comments, child elements). Works on any text, well-formed or not, in one pass.
class TSoapTrace {
public:
    TSoapTrace() = delete;
    static QString Redact(const QString& AXml);
    static bool IsSecretName(QStringView ALocalName);
    // A URL fit for a message: the user and password part and the values of secret query items masked.
    static QString RedactUrl(const QString& AUrl);
    // Any text fit for a log (a reply that may be JSON, an HTML page or neither): markup as Redact masks
    // it, the user and password part of addresses, and the values of secret name=value, name: value and
    // "name": "value" pairs (query items, JSON members, form fields).
    static QString RedactText(const QString& AText);
};
