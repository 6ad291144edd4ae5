#pragma once

#include <QString>
#include <QStringView>

// Masks secrets in what the SOAP runtime traces and reports, through the one redaction of every log
// (platform/secret_redaction.h).
class TSoapTrace {
public:
    TSoapTrace() = delete;
    // An envelope: the content of elements and attributes named like secrets.
    static QString Redact(const QString& AXml);
    static bool IsSecretName(QStringView ALocalName);
    // A URL fit for a message: the user and password part and the values of secret query items masked.
    static QString RedactUrl(const QString& AUrl);
    // Any text fit for a log (an envelope, a reply that may be JSON, an HTML page or neither).
    static QString RedactText(const QString& AText);
};
