// The registration of the five SUPER modules: counts, order of kinds and the entries that differ.
#include "edocument/edocument_modules.h"
#include "edocument/super/EArsivServis_SUPER.h"
#include "edocument/super/GibUserListServis_SUPER.h"
#include "registration_log.h"

#include <gtest/gtest.h>

namespace {

// Each module is looked up by name, and its call log and type registry are checked against the
// table. Specific log entries are then compared, so a change in registration order shows up here.
TEST(SuperRegistration, CountsAndOrder) {
    // This runs before anything else in the test, so the call logs and registries read below are
    // already filled.
    RegisterRecorded();
    struct Expected {
        const char* Module;
        int Calls;
        int Types;
    };
    // The row order fixes the indices used later: modules[0] is AutServis, [1] EFatura, [2]
    // GibUserList, [3] EIrsaliye and [4] EArsiv.
    const Expected expected[] = {{"AutServis_SUPER", 12, 6},
                                 {"EFaturaServis_SUPER", 103, 84},
                                 {"GibUserListServis_SUPER", 47, 34},
                                 {"EIrsaliyeServis_SUPER", 108, 88},
                                 {"EArsivServis_SUPER", 82, 66}};
    std::vector<const TSoapModule*> modules;
    for (const Expected& e : expected) {
        // Any failure inside the loop is tagged with the module's name.
        SCOPED_TRACE(e.Module);
        modules.push_back(&ModuleNamed(QLatin1String(e.Module)));
        // Calls exceed Types because the log also holds the port, action, option and name entries.
        // For example, AutServis has 12 calls but only 6 types.
        EXPECT_EQ(modules.back()->CallLog().size(), e.Calls);
        EXPECT_EQ(modules.back()->RemClassRegistry().Count(), e.Types);
        ExpectOrderOfKinds(*modules.back());
    }
    // A second start-up registers nothing.
    RegisterEDocumentModules();
    // After a second RegisterEDocumentModules the EFatura log still has the 103 calls of the first
    // pass. Registering again adds nothing.
    EXPECT_EQ(modules[1]->CallLog().size(), 103);

    // The login log has 12 entries, indices 0 to 11. Entry 1 is the default action, and mid(3, 9)
    // takes entries 3 through 11.
    const QStringList login = RegistrationLog(*modules[0]);
    EXPECT_EQ(login[1], "RegisterDefaultSOAPAction(IAuthServicePortType, \"Login\")");
    // Only ServiceFaultType carries a namespace URI. ServiceFaultType2 names ServiceFaultType in
    // its fourth argument.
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
    const QStringList users = RegistrationLog(*modules[2]);
    EXPECT_TRUE(
        users[2].startsWith("RegisterReturnParamNames(IGibUserListServicePortType, \"UserListResponse;"));
    // The user-list module has exactly two external property names.
    EXPECT_EQ(users.filter("RegisterExternalPropName").size(), 2);
    const QStringList despatch = RegistrationLog(*modules[3]);
    EXPECT_TRUE(
        despatch[1].startsWith("RegisterAllSOAPActions(IEDespatchServicePortType, \"|SendDespatchAdvice|"));
    const QStringList archive = RegistrationLog(*modules[4]);
    // If the entry were missing, indexOf would give -1 and value(0) would return the first entry.
    // The next check would then fail instead of reading out of range.
    const qsizetype currency = archive.indexOf("RegisterXSInfo(CurrencyCode, \"\", \"CurrencyCode\", \"\")");
    // The enum member TRY_ is written on the wire as the text TRY.
    EXPECT_EQ(archive.value(currency + 1), "RegisterExternalPropName(CurrencyCode, \"TRY_\", \"TRY\")");
    // These are the counts of serialize-option entries for each module: 11 archive, 15 invoice, 16
    // despatch and 6 user list.
    EXPECT_EQ(archive.filter("RegisterSerializeOptions").size(), 11);
    EXPECT_EQ(RegistrationLog(*modules[1]).filter("RegisterSerializeOptions").size(), 15);
    EXPECT_EQ(despatch.filter("RegisterSerializeOptions").size(), 16);
    EXPECT_EQ(users.filter("RegisterSerializeOptions").size(), 6);
    // The CurrencyCode enumeration has 181 members.
    EXPECT_EQ(EArsivServis_SUPER::desc::CurrencyCode().EnumCount, 181);
}

// Namespaces follow the module name. A regular type gets "urn:<module>", AuthToken gets bare
// "urn:", and the port interface gets "urn:<module>-<port>".
TEST(SuperRegistration, RecordedNamespaces) {
    // This test can run with or without the other one first, because a repeated registration adds
    // nothing.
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
