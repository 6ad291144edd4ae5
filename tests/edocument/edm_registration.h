#pragma once

// Reading the registration logs and registries of the proxy modules in the EDM tests.

#include "platform/soap/soap_module.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

// The module's registration calls as text.
QStringList RegistrationLog(const TSoapModule& AModule);

// One type's registration: its RegisterXSClass or RegisterXSInfo call with the calls that follow it, and
// what the registry recorded for it.
struct TTypeRegistration {
    const TTypeInfo* Info = nullptr;
    QStringList Calls;
    QString Name() const { return QString::fromUtf8(Info->Desc->Name); }
};

// The module's type registrations in order (recording must have been on while it registered).
std::vector<TTypeRegistration> TypeRegistrations(const TSoapModule& AModule);

// A type's registration calls, kind, base and the members it declares itself: equal for two modules'
// types of one name exactly when they are declared and registered alike.
QString TypeSignature(const TTypeRegistration& AType);

// The (namespace, XML type name) pairs, as the registration calls pass them (the namespace empty where a
// registration names none, the XML name and not the external one), that more than one of the modules
// register, with those modules (recording must have been on while they registered).
using TNamePair = QPair<QString, QString>;
QMap<TNamePair, QStringList> SharedNamePairs(std::span<TSoapModule* const> AModules);
