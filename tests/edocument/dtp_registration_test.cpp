// The registration of the two DTP modules: document-wrapped SOAP 1.2 ports whose types share names.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/dtp/EIrsaliyeServis_DTP.h"
#include "registration_log.h"

#include <gtest/gtest.h>

namespace {

// The four port registrations a DTP module logs first, in this order: the interface with the
// tempuri namespace and utf-8, the default action (namespace plus %operationName%), document
// style, and SOAP 1.2.
QStringList PortCalls(const QString& APort) {
    return {
        QStringLiteral("RegisterInterface(%1, \"http://tempuri.org/\", \"utf-8\", \"\", \"\")").arg(APort),
        QStringLiteral("RegisterDefaultSOAPAction(%1, \"http://tempuri.org/%operationName%\")").arg(APort),
        QStringLiteral("RegisterInvokeOptions(%1, ioDocument)").arg(APort),
        QStringLiteral("RegisterInvokeOptions(%1, ioSOAP12)").arg(APort)};
}

TEST(DtpRegistration, Integration) {
    // Registers into the recording log that ModuleNamed, RegistrationLog and Calls read.
    RegisterRecorded();
    const TSoapModule& module = ModuleNamed(QStringLiteral("EFaturaServis_DTP"));
    // The descriptor's operation count and the module's logged call count are separate numbers,
    // and each is pinned on its own.
    EXPECT_EQ(EFaturaServis_DTP::IntegrationServiceSoap::StaticDesc().OperationCount, 104);
    EXPECT_EQ(module.CallLog().size(), 93);
    EXPECT_EQ(module.RemClassRegistry().Count(), 81);
    // The type counts by kind are compared as a whole tuple.
    EXPECT_EQ(CountTypes(module), (TTypeCounts{52, 22, 7, 0, 0}));
    ExpectOrderOfKinds(module);
    const QStringList log = RegistrationLog(module);
    QStringList port = PortCalls(QStringLiteral("IntegrationServiceSoap"));
    // After the four port calls come five parameter renames. Three operations write their C++
    // parameter Type_ as Type, and two write message_ as message, so log.mid(0, 9) covers 4 + 5
    // entries.
    for (const char* op : {"CancelEArchiveInvoice", "CancelEArchiveInvoiceStringDate",
                           "CancelEArchiveInvoiceStringDateAndAmount"})
        port << QStringLiteral(
                    "RegisterExternalParamName(IntegrationServiceSoap, \"%1\", \"Type_\", \"Type\")")
                    .arg(op);
    for (const char* op : {"LogServerStatus", "OutSidersSendEmail"})
        port << QStringLiteral(
                    "RegisterExternalParamName(IntegrationServiceSoap, \"%1\", \"message_\", \"message\")")
                    .arg(op);
    EXPECT_EQ(log.mid(0, 9), port);
    // The first type registration follows directly after the parameter renames, at index 9.
    EXPECT_EQ(log[9], "RegisterXSInfo(Result, \"http://tempuri.org/\", \"Result\", \"\")");
    EXPECT_EQ(Calls(module, QStringLiteral("RegisterExternalPropName")),
              QStringList({"RegisterExternalPropName(InvoiceOption, \"index_\", \"index\")",
                           "RegisterExternalPropName(EInvoiceCustomerResult, \"Type_\", \"Type\")",
                           "RegisterExternalPropName(EInvoiceCustomerResult, \"Name_\", \"Name\")"}));
    // The File_ enumeration is registered with the external name File.
    EXPECT_TRUE(log.contains("RegisterXSInfo(File_, \"http://tempuri.org/\", \"File_\", \"File\")"));
    EXPECT_EQ(log.last(), "RegisterXSInfo(ProductName, \"http://tempuri.org/\", \"ProductName\", \"\")");
    // This module registers no serialize options.
    EXPECT_TRUE(Calls(module, QStringLiteral("RegisterSerializeOptions")).isEmpty());
}

TEST(DtpRegistration, EDespatch) {
    RegisterRecorded();
    const TSoapModule& module = ModuleNamed(QStringLiteral("EIrsaliyeServis_DTP"));
    EXPECT_EQ(EIrsaliyeServis_DTP::IntegrationServiceSoap::StaticDesc().OperationCount, 31);
    EXPECT_EQ(module.CallLog().size(), 28);
    EXPECT_EQ(CountTypes(module), (TTypeCounts{14, 5, 3, 0, 0}));
    ExpectOrderOfKinds(module);
    const QStringList log = RegistrationLog(module);
    // This port has no parameter renames, so its types begin right after the four port calls, at
    // index 4.
    EXPECT_EQ(log.mid(0, 4), PortCalls(QStringLiteral("IntegrationServiceSoap")));
    EXPECT_EQ(log[4], "RegisterXSInfo(ArrayOfDespatchStateResult, \"http://tempuri.org/\", "
                      "\"ArrayOfDespatchStateResult\", \"\")");
    // The two property renames must come immediately after their class's registration.
    const qsizetype customer = log.indexOf("RegisterXSClass(EDespatchCustomerResult, "
                                           "\"http://tempuri.org/\", \"EDespatchCustomerResult\", \"\")");
    EXPECT_EQ(log.mid(customer + 1, 2),
              QStringList({"RegisterExternalPropName(EDespatchCustomerResult, \"Type_\", \"Type\")",
                           "RegisterExternalPropName(EDespatchCustomerResult, \"Name_\", \"Name\")"}));
    EXPECT_EQ(log.last(), "RegisterXSInfo(FileType, \"http://tempuri.org/\", \"FileType\", \"\")");

    // Namesakes of the integration service in the same namespace, each module keyed by its own type.
    EXPECT_EQ(EIrsaliyeServis_DTP::desc::Direction().EnumCount, 3);
    // The two modules register same-named types in the same namespace, yet each descriptor is its
    // own: Direction has 3 values against 16, and EnvelopeStateResult starts with Despatches
    // against Invoices.
    EXPECT_EQ(EFaturaServis_DTP::desc::Direction().EnumCount, 16);
    EXPECT_EQ(EIrsaliyeServis_DTP::desc::EnvelopeStateResult().Members[0].Name, std::string("Despatches"));
    EXPECT_EQ(EFaturaServis_DTP::desc::EnvelopeStateResult().Members[0].Name, std::string("Invoices"));
    EXPECT_EQ(EIrsaliyeServis_DTP::desc::FileType().EnumValues[0], std::string("None"));
}

} // namespace
