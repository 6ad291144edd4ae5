// The registration of the four IZIBIZ modules: counts, order and the entries that differ between them.
#include "edocument/izibiz/AutServis_IZIBIZ.h"
#include "edocument/izibiz/EArsivServis_IZIBIZ.h"
#include "edocument/izibiz/EFaturaServis_IZIBIZ.h"
#include "edocument/izibiz/EIrsaliyeServis_IZIBIZ.h"
#include "registration_log.h"

#include <gtest/gtest.h>

namespace {

// The namespaces keep their surrounding quotes because the registration log writes string
// arguments quoted, so they can be joined straight into expected log lines or passed to arg.
const QString Wsdl = QStringLiteral("\"http://schemas.i2i.com/ei/wsdl\"");
const QString Archive = QStringLiteral("\"http://schemas.i2i.com/ei/wsdl/archive\"");
const QString Entity = QStringLiteral("\"http://schemas.i2i.com/ei/entity\"");

// One module's expected registration, checked by Check. Module is the name ModuleNamed looks up
// and Port the interface name as log lines show it. Types lists classes, arrays, enumerations,
// simple and literal in TTypeCounts field order.
struct TExpected {
    const char* Module;
    const char* Port;
    QString Namespace;
    int Operations;
    // Every recorded call of the module, port and type registrations together, as CallLog().size()
    // counts them.
    int Calls;
    TTypeCounts Types;
    QStringList Renames; // type: system name > wire name, in registration order
};

// Builds one "type: system > wire" line from the three arguments of each RegisterExternalPropName
// call, in log order, so a comparison also catches a rename that moved. The arguments are already
// quoted: GIBUSER, "TYPE_", "TYPE" gives GIBUSER: "TYPE_" > "TYPE".
QStringList Renames(const TSoapModule& AModule) {
    QStringList renames;
    for (const TRegistrationCall& call : AModule.CallLog())
        if (call.Operation == QLatin1String("RegisterExternalPropName"))
            renames << call.Args[0] + QStringLiteral(": ") + call.Args[1] + QStringLiteral(" > ") +
                           call.Args[2];
    return renames;
}

// Runs the checks shared by all four modules; SCOPED_TRACE tags every failure with the module's
// name.
void Check(const TExpected& AExpected, const TPortDesc& APort) {
    SCOPED_TRACE(AExpected.Module);
    const TSoapModule& module = ModuleNamed(QLatin1String(AExpected.Module));
    const QString port = QLatin1String(AExpected.Port);
    EXPECT_EQ(APort.OperationCount, AExpected.Operations);
    EXPECT_EQ(module.CallLog().size(), AExpected.Calls);
    const TTypeCounts& t = AExpected.Types;
    // The registry has one entry per type of any kind. Literal is left out because it counts an
    // option on types already counted. For authentication: 30 + 4 + 4 + 1 = 39 entries.
    EXPECT_EQ(module.RemClassRegistry().Count(), t.Classes + t.Arrays + t.Enumerations + t.Simple);
    EXPECT_EQ(CountTypes(module), t);
    // The first four log lines are the same port header in every module: the interface with UTF-8,
    // an empty default SOAP action, and document and literal invoke options as two separate calls.
    EXPECT_EQ(RegistrationLog(module).mid(0, 4),
              QStringList({QStringLiteral("RegisterInterface(%1, %2, \"UTF-8\", \"\", \"\")")
                               .arg(port, AExpected.Namespace),
                           QStringLiteral("RegisterDefaultSOAPAction(%1, \"\")").arg(port),
                           QStringLiteral("RegisterInvokeOptions(%1, ioDocument)").arg(port),
                           QStringLiteral("RegisterInvokeOptions(%1, ioLiteral)").arg(port)}));
    // The header is checked exactly above; this checks the shape of the whole log, including the
    // grouping of each type's calls after the header.
    ExpectOrderOfKinds(module);
    EXPECT_EQ(Renames(module), AExpected.Renames);
    // Each literal wrapper carries the option from construction on as well.
    EXPECT_EQ(Calls(module, QStringLiteral("RegisterSerializeOptions")).size(), t.Literal);
}

TEST(IzibizRegistration, Authentication) {
    RegisterRecorded();
    // {30, 4, 4, 1, 10} reads as 30 classes, 4 arrays, 4 enumerations, 1 simple type and 10
    // literal wrappers, next to 5 operations and 57 calls in all.
    Check({"AutServis_IZIBIZ",
           "AuthenticationServicePort",
           Wsdl,
           5,
           57,
           {30, 4, 4, 1, 10},
           {"ATTRIBUTESTYPE: \"NAME_\" > \"NAME\"", "GIBUSER: \"TYPE_\" > \"TYPE\"",
            "GIBUSER: \"UNIT_\" > \"UNIT\"", "GetGibUserListRequest: \"TYPE_\" > \"TYPE\""}},
          AutServis_IZIBIZ::AuthenticationServicePort::StaticDesc());
    const QStringList log = RegistrationLog(ModuleNamed(QStringLiteral("AutServis_IZIBIZ")));
    // The four header lines are followed directly by a type here, so this port registers no return
    // names, external parameter names or header classes.
    EXPECT_EQ(log[4],
              "RegisterXSInfo(contentType, \"http://www.w3.org/2005/05/xmlmime\", \"contentType\", \"\")");
    // A class named with a trailing 2 gives the contract's name without it as the fourth argument.
    // REQUEST, from the entity namespace, has an empty fourth argument.
    EXPECT_TRUE(
        log.contains("RegisterXSClass(LoginRequest2, " + Wsdl + ", \"LoginRequest2\", \"LoginRequest\")"));
    EXPECT_TRUE(log.contains("RegisterXSClass(REQUEST, " + Entity + ", \"REQUEST\", \"\")"));
    // The last line pins where registration ends, so a type added, dropped or moved at the end
    // shows up here.
    EXPECT_EQ(log.last(), "RegisterXSClass(CheckUserResponse2, " + Wsdl +
                              ", \"CheckUserResponse2\", \"CheckUserResponse\")");
    const auto faults = ModuleNamed(QStringLiteral("AutServis_IZIBIZ")).RemClassRegistry().ExceptionTypes();
    // ASSERT stops the test before faults[0] could be read from an empty list.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0]->XmlName, QStringLiteral("RequestFault"));
}

TEST(IzibizRegistration, EInvoice) {
    RegisterRecorded();
    // 119 classes, 11 arrays, 6 enumerations, 2 simple, 42 literal. The renames keep registration
    // order, so INVOICE_SEARCH_KEY2 lists TYPE_ before TO_.
    Check({"EFaturaServis_IZIBIZ",
           "EFaturaOIBPort",
           Wsdl,
           21,
           198,
           {119, 11, 6, 2, 42},
           {"ATTRIBUTESTYPE: \"NAME_\" > \"NAME\"", "HEADER: \"TO_\" > \"TO\"", "HEADER2: \"TO_\" > \"TO\"",
            "HEADER2: \"TYPE_\" > \"TYPE\"", "USERCONTENT: \"TYPE_\" > \"TYPE\"",
            "INVOICE_SEARCH_KEY: \"TO_\" > \"TO\"", "GIBUSER: \"TYPE_\" > \"TYPE\"",
            "GIBUSER: \"UNIT_\" > \"UNIT\"", "GetUserListBinaryRequest: \"TYPE_\" > \"TYPE\"",
            "ENVELOPE_SEARCH_KEY: \"TO_\" > \"TO\"", "ENVELOPE_SEARCH_KEY: \"TYPE_\" > \"TYPE\"",
            "ELEMENT: \"TYPE_\" > \"TYPE\"", "INVOICE_SEARCH_KEY2: \"TYPE_\" > \"TYPE\"",
            "INVOICE_SEARCH_KEY2: \"TO_\" > \"TO\""}},
          EFaturaServis_IZIBIZ::EFaturaOIBPort::StaticDesc());
    const QStringList log = RegistrationLog(ModuleNamed(QStringLiteral("EFaturaServis_IZIBIZ")));
    // The enumeration held as TYPE_ is the contract's TYPE; the tax authority's types keep their own names.
    EXPECT_TRUE(log.contains("RegisterXSInfo(TYPE_, " + Wsdl + ", \"TYPE_\", \"TYPE\")"));
    const QString gib = QStringLiteral("\"http://gib.gov.tr/vedop3/eFatura\"");
    // indexOf gives -1 when the line is absent, and index 0 always holds RegisterInterface, so any
    // real match is above zero.
    const qsizetype request =
        log.indexOf("RegisterXSClass(getAppRespRequestType, " + gib + ", \"getAppRespRequestType\", \"\")");
    // ASSERT rather than EXPECT, so mid is never read from a missing position.
    ASSERT_GT(request, 0);
    // Each …Type class is followed at once by its own xoLiteralParam option, while
    // getAppRespRequest and getAppRespResponse are registered without one.
    EXPECT_EQ(
        log.mid(request + 1, 5),
        QStringList({"RegisterSerializeOptions(getAppRespRequestType, [xoLiteralParam])",
                     "RegisterXSClass(getAppRespResponseType, " + gib + ", \"getAppRespResponseType\", \"\")",
                     "RegisterSerializeOptions(getAppRespResponseType, [xoLiteralParam])",
                     "RegisterXSClass(getAppRespRequest, " + gib + ", \"getAppRespRequest\", \"\")",
                     "RegisterXSClass(getAppRespResponse, " + gib + ", \"getAppRespResponse\", \"\")"}));
    // Arrays go through RegisterXSInfo, not RegisterXSClass, and carry a wire name just as renamed
    // classes do.
    EXPECT_TRUE(log.contains("RegisterXSInfo(Array_Of_ENVELOPE3, " + Wsdl +
                             ", \"Array_Of_ENVELOPE3\", \"Array_Of_ENVELOPE\")"));
    EXPECT_EQ(log.last(), "RegisterXSClass(GetEnvelopeStatusRequest2, " + Wsdl +
                              ", \"GetEnvelopeStatusRequest2\", \"GetEnvelopeStatusRequest\")");
}

TEST(IzibizRegistration, EArchive) {
    RegisterRecorded();
    // ATTRIBUTESTYPE comes first, then the seven DOC_TYPE values, then the two remaining renames,
    // which is the order the module registers them.
    QStringList renames = {"ATTRIBUTESTYPE: \"NAME_\" > \"NAME\""};
    for (const char* value : {"KEBIR DEFTERI", "YEVMIYE DEFTERI", "KEBIR BERATI", "YEVMIYE BERATI",
                              "GIB KEBIR BERATI", "GIB YEVMIYE BERATI", "DEFTER RAPORU"})
        renames << QStringLiteral("DOC_TYPE: \"%1\" > \"%2\"").arg(QString(value).replace(' ', '_'), value);
    renames << "GetEArchiveInvoiceListRequest: \"REPORT_ID_\" > \"REPORT_ID\""
            << "GENERIC_CONTENT: \"OVERRIDE_\" > \"OVERRIDE\"";
    // The archive port uses its own namespace: 20 operations, 201 calls, and 114 classes, 14
    // arrays, 6 enumerations, 13 simple types and 40 literal wrappers.
    Check({"EArsivServis_IZIBIZ", "EFaturaArchivePort", Archive, 20, 201, {114, 14, 6, 13, 40}, renames},
          EArsivServis_IZIBIZ::EFaturaArchivePort::StaticDesc());
    const QStringList log = RegistrationLog(ModuleNamed(QStringLiteral("EArsivServis_IZIBIZ")));
    // Simple types are registered under the namespace of their schema, entity or archive, not the
    // port's.
    EXPECT_TRUE(log.contains("RegisterXSInfo(CLIENT_TXN_ID2, " + Entity +
                             ", \"CLIENT_TXN_ID2\", \"CLIENT_TXN_ID\")"));
    EXPECT_TRUE(log.contains("RegisterXSInfo(RETURN_CODE, " + Entity + ", \"RETURN_CODE\", \"\")"));
    EXPECT_TRUE(log.contains("RegisterXSInfo(FLAG_VALUE, " + Archive + ", \"FLAG_VALUE\", \"\")"));
    // Where the two registration procedures of the module meet.
    const qsizetype status =
        log.indexOf("RegisterXSClass(GetEArchiveInvoiceStatusRequest2, " + Archive +
                    ", \"GetEArchiveInvoiceStatusRequest2\", \"GetEArchiveInvoiceStatusRequest\")");
    // log.value returns an empty string out of range. If the line is missing, status is -1, and
    // this compares against log[0] and fails with a message instead of crashing.
    EXPECT_EQ(log.value(status + 1), "RegisterXSClass(ArchiveInvoiceCopyRequest, " + Archive +
                                         ", \"ArchiveInvoiceCopyRequest\", \"\")");
    EXPECT_EQ(
        log.last(),
        "RegisterXSClass(IdentifierType, \"http://uri.etsi.org/01903/v1.3.2#\", \"IdentifierType\", \"\")");
    // EnumValues holds each value's wire text, compared here verbatim at index 1.
    EXPECT_EQ(EArsivServis_IZIBIZ::desc::SIGN_STATUS().EnumValues[1],
              std::string("SIGN_BY_CLIENTCER_TIFICATE"));
}

TEST(IzibizRegistration, EDespatch) {
    RegisterRecorded();
    // 12 operations, 124 calls, and 77 classes, 10 arrays, 3 enumerations, 1 simple type and 24
    // literal wrappers.
    Check({"EIrsaliyeServis_IZIBIZ",
           "EIrsaliyeServicePort",
           Wsdl,
           12,
           124,
           {77, 10, 3, 1, 24},
           {"ATTRIBUTESTYPE: \"NAME_\" > \"NAME\"", "SEARCH_KEY: \"TO_\" > \"TO\"",
            "SEARCH_KEY2: \"TO_\" > \"TO\"", "SEARCH_KEY3: \"TO_\" > \"TO\"",
            "USERCONTENT: \"TYPE_\" > \"TYPE\""}},
          EIrsaliyeServis_IZIBIZ::EIrsaliyeServicePort::StaticDesc());
    const QStringList log = RegistrationLog(ModuleNamed(QStringLiteral("EIrsaliyeServis_IZIBIZ")));
    // As in authentication, types begin right after the four-line header, starting with
    // contentType.
    EXPECT_EQ(log[4],
              "RegisterXSInfo(contentType, \"http://www.w3.org/2005/05/xmlmime\", \"contentType\", \"\")");
    EXPECT_TRUE(log.contains("RegisterXSClass(SEARCH_KEY2, " + Wsdl + ", \"SEARCH_KEY2\", \"SEARCH_KEY\")"));
    // The last two lines show a rename coming directly after its own type, here as the final entry
    // of the log.
    EXPECT_EQ(log.mid(log.size() - 2),
              QStringList({"RegisterXSClass(USERCONTENT, " + Wsdl + ", \"USERCONTENT\", \"\")",
                           "RegisterExternalPropName(USERCONTENT, \"TYPE_\", \"TYPE\")"}));
}

} // namespace
