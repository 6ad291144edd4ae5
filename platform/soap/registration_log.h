#pragma once

// What both registries of a proxy module write to: the module's name (their default namespaces carry
// it) and the log of its registration calls. It sits below the module so that the registries need not
// know the module that owns them.

#include <QList>
#include <QString>
#include <QStringList>

struct TRegistrationCall {
    QString Operation;
    QStringList Args;
    QString Text() const {
        return Operation + QLatin1Char('(') + Args.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
};

class TRegistrationLog {
public:
    explicit TRegistrationLog(QString AModuleName) : FModuleName(std::move(AModuleName)) {}

    const QString& ModuleName() const { return FModuleName; }

    // Recording keeps every registration call of the modules registered from then on (for tests).
    static void SetRecording(bool AOn);
    static bool Recording();
    const QList<TRegistrationCall>& Calls() const { return FCalls; }
    void Record(const QString& AOperation, const QStringList& AArgs);
    static QString Quote(const QString& AText) { return QLatin1Char('"') + AText + QLatin1Char('"'); }

private:
    QString FModuleName;
    QList<TRegistrationCall> FCalls;
};
