#pragma once

// One generated proxy module's registries and its registration log. The module's registration routine
// runs once, from an explicit call; a second call registers nothing.

#include "platform/soap/invokable_registry.h"
#include "platform/soap/registration_log.h"
#include "platform/soap/type_registry.h"

#include <QList>
#include <QString>
#include <mutex>

class TSoapModule {
public:
    // ALocalNames: the module's namespaces are placeholders, so that reply elements are matched by their
    // local names alone.
    explicit TSoapModule(QString AName, bool ALocalNames = false);
    TSoapModule(const TSoapModule&) = delete;
    TSoapModule& operator=(const TSoapModule&) = delete;

    const QString& Name() const { return FLog.ModuleName(); }
    TInvokableClassRegistry& InvRegistry() { return FInvokables; }
    TRemotableTypeRegistry& RemClassRegistry() { return FTypes; }
    const TInvokableClassRegistry& InvRegistry() const { return FInvokables; }
    const TRemotableTypeRegistry& RemClassRegistry() const { return FTypes; }

    // Runs the registration routine unless it ran before; true when it ran now.
    bool RunOnce(void (*ARoutine)(TSoapModule&));
    bool IsRegistered() const { return FRegistered; }
    bool MatchesLocalNames() const { return FLocalNames; }

    // Recording keeps every registration call of the modules registered from then on (for tests).
    static void SetRecording(bool AOn) { TRegistrationLog::SetRecording(AOn); }
    static bool Recording() { return TRegistrationLog::Recording(); }
    const QList<TRegistrationCall>& CallLog() const { return FLog.Calls(); }

private:
    TRegistrationLog FLog; // before the registries, which write to it
    TInvokableClassRegistry FInvokables;
    TRemotableTypeRegistry FTypes;
    std::once_flag FOnce;
    bool FRegistered = false;
    bool FLocalNames;
};
