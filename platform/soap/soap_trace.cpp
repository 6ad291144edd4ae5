/*
 * Forwards each call to the shared redaction functions; RedactUrl and RedactText both end in
 * RedactSecrets.
 */
#include "platform/soap/soap_trace.h"

#include "platform/secret_redaction.h"

bool TSoapTrace::IsSecretName(QStringView ALocalName) {
    return ::IsSecretName(ALocalName);
}

QString TSoapTrace::Redact(const QString& AXml) {
    return RedactMarkup(AXml);
}

QString TSoapTrace::RedactUrl(const QString& AUrl) {
    return RedactSecrets(AUrl);
}

QString TSoapTrace::RedactText(const QString& AText) {
    return RedactSecrets(AText);
}
