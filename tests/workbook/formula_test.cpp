#include "platform/format_settings.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/sheet_reference_text.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_functions.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook_test_util.h"

#include <gtest/gtest.h>

namespace {

// 0x1F and the IEEE double.
QByteArray Num(double value) {
    return QByteArray(1, '\x1F') + QByteArray(reinterpret_cast<const char*>(&value), 8);
}

class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = FormatSettings();
        savedSeparator = XLSListSeparator();
        UseSeparators(u',', u'.');
        links.LocalDocument().AddSheetName(QStringLiteral("Sheet1"));
        links.LocalDocument().AddSheetName(QStringLiteral("Sheet 2"));
        links.LocalDocument().AddSheetName(QStringLiteral("Sheet3"));
        links.AddLocalSheetIndexes();
    }
    void TearDown() override {
        FormatSettings() = savedSettings;
        SetXLSListSeparator(savedSeparator);
    }
    static void UseSeparators(QChar list, QChar decimal) {
        SetXLSListSeparator(list);
        FormatSettings().DecimalSeparator = decimal;
    }
    // Compile, then decode; empty text when decoding fails.
    QString RoundTrip(const QString& formula) {
        const QByteArray tokens = compiler.Parse(formula);
        return decoder.Decode(tokens, 0, 0) == 0 ? decoder.Expression() : QStringLiteral("<failed>");
    }

    TFormatSettings savedSettings;
    QChar savedSeparator;
    TXLSLinkTable links;
    TXLSFormulaParser compiler{&links};
    TPtgParser decoder{&links};
};

TEST_F(FormulaTest, RoundTripsThroughTheTokenArray) {
    links.LocalDocument().AddName(QStringLiteral("Total"), TRangeRects(), binNoName, 0);
    const struct {
        const char* formula;
        const char* decoded; // nullptr: the formula without "="
    } cases[] = {
        {"=1+2", nullptr},
        {"=1-2*3", nullptr},
        {"=(1+2)*3", nullptr},
        {"=8/2/2", nullptr},
        {"=2^3^2", nullptr},
        {"=1&2+3", nullptr},
        {"=A1<>B1", nullptr},
        {"=A1<=B1", nullptr},
        {"=A1>=B1", nullptr},
        {"=A1<B1", nullptr},
        {"=A1=B1", nullptr},
        {"=-A1", nullptr},
        {"=+A1", nullptr},
        {"=2*-3", nullptr},
        {"=-2^2", nullptr},
        {"=-(1+2)", nullptr},
        {"=50%", nullptr},
        {"=A1%*2", nullptr},
        {"=1.5", nullptr},
        {"=1E-5", nullptr},
        {"=1.5E+20", "1.5E20"},
        {"= a1 + $b$2 + c$3 + $d4", "A1+$B$2+C$3+$D4"},
        {"=SUM(A1:B2)", nullptr},
        {"=SUM($A$1:B$2)", nullptr},
        {"=A1:A1", "A1"},
        {"=Sheet1!A1", "'Sheet1'!A1"},
        {"='Sheet 2'!$B$3:C4", nullptr},
        {"=SUM(Sheet1:Sheet3!A1)", "SUM('Sheet1:Sheet3'!A1)"},
        {"=\"text\"", nullptr},
        {"=\"say \"\"hi\"\"\"", nullptr},
        {"=\"\"", nullptr},
        {"=true", "TRUE"},
        {"=FALSE", nullptr},
        {"=#DIV/0!", nullptr},
        {"=#n/a", "#N/A"},
        {"=#REF!*2", nullptr},
        {"=SUM(#REF!,A1)", nullptr},
        {"=IF(A1>1,\"yes\",\"no\")", nullptr},
        {"=IF(ISERROR(A1),0,A1)", nullptr},
        {"=ROUND(1.5,0)", nullptr},
        {"=ROUNDUP(A1,2)+ROUNDDOWN(A1,2)+FLOOR(A1,1)+CEILING(A1,1)", nullptr},
        {"=NOW()", nullptr},
        {"=SUM(1,,2)", nullptr},
        {"=SUM(1,)", nullptr},
        {"=VLOOKUP(A1,B1:C9,2,FALSE)", nullptr},
        {"=LEFT(A1)&RIGHT(A1,2)", nullptr},
        {"=SUM(ABS(-1),MAX(1,2,3))", nullptr},
        {"=MYFUNC(1,2)", nullptr},
        {"=MYFUNC()", nullptr},
        {"=Total*2", nullptr},
        {"='[Book.xls]Data'!A1", nullptr},
    };
    for (const auto& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        const QString expected = c.decoded ? QString::fromUtf8(c.decoded) : formula.mid(1);
        EXPECT_EQ(RoundTrip(formula), expected) << c.formula;
    }
}

// Every function of the file format's table decodes to text that compiles back to the same tokens,
// with the fewest and the most arguments it takes (TRUE() and FALSE() among them).
TEST_F(FormulaTest, EveryFunctionOfTheTableRoundTrips) {
    int functions = 0;
    for (int code = 0; code < 0x8000; ++code) {
        const TXLSFunctionRec* function = FindXLSFunction(uint16_t(code));
        if (!function || code == XLSUserDefinedFunctionCode)
            continue;
        ++functions;
        for (const int args : {function->MinArgs, function->MaxArgs}) {
            QByteArray tokens;
            for (int i = 0; i < args; ++i)
                tokens += Num(i + 1);
            tokens += function->Fixed() ? QByteArray(1, '\x41') : QByteArray(1, '\x42') + char(args);
            tokens += char(code & 0xFF);
            tokens += char(code >> 8);
            ASSERT_EQ(decoder.Decode(tokens, 0, 0), 0) << function->Name;
            const QString text = decoder.Expression();
            EXPECT_TRUE(text.startsWith(QLatin1String(function->Name) + u'(')) << text.toStdString();
            EXPECT_EQ(compiler.Parse(text), tokens) << text.toStdString();
        }
    }
    EXPECT_GE(functions, 260);
    // A count outside what the function takes stays undecoded rather than become text the compiler
    // refuses.
    EXPECT_EQ(decoder.Decode(Num(1) + Hex("420113 00"), 0, 0), -1); // PI with one argument
}

TEST_F(FormulaTest, RoundTripsWithTurkishSeparators) {
    UseSeparators(u';', u',');
    EXPECT_EQ(RoundTrip(QStringLiteral("=ROUND(1,5;0)+SUM(A1;2)")), QStringLiteral("ROUND(1,5;0)+SUM(A1;2)"));
    // The decimal separator gives way when it is also the list separator.
    UseSeparators(u',', u',');
    EXPECT_EQ(RoundTrip(QStringLiteral("=ROUND(1.5,0)")), QStringLiteral("ROUND(1.5,0)"));
}

TEST_F(FormulaTest, WritesTheFileFormatsTokens) {
    const uint16_t sheet2 = uint16_t(links.FindOrAddSheetRef(0, 1, 1));
    const QByteArray sheet2Bytes(reinterpret_cast<const char*>(&sheet2), 2);
    const struct {
        const char* formula;
        QByteArray tokens;
    } cases[] = {
        {"=1+2", Num(1) + Num(2) + Hex("03")},
        {"=-A1", Hex("44000000c0") + Hex("13")},
        {"=2*-3", Num(2) + Num(3) + Hex("1305")},
        {"=(1+2)*3", Num(1) + Num(2) + Hex("0315") + Num(3) + Hex("05")},
        {"=SUM(A1:B2)", Hex("2500000100"
                            "00c001c0"
                            "42010400")},
        {"=NOW()", Hex("414a00")},
        {"=ROUNDUP(A1,2)", Hex("44000000c0") + Num(2) + Hex("41d400")},
        {"=SUM(1,,2)", Num(1) + Hex("16") + Num(2) + Hex("42030400")},
        {"=$A$1", Hex("4400000000")},
        {"=B$3", Hex("4402000140")},
        {"=\"ab\"", Hex("1702016100"
                        "6200")},
        {"=TRUE", Hex("1d01")},
        {"=#DIV/0!", Hex("1c07")},
        // #REF! is an area that points nowhere, which every reader takes for #REF!.
        {"=#REF!*2", Hex("4b0000000000000000") + Num(2) + Hex("05")},
        {"=50%", Num(50) + Hex("14")},
        {"=2^3", Num(2) + Num(3) + Hex("07")},
        // Precedence: "&" below "+" below "*" below "^" below a sign.
        {"=1&2+3*4", Num(1) + Num(2) + Num(3) + Num(4) + Hex("050308")},
        {"=-2^2", Num(2) + Hex("13") + Num(2) + Hex("07")},
        {"=1=2&3", Num(1) + Num(2) + Num(3) + Hex("080b")},
        {"='Sheet 2'!C4", Hex("5a") + sheet2Bytes + Hex("030002c0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compiler.Parse(QString::fromUtf8(c.formula)).toHex(), c.tokens.toHex()) << c.formula;
}

// Formula texts follow a renamed sheet and turn what pointed into a deleted one into #REF!, reading the
// text as the compiler does: strings, other workbooks, other sheets and calls stay as they are.
TEST_F(FormulaTest, SheetReferencesFollowARenameOrADeletion) {
    const auto gone = [](const QString& name) { return name == u"Alan"; };
    const struct {
        const char* formula;
        const char* renamed; // Veri renamed to "Veri Yeni"
        const char* dropped; // Veri deleted, with its name Alan
    } cases[] = {
        {"'Veri'!B2*2", "'Veri Yeni'!B2*2", "#REF!*2"},
        {"=Veri!A1+Veri2!A1", "='Veri Yeni'!A1+Veri2!A1", "=#REF!+Veri2!A1"},
        // A range of sheets that loses an end shrinks to the sheets left (Orta lies between).
        {"SUM(Veri:Hesap!A1, Hesap:Veri!$B$2:C3)", "SUM('Veri Yeni:Hesap'!A1, 'Hesap:Veri Yeni'!$B$2:C3)",
         "SUM('Orta:Hesap'!A1, 'Hesap:Orta'!$B$2:C3)"},
        {"SUM(Veri:Veri!A1)+Orta:Veri!A1", "SUM('Veri Yeni:Veri Yeni'!A1)+'Orta:Veri Yeni'!A1",
         "SUM(#REF!)+'Orta'!A1"},
        {"\"Veri!A1\"&Veri!Yerel", "\"Veri!A1\"&'Veri Yeni'!Yerel", "\"Veri!A1\"&#REF!"},
        {"'[Kitap.xls]Veri'!A1+Hesap!A1", nullptr, nullptr},
        {"SUM(Alan)+Alan(1)+Alanlar", nullptr, "SUM(#REF!)+Alan(1)+Alanlar"},
        {"'O''Veri'!A1+VERI!A1", nullptr, nullptr},         // sheet names match exactly
        {"SUM(Veri!A1", "SUM('Veri Yeni'!A1", "SUM(#REF!"}, // unbalanced: refused by the compiler later
        {"\"Veri!A1", nullptr, nullptr},                    // an open string is no formula to read
    };
    for (const auto& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        EXPECT_EQ(RenameSheetInFormula(formula, "Veri", "Veri Yeni"), c.renamed ? c.renamed : formula)
            << c.formula;
        EXPECT_EQ(DropSheetFromFormula(formula, "Veri", {"Veri", "Orta", "Hesap"}, gone),
                  c.dropped ? c.dropped : formula)
            << c.formula;
    }
    // An apostrophe in a name is doubled; the list separator of the book is the one read.
    EXPECT_EQ(RenameSheetInFormula("'O''Veri'!A1", "O'Veri", "Kız'ın"), "'Kız''ın'!A1");
    UseSeparators(u';', u',');
    EXPECT_EQ(RenameSheetInFormula("SUM(Veri!A1;1,5)", "Veri", "Data"), "SUM('Data'!A1;1,5)");
    // What a rename gives compiles to the sheet that now has the name.
    links.LocalDocument().AddSheetName("Veri Yeni");
    links.AddLocalSheetIndexes();
    EXPECT_NO_THROW(compiler.Parse(RenameSheetInFormula("=SUM(Veri!A1:B2)", "Veri", "Veri Yeni")));
}

// References follow moved cells as a spreadsheet program's do: absolute and relative parts alike, a range
// that rows are inserted into grows, one that loses rows shrinks, one whose cells are all gone is #REF!;
// references of other sheets, other workbooks, strings and names stay.
TEST_F(FormulaTest, ReferencesFollowInsertedDeletedAndMovedCells) {
    const TSheetsCover covers = [](const QStringList& sheets) {
        const QStringList order{"Eski", "Veri", "Orta", "Hesap"}; // the edited sheet is Veri
        const qsizetype a = order.indexOf(sheets.first()), b = order.indexOf(sheets.last());
        return a >= 0 && b >= 0 && std::min(a, b) <= 1 && std::max(a, b) >= 1;
    };
    const TCellShift twoRowsAtTop = TCellShift::OfRows(0, XLSMaxRow, 2);  // two rows before row 1
    const TCellShift rowInside = TCellShift::OfRows(3, XLSMaxRow, 4);     // one row before row 4
    const TCellShift rowsDeleted = TCellShift::OfRows(3, XLSMaxRow, 1);   // rows 2 and 3 deleted
    const TCellShift columnB = TCellShift::OfColumns(1, XLSMaxColumn, 2); // one column before B
    const struct {
        const char* formula;
        bool onSheet;
        const TCellShift& shift;
        const char* followed;
    } cases[] = {
        {"SUM(B2:B6)+B$4*$C1", true, twoRowsAtTop, "SUM(B4:B8)+B$6*$C3"},
        {"SUM(B2:B6)", true, rowInside, "SUM(B2:B7)"},
        {"SUM($B$2:$B$6)+B2+B3+B4", true, rowsDeleted, "SUM($B$2:$B$4)+#REF!+#REF!+B2"},
        {"SUM(B2:B6)", false, twoRowsAtTop, nullptr}, // a plain reference of another sheet
        {"SUM(Veri!B2:B6)+'Veri'!B4*2+Hesap!B2", false, twoRowsAtTop, "SUM(Veri!B4:B8)+'Veri'!B6*2+Hesap!B2"},
        {"SUM(Veri:Hesap!B2)+SUM(Orta:Hesap!B2)", false, twoRowsAtTop,
         "SUM(Veri:Hesap!B4)+SUM(Orta:Hesap!B2)"},
        {"SUM('Eski:Orta'!B2)+Eski!B2", false, twoRowsAtTop, "SUM('Eski:Orta'!B4)+Eski!B2"},
        {"B2+C2:D3+IV1", true, columnB, "C2+D2:E3+#REF!"},
        {"B6:B2+\"B2\"&Alan+'[Kitap.xls]Veri'!B2", true, twoRowsAtTop,
         "B4:B8+\"B2\"&Alan+'[Kitap.xls]Veri'!B2"},
    };
    for (const auto& c : cases) {
        const QString formula = QString::fromUtf8(c.formula);
        EXPECT_EQ(ShiftReferencesInFormula(formula, "Veri", c.onSheet, covers, c.shift),
                  c.followed ? QString::fromUtf8(c.followed) : formula)
            << c.formula;
    }
    // A block moved elsewhere takes along only the references that lie wholly inside it.
    const TCellShift block = TCellShift::OfBlock({1, 5, 1, 1, 0}, 10, 2);
    EXPECT_EQ(ShiftReferencesInFormula("SUM(B2:B6)+B3+B1:B3", "Veri", true, covers, block),
              "SUM(D12:D16)+D13+B1:B3");

    // A copied formula's relative parts move with it; those pushed off the sheet become #REF!.
    EXPECT_EQ(OffsetReferencesInFormula("SUM(B2:$B$6)+$A1+Veri!C$3", 2, 1), "SUM(C4:$B$6)+$A3+Veri!D$3");
    EXPECT_EQ(OffsetReferencesInFormula("A1+B2*2", -1, 0), "#REF!+B1*2");
}

TEST_F(FormulaTest, AddinCallsUseAnExternalNameOfTheAddinDocument) {
    const QByteArray tokens = compiler.Parse(QStringLiteral("=MYFUNC(1)"));
    const int addin = links.DocumentCount() - 1;
    ASSERT_TRUE(links.Documents(addin).IsAddin);
    EXPECT_EQ(links.Documents(addin).Names(0).Name, QStringLiteral("MYFUNC"));
    const uint16_t ixti = uint16_t(links.FindOrAddSheetRef(addin, XLSNoSheet, XLSNoSheet));
    const QByteArray expected = Hex("39") + QByteArray(reinterpret_cast<const char*>(&ixti), 2) +
                                Hex("01000000") + Num(1) + Hex("4202ff00");
    EXPECT_EQ(tokens.toHex(), expected.toHex());
}

// Functions newer than the file format (IFERROR, SUMIFS, ...) are called through hidden "_xlfn." names of
// the workbook, as spreadsheet programs of 2007 and later and LibreOffice write them, and show without
// the prefix; a prefixed name whose bare name means another function keeps it.
TEST_F(FormulaTest, NewerFunctionsGoThroughHiddenNames) {
    const QByteArray tokens = compiler.Parse(QStringLiteral("=IFERROR(1/0,\"yok\")"));
    ASSERT_EQ(links.LocalDocument().NameCount(), 1);
    const TXLSLinkName& name = links.LocalDocument().Names(0);
    EXPECT_EQ(name.Name, QStringLiteral("_xlfn.IFERROR"));
    EXPECT_TRUE(name.IsFunction);
    const QByteArray yok = Hex("170301") + QByteArray(reinterpret_cast<const char*>(u"yok"), 6);
    EXPECT_EQ(tokens.toHex(),
              (Hex("2301000000") + Num(1) + Num(0) + Hex("06") + yok + Hex("4203ff00")).toHex());

    compiler.Parse(QStringLiteral("=iferror(1,2)+SUMIFS(A1:A3,B1:B3,1)+_xlfn.WEEKNUM(A1,2)"));
    ASSERT_EQ(links.LocalDocument().NameCount(), 3);
    EXPECT_EQ(links.LocalDocument().Names(1).Name, QStringLiteral("_xlfn.SUMIFS"));
    EXPECT_EQ(links.LocalDocument().Names(2).Name, QStringLiteral("_xlfn.WEEKNUM"));
    EXPECT_EQ(links.DocumentCount(), 1) << "no add-in name on the way";

    const struct {
        const char* formula;
        const char* decoded;
    } cases[] = {
        {"=IFERROR(1/0,\"yok\")", "IFERROR(1/0,\"yok\")"},
        {"=_xlfn.countifs(A1:A3,\">1\")", "COUNTIFS(A1:A3,\">1\")"},
        {"=AVERAGEIF(A1:A3,\">1\")*2", "AVERAGEIF(A1:A3,\">1\")*2"},
        {"=_xlfn.WEEKNUM(C1,2)", "_xlfn.WEEKNUM(C1,2)"},
        {"=_xlfn.ERROR.TYPE(1/0)", "_xlfn.ERROR.TYPE(1/0)"},
        {"=ERROR.TYPE(1/0)", "ERROR.TYPE(1/0)"},
        {"=IFNA(NOW(),0)", "IFNA(NOW(),0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip(QString::fromUtf8(c.formula)), QString::fromUtf8(c.decoded)) << c.formula;

    // The hidden name as LibreOffice writes it, and read back as a function name without an area.
    const QByteArray body = links.GetNameData(0);
    EXPECT_EQ(body.left(4).toHex(), Hex("0b00000d").toHex());
    EXPECT_EQ(body.right(2).toHex(), Hex("1c1d").toHex());
    TXLSLinkTable read;
    read.AddName(body);
    EXPECT_EQ(read.LocalDocument().Names(0).Name, QStringLiteral("_xlfn.IFERROR"));
    EXPECT_TRUE(read.LocalDocument().Names(0).IsFunction);
    EXPECT_EQ(read.LocalDocument().Names(0).SheetIndex, -1);
}

TEST_F(FormulaTest, SharedModeWritesRelativeReferencesAsOffsets) {
    EXPECT_EQ(compiler.ParseForSharedFormula(QStringLiteral("=A1"), 4, 2).toHex(), Hex("4cfcfffec0").toHex());
    EXPECT_EQ(compiler.ParseForSharedFormula(QStringLiteral("=$A$1"), 4, 2).toHex(),
              Hex("4400000000").toHex());
    EXPECT_EQ(compiler.ParseForSharedFormula(QStringLiteral("=SUM(A5:$B$9)"), 4, 2).toHex(),
              Hex("2d00000800fec00100"
                  "42010400")
                  .toHex());
}

TEST_F(FormulaTest, InvalidTextRaisesTheFormulaError) {
    const char* bad[] = {
        "=",           "=1+",       "=(1",      "=1)",      "=SUM(1", "=SUM 1",  "=IF(1)",
        "=ROUND(1)",   "=ABS(1,2)", "=A1 B1",   "=foo bar", "=1 2",   "=\"open", "='Sheet 2!A1",
        "=Nosheet!A1", "=1..2",     "=,",       "=*2",      "=(1,2)", "=2(1)",   "=1%2",
        "=(1)(2)",     "=A1-%",     "=\"a\"B1", "=NOW()1",  "=1%%%(", "=#BAD!",
    };
    for (const char* formula : bad) {
        try {
            compiler.Parse(QString::fromUtf8(formula));
            ADD_FAILURE() << "compiled: " << formula;
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.ErrorCode(), EXLS_BADFORMULA) << formula;
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid formula. ") + QString::fromUtf8(formula));
        }
    }
}

TEST_F(FormulaTest, StringConstantsHoldAtMost255Characters) {
    const QString ok = u'"' + QString(255, u'x') + u'"';
    EXPECT_EQ(RoundTrip(u'=' + ok), ok);
    EXPECT_THROW(compiler.Parse(QStringLiteral("=\"") + QString(256, u'x') + u'"'), EXLSError);
}

TEST_F(FormulaTest, DecodesTokensOfOtherWriters) {
    const struct {
        QByteArray tokens;
        const char* text;
    } cases[] = {
        {Hex("24000000c0"), "A1"},
        {Hex("2400000000"), "$A$1"},
        {Hex("1e2a00"), "42"},
        {Hex("2500000100"
             "00c001c0") +
             Hex("191000"
                 "00"),
         "SUM(A1:B2)"},
        {Hex("190100"
             "00") +
             Hex("41"
                 "4a00"),
         "NOW()"},
        {Hex("29"
             "0500") +
             Hex("44000000c0"),
         "A1"},
        {Hex("1702"
             "00"
             "6162"),
         "\"ab\""},
        {Num(1) + Num(2) +
             Hex("62"
                 "02"
                 "0400"),
         "SUM(1,2)"},
        // CHOOSE as Excel writes it: a jump table after the index, a jump after each choice.
        {Hex("1e0200") + Hex("190402000800100018 00") + Hex("44000000c0") + Hex("19080d00") +
             Hex("44000001c0") + Hex("19080300") + Hex("42036400"),
         "CHOOSE(2,A1,B1)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(decoder.Decode(c.tokens, 0, 0), 0) << c.text;
        EXPECT_EQ(decoder.Expression(), QString::fromUtf8(c.text));
    }
    SetXLSListSeparator(u';');
    ASSERT_EQ(decoder.Decode(Num(1) + Num(2) + Hex("42020400"), 0, 0), 0);
    EXPECT_EQ(decoder.Expression(), QStringLiteral("SUM(1;2)"));
}

TEST_F(FormulaTest, FailsOnUnknownShortOrUnbalancedTokenArrays) {
    const QByteArray bad[] = {
        QByteArray(),
        Hex("03"),           // operator without operands
        Num(1) + Num(2),     // two results
        Num(1).left(5),      // short number
        Hex("170501410042"), // string shorter than its length
        Hex("4204"),         // short function token
        Hex("41"
            "0400"), // SUM has no fixed count
        Num(1) + Hex("42"
                     "01"
                     "e803"),    // no such function
        Hex("2000000000000000"), // array constant
        Hex("2a000000"),         // short error reference
        Hex("230000"
            "0000"), // name index 0
        Hex("230500"
            "0000"), // no such name
        Hex("5a"
            "6300"
            "000000c0"), // no such sheet reference
        Hex("1c63"),     // no such error code
        Hex("190400"
            "00"), // choose jump table
        Hex("42"
            "00"
            "ff00"), // add-in call without its name
    };
    for (const QByteArray& tokens : bad) {
        EXPECT_EQ(decoder.Decode(tokens, 0, 0), -1) << tokens.toHex().constData();
        EXPECT_TRUE(decoder.Expression().isEmpty());
    }
}

TEST_F(FormulaTest, EveryCutOfAValidArrayDecodesSafely) {
    const QByteArray tokens =
        compiler.Parse(QStringLiteral("=IF(Sheet1!A1>1,\"yes\",SUM('Sheet 2'!A1:B2,MYFUNC(#N/A,-2%)))"));
    ASSERT_EQ(decoder.Decode(tokens, 0, 0), 0);
    for (int length = 0; length < tokens.size(); ++length) {
        const int result = decoder.Decode(tokens.left(length), 0, 0);
        EXPECT_TRUE(result == -1 || result == 0) << length;
    }
    // Cut inside the last token: never a success.
    EXPECT_EQ(decoder.Decode(tokens.left(tokens.size() - 1), 0, 0), -1);
}

TEST_F(FormulaTest, SharedFormulasDecodeRelativeToTheCell) {
    TXLSSharedFormulas& shared = decoder.SharedFormulas();
    // Rows 2..9, columns 1..3, then the token array: C(row - 1) relative.
    const QByteArray tokens = Hex("4cffff00c0");
    shared.AddSharedFormula(0, Hex("0200090001030000") + Hex("0500") + tokens);
    ASSERT_EQ(decoder.Parse(0, 5, 2, 0x08,
                            Hex("010500"
                                "0100")),
              0);
    EXPECT_EQ(decoder.Expression(), QStringLiteral("C5"));
    // Outside every shared range the cell's own tokens are decoded.
    ASSERT_EQ(decoder.Parse(0, 20, 2, 0x08, Hex("24000000c0")), 0);
    EXPECT_EQ(decoder.Expression(), QStringLiteral("A1"));
    EXPECT_EQ(decoder.Parse(1, 5, 2, 0x08,
                            Hex("010500"
                                "0100")),
              -1);
    // A body shorter than its token count says is refused.
    EXPECT_THROW(shared.AddSharedFormula(0, Hex("0200090001030000") + Hex("0900") + tokens), EXLSError);
}

TEST_F(FormulaTest, SharedCompileAndDecodeAgree) {
    const QString formula = QStringLiteral("=SUM(A1:B2)*$C$3+D4");
    const QByteArray tokens = compiler.ParseForSharedFormula(formula, 10, 5);
    ASSERT_EQ(decoder.Decode(tokens, 10, 5), 0);
    EXPECT_EQ(decoder.Expression(), formula.mid(1));
    ASSERT_EQ(decoder.Decode(tokens, 11, 6), 0);
    EXPECT_EQ(decoder.Expression(), QStringLiteral("SUM(B2:C3)*$C$3+E5"));
}

} // namespace
