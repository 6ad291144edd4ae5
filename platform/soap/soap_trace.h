#pragma once

#include <QString>
#include <QStringView>

// Masks secrets in an envelope before anyone sees it: the content of elements and attributes named like
// passwords, secret keys, session identifiers, tickets and tokens.
class TSoapTrace {
public:
    TSoapTrace() = delete;
    static QString Redact(const QString& AXml);
    static bool IsSecretName(QStringView ALocalName);
};
