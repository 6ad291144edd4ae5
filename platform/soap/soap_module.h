#pragma once

// One generated proxy module's registries and its registration log. The module's registration routine
// runs once, from an explicit call; a second call registers nothing.

#include "platform/soap/invokable_registry.h"
#include "platform/soap/type_registry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

struct TRegistrationCall {
    QString Operation;
    QStringList Args;
    QString Text() const {
        return Operation + QLatin1Char('(') + Args.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
};

class TSoapModule {
public:
    explicit TSoapModule(QString AName);
    TSoapModule(const TSoapModule&) = delete;
    TSoapModule& operator=(const TSoapModule&) = delete;

    const QString& Name() const { return FName; }
    TInvokableClassRegistry& InvRegistry() { return FInvokables; }
    TRemotableTypeRegistry& RemClassRegistry() { return FTypes; }
    const TInvokableClassRegistry& InvRegistry() const { return FInvokables; }
    const TRemotableTypeRegistry& RemClassRegistry() const { return FTypes; }

    // Runs the registration routine unless it ran before; true when it ran now.
    bool RunOnce(void (*ARoutine)(TSoapModule&));
    bool IsRegistered() const { return FRegistered; }

    // Recording keeps every registration call of the modules registered from then on (for tests).
    static void SetRecording(bool AOn);
    static bool Recording();
    const QList<TRegistrationCall>& CallLog() const { return FLog; }
    void Record(const QString& AOperation, const QStringList& AArgs);
    static QString Quote(const QString& AText) { return QLatin1Char('"') + AText + QLatin1Char('"'); }

private:
    QString FName;
    TInvokableClassRegistry FInvokables;
    TRemotableTypeRegistry FTypes;
    std::once_flag FOnce;
    bool FRegistered = false;
    QList<TRegistrationCall> FLog;
};
