// Registration: the calls a module makes, the defaults the registries record, once only.
#include "tables/SoapTestLiteral.h"
#include "tables/SoapTestWrapped.h"

#include <gtest/gtest.h>

namespace {

// A module registers once per process, so the logs are recorded from the start, whichever test of the
// suite registers first.
const bool GRecording = [] {
    // The lambda is invoked at namespace scope, so this runs during static initialization, before
    // gtest starts any test. GRecording exists only to give the call a place to run.
    TSoapModule::SetRecording(true);
    return true;
}();

// Each recorded call is turned into its Text() form, so a whole log can be compared with one
// EXPECT_EQ and a mismatch prints readable lines.
QStringList Log(const TSoapModule& AModule) {
    QStringList calls;
    for (const TRegistrationCall& call : AModule.CallLog())
        calls << call.Text();
    return calls;
}

// The routine is a captureless lambda, which can still reach a static local. Resetting runs here
// keeps the count right when the test is repeated in one process.
TEST(SoapRegistry, RoutineRunsOnce) {
    static int runs;
    runs = 0;
    const auto routine = [](TSoapModule&) { ++runs; };
    TSoapModule module(QStringLiteral("Once"));
    EXPECT_FALSE(module.IsRegistered());
    // Only the call that actually runs the routine returns true. The second call returns false
    // without running it, so runs ends at 1.
    EXPECT_TRUE(module.RunOnce(routine));
    EXPECT_FALSE(module.RunOnce(routine));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(module.IsRegistered());
}

TEST(SoapRegistry, CallsInOrderOnceOnly) {
    SoapTestWrapped::Initialize();
    // The result of the call above is ignored because another test may already have registered
    // this module. Any call after that must report false.
    EXPECT_FALSE(SoapTestWrapped::Initialize());
    // The whole list is compared, so an added, dropped or reordered call fails the test.
    // Direction's RegisterXSInfo precedes StateResult's RegisterXSClass, and the registry order
    // checked below relies on that.
    EXPECT_EQ(
        Log(SoapTestWrapped::Module()),
        QStringList({"RegisterInterface(IntegrationTest, \"http://tempuri.org/\", \"utf-8\", \"\", \"\")",
                     "RegisterDefaultSOAPAction(IntegrationTest, \"http://tempuri.org/%operationName%\")",
                     "RegisterInvokeOptions(IntegrationTest, ioDocument)",
                     "RegisterInvokeOptions(IntegrationTest, ioSOAP12)",
                     "RegisterExternalParamName(IntegrationTest, \"GetTicket\", \"Type_\", \"Type\")",
                     "RegisterXSInfo(Direction, \"\", \"Direction\", \"\")",
                     "RegisterXSClass(StateResult, \"\", \"StateResult\", \"\")"}));

    // This module's log is checked in pieces: the first five calls, positions found relative to
    // anchor entries, and the total count.
    SoapTestLiteral::Initialize();
    const QStringList log = Log(SoapTestLiteral::Module());
    EXPECT_EQ(
        log.mid(0, 5),
        QStringList({"RegisterInterface(ITestPort, \"urn:test-port\", \"utf-8\", \"\", \"\")",
                     "RegisterAllSOAPActions(ITestPort, \"|urn:test#Echo|urn:test#Second|urn:test#Third\")",
                     "RegisterInvokeOptions(ITestPort, ioDocument)",
                     "RegisterInvokeOptions(ITestPort, ioLiteral)",
                     "RegisterHeaderClass(ITestPort, TraceHeader, \"TraceHeader\", \"urn:test-header\")"}));
    // Renames directly after their type, then the literal option.
    const qsizetype color = log.indexOf("RegisterXSInfo(Color, \"\", \"Color\", \"\")");
    // If the anchor were missing, indexOf gives -1 and mid(0, 2) would compare the two
    // RegisterInterface-era entries at the start, so the test still fails rather than passing by
    // accident.
    EXPECT_EQ(log.mid(color + 1, 2),
              QStringList({"RegisterExternalPropName(Color, \"Light_Blue\", \"Light Blue\")",
                           "RegisterExternalPropName(Color, \"TRY_\", \"TRY\")"}));
    const qsizetype echo =
        log.indexOf("RegisterXSClass(EchoRequest, \"urn:test-types\", \"EchoRequest\", \"\")");
    // value() returns an empty string when echo + 1 is out of range, so a missing anchor fails
    // cleanly instead of indexing past the end.
    EXPECT_EQ(log.value(echo + 1), "RegisterSerializeOptions(EchoRequest, [xoLiteralParam])");
    // Pinning the total of 22 catches extra calls that the spot checks above would miss.
    EXPECT_EQ(log.size(), 22);
    // The registry lists its types in registration order, not in the order of their descriptions.
    const std::vector<const TTypeInfo*> types = SoapTestWrapped::Module().RemClassRegistry().Types();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0]->XmlName, QStringLiteral("Direction"));
    // Desc is compared by address, so desc::StateResult() must hand back the same description
    // object on every call.
    EXPECT_EQ(types[1]->Desc, &SoapTestWrapped::desc::StateResult());
}

TEST(SoapRegistry, RecordedDefaultsAndActions) {
    SoapTestLiteral::Initialize();
    SoapTestWrapped::Initialize();
    const TRemotableTypeRegistry& types = SoapTestLiteral::Module().RemClassRegistry();
    EXPECT_EQ(types.Info(SoapTestLiteral::desc::Token()).Namespace, QStringLiteral("urn:"));
    EXPECT_EQ(types.Info(SoapTestLiteral::desc::Line()).Namespace, QStringLiteral("urn:SoapTestLiteral"));
    // The wire names carry the renames recorded for Color: Light_Blue is sent as "Light Blue" and
    // TRY_ as "TRY". The non-ASCII value must be built with fromUtf8 to compare equal.
    EXPECT_EQ(types.Info(SoapTestLiteral::desc::Color()).EnumWire,
              QStringList({"Red", "Light Blue", "TRY", QString::fromUtf8("sarjanlık")}));
    const TPortInfo& port =
        SoapTestLiteral::Module().InvRegistry().Info(SoapTestLiteral::ITestPort::StaticDesc());
    // Actions are indexed by method: 0 is Echo and 2 is Third. They come from the "|"-separated
    // string even though it starts with "|", so the leading separator yields no empty entry at
    // index 0.
    EXPECT_EQ(port.Action(0), QStringLiteral("urn:test#Echo"));
    EXPECT_EQ(port.Action(2), QStringLiteral("urn:test#Third"));
    const TPortInfo& wrapped =
        SoapTestWrapped::Module().InvRegistry().Info(SoapTestWrapped::IntegrationTest::StaticDesc());
    EXPECT_EQ(wrapped.Action(1), QStringLiteral("http://tempuri.org/GetState"));
    // Parameter 2 of method 0 (GetTicket) is Type_ in code and "Type" on the wire, as
    // RegisterExternalParamName recorded.
    EXPECT_EQ(wrapped.ParamWireName(0, 2), QStringLiteral("Type"));
    // A type of another module is not this module's, neither to look up nor to register.
    EXPECT_THROW(types.Info(SoapTestWrapped::desc::Direction()), ESOAPError);
    TSoapModule other(QStringLiteral("Other"));
    // try/catch is used instead of EXPECT_THROW so the message can be checked. ADD_FAILURE reports
    // the case where nothing was thrown.
    try {
        other.RemClassRegistry().RegisterXSClass(SoapTestLiteral::desc::Line(), {}, QStringLiteral("Line"));
        ADD_FAILURE() << "a type of another module was registered";
    } catch (const ESOAPError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Type Line belongs to another module, not Other"));
    }
    // The refused registration must leave the other module's registry empty.
    EXPECT_EQ(other.RemClassRegistry().Count(), 0);
}

TEST(SoapValues, LexicalForms) {
    // Valid forms include a leap day, a negative year and the largest offset, +14:00. Invalid ones
    // are month 13, a date alone, hour 25, a one-digit offset hour and the empty string.
    for (const char* ok : {"2024-02-29T23:59:59", "2024-01-01T00:00:00.5Z", "-0044-03-15T12:00:00+14:00"})
        EXPECT_TRUE(TXSDateTime::IsValid(ok)) << ok;
    for (const char* bad :
         {"2024-13-01T00:00:00", "2024-01-01", "2024-01-01T25:00:00", "2024-01-01T00:00:00+3:00", ""})
        EXPECT_FALSE(TXSDateTime::IsValid(bad)) << bad;
    for (const char* ok : {"0", "-1.50", "+.5", "12345678901234567890.123456789"})
        EXPECT_TRUE(TXSDecimal::IsValid(ok)) << ok;
    // No exponent, comma, lone dot or sign, or special value is accepted. A leading space is
    // refused here, unlike ParseInt64 below, which trims surrounding spaces.
    for (const char* bad : {"1e3", "1,5", ".", "-", "INF", " 1"})
        EXPECT_FALSE(TXSDecimal::IsValid(bad)) << bad;
    EXPECT_EQ(TXSDecimal(QStringLiteral("0.10")).Text(), QStringLiteral("0.10")); // kept as written
    // 0.1 formats as its short form, not its full binary expansion; -1e300 uses an exponent;
    // infinity is written INF.
    EXPECT_EQ(TXSLexical::FormatDouble(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(TXSLexical::FormatDouble(-1e300), QStringLiteral("-1e+300"));
    EXPECT_EQ(TXSLexical::FormatDouble(1.0 / 0.0), QStringLiteral("INF"));
    double d = 0;
    EXPECT_TRUE(TXSLexical::ParseDouble("-INF", d));
    // Special values are matched case-sensitively: "-INF" parses, "inf" does not.
    EXPECT_FALSE(TXSLexical::ParseDouble("inf", d));
    EXPECT_FALSE(TXSLexical::ParseDouble("1,5", d));
    int64_t i = 0;
    EXPECT_TRUE(TXSLexical::ParseInt64(" +9223372036854775807 ", i));
    // 9223372036854775808 is one past the int64 maximum accepted just above, so overflow is
    // refused.
    EXPECT_FALSE(TXSLexical::ParseInt64("9223372036854775808", i));
    EXPECT_FALSE(TXSLexical::ParseInt64("++1", i));
    // Milliseconds are written with three digits, so 40 ms becomes ".040".
    EXPECT_EQ(TXSTime(QTime(1, 2, 3, 40)).Text(), QStringLiteral("01:02:03.040"));
    // The offset is kept beside the date, not applied to it: 2024-05-06+03:00 still reads as 6
    // May.
    EXPECT_EQ(TXSDate(QStringLiteral("2024-05-06+03:00")).AsDate(), QDate(2024, 5, 6));
}

// A time with a zone (as the UBL time members carry it) reads as the time of day written, its zone beside.
TEST(SoapValues, TimesWithZones) {
    struct Case {
        const char* Text;
        QTime Time;
        // nullopt means no zone was written; it differs from 0, which is what "Z" gives.
        std::optional<int> Offset;
    };
    // -05:30 gives -(18000 + 1800) = -19800 seconds. The seven fraction digits .1234567 reduce to
    // 123 ms. 24:00:00 reads as midnight, 00:00.
    const Case cases[] = {
        {"10:00:00", QTime(10, 0), std::nullopt},
        {"10:00:00Z", QTime(10, 0), 0},
        {"10:00:00+03:00", QTime(10, 0), 3 * 3600},
        {"23:59:59.125-05:30", QTime(23, 59, 59, 125), -(5 * 3600 + 30 * 60)},
        {"08:15:30.1234567+14:00", QTime(8, 15, 30, 123), 14 * 3600},
        {"24:00:00Z", QTime(0, 0), 0},
    };
    for (const Case& c : cases) {
        const TXSTime time{QString::fromLatin1(c.Text)};
        EXPECT_EQ(time.AsTime(), c.Time) << c.Text;
        EXPECT_EQ(time.OffsetSeconds(), c.Offset) << c.Text;
    }
    // No leap second and no offset past 14 hours: what is valid has a time of day.
    for (const char* bad : {"10:00", "10:00:00+3:00", "24:00:01", "10:00:00z", "10:00:00.", "", "10:00:60",
                            "10:00:00+14:01", "10:00:00-15:00"})
        EXPECT_FALSE(TXSTime::IsValid(bad)) << bad;
}

// SetChild hands back the unique_ptr it held before: null on the first call, then the first child,
// so ownership of the replaced child returns to the caller.
TEST(SoapValues, SettersHandBackThePreviousObject) {
    SoapTestLiteral::Initialize();
    SoapTestLiteral::EchoRequest request;
    auto first = std::make_unique<SoapTestLiteral::Line>();
    const SoapTestLiteral::Line* raw = first.get();
    EXPECT_EQ(request.SetChild(std::move(first)), nullptr);
    const auto previous = request.SetChild(std::make_unique<SoapTestLiteral::Line>());
    EXPECT_EQ(previous.get(), raw);
    EXPECT_TRUE(request.Child_Specified());
    SoapTestLiteral::ArrayOfLine lines;
    lines.Add();
    // SetLines returns the previous array by value. First that is the empty one; then it is the
    // array with the single item added above.
    EXPECT_EQ(request.SetLines(std::move(lines)).Count(), 0);
    EXPECT_EQ(request.SetLines({}).Count(), 1);
}

TEST(SoapValues, FlagsOfTypesWithManyMembers) {
    // Member 64 and member 129 lie past the first 64 and 128 positions. The negative checks show
    // that flags under first index 0 and first index 1 are kept apart for the same member.
    TMemberBits bits(130);
    bits.Set(1, 129, true);
    bits.Set(0, 64, true);
    EXPECT_TRUE(bits.Test(1, 129));
    EXPECT_FALSE(bits.Test(0, 129));
    EXPECT_TRUE(bits.Test(0, 64));
    EXPECT_FALSE(bits.Test(1, 64));
}

} // namespace
