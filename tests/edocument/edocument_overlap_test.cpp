// The (namespace, XML type name) pairs that more than one module registers. Each module keeps its own
// copy of a shared type, so such a pair does not identify a type; the figure shows how many there are.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/dtp/EIrsaliyeServis_DTP.h"
#include "edocument/edocument_modules.h"

#include <QMap>
#include <QPair>
#include <gtest/gtest.h>

namespace {

// The provider of a module: its name's last part ("EFaturaServis_DTP": "DTP").
QString Provider(const QString& AModule) {
    return AModule.section(QLatin1Char('_'), -1);
}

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

TEST(EDocumentRegistration, PairsRegisteredByMoreThanOneModule) {
    RegisterEDocumentModules();
    QMap<QPair<QString, QString>, QStringList> modules; // (recorded namespace, XML name): modules
    for (const TSoapModule* module : EDocumentModules())
        for (const TTypeInfo* info : module->RemClassRegistry().Types())
            modules[{info->Namespace, info->XmlName}] << module->Name();
    QMap<QString, int> byProviders; // the providers of the modules that share a pair: how many pairs
    int shared = 0;
    for (const QStringList& names : std::as_const(modules)) {
        if (names.size() < 2)
            continue;
        ++shared;
        QStringList providers;
        for (const QString& name : names)
            if (!providers.contains(Provider(name)))
                providers << Provider(name);
        ++byProviders[providers.join(QLatin1Char('+'))];
    }
    // SUPER: AuthToken ("urn:", the default of a named string type) in the four document modules and the
    // exception class registered as ServiceFaultType2 in the "/einvoice" namespace in the same four; the
    // other SUPER types fall into their module's own default namespace. IZIBIZ: the copies of the common
    // types (xmlmime, common, entity and wsdl namespaces) and of the e-invoice types the e-despatch module
    // repeats. DTP: Result, GibStatusResult, Direction and EnvelopeStateResult.
    EXPECT_EQ(byProviders, (QMap<QString, int>{{"SUPER", 2}, {"IZIBIZ", 39}, {"DTP", 4}}));
    EXPECT_EQ(shared, 45);
    EXPECT_EQ(modules.value(
                  {QStringLiteral("http://schemas.i2i.com/ei/entity"), QStringLiteral("REQUEST_HEADERType")}),
              QStringList({"AutServis_IZIBIZ", "EFaturaServis_IZIBIZ", "EArsivServis_IZIBIZ",
                           "EIrsaliyeServis_IZIBIZ"}));
    // The same pair for two different types: the registrations are keyed by the type itself.
    const QPair<QString, QString> direction{QStringLiteral("http://tempuri.org/"),
                                            QStringLiteral("Direction")};
    EXPECT_EQ(modules.value(direction), QStringList({"EFaturaServis_DTP", "EIrsaliyeServis_DTP"}));
    EXPECT_NE(&EFaturaServis_DTP::Module().RemClassRegistry().Info(EFaturaServis_DTP::desc::Direction()),
              &EIrsaliyeServis_DTP::Module().RemClassRegistry().Info(EIrsaliyeServis_DTP::desc::Direction()));
}

} // namespace
