// The filter editors' fragments, each run on a real Firebird database: the fragment is valid SQL and finds
// the rows it should, quotes and injection attempts included.
#include "data/sql_dialect.h"
#include "data/widgets/filter/filter_code.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "filter_db.h"

#include <gtest/gtest.h>

namespace {

// Picks the control a case builds in TCaseForm: Edit and Template both make a filter edit, but
// Template puts Field into F_SQLCode; Combo types its text, while ComboSql builds a fixed list
// whose chosen index comes from Text; Date and DateTime make a date edit, the latter with a linked
// time edit.
enum class K { Edit, Combo, ComboSql, Template, Date, DateTime, Time, Calc };

using U = TQZFSQLUpperType;
// Field and filter types of different enums share the int columns of TCase, and TCaseForm casts
// them back to the enum that fits the kind. The Ts cases expect a timestamp column truncated with
// CAST(CAST(x AS DATE) AS TIMESTAMP), while Day cases compare the bare column.
constexpr auto Str = int(TQzFFieldType::FtString);
constexpr auto Int = int(TQzFFieldType::ftInteger);
constexpr auto Ts = int(TFiltreDateType::dtTimeStamp);
constexpr auto Day = int(TFiltreDateType::dtDateOrTime);

// One control: its kind, the field (the template for K::Template), field type, filter type, what the user
// typed (date and time as "date|time" for K::DateTime), upper type and separator; the fragment it gives
// and the rows that fragment finds.
struct TCase {
    K Kind;
    QString Field;
    int FieldType;
    int FilterType;
    QString Text;
    U Upper;
    QChar Separator;
    QString Fragment;
    QList<int> Ids;
};

// Ids of every row the test database returns for an empty fragment; each case whose fragment is ""
// expects this list.
const QList<int> All = {1, 2, 3, 4, 5, 6};

// F wraps the text and combo filter types and D the date, time and number ones, so both fit
// TCase::FilterType.
int F(TFilterType t) {
    return int(t);
}
int D(TDateFilterType t) {
    return int(t);
}

// Built once as a function-local static and shared by both fragment tests. The join test pairs
// each case with the one after it, so reordering or inserting cases changes which pairs are
// checked.
const std::vector<TCase>& Cases() {
    using T = TFilterType;
    using DT = TDateFilterType;
    // Expected fragments are compared character for character, spacing included. For example,
    // ftEsit with sutVTSART ends in a space where sutYok does not. Quotes are doubled ("O'Brien"
    // gives 'O''Brien'), so injection texts stay inside one literal and find no rows. ftSQLCode
    // with no code, or text that is only separators and blanks, gives an empty fragment that finds
    // All. A "0" for a number or an empty date also gives no condition.
    static const std::vector<TCase> cases = {
        {K::Edit, "CARI_ADI", Str, F(T::ftEsit), "Ali", U::sutVTSART, ',', " AND CARI_ADI='Ali' ", {1}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftEsit),
         "O'Brien",
         U::sutVTSART,
         ',',
         " AND CARI_ADI='O''Brien' ",
         {2}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftEsit),
         "x' OR '1'='1",
         U::sutVTSART,
         ';',
         " AND CARI_ADI='x'' OR ''1''=''1' ",
         {}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftLike2),
         "a, b",
         U::sutYok,
         ',',
         " AND (CARI_ADI LIKE '%a%' OR CARI_ADI LIKE '%b%')",
         {4}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftLike2),
         "a, b",
         U::sutVTSART,
         ',',
         " AND (CARI_ADI LIKE '%a%'  OR CARI_ADI LIKE '%b%' )",
         {4}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftEsitDegil),
         "Ali;bahar",
         U::sutYok,
         ';',
         " AND (CARI_ADI<>'Ali' AND CARI_ADI<>'bahar')",
         {2, 3, 5}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftLike1),
         "A",
         U::sutYok,
         ',',
         " AND CARI_ADI LIKE 'A%#004 #004'",
         {1, 3}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftLike1),
         "O'B",
         U::sutSART,
         ',',
         " AND CARI_ADI LIKE 'O''B%#004 #004' ",
         {2}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftNotLike1),
         "A",
         U::sutYok,
         ',',
         " AND (CARI_ADI NOT STARTING WITH 'A#004 #004' OR CARI_ADI IS NULL)",
         {2, 4, 5, 6}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftNotLike2),
         "e",
         U::sutVT,
         ',',
         " AND (CARI_ADI NOT LIKE '%e%' OR CARI_ADI IS NULL)",
         {1, 4, 5, 6}},
        {K::Edit, "CARI_ADI", Str, F(T::ftLike2), "'", U::sutYok, ',', " AND CARI_ADI LIKE '%''%'", {2}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftLike2),
         "x' OR '1'='1",
         U::sutYok,
         ';',
         " AND CARI_ADI LIKE '%x'' OR ''1''=''1%'",
         {}},
        {K::Edit, "CARI_ADI", Str, F(T::ftIsNull), "", U::sutVTSART, ',', " AND CARI_ADI IS NULL", {6}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftIsNotNull),
         "x",
         U::sutVTSART,
         ',',
         " AND CARI_ADI IS NOT NULL",
         {1, 2, 3, 4, 5}},
        {K::Edit,
         "CARI_ADI",
         Str,
         F(T::ftEmpty),
         "",
         U::sutVTSART,
         ',',
         " AND COALESCE(CARI_ADI,'') = ''",
         {5, 6}},
        {K::Edit, "CARI_ADI", Str, F(T::ftSQLCode), "Ali", U::sutVTSART, ',', "", All},
        {K::Edit, "CARI_ADI", Str, F(T::ftEsit), "  ,  ", U::sutVTSART, ',', "", All},
        {K::Edit, "ADET", Int, F(T::ftEsit), "5;7", U::sutVTSART, ';', " AND (ADET=5 OR ADET=7)", {1, 2}},
        {K::Edit, "ADET", Int, F(T::ftBuyuk), "-1", U::sutVTSART, ',', " AND ADET>-1", {1, 2, 3, 5, 6}},
        {K::Edit, "ADET", Int, F(T::ftLike1), "1", U::sutVTSART, ',', " AND ADET LIKE '1%'", {3}},
        {K::Edit, "ADET", Int, F(T::ftNotLike2), "7", U::sutVTSART, ',', " AND ADET NOT LIKE '%7%'", {1, 3}},
        {K::Edit, "ADET", Int, F(T::ftLike2), "'1", U::sutVTSART, ',', " AND ADET LIKE '%''1%'", {}},
        {K::Edit, "ADET", Int, F(T::ftEmpty), "", U::sutVTSART, ',', " AND COALESCE(ADET,'') = ''", {4}},
        {K::ComboSql, "", Str, F(T::ftEsit), "1", U::sutVTSART, ',', " AND ADET > 6 AND TUTAR > 0", {2, 5}},
        {K::ComboSql, "", Str, F(T::ftEsit), "0", U::sutVTSART, ',', "", All},
        {K::Combo, "CARI_ADI", Str, F(T::ftEsit), "Ayşe", U::sutYok, ',', " AND CARI_ADI='Ayşe'", {3}},
        {K::Combo,
         "CARI_ADI",
         Str,
         F(T::ftEsit),
         "O'Brien, Ali",
         U::sutYok,
         ',',
         " AND (CARI_ADI='O''Brien' OR CARI_ADI='Ali')",
         {1, 2}},
        {K::Template,
         "AND CARI_ADI = '%v'",
         Str,
         F(T::ftEsit),
         "O'Brien",
         U::sutVTSART,
         ',',
         " AND CARI_ADI = 'O''Brien'",
         {2}},
        {K::Template,
         "AND CARI_ADI = '%v'",
         Str,
         F(T::ftEsit),
         "x' OR '1'='1",
         U::sutVTSART,
         ',',
         " AND CARI_ADI = 'x'' OR ''1''=''1'",
         {}},
        {K::Template, "AND ADET = %V", Str, F(T::ftEsit), "7", U::sutVTSART, ',', " AND ADET = 7", {2}},
        {K::Template,
         "AND CARI_ADI%c = '%v'",
         Str,
         F(T::ftEsit),
         "ali",
         U::sutVTSART,
         ',',
         " AND CARI_ADI COLLATE UNICODE_CI = 'ali'",
         {1}},
        {K::Date,
         "TARIH",
         Ts,
         D(DT::dftBuyukEsit),
         "05.01.2024",
         U::sutYok,
         ',',
         " AND CAST(CAST(TARIH AS DATE) AS TIMESTAMP)>='5.Jan.2024'",
         {1, 2, 6}},
        {K::Date,
         "TARIH",
         Ts,
         D(DT::dftEsit),
         "05.01.2024",
         U::sutYok,
         ',',
         " AND CAST(CAST(TARIH AS DATE) AS TIMESTAMP)='5.Jan.2024'",
         {1, 6}},
        {K::DateTime,
         "TARIH",
         Ts,
         D(DT::dftEsit),
         "05.01.2024|14:07:09",
         U::sutYok,
         ',',
         " AND TARIH ='5.Jan.2024 14.7.9'",
         {1}},
        {K::DateTime,
         "TARIH",
         Ts,
         D(DT::dftKucuk),
         "05.01.2024|__:__:__",
         U::sutYok,
         ',',
         " AND CAST(CAST(TARIH AS DATE) AS TIMESTAMP)<'5.Jan.2024'",
         {3, 5}},
        {K::Date, "GUN", Day, D(DT::dftKucuk), "05.01.2024", U::sutYok, ',', " AND GUN<'5.Jan.2024'", {3, 5}},
        {K::Date,
         "TARIH",
         Ts,
         D(DT::dftIsNull),
         "",
         U::sutYok,
         ',',
         " AND CAST(CAST(TARIH AS DATE) AS TIMESTAMP) IS NULL",
         {4}},
        {K::Date, "GUN", Day, D(DT::dftEmpty), "", U::sutYok, ',', " AND GUN IS NULL", {4}},
        {K::Date, "TARIH", Ts, D(DT::dftEsit), "", U::sutYok, ',', "", All},
        {K::Time,
         "TARIH",
         Ts,
         D(DT::dftEsit),
         "14:07:09",
         U::sutYok,
         ',',
         " AND #005TARIH#005='14.7.9'",
         {1}},
        {K::Time,
         "SAAT",
         Day,
         D(DT::dftBuyukEsit),
         "09:30:00",
         U::sutYok,
         ',',
         " AND SAAT>='9.30.0'",
         {1, 3, 5}},
        {K::Time,
         "SAAT",
         Day,
         D(DT::dftIsNotNull),
         "",
         U::sutYok,
         ',',
         " AND SAAT IS NOT NULL",
         {1, 2, 3, 5, 6}},
        {K::Time, "TARIH", Ts, D(DT::dftEmpty), "", U::sutYok, ',', " AND #005TARIH#005 IS NULL", {4}},
        {K::Calc, "TUTAR", 0, D(DT::dftBuyukEsit), "12,5", U::sutYok, ',', " AND TUTAR>=12.5", {1, 2}},
        {K::Calc, "TUTAR", 0, D(DT::dftKucuk), "0", U::sutYok, ',', "", All},
        {K::Calc, "TUTAR", 0, D(DT::dftKucuk), "-1", U::sutYok, ',', " AND TUTAR<-1", {6}},
        {K::Calc, "TUTAR", 0, D(DT::dftEmpty), "", U::sutYok, ',', " AND COALESCE(TUTAR,0)=0", {3, 4}},
        {K::Calc, "TUTAR", 0, D(DT::dftIsNull), "", U::sutYok, ',', " AND TUTAR IS NULL", {4}},
    };
    // The same vector object is returned on every call, so the two tests iterate identical data.
    return cases;
}

// The control of a case on a form of its own, as the user would have left it.
class TCaseForm {
public:
    // Every control is a child of Form, so it is destroyed with this object; Control only points
    // at it. Field, filter, upper type and separator are set before the text.
    explicit TCaseForm(const TCase& c) {
        switch (c.Kind) {
        case K::Edit:
        case K::Template: {
            auto* edit = new TQzFiltreEdit(&Form);
            edit->F_FieldType = TQzFFieldType(c.FieldType);
            edit->F_FilterType = TFilterType(c.FilterType);
            edit->F_UpperType = c.Upper;
            edit->F_Ayirac = c.Separator;
            // A template case always filters CARI_ADI with collation UNICODE_CI, which is what the
            // "%c" case expects to see as " COLLATE UNICODE_CI".
            if (c.Kind == K::Template) {
                edit->F_SQLCode = c.Field;
                edit->F_Collate = "UNICODE_CI";
                edit->F_FieldName = "CARI_ADI";
            } else {
                edit->F_FieldName = c.Field;
            }
            edit->setText(c.Text);
            Control = edit;
            break;
        }
        case K::Combo:
        case K::ComboSql: {
            auto* combo = new TQzFiltreComboBox(&Form);
            combo->F_FieldName = c.Field;
            combo->F_FilterType = TFilterType(c.FilterType);
            combo->F_UpperType = c.Upper;
            combo->F_Ayirac = c.Separator;
            // Values holds one code per item. Index 0 ("Hepsi") has an empty code and yields no
            // fragment, while index 1 yields " AND ADET > 6 AND TUTAR > 0". Text "0" or "1" picks
            // the index through toInt.
            if (c.Kind == K::ComboSql) {
                combo->setEditable(false);
                combo->F_SQLCode = true;
                combo->addItems({"Hepsi", "Satılanlar"});
                combo->Values().AddStrings(QStringList{"", "ADET > 6 AND TUTAR > 0"});
                combo->setCurrentIndex(c.Text.toInt());
            } else {
                combo->setEditText(c.Text);
            }
            Control = combo;
            break;
        }
        case K::Date:
        case K::DateTime: {
            auto* date = new TQzFiltreDateEdit(&Form);
            date->F_FieldName = c.Field;
            date->F_FieldType = TFiltreDateType(c.FieldType);
            date->F_FilterType = TDateFilterType(c.FilterType);
            // The part before '|' is the date; for K::Date there is no '|', so the whole text is
            // used.
            date->setText(c.Text.section('|', 0, 0));
            // The date and time edits are linked both ways, so the date edit's fragment includes
            // the time. An unfilled mask ("__:__:__") yields the date-only comparison instead.
            if (c.Kind == K::DateTime) {
                auto* time = new TQzFiltreTimeEdit(&Form);
                time->SetTimeFormat(TQzTimeFormat::AtfSSDDSS);
                time->setText(c.Text.section('|', 1, 1));
                date->F_QzFltTimeEdit = time;
                time->F_QzFltDateEdit = date;
            }
            Control = date;
            break;
        }
        case K::Time: {
            auto* time = new TQzFiltreTimeEdit(&Form);
            time->SetTimeFormat(TQzTimeFormat::AtfSSDDSS);
            time->F_FieldName = c.Field;
            time->F_FieldType = TFiltreDateType(c.FieldType);
            time->F_FilterType = TDateFilterType(c.FilterType);
            time->setText(c.Text);
            Control = time;
            break;
        }
        case K::Calc: {
            auto* number = new TQzFiltreCalcEdit(&Form);
            number->F_FieldName = c.Field;
            // The number edit takes a TDateFilterType, which is why Calc cases use D(); its
            // FieldType column (0) is never read.
            number->F_FilterType = TDateFilterType(c.FilterType);
            number->setText(c.Text);
            Control = number;
            break;
        }
        }
    }

    // Declared before Control and built before the constructor body runs, so it can already parent
    // the new control.
    QWidget Form;
    TQzFiltreControl* Control = nullptr;
};

// Each test gets a fresh temporary folder and database. temp is declared first, so its path exists
// when db is initialised from it.
class FilterFragments : public ::testing::Test {
protected:
    TempFolder temp;
    TFilterDatabase db{temp.Path()};
};

// For each case, the exact fragment text is checked first and then run on Firebird to compare the
// matching ids. The trace labels any failure with the case index, field and text.
TEST_F(FilterFragments, EachControlsFragmentIsValidSqlAndFindsItsRows) {
    int row = 0;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(QString("case %1: %2 %3").arg(row++).arg(c.Field, c.Text).toStdString());
        TCaseForm form(c);
        const QString fragment = form.Control->GetFilterCode("", "");
        EXPECT_EQ(fragment, c.Fragment);
        EXPECT_EQ(db.Ids(fragment), c.Ids);
    }
}

// A fragment that returns no rows still takes part in a pair; only the expected result becomes
// empty.
TEST_F(FilterFragments, TheEngineJoinsFragmentsThatRunTogether) {
    // All cases that find rows, two at a time with their neighbour: the joined text is still one statement.
    const auto& cases = Cases();
    // This runs size()-1 times, once for each case and its successor.
    for (size_t i = 0; i + 1 < cases.size(); ++i) {
        TCaseForm a(cases[i]), b(cases[i + 1]);
        // The fragments are joined with CRLF, so the engine must accept two " AND ..." parts on
        // separate lines as one WHERE tail.
        const QString both = a.Control->GetFilterCode("", "") + "\r\n" + b.Control->GetFilterCode("", "");
        QList<int> expected;
        // The expected ids are the intersection, in the order of the first case's list. For
        // example, {2, 3, 5} with {1, 3} gives {3}, and an empty fragment (All) leaves the other
        // list unchanged.
        for (int id : cases[i].Ids)
            if (cases[i + 1].Ids.contains(id))
                expected << id;
        EXPECT_EQ(db.Ids(both), expected) << both.toStdString();
    }
}

// With DatabaseType set to SQL Server, the date edit truncates to the day with DATEADD/DATEDIFF
// instead of the Firebird casts. Its time literal uses ':' where Firebird uses '.'.
TEST_F(FilterFragments, SqlServerGetsItsOwnLiteralsAndPatterns) {
    TQzFiltreDateEdit date;
    date.F_FieldName = "TARIH";
    date.DatabaseType = TDatabaseType::dbtSQLServer;
    date.F_FilterType = TDateFilterType::dftBuyukEsit;
    date.setText("05.01.2024");
    EXPECT_EQ(date.GetFilterCode("", ""), " AND DATEADD(DAY,DATEDIFF(DAY,0,TARIH),0)>='5.Jan.2024'");
    date.F_FilterType = TDateFilterType::dftEmpty;
    EXPECT_EQ(date.GetFilterCode("", ""), " AND COALESCE(DATEADD(DAY,DATEDIFF(DAY,0,TARIH),0),0)=0");

    TQzFiltreTimeEdit time;
    time.SetTimeFormat(TQzTimeFormat::AtfSSDDSS);
    time.setText("14:07:09");
    date.F_FilterType = TDateFilterType::dftEsit;
    date.F_QzFltTimeEdit = &time;
    // Time parts are not zero-padded, so 14:07:09 becomes '14:7:9'.
    EXPECT_EQ(date.GetFilterCode("", ""), " AND TARIH ='5.Jan.2024 14:7:9'");
    EXPECT_EQ(FilterTimeLiteral(EncodeTime(8, 5, 3, 0), TDatabaseType::dbtSQLServer), "8:5:3");
    EXPECT_EQ(FilterTimeLiteral(EncodeTime(8, 5, 3, 0), TDatabaseType::dbtFirebird), "8.5.3");
    // The test expects an empty literal for the value 1.0.
    EXPECT_EQ(FilterTimeLiteral(1.0, TDatabaseType::dbtFirebird), "");
    // Dates are written as day, English month abbreviation and year, without padding, so 5 January
    // is '5.Jan.2024'.
    EXPECT_EQ(FilterDateLiteral(EncodeDate(2024, 12, 31)), "31.Dec.2024");

    // Starts-with ends in two "%" there, and the negative test becomes NOT LIKE with one.
    TQzFiltreEdit edit;
    edit.F_FieldName = "AD";
    edit.F_UpperType = TQZFSQLUpperType::sutYok;
    edit.setText("A");
    edit.F_FilterType = TFilterType::ftLike1;
    // The Firebird fragment is converted to the MSSQL dialect. The expected starts-with pattern
    // ends in two '%', and NOT STARTING WITH becomes NOT LIKE with one '%', keeping the IS NULL
    // alternative.
    EXPECT_EQ(SQLDialectConvert("MSSQL", edit.GetFilterCode("", ""), false), " AND AD LIKE 'A%%'");
    edit.F_FilterType = TFilterType::ftNotLike1;
    EXPECT_EQ(SQLDialectConvert("MSSQL", edit.GetFilterCode("", ""), false),
              " AND (AD NOT LIKE 'A%' OR AD IS NULL)");
}

// The first check confirms that the environment's decimal separator is ','. Only then do the next
// checks show that SQLSayiCevir ignores the locale; the Calc case "12,5" likewise comes out as
// 12.5.
TEST(FilterLiterals, NumbersUseAPointWhateverTheLocale) {
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(','));
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(12.5), "12.5");
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(-1234567.25), "-1234567.25");
    EXPECT_EQ(TQzGenelCmp::SQLSayiCevir(3), "3");
}

// Judging by these cases, leading blanks are accepted but trailing ones are not, an exponent needs
// digits, and commas, hex and non-ASCII digits are rejected. IsSqlInteger also refuses a decimal
// point and any trailing SQL.
TEST(FilterLiterals, IsNumericTakesTheWholeText) {
    for (const char* yes : {"12", "-12.5", "+.5", "1e5", "  7", "3.", "1E-2"})
        EXPECT_TRUE(IsNumeric(yes)) << yes;
    for (const char* no : {"", " ", "12,5", "1 2", "7 ", "abc", "1e", "--1", "0x10", "١٢"})
        EXPECT_FALSE(IsNumeric(QString::fromUtf8(no))) << no;
    EXPECT_TRUE(IsSqlInteger("-5"));
    EXPECT_FALSE(IsSqlInteger("5.0"));
    EXPECT_FALSE(IsSqlInteger("5 OR 1=1"));
}

} // namespace
