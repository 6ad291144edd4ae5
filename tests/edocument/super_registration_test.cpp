// The registration of the five SUPER modules: counts, order of kinds and the entries that differ.
#include "edocument/edocument_modules.h"
#include "edocument/super/EArsivServis_SUPER.h"
#include "edocument/super/GibUserListServis_SUPER.h"

#include <gtest/gtest.h>

namespace {

QStringList Log(const TSoapModule& AModule) {
    QStringList calls;
    for (const TRegistrationCall& call : AModule.CallLog())
        calls << call.Text();
    return calls;
}

// The kinds of calls in order: interface, actions, return names, options, then types with what follows
// each type.
void ExpectOrderOfKinds(const QList<TRegistrationCall>& ALog) {
    const QStringList port = {"RegisterInterface", "RegisterDefaultSOAPAction|RegisterAllSOAPActions",
                              "RegisterReturnParamNames?", "RegisterInvokeOptions", "RegisterInvokeOptions"};
    int i = 0;
    for (const QString& expected : port) {
        const bool optional = expected.endsWith(QLatin1Char('?'));
        const QStringList names = QString(expected).remove(QLatin1Char('?')).split(QLatin1Char('|'));
        if (names.contains(ALog[i].Operation))
            ++i;
        else
            EXPECT_TRUE(optional) << "call " << i << " is " << ALog[i].Operation.toStdString();
    }
    QString lastType;
    for (; i < ALog.size(); ++i) {
        const TRegistrationCall& call = ALog[i];
        if (call.Operation == QLatin1String("RegisterXSClass") ||
            call.Operation == QLatin1String("RegisterXSInfo"))
            lastType = call.Args[0];
        else
            EXPECT_EQ(call.Args[0], lastType) << call.Text().toStdString() << " does not follow its type";
    }
}

TEST(SuperRegistration, CountsAndOrder) {
    TSoapModule::SetRecording(true);
    RegisterEDocumentModules();
    struct Expected {
        const char* Module;
        int Calls;
        int Types;
    };
    const Expected expected[] = {{"AutServis_SUPER", 12, 6},
                                 {"EFaturaServis_SUPER", 103, 84},
                                 {"GibUserListServis_SUPER", 47, 34},
                                 {"EIrsaliyeServis_SUPER", 108, 88},
                                 {"EArsivServis_SUPER", 82, 66}};
    const std::vector<TSoapModule*> modules = EDocumentModules();
    ASSERT_EQ(modules.size(), std::size(expected));
    for (size_t m = 0; m < modules.size(); ++m) {
        SCOPED_TRACE(expected[m].Module);
        EXPECT_EQ(modules[m]->Name(), QLatin1String(expected[m].Module));
        EXPECT_EQ(modules[m]->CallLog().size(), expected[m].Calls);
        EXPECT_EQ(modules[m]->RemClassRegistry().Count(), expected[m].Types);
        ExpectOrderOfKinds(modules[m]->CallLog());
    }
    // A second start-up registers nothing.
    RegisterEDocumentModules();
    EXPECT_EQ(modules[1]->CallLog().size(), 103);

    const QStringList login = Log(*modules[0]);
    EXPECT_EQ(login[1], "RegisterDefaultSOAPAction(IAuthServicePortType, \"Login\")");
    EXPECT_EQ(login.mid(3, 9),
              QStringList(
                  {"RegisterInvokeOptions(IAuthServicePortType, ioLiteral)",
                   "RegisterXSClass(LoginRequestType, \"\", \"LoginRequestType\", \"\")",
                   "RegisterSerializeOptions(LoginRequestType, [xoLiteralParam])",
                   "RegisterXSClass(LoginResponseType, \"\", \"LoginResponseType\", \"\")",
                   "RegisterSerializeOptions(LoginResponseType, [xoLiteralParam])",
                   "RegisterXSClass(loginRequest, \"\", \"loginRequest\", \"\")",
                   "RegisterXSClass(loginResponse, \"\", \"loginResponse\", \"\")",
                   "RegisterXSClass(ServiceFaultType, \"http://super.invalid/einvoice\", "
                   "\"ServiceFaultType\", \"\")",
                   "RegisterXSClass(ServiceFaultType2, \"\", \"ServiceFaultType2\", \"ServiceFaultType\")"}));
    const QStringList users = Log(*modules[2]);
    EXPECT_TRUE(
        users[2].startsWith("RegisterReturnParamNames(IGibUserListServicePortType, \"UserListResponse;"));
    EXPECT_EQ(users.filter("RegisterExternalPropName").size(), 2);
    const QStringList despatch = Log(*modules[3]);
    EXPECT_TRUE(
        despatch[1].startsWith("RegisterAllSOAPActions(IEDespatchServicePortType, \"|SendDespatchAdvice|"));
    const QStringList archive = Log(*modules[4]);
    const qsizetype currency = archive.indexOf("RegisterXSInfo(CurrencyCode, \"\", \"CurrencyCode\", \"\")");
    EXPECT_EQ(archive.value(currency + 1), "RegisterExternalPropName(CurrencyCode, \"TRY_\", \"TRY\")");
    EXPECT_EQ(archive.filter("RegisterSerializeOptions").size(), 11);
    EXPECT_EQ(Log(*modules[1]).filter("RegisterSerializeOptions").size(), 15);
    EXPECT_EQ(despatch.filter("RegisterSerializeOptions").size(), 16);
    EXPECT_EQ(users.filter("RegisterSerializeOptions").size(), 6);
    EXPECT_EQ(EArsivServis_SUPER::desc::CurrencyCode().EnumCount, 181);
}

TEST(SuperRegistration, RecordedNamespaces) {
    RegisterEDocumentModules();
    const TSoapModule& users = GibUserListServis_SUPER::Module();
    EXPECT_EQ(users.RemClassRegistry().Info(GibUserListServis_SUPER::desc::UserAlias()).Namespace,
              QStringLiteral("urn:GibUserListServis_SUPER"));
    EXPECT_EQ(users.RemClassRegistry().Info(GibUserListServis_SUPER::desc::AuthToken()).Namespace,
              QStringLiteral("urn:"));
    EXPECT_EQ(users.InvRegistry()
                  .Info(GibUserListServis_SUPER::IGibUserListServicePortType::StaticDesc())
                  .Namespace,
              QStringLiteral("urn:GibUserListServis_SUPER-IGibUserListServicePortType"));
}

} // namespace
