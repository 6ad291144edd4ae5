#pragma once

#include "platform/soap/remotable.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <vector>

// tests/peers/soap_reference_reader.py: lxml and zeep reading the same replies as the runtime, all cases
// in one run of the script.
struct TReferenceCase {
    QByteArray Body;   // the HTTP body as sent (both read the bytes alone, as XML parsers do)
    QString Operation; // zeep reads the reply as this operation's answer; empty: lxml only
    QString Result;    // in a wrapped reply, the result's element in the wrapper
};

struct TReferenceVerdict {
    QString Lxml;      // empty when lxml parses the reply and finds its body valid under the contract
    QJsonValue Zeep;   // the result as zeep read it (leniently where its strict reading refused), in the
                       // form Comparable gives
    QString ZeepError; // the error of zeep's strict reading
};

// AWsdl: the contract's text (ContractWsdl); without one lxml only parses. Raises std::runtime_error when
// the script fails.
std::vector<TReferenceVerdict> ReferenceRead(const std::vector<TReferenceCase>& ACases,
                                             const QString& AWsdl = {});

// What a reply's object holds, in the form the reference reader gives zeep's reading: an object as its
// members by wire name (simple content as "_value_1"), an array member with wrapper as {item: [...]},
// numbers and Booleans as their XML texts, bytes as base64, enumeration values by their wire names; members
// that are unset, nil, empty texts or empty arrays are left out. A null object is null.
QJsonValue Comparable(const TRemotable* AObject);
// The same for a value of any kind held in AStorage (the storage a member of that kind has).
QJsonValue Comparable(const TValueDesc& AValue, const void* AStorage);
