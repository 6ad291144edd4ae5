/*
 * Tests data validation rules against the validation record. Rules are added to a
 * TCellValidations, encoded with BuildDVRecord through a formula compiler, and decoded with
 * ParseDVRecord through a token decoder. The compiler and the decoder share one link table, which
 * SetUp fills with a single local sheet. SetUp also sets the global list separator to ',' and the
 * decimal separator to '.', so formula texts compare the same on any locale, and TearDown puts
 * both globals back. Several tests inspect the record body directly: its first four bytes, read
 * little-endian, are the flag word.
 */
#include "platform/format_settings.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook_test_util.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

class CellValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSeparator = XLSListSeparator();
        savedDecimal = FormatSettings().DecimalSeparator;
        SetXLSListSeparator(u',');
        FormatSettings().DecimalSeparator = u'.';
        links.LocalDocument().AddSheetName(QStringLiteral("Sheet1"));
        links.AddLocalSheetIndexes();
    }
    void TearDown() override {
        SetXLSListSeparator(savedSeparator);
        FormatSettings().DecimalSeparator = savedDecimal;
    }
    // Encodes the rule, then decodes it into a freshly built object, so any field the reader does
    // not fill keeps its default instead of the source's value.
    TCellValidation RoundTrip(const TCellValidation& v) {
        TCellValidation read;
        ParseDVRecord(BuildDVRecord(v, compiler), read, decoder);
        return read;
    }
    // Reads the body's first four bytes as a little-endian 32-bit word, so the body must hold at
    // least four bytes.
    static uint32_t Flags(const QByteArray& body) { return qFromLittleEndian<uint32_t>(body.constData()); }

    QChar savedSeparator, savedDecimal;
    // Declared before compiler and decoder because members are built in declaration order, and
    // both of those take this table's address when they are constructed.
    TXLSLinkTable links;
    TXLSFormulaParser compiler{&links};
    TPtgParser decoder{&links};
    TCellValidations rules;
};

// Each flag word is compared whole. Apart from type, operator and expressions, the second rule
// changes only ErrorStyle and AllowBlank, and the list rule uses default messages.
TEST_F(CellValidationTest, FlagsOfNewRules) {
    TCellValidationMessages messages;
    TCellValidation& between = rules.AddValidation(cvtIsInteger, cvoBetween, "1", "10", messages, 0, 0, 0, 0);
    EXPECT_EQ(Flags(BuildDVRecord(between, compiler)), 0x000C0101u);
    messages.ErrorStyle = cveInfo;
    messages.AllowBlank = false;
    TCellValidation& lte = rules.AddValidation(cvtTextLength, cvoLTE, "5", "", messages, 0, 0, 0, 0);
    EXPECT_EQ(Flags(BuildDVRecord(lte, compiler)), 0x007C0026u);
    TCellValidation& list =
        rules.AddListValidation("$A$1:$A$5", false, TCellValidationMessages(), 0, 0, 1, 1);
    EXPECT_EQ(Flags(BuildDVRecord(list, compiler)), 0x000C0303u);
}

// AddValidation refuses both list types with a plain Exception that names the call to use instead.
// An EXLSError counts as a failure, and so does no throw at all. The final count shows that a
// refused call adds no rule.
TEST_F(CellValidationTest, ListTypesNeedTheirOwnCalls) {
    for (auto type : {cvtInList, cvtInExplicitList}) {
        try {
            rules.AddValidation(type, cvoNone, "", "", TCellValidationMessages(), 0, 0, 0, 0);
            ADD_FAILURE();
        } catch (const EXLSError&) {
            ADD_FAILURE() << "wrong error class";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      type == cvtInList
                          ? QStringLiteral("Use AddListValidation method for list validations.")
                          : QStringLiteral("Use AddExplicitListValidation method for list validations."));
        }
    }
    EXPECT_EQ(rules.Count(), 0);
}

TEST_F(CellValidationTest, ExplicitListsSeparateItemsWithZeroCharacters) {
    TCellValidation& v =
        rules.AddExplicitListValidation("A;B;C", u';', true, TCellValidationMessages(), 0, 3, 0, 0);
    // The ';' items come back joined with the ',' list separator that SetUp set.
    EXPECT_EQ(v.Expression1, QStringLiteral("A,B,C"));
    const QByteArray body = BuildDVRecord(v, compiler);
    EXPECT_EQ(Flags(body), 0x000C0183u);
    // Four empty strings, then formula 1: one string constant "A\0B\0C".
    EXPECT_EQ(body.mid(4, 16).toHex(), Hex("01000000010000000100000001000000").toHex());
    EXPECT_EQ(body.mid(20, 17).toHex(), Hex("0d000000"
                                            "170501"
                                            "4100000042000000"
                                            "4300")
                                            .toHex());

    const TCellValidation read = RoundTrip(v);
    EXPECT_EQ(read.ValidationType, cvtInExplicitList);
    EXPECT_EQ(read.Expression1, QStringLiteral("A,B,C"));
    // Message strings that were left empty are read back empty.
    EXPECT_TRUE(read.InputTitle.isEmpty() && read.ErrorMessage.isEmpty());
}

TEST_F(CellValidationTest, RulesSurviveWriteAndRead) {
    TCellValidationMessages messages;
    messages.ErrorStyle = cveWarning;
    messages.ShowInputMessage = false;
    messages.InputTitle = QStringLiteral("Giriş");
    messages.InputMessage = QStringLiteral("Bir sayı yazınız");
    messages.ErrorTitle = QStringLiteral("Hata");
    messages.ErrorMessage = QStringLiteral("Geçersiz değer");
    TCellValidation& v =
        rules.AddValidation(cvtCustomFormula, cvoNotEqual, "AND(B2>0,B2<$D$1)", "", messages, 1, 5, 1, 2);
    // A second range makes two rectangles, and the read rule must keep both in the same order.
    v.Rects.AddRect(10, 12, 0, 0);
    const TCellValidation read = RoundTrip(v);
    EXPECT_EQ(read.ValidationType, cvtCustomFormula);
    EXPECT_EQ(read.ValidationOperation, cvoNotEqual);
    EXPECT_EQ(read.ErrorStyle, cveWarning);
    EXPECT_FALSE(read.ShowInputMessage);
    // These flags were never set on messages, so their default values must survive the round trip.
    EXPECT_TRUE(read.ShowErrorMessage && read.AllowBlank && read.InCellDropdown);
    EXPECT_EQ(read.InputTitle, messages.InputTitle);
    EXPECT_EQ(read.InputMessage, messages.InputMessage);
    EXPECT_EQ(read.ErrorTitle, messages.ErrorTitle);
    EXPECT_EQ(read.ErrorMessage, messages.ErrorMessage);
    EXPECT_EQ(read.Expression1, QStringLiteral("AND(B2>0,B2<$D$1)"));
    EXPECT_TRUE(read.Expression2.isEmpty());
    ASSERT_EQ(read.Rects.Count(), 2);
    EXPECT_EQ(read.Rects.Rect(1), v.Rects.Rect(1));

    // With a between operator and two formula expressions, Expression2 must be written and read as
    // well.
    TCellValidation between = rules.AddValidation(cvtIsDate, cvoBetween, "DATE(2020,1,1)", "TODAY()",
                                                  TCellValidationMessages(), 0, 0, 0, 0);
    const TCellValidation readBetween = RoundTrip(between);
    EXPECT_EQ(readBetween.ValidationOperation, cvoBetween); // operator bits 0
    EXPECT_EQ(readBetween.Expression2, QStringLiteral("TODAY()"));
}

TEST_F(CellValidationTest, FormulasAreRelativeToTheFirstCell) {
    TCellValidation& v =
        rules.AddValidation(cvtCustomFormula, cvoNone, "B2>0", "", TCellValidationMessages(), 1, 9, 1, 1);
    const QByteArray body = BuildDVRecord(v, compiler);
    // Bytes 20 to 28 hold the size word and the tokens of formula 1. The tokens are those of B2>0
    // stored against the rule's first cell, and decoding them gives back the same text.
    EXPECT_EQ(body.mid(20, 4 + 5).toHex(), Hex("0f000000"
                                               "4c000000c0")
                                               .toHex());
    EXPECT_EQ(RoundTrip(v).Expression1, QStringLiteral("B2>0"));
}

TEST_F(CellValidationTest, MalformedRecordsRaiseAndUnknownFormulasStayEmpty) {
    TCellValidation& v =
        rules.AddValidation(cvtIsNumber, cvoGT, "0", "", TCellValidationMessages(), 0, 0, 0, 0);
    const QByteArray body = BuildDVRecord(v, compiler);
    // Every proper prefix of the body, from empty up to one byte short, must raise EXLSError; a
    // failure prints the prefix length.
    for (int length = 0; length < body.size(); ++length) {
        TCellValidation read;
        EXPECT_THROW(ParseDVRecord(body.left(length), read, decoder), EXLSError) << length;
    }
    // Formula 1 replaced by an unsupported token of the same length.
    QByteArray unknown = body;
    // Byte 24 is the first token of formula 1, right after its 4-byte size at byte 20.
    unknown[24] = 0x20;
    TCellValidation read;
    // Without the strict flag, an unknown token leaves the expression empty instead of raising.
    ParseDVRecord(unknown, read, decoder);
    EXPECT_TRUE(read.Expression1.isEmpty());
    try {
        // With the fourth argument set to true, the same record raises EXLS_UNKNOWNFORMULA.
        ParseDVRecord(unknown, read, decoder, true);
        ADD_FAILURE();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_UNKNOWNFORMULA);
    }
}

} // namespace
