#pragma once

// What the registration tests of the e-document modules share: the logs, the order of kinds and the
// counts of a module's registrations.
#include "edm_registration.h"
#include "platform/soap/soap_module.h"

#include <QString>
#include <QStringList>

// Registers every module with the call logs recording.
void RegisterRecorded();
// The module of that name among the registered ones; fails the test when there is none.
const TSoapModule& ModuleNamed(const QString& AName);
// The calls of these operations only.
QStringList Calls(const TSoapModule& AModule, const QString& AOperation);

// The kinds of calls in order: interface, actions, return names, options, external parameter names and
// header classes of the port, then the types, each followed only by calls about itself.
void ExpectOrderOfKinds(const TSoapModule& AModule);

struct TTypeCounts {
    int Classes = 0; // with fault and header classes
    int Arrays = 0;
    int Enumerations = 0;
    int Simple = 0;
    int Literal = 0; // registered with xoLiteralParam
    bool operator==(const TTypeCounts&) const = default;
};
TTypeCounts CountTypes(const TSoapModule& AModule);
void PrintTo(const TTypeCounts& ACounts, std::ostream* AOut);
