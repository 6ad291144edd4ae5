// The registration of the EDM modules: the e-invoice port and each of its part tables, the e-despatch
// module, the order of namesakes, and the (namespace, name) pairs that several modules register.
#include "edm_registration.h"
#include "edocument/edm/EFaturaServis_EDM.h"
#include "edocument/edm/EIrsaliyeServis_EDM.h"
#include "edocument/edocument_modules.h"
#include "edocument/edocument_namespaces.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A namespace argument as the registration log writes it.
QString Ns(const char* ANamespace) {
    // Quotes the namespace the way the log quotes string arguments, so expected lines can be built
    // from the namespace constants.
    return '"' + QString::fromUtf8(ANamespace) + '"';
}

const QString Placeholder = Ns(EDocumentNamespaces::placeholder);

// Recording is switched on before registration, because the log only holds calls made while it is
// on. Several tests call this, relying on a second registration adding nothing, which the port
// test checks.
const TSoapModule& Registered(TSoapModule& AModule) {
    TSoapModule::SetRecording(true);
    RegisterEDocumentModules();
    return AModule;
}

// Each type adds to exactly one of Classes, Arrays and Enumerations, so Types equals their sum.
// Literal and Renames count calls, not types. The defaulted equality lets EXPECT_EQ compare all
// six fields.
struct TCounts {
    int Types = 0, Classes = 0, Arrays = 0, Enumerations = 0, Literal = 0, Renames = 0;
    bool operator==(const TCounts&) const = default;
};

// Googletest finds this PrintTo by argument-dependent lookup, so a failed comparison prints the
// counts in words.
void PrintTo(const TCounts& A, std::ostream* AOut) {
    *AOut << A.Types << " types (" << A.Classes << " classes, " << A.Arrays << " arrays, " << A.Enumerations
          << " enumerations), " << A.Literal << " literal, " << A.Renames << " renames";
}

TCounts Count(std::span<const TTypeRegistration> ATypes) {
    TCounts counts;
    for (const TTypeRegistration& type : ATypes) {
        ++counts.Types;
        const TTypeKind kind = type.Info->Desc->Kind;
        // Any kind other than array or enumeration counts as a class.
        ++(kind == TTypeKind::Array         ? counts.Arrays
           : kind == TTypeKind::Enumeration ? counts.Enumerations
                                            : counts.Classes);
        // filter matches substrings, so this counts every call in the group whose text contains
        // the call name followed by its opening parenthesis.
        counts.Literal += int(type.Calls.filter(QStringLiteral("RegisterSerializeOptions(")).size());
        counts.Renames += int(type.Calls.filter(QStringLiteral("RegisterExternalPropName(")).size());
    }
    return counts;
}

// A type's calls: its registration, then its renames, then its literal option.
void ExpectTypeCallOrder(const TTypeRegistration& AType) {
    // Matches the call heads joined by '|': one RegisterXSClass or RegisterXSInfo head, any number
    // of RegisterExternalPropName heads, then at most one RegisterSerializeOptions head, e.g.
    // "RegisterXSClass(CodeType|RegisterExternalPropName(CodeType".
    static const QRegularExpression order(
        QStringLiteral("^RegisterXS(Class|Info)\\(\\S+(\\|RegisterExternalPropName\\(\\S+)*"
                       "(\\|RegisterSerializeOptions\\(\\S+)?$"));
    const QString name = AType.Name();
    QStringList heads;
    for (const QString& call : AType.Calls) {
        // The head is the text before the first comma, that is the call name and the type
        // argument.
        heads << call.section(QLatin1Char(','), 0, 0);
        // Every call in the group must name this type first, which catches a call grouped under
        // the wrong type.
        EXPECT_TRUE(call.contains(QLatin1Char('(') + name + QLatin1Char(','))) << call.toStdString();
    }
    EXPECT_TRUE(order.match(heads.join(QLatin1Char('|'))).hasMatch())
        << heads.join(QLatin1Char('|')).toStdString();
}

TEST(EdmInvoiceRegistration, PortActionsOptionsAndHeaders) {
    const TSoapModule& module = Registered(EFaturaServis_EDM::Module());
    const QStringList log = RegistrationLog(module);
    // Stops the test before the indexing below if the log has fewer than the six lines inspected.
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log[0], "RegisterInterface(EFaturaEDMPort, " + Placeholder + ", \"utf-8\", \"\", \"\")");
    EXPECT_TRUE(log[1].startsWith("RegisterAllSOAPActions(EFaturaEDMPort, \"|LoginRequest|LogoutRequest|"));
    EXPECT_EQ(
        log.mid(2, 4),
        QStringList({"RegisterInvokeOptions(EFaturaEDMPort, ioDocument)",
                     "RegisterInvokeOptions(EFaturaEDMPort, ioLiteral)",
                     "RegisterHeaderClass(EFaturaEDMPort, vfExtendedHeader2, \"vfExtendedHeader\", " +
                         Placeholder + ")",
                     "RegisterHeaderClass(EFaturaEDMPort, vfHeader2, \"vfHeader\", " + Placeholder + ")"}));
    // The numbers fit together: 6 port lines plus 534 type registrations plus 77 literal and 31
    // rename calls (the part table's sums) make 648.
    EXPECT_EQ(log.size(), 648);
    EXPECT_EQ(module.RemClassRegistry().Count(), 534);

    const TPortInfo& port = module.InvRegistry().Info(EFaturaServis_EDM::EFaturaEDMPort::StaticDesc());
    // Asserted so the indexed Action calls below stay in range.
    ASSERT_EQ(port.AllActions.size(), 39);
    const struct {
        int Operation;
        const char* Action;
    } actions[] = {{1, "LoginRequest"},
                   {4, "LoadInvoiceModelRequest"},
                   {19, "getApplicationResponseRequest"},
                   {21, "DeCancelArchiveInvoiceRequest"},
                   {32, "GetErpRequest"},
                   {33, "http://tempuri.org/EFaturaEDMPort/orderService"},
                   {34, "http://tempuri.org/EFaturaEDMPort/updateService"},
                   {35, "http://tempuri.org/EFaturaEDMPort/postEvent"},
                   {39, "LoadExpenseSlipRequest"}};
    // Table entries number operations from one while Action takes a zero-based index; streaming
    // the operation identifies a failing entry.
    for (const auto& [operation, action] : actions)
        EXPECT_EQ(port.Action(operation - 1), QString::fromUtf8(action)) << operation;
    // Only the three operator actions are full URIs.
    EXPECT_EQ(port.AllActions.filter(QStringLiteral("http://")).size(), 3);

    EXPECT_FALSE(EFaturaServis_EDM::Initialize()); // a second start-up registers nothing
    // An unchanged log length shows the second start-up appended no call.
    EXPECT_EQ(module.CallLog().size(), 648);
}

TEST(EdmInvoiceRegistration, PartTablesInOrder) {
    const std::vector<TTypeRegistration> types = TypeRegistrations(Registered(EFaturaServis_EDM::Module()));
    const struct {
        const char* Part;
        const char* First;
        const char* Last;
        TCounts Counts;
    } parts[] = {
        {"common, login and user", "USERTYPE", "CheckCounterResponse2", {59, 44, 10, 5, 15, 7}},
        {"invoice and envelope", "INVOICE", "GetInvoiceResponseDateResponse2", {115, 101, 13, 1, 40, 7}},
        {"model and add-on", "GibInvoiceProfileType", "LoadExpenseSlipResponse2", {87, 74, 11, 2, 22, 4}},
        {"UBL data", "AmountType", "CurrencyCodeContentType", {174, 173, 0, 1, 0, 2}},
        {"UBL line, party, item", "InvoiceLineType", "Array_Of_ListValueType", {58, 38, 20, 0, 0, 11}},
        {"UBL delivery and transport", "DeliveryType", "Array_Of_ItemType", {41, 19, 22, 0, 0, 0}},
    };
    // first is where the current part begins and each part's type count advances it. Parts must
    // therefore be listed in registration order, and the final check requires that they cover
    // every type: 59+115+87+174+58+41 = 534.
    size_t first = 0;
    for (const auto& part : parts) {
        SCOPED_TRACE(part.Part);
        // Keeps the span inside the vector before front and back are read.
        ASSERT_LE(first + size_t(part.Counts.Types), types.size());
        const std::span<const TTypeRegistration> slice(types.data() + first, size_t(part.Counts.Types));
        EXPECT_EQ(slice.front().Name(), QString::fromUtf8(part.First));
        EXPECT_EQ(slice.back().Name(), QString::fromUtf8(part.Last));
        EXPECT_EQ(Count(slice), part.Counts);
        for (const TTypeRegistration& type : slice)
            ExpectTypeCallOrder(type);
        first += size_t(part.Counts.Types);
    }
    EXPECT_EQ(first, types.size());
}

TEST(EdmInvoiceRegistration, NamespacesExternalNamesAndRenames) {
    const QStringList log = RegistrationLog(Registered(EFaturaServis_EDM::Module()));
    // Each expected call, with the calls that directly follow it.
    const std::vector<QStringList> expected = {
        {"RegisterXSClass(REQUEST, \"http://tempuri.org/\", \"REQUEST\", \"\")"},
        {"RegisterXSInfo(TYPE_, \"http://tempuri.org/\", \"TYPE_\", \"TYPE\")"},
        {"RegisterXSClass(CHANGE_INFOType, \"http://schemas.i2i.com/ei/common\", \"CHANGE_INFOType\", \"\")"},
        {"RegisterXSClass(ATTRIBUTESTYPE, \"http://schemas.i2i.com/ei/common\", \"ATTRIBUTESTYPE\", \"\")",
         "RegisterExternalPropName(ATTRIBUTESTYPE, \"NAME_\", \"NAME\")"},
        {"RegisterXSInfo(Array_Of_string, \"http://www.w3.org/2001/XMLSchema\", \"Array_Of_string\", \"\")"},
        {"RegisterXSClass(base64Binary, \"http://www.w3.org/2005/05/xmlmime\", \"base64Binary\", \"\")"},
        {"RegisterXSClass(RequestFault, \"http://tempuri.org/\", \"RequestFault\", \"\")"},
        {"RegisterXSClass(LoginRequest2, \"http://tempuri.org/\", \"LoginRequest2\", \"LoginRequest\")",
         "RegisterXSClass(LoginResponse2, \"http://tempuri.org/\", \"LoginResponse2\", \"LoginResponse\")"},
        {"RegisterXSInfo(ArrayOfENVELOPE, \"http://tempuri.org/\", \"ArrayOfENVELOPE\", \"\")",
         "RegisterSerializeOptions(ArrayOfENVELOPE, [xoLiteralParam])"},
        {"RegisterXSClass(getAppRespRequestType, \"http://gib.gov.tr/vedop3/eFatura\", "
         "\"getAppRespRequestType\", "
         "\"\")",
         "RegisterSerializeOptions(getAppRespRequestType, [xoLiteralParam])"},
        {"RegisterXSClass(getAppRespRequest, \"http://gib.gov.tr/vedop3/eFatura\", \"getAppRespRequest\", "
         "\"\")"},
        {"RegisterXSInfo(Array_Of_INVOICELINE2, \"http://tempuri.org/\", \"Array_Of_INVOICELINE2\", "
         "\"Array_Of_INVOICELINE\")"},
        {"RegisterXSClass(customerIdvf, \"http://tempuri.org/\", \"customerIdvf\", \"\")",
         "RegisterExternalPropName(customerIdvf, \"type_\", \"type\")"},
        {"RegisterXSClass(vfHeader2, \"http://tempuri.org/\", \"vfHeader2\", \"vfHeader\")"},
        {"RegisterXSClass(CodeType, \"http://tempuri.org/\", \"CodeType\", \"\")",
         "RegisterExternalPropName(CodeType, \"Name_\", \"Name\")"},
        {"RegisterXSClass(IndicatorType, " + Ns(EDocumentNamespaces::ubl_udt) +
             ", "
             "\"IndicatorType\", \"\")",
         "RegisterXSClass(FullyPaidSharesIndicatorType, \"http://tempuri.org/\", "
         "\"FullyPaidSharesIndicatorType\", "
         "\"\")"},
        {"RegisterXSClass(BinaryObjectType, " + Ns(EDocumentNamespaces::cefact_cct) +
         ", "
         "\"BinaryObjectType\", \"\")"},
        {"RegisterXSInfo(CurrencyCodeContentType, " + Ns(EDocumentNamespaces::cefact_currency) +
             ", "
             "\"CurrencyCodeContentType\", \"\")",
         "RegisterExternalPropName(CurrencyCodeContentType, \"TRY_\", \"TRY\")"},
    };
    for (const QStringList& calls : expected) {
        // For a missing call indexOf gives -1, and the list mid returns then differs from the
        // expected group, so the check fails.
        const qsizetype at = log.indexOf(calls[0]);
        EXPECT_EQ(log.mid(at, calls.size()), calls) << calls[0].toStdString();
    }
    // Read from the generated description, since the log shows only this enumeration's one rename.
    EXPECT_EQ(EFaturaServis_EDM::desc::CurrencyCodeContentType().EnumCount, 169);
}

// Two types of one XML name in one namespace: the one without a numeric suffix first, then "2", "3", ...
void ExpectNamesakesInSuffixOrder(const TSoapModule& AModule) {
    // Captures a name's trailing digits, empty when there are none.
    static const QRegularExpression suffix(QStringLiteral("(\\d*)$"));
    QMap<TNamePair, int> last;
    int groups = 0;
    for (const TTypeInfo* info : AModule.RemClassRegistry().Types()) {
        const QString name = QString::fromUtf8(info->Desc->Name);
        // A name equal to its wire name ranks 1, so HEADER ranks before HEADER2. Otherwise the
        // trailing digits give the rank, e.g. vfHeader2 gives 2, and an empty capture gives 0.
        const int number = name == info->WireName() ? 1 : suffix.match(name).captured(1).toInt();
        const TNamePair pair{info->Namespace, info->WireName()};
        // last holds the latest rank seen for each pair, and each later namesake must rank higher.
        // groups counts these repeats, so the check cannot pass without any namesakes.
        if (last.contains(pair)) {
            ++groups;
            EXPECT_GT(number, last[pair]) << name.toStdString() << " in " << AModule.Name().toStdString();
        }
        last[pair] = number;
    }
    EXPECT_GT(groups, 0);
}

TEST(EdmInvoiceRegistration, NamesakesRegisterUnsuffixedFirst) {
    ExpectNamesakesInSuffixOrder(Registered(EFaturaServis_EDM::Module()));
    ExpectNamesakesInSuffixOrder(Registered(EIrsaliyeServis_EDM::Module()));
}

TEST(EdmDespatchRegistration, PortAndTypes) {
    const TSoapModule& module = Registered(EIrsaliyeServis_EDM::Module());
    const QStringList log = RegistrationLog(module);
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], "RegisterInterface(EIrsaliyeEDMPort, " + Placeholder + ", \"utf-8\", \"\", \"\")");
    // The despatch actions string is checked by its separator count, while the invoice one is
    // checked only by its prefix.
    EXPECT_EQ(log[1].count(QLatin1Char('|')), 23);
    EXPECT_EQ(log.mid(2, 2), QStringList({"RegisterInvokeOptions(EIrsaliyeEDMPort, ioDocument)",
                                          "RegisterInvokeOptions(EIrsaliyeEDMPort, ioLiteral)"}));
    const TPortInfo& port = module.InvRegistry().Info(EIrsaliyeServis_EDM::EIrsaliyeEDMPort::StaticDesc());
    // Zero-based: these are the 6th, 14th and 23rd actions.
    EXPECT_EQ(port.Action(5), QStringLiteral("SendDespatchRequestModel"));
    EXPECT_EQ(port.Action(13), QStringLiteral("SendDespatchUblResponseRequest"));
    EXPECT_EQ(port.Action(22), QStringLiteral("GetDespatchSerialRequest"));

    const std::vector<TTypeRegistration> types = TypeRegistrations(module);
    EXPECT_EQ(Count(types), (TCounts{160, 136, 17, 7, 46, 20}));
    // 4 port lines + 160 registrations + 46 literal + 20 rename calls = 230, leaving room for no
    // other kind of call.
    EXPECT_EQ(log.size(), 4 + 160 + 46 + 20);
    EXPECT_EQ(types.front().Name(), QStringLiteral("REQUEST"));
    EXPECT_EQ(types.back().Name(), QStringLiteral("DESPATCHLINERESPONSE"));
    for (const TTypeRegistration& type : types)
        ExpectTypeCallOrder(type);
    EXPECT_TRUE(log.contains("RegisterXSClass(AmountType, " + Ns(EDocumentNamespaces::cefact_udt) +
                             ", "
                             "\"AmountType\", \"\")"));
    EXPECT_TRUE(log.contains("RegisterXSClass(LoadInvoiceResponse, " + Placeholder +
                             ", \"LoadInvoiceResponse\", \"\")"));
}

// The e-despatch module declares its own copy of 54 e-invoice types; its other namesakes differ.
TEST(EdmDespatchRegistration, CopiesOfInvoiceTypes) {
    // Keyed by type name; if a name repeats, the later signature replaces the earlier one.
    QMap<QString, QString> invoice;
    for (const TTypeRegistration& type : TypeRegistrations(Registered(EFaturaServis_EDM::Module())))
        invoice[type.Name()] = TypeSignature(type);
    QStringList same, differing;
    for (const TTypeRegistration& type : TypeRegistrations(Registered(EIrsaliyeServis_EDM::Module())))
        if (invoice.contains(type.Name()))
            (invoice[type.Name()] == TypeSignature(type) ? same : differing) << type.Name();
    EXPECT_EQ(same.size(), 54);
    // Sorted so the expectation doesn't depend on registration order.
    differing.sort();
    EXPECT_EQ(differing, QStringList({"ARCHIVE", "AmountType", "CARRIERPARTY", "CUSTOMERPARTY",
                                      "GetUserListBinaryResponse", "HEADER", "HEADER2", "Items2",
                                      "LoadInvoiceResponse", "MARK", "MARK2"}));
}

// Across all modules: the pairs of namespace and XML type name, as the registrations pass them, that more
// than one module registers.
TEST(EDocumentRegistration, NamePairsSharedByModules) {
    TSoapModule::SetRecording(true);
    RegisterEDocumentModules();
    const std::vector<TSoapModule*> modules = EDocumentModules();
    const QMap<TNamePair, QStringList> shared = SharedNamePairs(modules);
    // The provider is the text after the last underscore, e.g. a module named A_B_C belongs to C.
    const auto provider = [](const QString& AModule) { return AModule.section(QLatin1Char('_'), -1); };
    QMap<QString, int> byProviders; // the providers whose modules share a pair: how many pairs
    for (const QStringList& owners : shared) {
        QStringList providers;
        for (const QString& owner : owners)
            providers << provider(owner);
        // After removing duplicates, a pair shared only within one provider counts under that
        // provider alone. Providers join in the order the modules are listed, so mixed keys depend
        // on that order.
        providers.removeDuplicates();
        ++byProviders[providers.join(QLatin1Char('+'))];
    }
    // EDM: the e-despatch module's copies and namesakes of e-invoice types. SUPER: the types its modules
    // register with no namespace under the same names (AuthToken, the request and reply types the modules
    // repeat, the fault classes), and ServiceFaultType2 in the SUPER e-invoice namespace. IZIBIZ: the copies
    // of the common types and the types the e-despatch module repeats from the e-invoice one. DTP: Result,
    // GibStatusResult, Direction and EnvelopeStateResult. EDM and IZIBIZ: the IZIBIZ common, xmlmime and XML
    // Schema types and the tax authority's application-response types that EDM uses too.
    EXPECT_EQ(byProviders, (QMap<QString, int>{
                               {"EDM", 59}, {"SUPER", 29}, {"IZIBIZ", 32}, {"DTP", 4}, {"EDM+IZIBIZ", 11}}));
    // 59+29+32+4+11 = 135, since each shared pair counts under exactly one key.
    EXPECT_EQ(shared.size(), 135);
    EXPECT_EQ(shared.value({QStringLiteral("http://tempuri.org/"), QStringLiteral("HEADER")}),
              QStringList({"EFaturaServis_EDM", "EIrsaliyeServis_EDM"}));
    EXPECT_FALSE(shared.contains({QStringLiteral("http://tempuri.org/"), QStringLiteral("AmountType")}));
    // An empty namespace stands for registrations that give none.
    EXPECT_EQ(shared.value({QString(), QStringLiteral("AuthToken")}).size(), 4);
}

} // namespace
