// What the modules of several providers share: the order they register in, and names that several
// IZIBIZ or DTP modules register, each for its own type (the count of all such pairs is
// EDocumentRegistration.NamePairsSharedByModules).
#include "edm_registration.h"
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/dtp/EIrsaliyeServis_DTP.h"
#include "edocument/edocument_modules.h"

#include <gtest/gtest.h>

namespace {

TEST(EDocumentRegistration, ModulesInRegistrationOrder) {
    const QStringList order = {"AutServis_SUPER",       "EFaturaServis_SUPER", "GibUserListServis_SUPER",
                               "EIrsaliyeServis_SUPER", "EArsivServis_SUPER",  "AutServis_IZIBIZ",
                               "EFaturaServis_IZIBIZ",  "EArsivServis_IZIBIZ", "EIrsaliyeServis_IZIBIZ",
                               "EFaturaServis_DTP",     "EIrsaliyeServis_DTP"};
    QStringList registered;
    for (const TSoapModule* module : EDocumentModules())
        if (order.contains(module->Name()))
            registered << module->Name();
    EXPECT_EQ(registered, order);
}

TEST(EDocumentRegistration, IzibizAndDtpNamesHeldByTypesOfTheirOwn) {
    RegisterEDocumentModules();
    const QMap<TNamePair, QStringList> shared = SharedNamePairs(EDocumentModules());
    EXPECT_EQ(shared.value(
                  {QStringLiteral("http://schemas.i2i.com/ei/entity"), QStringLiteral("REQUEST_HEADERType")}),
              QStringList({"AutServis_IZIBIZ", "EFaturaServis_IZIBIZ", "EArsivServis_IZIBIZ",
                           "EIrsaliyeServis_IZIBIZ"}));
    // Twins count under the contract name: the request of Login in both modules that have it.
    EXPECT_EQ(
        shared.value({QStringLiteral("http://schemas.i2i.com/ei/wsdl"), QStringLiteral("LoginRequest")}),
        QStringList({"AutServis_IZIBIZ", "EFaturaServis_IZIBIZ"}));
    // The same pair for two different types: the registrations are keyed by the type itself.
    const TNamePair direction{QStringLiteral("http://tempuri.org/"), QStringLiteral("Direction")};
    EXPECT_EQ(shared.value(direction), QStringList({"EFaturaServis_DTP", "EIrsaliyeServis_DTP"}));
    EXPECT_NE(&EFaturaServis_DTP::Module().RemClassRegistry().Info(EFaturaServis_DTP::desc::Direction()),
              &EIrsaliyeServis_DTP::Module().RemClassRegistry().Info(EIrsaliyeServis_DTP::desc::Direction()));
}

} // namespace
