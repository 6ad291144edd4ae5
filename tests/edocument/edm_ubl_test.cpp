// The UBL types of the EDM e-invoice client: their element shapes and qualification as written, amounts,
// and nesting without limit in the types read under the reader's depth cap.
#include "edocument/edm/EFaturaServis_EDM.h"
#include "edocument/edocument_modules.h"
#include "support/soap/soap_stand_in.h"

#include <functional>
#include <gtest/gtest.h>

using namespace EFaturaServis_EDM;

namespace {

// Namespace that the qualified members of the UBL types are expected to carry on the wire; it is
// the same URI that EdmReply gives the service's reply element.
const QString UblTempuri = QStringLiteral("http://tempuri.org/");

// A reply whose element is in the service's namespace and its members unqualified.
QString EdmReply(const QString& ABody) {
    // Qualified puts the reply element in the service's namespace, and Envelope11 wraps it in a
    // SOAP envelope. Elements written without a prefix inside the body are left unqualified, while
    // those that need qualifying use the "r" prefix, as Nest does.
    return Envelope11(Qualified(ABody, QStringLiteral("http://tempuri.org/")));
}

// Each test gets a new server and port. SetUp points the port at that server and queues a
// SendInvoice reply, so Send can finish without each test answering first.
class EdmUbl : public ::testing::Test {
protected:
    void SetUp() override {
        // Modules are registered before any port is used; the registry is what the port's reading
        // and writing look types up in.
        RegisterEDocumentModules();
        FPort.Settings().Url = FServer.Url();
        // This is the default reply for Send. Tests that read replies instead queue their own with
        // FServer.Answer before each call.
        FServer.Answer(EdmReply(QStringLiteral("<SendInvoiceResponse/>")));
    }
    // Sends one invoice holding ALine and returns the request as the server got it.
    TXml Send(std::unique_ptr<INVOICELINE2> ALine) {
        // Each Add and Set takes ownership, so ALine ends up inside the request and must not be
        // used after the call. The line is wrapped in a one-line invoice and a one-invoice array,
        // and that array goes into a SendInvoiceRequest2. The whole request envelope the server
        // received is then parsed from the "body" entry of its record.
        auto invoice = std::make_unique<INVOICE>();
        Array_Of_INVOICELINE lines;
        lines.Add(std::move(ALine));
        invoice->SetINVOICELINE(std::move(lines));
        ArrayOfINVOICE invoices;
        invoices.Add(std::move(invoice));
        SendInvoiceRequest2 request;
        request.SetINVOICE(std::move(invoices));
        FPort.SendInvoice(&request);
        return TXml(FServer.Request().value(QStringLiteral("body")).toString());
    }
    SoapStandIn FServer;
    EFaturaEDMPort FPort;
};

// Every amount built here gets the TRY currency, because an amount written without a currency is
// refused (see the end of the next test).
template <class T> std::unique_ptr<T> Amount(const char* AValue) {
    auto amount = std::make_unique<T>();
    amount->SetText(std::make_unique<TXSDecimal>(QString::fromLatin1(AValue)));
    amount->SetcurrencyID(CurrencyCodeContentType::TRY_);
    return amount;
}

// Builds one invoice line with an ID, a tax total of one subtotal (a percent plus a category whose
// scheme has an Id and a Name) and an item name. It then checks which elements are written, in
// what order, and which of them are in the service's namespace.
TEST_F(EdmUbl, LineShapesAndQualification) {
    auto line = std::make_unique<INVOICELINE2>();
    line->SetID(QStringLiteral("1"));
    auto tax = std::make_unique<TaxTotalType>();
    tax->SetTaxAmount(Amount<TaxAmountType>("18.00"));
    Array_Of_TaxSubtotalType subtotals;
    // Add() with no argument creates the item inside the array and returns it. The subtotal is
    // filled through that pointer before the array itself is moved into tax.
    TaxSubtotalType* subtotal = subtotals.Add();
    auto percent = std::make_unique<PercentType>();
    percent->SetText(std::make_unique<TXSDecimal>(QStringLiteral("18")));
    subtotal->SetPercent(std::move(percent));
    auto scheme = std::make_unique<TaxSchemeType>();
    auto id = std::make_unique<IDType>();
    // IDType holds its text in a Value member, so the scheme's Id is written with a "Value" child
    // rather than as plain text.
    id->SetValue(QStringLiteral("0015"));
    scheme->SetId(std::move(id));
    auto name = std::make_unique<NameType>();
    name->SetText(QStringLiteral("KDV"));
    scheme->SetName_(std::move(name));
    auto category = std::make_unique<TaxCategoryType>();
    category->SetTaxScheme(std::move(scheme));
    subtotal->SetTaxCategory(std::move(category));
    tax->SetTaxSubTotal(std::move(subtotals));
    line->SetTaxTotal(std::move(tax));
    auto item = std::make_unique<ItemType>();
    auto itemName = std::make_unique<NameType>();
    itemName->SetText(QStringLiteral("Kalem"));
    item->SetName_(std::move(itemName));
    line->SetItem(std::move(item));

    const TXml xml = Send(std::move(line));
    const pugi::xml_node invoice = xml.At(QStringLiteral("Envelope/Body/SendInvoiceRequest/INVOICE"));
    // TRXID is written although nothing set it, while the unset UUID attribute is left out
    // entirely.
    EXPECT_EQ(Attr(invoice, "TRXID"), QStringLiteral("0")); // required: written although never set
    EXPECT_FALSE(invoice.attribute("UUID"));
    const pugi::xml_node written = invoice.child("INVOICELINE");
    EXPECT_EQ(ChildNames(written), QStringList({"ID", "TaxTotal", "Item"}));
    EXPECT_STREQ(written.child("ID").child_value(), "1"); // plain text, unlike InvoiceLineType's ID
    const pugi::xml_node total = written.child("TaxTotal");
    EXPECT_EQ(ChildNames(total), QStringList({"TaxAmount", "TaxSubTotal"}));
    // TaxAmount, a member of TaxTotalType, declares the service namespace on itself, which makes
    // it qualified.
    EXPECT_EQ(Attr(total.first_child(), "xmlns"), UblTempuri); // TaxTotalType's fields are qualified,
    const pugi::xml_node sub = total.child("TaxSubTotal");
    EXPECT_EQ(ChildNames(sub), QStringList({"Percent", "TaxCategory"}));
    // Percent carries xmlns="": it has to undeclare the default namespace inherited from the
    // qualified TaxSubTotal, or it would read as qualified too.
    EXPECT_TRUE(sub.first_child().attribute("xmlns")); // those of TaxSubtotalType are not
    EXPECT_EQ(Attr(sub.first_child(), "xmlns"), QString());
    EXPECT_EQ(Attr(total.child("TaxAmount"), "currencyID"), QStringLiteral("TRY"));
    EXPECT_STREQ(total.child("TaxAmount").child_value(), "18.00");
    const pugi::xml_node scheme_ = sub.child("TaxCategory").child("TaxScheme");
    EXPECT_EQ(ChildNames(scheme_), QStringList({"Id", "Name"}));
    EXPECT_EQ(ChildNames(scheme_.child("Id")), QStringList({"Value"}));
    EXPECT_EQ(ChildNames(written.child("Item")), QStringList({"Name"}));
    EXPECT_STREQ(written.child("Item").child("Name").child_value(), "Kalem");
}

// The handling unit's members are set in the order Min, Max, Hazardous, TransportMeans, yet the
// checks expect another order. The order on the wire therefore comes from each type, not from the
// order of the Set calls.
TEST_F(EdmUbl, TransportShapesAndAnAmountWithoutCurrency) {
    auto unit = std::make_unique<TransportHandlingUnitType>();
    unit->SetMinimumTemperature(std::make_unique<TemperatureType>());
    unit->SetMaximumTemperature(std::make_unique<TemperatureType>());
    Array_Of_HazardousGoodsTransitType transits;
    HazardousGoodsTransitType* transit = transits.Add();
    transit->SetMinimumTemperature(std::make_unique<TemperatureType>());
    transit->SetMaximumTemperature(std::make_unique<TemperatureType>());
    unit->SetHazardousGoodsTransit(std::move(transits));
    Array_Of_TransportMeansType means;
    // An air transport with no members set is still written, as an empty element.
    means.Add()->SetAirTransport(std::make_unique<AirTransportType>());
    unit->SetTransportMeans(std::move(means));
    auto shipment = std::make_unique<ShipmentType>();
    Array_Of_TransportHandlingUnitType units;
    units.Add(std::move(unit));
    shipment->SetTransportHandlingUnit(std::move(units));
    auto delivery = std::make_unique<DeliveryType>();
    delivery->SetShipment(std::move(shipment));
    Array_Of_DeliveryType deliveries;
    deliveries.Add(std::move(delivery));
    auto line = std::make_unique<INVOICELINE2>();
    line->SetDelivery(std::move(deliveries));

    const TXml xml = Send(std::move(line));
    const pugi::xml_node written = xml.At(QStringLiteral(
        "Envelope/Body/SendInvoiceRequest/INVOICE/INVOICELINE/Delivery/Shipment/TransportHandlingUnit"));
    EXPECT_EQ(ChildNames(written), QStringList({"TransportMeans", "HazardousGoodsTransit",
                                                "MinimumTemperature", "MaximumTemperature"}));
    // HazardousGoodsTransitType writes Maximum before Minimum, the reverse of the handling unit's
    // own order.
    EXPECT_EQ(ChildNames(written.child("HazardousGoodsTransit")),
              QStringList({"MaximumTemperature", "MinimumTemperature"}));
    const pugi::xml_node air = written.child("TransportMeans").child("AirTransport");
    EXPECT_TRUE(air && !air.first_child() && !air.first_attribute()); // no members: an empty element

    // An amount needs its currency: the request is refused rather than sent with a made-up one.
    const int sent = FServer.RequestCount();
    // The price amount has text but no currencyID. Send must throw from inside SendInvoice, so it
    // never reaches its own return.
    auto price = std::make_unique<PriceType>();
    auto amount = std::make_unique<PriceAmountType>();
    amount->SetText(std::make_unique<TXSDecimal>(QStringLiteral("5")));
    price->SetPriceAmount(std::move(amount));
    auto unpriced = std::make_unique<INVOICELINE2>();
    unpriced->SetPrice(std::move(price));
    EXPECT_THROW(Send(std::move(unpriced)), ESOAPError);
    // The request count is unchanged, which shows the refusal happened while writing, before
    // anything reached the server.
    EXPECT_EQ(FServer.RequestCount(), sent);
}

// AOpen, ALevels times AElement nested in each other around AInner, then AClose. The members of the UBL
// types are qualified (the prefix "r" that EdmReply declares); AElement itself is not where a member of
// the service's own type holds the first (AElement given as "SubInvoiceLine", not "r:...").
QString Nest(const QString& AOpen, const QString& AElement, int ALevels, const QString& AInner,
             const QString& AClose) {
    // Level 0 uses AElement exactly as given; deeper levels use it with an "r:" prefix, added if
    // it is missing. For example, Nest(o, "SubInvoiceLine", 2, "", c) gives
    // o<SubInvoiceLine><r:ID><Value>0</Value></r:ID><r:SubInvoiceLine><r:ID><Value>1</Value></r:ID></r:SubInvoiceLine></SubInvoiceLine>c.
    const QString inner =
        AElement.startsWith(QStringLiteral("r:")) ? AElement : QStringLiteral("r:") + AElement;
    QString text = AOpen;
    // Each level opens its element and writes an ID whose Value is the level's index, so no two
    // levels have the same ID.
    for (int i = 0; i < ALevels; ++i)
        text += QStringLiteral("<%1><r:ID><Value>%2</Value></r:ID>").arg(i ? inner : AElement).arg(i);
    text += AInner;
    // The closing tags run in reverse with the same names as the opening ones, so the text stays
    // well formed.
    for (int i = ALevels - 1; i >= 0; --i)
        text += QStringLiteral("</%1>").arg(i ? inner : AElement);
    return text + AClose;
}

// Lines, parties and packages nest without limit in the types; a reply is read as deep as the reader's
// depth cap lets it, and refused beyond it.
TEST_F(EdmUbl, DeepNestingReadUnderTheDepthCap) {
    const QString open = QStringLiteral("<GetInvoiceResponse><INVOICE TRXID='1'><INVOICELINE>");
    const QString close = QStringLiteral("</INVOICELINE></INVOICE></GetInvoiceResponse>");
    // Each case gives the wrapper text to open and close, the element to repeat, and a function
    // that walks the parsed chain and counts its levels.
    const struct {
        const char* Kind;
        QString Open;
        const char* Element;
        QString Close;
        std::function<int(const INVOICELINE2&)> Depth;
    } cases[] = {
        {"lines", open, "SubInvoiceLine", close,
         [](const INVOICELINE2& ALine) {
             int depth = 0;
             // Follows the first sub-line of each SubInvoiceLine array until an array is empty.
             // The innermost level has none, so 200 levels count as 200.
             for (const Array_Of_InvoiceLineType* subs = &ALine.SubInvoiceLine(); !subs->IsEmpty();
                  subs = &(*subs)[0]->SubInvoiceLine())
                 ++depth;
             return depth;
         }},
        {"parties", open + QStringLiteral("<Delivery><r:DeliveryParty>"), "r:AgentParty",
         QStringLiteral("</r:DeliveryParty></Delivery>") + close,
         [](const INVOICELINE2& ALine) {
             int depth = 0;
             // Starts at the AgentParty of the first delivery's DeliveryParty and follows
             // AgentParty until it is null.
             for (const PartyType* party = ALine.Delivery()[0]->DeliveryParty()->AgentParty(); party;
                  party = party->AgentParty())
                 ++depth;
             return depth;
         }},
        {"packages",
         open + QStringLiteral("<Delivery><r:Shipment><r:TransportHandlingUnit><r:ActualPackage>"),
         "r:ContainedPackage",
         QStringLiteral("</r:ActualPackage></r:TransportHandlingUnit></r:Shipment></Delivery>") + close,
         [](const INVOICELINE2& ALine) {
             int depth = 0;
             // Starts at the first ActualPackage and counts ContainedPackage steps, taking the
             // first item each time, until the list is empty.
             const PackageType* package =
                 ALine.Delivery()[0]->Shipment()->TransportHandlingUnit()[0]->ActualPackage()[0];
             for (; !package->ContainedPackage().IsEmpty(); package = package->ContainedPackage()[0])
                 ++depth;
             return depth;
         }},
    };
    // One request is reused for every call: the server answers whatever reply is queued, whatever
    // the request says.
    GetInvoiceRequest2 request;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const QString element = QString::fromLatin1(c.Element);
        // With the default cap, 200 levels are read in full; the 300 levels below are refused, so
        // the default cap lies between the two.
        FServer.Answer(EdmReply(Nest(c.Open, element, 200, {}, c.Close)));
        const GetInvoiceResponse invoices = FPort.GetInvoice(&request);
        // ASSERT rather than EXPECT, because the next line indexes into the result.
        ASSERT_EQ(invoices.Count(), 1);
        EXPECT_EQ(c.Depth(*invoices[0]->INVOICELINE()[0]), 200);

        FServer.Answer(EdmReply(Nest(c.Open, element, 300, {}, c.Close)));
        EXPECT_THROW(FPort.GetInvoice(&request), ESOAPError);
    }
    // The cap is the caller's setting.
    FPort.Settings().MaxDepth = 32;
    FServer.Answer(EdmReply(Nest(open, QStringLiteral("SubInvoiceLine"), 30, {}, close)));
    EXPECT_THROW(FPort.GetInvoice(&request), ESOAPError);
}

} // namespace
