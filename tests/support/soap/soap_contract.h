#pragma once

#include "platform/soap/soap_desc.h"

#include <QString>

// The service contract (WSDL with its schemas inline) of one port as its module's registrations describe
// it: every type the port's operations reach, each member with its element form, occurrence, nillable
// flag and type, the request and reply elements of a bare or wrapped port, one SOAP 1.1 or 1.2 binding.
// What a reference SOAP stack (zeep, lxml's schema validation) reads replies against. Array items of
// objects, texts and bytes are nillable, as contracts generated from classes declare them; a result is
// nillable where the reader takes nil for none.
QString ContractWsdl(const TPortDesc& APort, const QString& ALocation = QStringLiteral("http://127.0.0.1/"));
