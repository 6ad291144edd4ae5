/*
 * Checks that the formula compiler and token decoder agree with two Python spreadsheet libraries,
 * by running them as `python3 -c` subprocesses. The fixture sets the list separator to ',' and the
 * decimal separator to '.', and registers the same three sheet names the xlrd script lists. One
 * test compiles formulas here and has xlrd turn the token arrays back into text. The other has
 * xlwt compile formula texts and decodes its tokens here. The separator settings are process-wide,
 * so TearDown puts back the ones SetUp saved.
 */
#include "platform/format_settings.h"
#include "workbook/core/xls_base.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook_test_util.h"

#include <gtest/gtest.h>

namespace {

// xlrd's formula decompiler over a book that has our link table: argv[1] the sheet references as
// doc:first:last,..., argv[2] the document kinds, then one token array in hex per formula.
const char* XlrdDecompile = R"(
import sys
from xlrd import formula as F, book as B
class O: pass
bk = O()
bk.biff_version = 80
bk.encoding = 'utf-16'
bk.logfile = sys.stderr
bk._sheet_names = ['Sheet1', 'Sheet 2', 'Sheet3']
bk._all_sheets_map = [0, 1, 2]
bk.sheet_names = lambda: bk._sheet_names
bk._externsheet_info = [tuple(int(v) for v in e.split(':')) for e in sys.argv[1].split(',')]
bk._supbook_types = [int(k) for k in sys.argv[2].split(',')]
bk._supbook_locals_inx = bk._supbook_types.index(B.SUPBOOK_INTERNAL)
bk._supbook_addins_inx = bk._supbook_types.index(B.SUPBOOK_ADDIN)
bk.addin_func_names = ['MYFUNC']
bk.name_obj_list = []
for h in sys.argv[3:]:
    d = bytes.fromhex(h)
    print(F.decompile_formula(bk, d, len(d), F.FMLA_TYPE_CELL, browx=0, bcolx=0))
)";

// xlwt compiles each argument; one token array in hex per line.
const char* XlwtCompile = R"(
import sys, xlwt
for text in sys.argv[1:]:
    print(xlwt.Formula(text).rpn()[2:].hex())
)";

class FormulaPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved first so TearDown can restore the book-wide separators that other tests rely on.
        savedSeparator = XLSListSeparator();
        savedDecimal = FormatSettings().DecimalSeparator;
        SetXLSListSeparator(u',');
        FormatSettings().DecimalSeparator = u'.';
        for (const char* name : {"Sheet1", "Sheet 2", "Sheet3"})
            links.LocalDocument().AddSheetName(QString::fromUtf8(name));
        // Runs after all three names are added, so each local sheet gets a reference the compiler
        // can emit.
        links.AddLocalSheetIndexes();
    }
    void TearDown() override {
        SetXLSListSeparator(savedSeparator);
        FormatSettings().DecimalSeparator = savedDecimal;
    }
    static QStringList RunPython(const char* script, const QStringList& args) {
        // The interpreter path is fixed. The script goes in through "-c", and the arguments that
        // follow reach it as sys.argv[1:].
        const TToolResult result =
            RunTool(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + args);
        EXPECT_TRUE(result.Started);
        // A Python traceback lands on stderr, so it is printed with the failure.
        EXPECT_EQ(result.ExitCode, 0) << result.Err.constData();
        // Empty lines are dropped, leaving one entry per line the script prints, which is one per
        // formula.
        return QString::fromUtf8(result.Out).split(u'\n', Qt::SkipEmptyParts);
    }

    QChar savedSeparator, savedDecimal;
    TXLSLinkTable links;
    // The compiler and decoder share `links`, so sheet and add-in entries added while compiling
    // are seen by both.
    TXLSFormulaParser compiler{&links};
    TPtgParser decoder{&links};
};

TEST_F(FormulaPeerTest, XlrdReadsWhatWeCompile) {
    const struct {
        const char* formula;
        const char* xlrd; // how xlrd writes the formula back
    } cases[] = {
        {"=1+2*3", "1.0+2.0*3.0"},
        {"=(1+2)*3", "(1.0+2.0)*3.0"},
        {"=-A1+B$2-$C3", "-A1+B$2-$C3"},
        {"=2^3%", "2.0^3.0%"},
        {"=SUM(A1:B2,$D$4)", "SUM(A1:B2,$D$4)"},
        {"=IF(A1>=1,\"yes\",FALSE)", "IF(A1>=1.0,\"yes\",FALSE)"},
        {"=ROUNDUP(A1,2)&ROUNDDOWN(A1,2)&FLOOR(A1,1)&CEILING(A1,1)",
         "ROUNDUP(A1,2.0)&ROUNDDOWN(A1,2.0)&FLOOR(A1,1.0)&CEILING(A1,1.0)"},
        {"=LEFT(A1)&MID(A1,2,3)&NOW()", "LEFT(A1)&MID(A1,2.0,3.0)&NOW()"},
        {"=SUM(1,,2)", "SUM(1.0,,2.0)"},
        {"=#DIV/0!", "\"#DIV/0!\""}, // xlrd quotes error constants
        {"='Sheet 2'!B3", "'Sheet 2'!B3:B3"},
        // xlrd cannot place relative 3-D areas of cell formulas; absolute ones are what it reads.
        {"=SUM(Sheet1!$A$1:$B$2)", "SUM(Sheet1!$A$1:$B$2)"},
        {"=MYFUNC(1)", "CALL_ADDIN(\"MYFUNC\",1.0)"}, // its form of add-in calls
        {"=PI()*COUNTIF(A1:A3,\">1\")", "PI()*COUNTIF(A1:A3,\">1\")"},
        {"=HYPERLINK(\"http://x.y\",\"link\")", "HYPERLINK(\"http://x.y\",\"link\")"},
    };
    // All formulas are compiled before the link table is read, because compiling adds its entries,
    // such as the add-in document for MYFUNC.
    QStringList hex;
    for (const auto& c : cases)
        hex << QString::fromLatin1(compiler.Parse(QString::fromUtf8(c.formula)).toHex());
    QStringList items, kinds;
    // Each link item is passed as "document:first:last" in table order, matching the script's ixti
    // lookup.
    for (int i = 0; i < links.ItemCount(); ++i)
        items << QStringLiteral("%1:%2:%3")
                     .arg(links.Items(i).DocumentIndex)
                     .arg(links.Items(i).FirstSheet)
                     .arg(links.Items(i).LastSheet);
    for (int i = 0; i < links.DocumentCount(); ++i)
        kinds << QString::number(links.Documents(i).IsLocal ? 1 : links.Documents(i).IsAddin ? 3 : 2);
    const QStringList read = RunPython(XlrdDecompile, QStringList{items.join(u','), kinds.join(u',')} + hex);
    // Asserted, not expected, so the indexing below never runs past what xlrd printed.
    ASSERT_EQ(read.size(), std::size(cases)) << read.join(u'\n').toStdString();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[qsizetype(i)], QString::fromUtf8(cases[i].xlrd)) << cases[i].formula;
}

TEST_F(FormulaPeerTest, WeReadWhatXlwtCompiles) {
    const struct {
        const char* xlwt;
        const char* decoded;
    } cases[] = {
        {"1+2*3", "1+2*3"},
        {"(1.5+A1)*$B$2", "(1.5+A1)*$B$2"},
        {"-A1&\"x\"", "-A1&\"x\""},
        {"SUM(A1:B2)", "SUM(A1:B2)"},
        {"IF(A1>1,\"yes\",\"no\")", "IF(A1>1,\"yes\",\"no\")"},
        {"ROUND(A1,2)+ABS(B1)", "ROUND(A1,2)+ABS(B1)"},
        {"MAX(A1,B1,C1)", "MAX(A1,B1,C1)"},
        {"A1<>B1", "A1<>B1"},
        {"TRUE", "TRUE"},
        {"NOW()", "NOW()"},
        {"2^3", "2^3"},
        {"50%", "50%"},
        {"PI()*COUNTIF(A1:A3,\">1\")", "PI()*COUNTIF(A1:A3,\">1\")"},
        {"HYPERLINK(\"http://x.y\",\"link\")", "HYPERLINK(\"http://x.y\",\"link\")"},
        {"TEXT(C1,\"0\")", "TEXT(C1,\"0\")"},
    };
    QStringList texts;
    for (const auto& c : cases)
        texts << QString::fromUtf8(c.xlwt);
    // The script strips xlwt's two-byte length prefix, so each line holds bare tokens.
    const QStringList arrays = RunPython(XlwtCompile, texts);
    ASSERT_EQ(arrays.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A result of 0 means the tokens decoded, relative to row 0, column 0. Asserting here
        // keeps the comparison below from reading a stale expression.
        ASSERT_EQ(decoder.Decode(QByteArray::fromHex(arrays[qsizetype(i)].toLatin1()), 0, 0), 0)
            << cases[i].xlwt << " " << arrays[qsizetype(i)].toStdString();
        EXPECT_EQ(decoder.Expression(), QString::fromUtf8(cases[i].decoded));
    }
}

} // namespace
