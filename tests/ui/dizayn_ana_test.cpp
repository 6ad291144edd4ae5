/*
 * Tests the report functions this component registers with the report expression engine:
 * STRINGREPLACE and YAZIILE, which turns a number into words. Each test runs functions through
 * Call, which registers before every calculation, so no test depends on another having registered
 * first. YAZIILE is tested twice over: once with ConverterSpy standing in for the conversion, to
 * see how its arguments are read, and once with a real general component, to see the words it
 * returns. The converter hook and GlobalQzGenel are process-wide, so every test that sets one
 * leaves it cleared.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "ui/reports/dizayn_ana.h"

#include <gtest/gtest.h>

namespace {

using R = TQREvResult;

// Runs a registered function the way a layout would.
TQREvResult Call(const QString& Name, std::vector<TQREvResult> Args) {
    // Registering again on every call is harmless; the first test shows that a second registration
    // adds nothing.
    RegisterDizaynAnaFunctions();
    return CalculateQRFunction(Name, std::move(Args));
}

// A failed call is recognised by both its kind and its fixed "ERROR: " text, so any other error
// text fails the check.
bool IsError(const TQREvResult& R) {
    return R.Kind == TQREvResultType::resError && R.StrResult == QStringLiteral("ERROR: ");
}

// Records what YAZIILE hands to the conversion.
struct ConverterSpy {
    std::vector<TYaziIleArgs> Calls;
    ConverterSpy() {
        // Every YAZIILE conversion lands here while the spy lives; it records the arguments and
        // answers "words" so the test can tell the spy's result from real words.
        SetYaziIleConverter([this](const TYaziIleArgs& A) {
            Calls.push_back(A);
            return QStringLiteral("words");
        });
    }
    // Clearing the hook lets YAZIILE fall back to the general component, which the later test
    // relies on.
    ~ConverterSpy() { SetYaziIleConverter(nullptr); }
};

} // namespace

TEST(DizaynAna, RegistersItsFunctionsAndLineBreakOnce) {
    RegisterDizaynAnaFunctions();
    RegisterDizaynAnaFunctions();
    EXPECT_EQ(QRGlobalEnvironment().Expression("LineBreak"), QStringLiteral("'\r\n'"));
    EXPECT_EQ(QRGlobalEnvironment().Value("LineBreak"), QStringLiteral("\r\n"));
    const TQRFunctionRegistration* replace = FindQRFunction("STRINGREPLACE");
    const TQRFunctionRegistration* yazi = FindQRFunction("yaziile");
    ASSERT_TRUE(replace && yazi);
    EXPECT_EQ(replace->Description, "STRINGREPLACE(<INPUTVAL>, <OLDVAL>, <NEWVAL>)|StringReplace Function");
    EXPECT_EQ(replace->Vendor, "KORVENTA");
    EXPECT_EQ(replace->ArgumentCode, "5ZVV");
    EXPECT_EQ(yazi->Description,
              "YAZIILE(<INPUTVAL>, <PARASIMGE>, <KURUSSIMGE>, <DIL>)|SayiyiYaziyaCevir Function");
    EXPECT_EQ(yazi->ArgumentCode, "5ZVY");
    int count = 0;
    // The bool adds 1 per match; 2 proves the repeated registration made no duplicates.
    for (const TQRFunctionRegistration& r : QRFunctionRegistrations())
        count += r.Vendor == QLatin1String("KORVENTA");
    EXPECT_EQ(count, 2);
}

TEST(DizaynAna, StringReplaceTakesExactlyThreeTexts) {
    const TQREvResult ok = Call("STRINGREPLACE", {R::String("a-b-A-b"), R::String("b"), R::String("xy")});
    ASSERT_EQ(ok.Kind, TQREvResultType::resString);
    EXPECT_EQ(ok.StrResult, "a-xy-A-xy"); // every occurrence, case-sensitive
    // An empty search text leaves the input as it is rather than inserting at every position.
    EXPECT_EQ(Call("STRINGREPLACE", {R::String("abc"), R::String(""), R::String("x")}).StrResult, "abc");
    EXPECT_TRUE(IsError(Call("STRINGREPLACE", {R::String("abc"), R::String("b")})));
    EXPECT_TRUE(
        IsError(Call("STRINGREPLACE", {R::String("a"), R::String("b"), R::String("c"), R::String("d")})));
    // Every argument must be a text; a number as the search text is an error, not converted.
    EXPECT_TRUE(IsError(Call("STRINGREPLACE", {R::String("a1"), R::Int(1), R::String("x")})));
    EXPECT_TRUE(IsError(Call("NOSUCHFUNCTION", {})));
}

// The argument table of YAZIILE: what reaches the conversion for each kind of argument.
TEST(DizaynAna, YaziIleReadsItsArguments) {
    // Sayi, Para, Kurus and Dil are what the spy must receive: the number and the currency,
    // sub-unit and language words.
    struct Case {
        const char* Name;
        std::vector<TQREvResult> Args;
        double Sayi;
        const char* Para;
        const char* Kurus;
        const char* Dil;
    };
    const std::vector<Case> cases{
        {"text with thousands and decimals", {R::String("1.234,50")}, 1234.5, "TL", "Kr", "TR"},
        {"text without separators", {R::String("42")}, 42, "TL", "Kr", "TR"},
        {"text with dots only", {R::String("1.000.000")}, 1000000, "TL", "Kr", "TR"},
        {"integer", {R::Int(7)}, 7, "TL", "Kr", "TR"},
        {"float", {R::Double(12.25)}, 12.25, "TL", "Kr", "TR"},
        {"Boolean", {R::Bool(false)}, 1, "TL", "Kr", "TR"},
        {"all words",
         {R::Int(5), R::String("USD"), R::String("Cent"), R::String("EN")},
         5,
         "USD",
         "Cent",
         "EN"},
        {"words that are no texts keep their defaults",
         {R::Int(5), R::Int(1), R::Double(2), R::Bool(true)},
         5,
         "TL",
         "Kr",
         "TR"},
        {"Azerbaijani",
         {R::Int(3), R::String("AZN"), R::String("Qəpik"), R::String("AZR")},
         3,
         "AZN",
         "Qəpik",
         "AZR"},
    };
    for (const Case& c : cases) {
        // A fresh spy per case starts with no recorded calls and replaces the previous case's
        // hook.
        ConverterSpy spy;
        const TQREvResult result = Call("YAZIILE", c.Args);
        ASSERT_EQ(spy.Calls.size(), 1u) << c.Name;
        EXPECT_EQ(result.StrResult, "words") << c.Name;
        EXPECT_DOUBLE_EQ(spy.Calls[0].Sayi, c.Sayi) << c.Name;
        EXPECT_EQ(spy.Calls[0].ParaSimge, QString::fromUtf8(c.Para)) << c.Name;
        EXPECT_EQ(spy.Calls[0].KurusSimge, QString::fromUtf8(c.Kurus)) << c.Name;
        EXPECT_EQ(spy.Calls[0].Dil, QString::fromUtf8(c.Dil)) << c.Name;
    }
    // The spy stays installed so that a call reaching the conversion would be recorded; an empty
    // record proves these errors are raised before it.
    ConverterSpy spy;
    EXPECT_TRUE(IsError(Call("YAZIILE", {})));
    EXPECT_TRUE(IsError(Call("YAZIILE", {R::String("on iki")})));
    EXPECT_TRUE(spy.Calls.empty());
}

// With no converter of its own YAZIILE asks the process-wide general component, and a failure inside
// becomes the error result.
TEST(DizaynAna, YaziIleUsesTheProcessWideGeneralComponent) {
    // Relies on no earlier test leaving a general component alive; constructing one sets
    // GlobalQzGenel to it.
    ASSERT_EQ(GlobalQzGenel, nullptr);
    EXPECT_TRUE(IsError(Call("YAZIILE", {R::Int(1)}))); // no component at all
    TQzGenelCmp genel;
    ASSERT_EQ(GlobalQzGenel, &genel);
    const TQREvResult tr = Call("YAZIILE", {R::String("1.234,50")});
    ASSERT_EQ(tr.Kind, TQREvResultType::resString);
    EXPECT_EQ(tr.StrResult, "Binikiyüzotuzdört . TL Elli . Kr ");
    EXPECT_TRUE(tr.StrResult.contains("TL")) << tr.StrResult.toStdString();
    const TQREvResult en =
        Call("YAZIILE", {R::Int(21), R::String("USD"), R::String("Cent"), R::String("EN")});
    EXPECT_TRUE(en.StrResult.contains("twenty", Qt::CaseInsensitive)) << en.StrResult.toStdString();
    const TQREvResult az =
        Call("YAZIILE", {R::Int(3), R::String("AZN"), R::String("qəpik"), R::String("AZR")});
    EXPECT_EQ(az.StrResult, TQzGenelCmp::SayiyiYaziyaCevirAzr(3, 2, "AZN", "qəpik"));
    // An exception thrown by the converter does not escape the call; it becomes the error result.
    SetYaziIleConverter([](const TYaziIleArgs&) -> QString { throw Exception("conversion failed"); });
    EXPECT_TRUE(IsError(Call("YAZIILE", {R::Int(1)})));
    SetYaziIleConverter(nullptr);
}

// YAZIILE's words: one capital per word, the sign kept, zero written out.
TEST(DizaynAna, YaziIleWritesSignZeroAndOneCapitalPerWord) {
    // The component must live for the whole loop, since with no hook set YAZIILE uses it for every
    // case.
    TQzGenelCmp genel;
    const struct {
        std::vector<TQREvResult> Args;
        const char* Words;
    } cases[] = {
        {{R::String("1.234,50")}, "Binikiyüzotuzdört . TL Elli . Kr "},
        {{R::String("-15,75")}, "Eksi Onbeş . TL Yetmişbeş . Kr "},
        {{R::Int(0)}, "Sıfır . TL "},
        {{R::Double(-0.0)}, "Sıfır . TL "},
        {{R::Double(0.05)}, "Beş . Kr "},
        {{R::Int(2001)}, "İkibinbir . TL "},
        {{R::Int(1000000), R::String("Türk Lirası"), R::String("Kuruş")}, "Birmilyon . Türk Lirası "},
        {{R::Double(1234.5), R::String("TL"), R::String("Kr")}, "Binikiyüzotuzdört . TL Elli . Kr "},
        {{R::Int(-3), R::String("AZN"), R::String("qəpik"), R::String("AZR")}, "mənfi üç AZN"},
        {{R::Int(0), R::String("AZN"), R::String("qəpik"), R::String("AZR")}, "sıfır AZN"},
        {{R::Int(-21), R::String("dollar"), R::String("cent"), R::String("EN")}, "minus twenty one dollars."},
        {{R::Int(0), R::String("dollar"), R::String("cent"), R::String("EN")}, "zero dollar."},
    };
    for (const auto& c : cases) {
        const TQREvResult result = Call("YAZIILE", c.Args);
        ASSERT_EQ(result.Kind, TQREvResultType::resString) << c.Words;
        EXPECT_EQ(result.StrResult, QString::fromUtf8(c.Words));
    }
}
