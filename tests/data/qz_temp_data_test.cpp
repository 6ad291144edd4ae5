// The temporary local dataset on real SQLite files, checked with the sqlite3 command line.
#include "data/db/connection.h"
#include "data/db/field.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_temp_data.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder and a database path inside it. The tests read that file
// with the sqlite3 command line, so they see only what the dataset has written to disk.
class TempData : public ::testing::Test {
protected:
    // Reads the CREATE statement that SQLite stored for the table in sqlite_master; an empty
    // result means no such table exists.
    QString Ddl(const QString& Table) {
        return Sqlite3(file, "SELECT sql FROM sqlite_master WHERE name='" + Table + "'");
    }
    // Must run before Open or CopyStructure, since both act on the file and table set here.
    void Use(TQzTempData& Data, const QString& Table) {
        Data.SetDatabaseName(file);
        Data.SetTableName(Table);
    }

    TempFolder temp;
    // Declared after temp because members are built in declaration order; placed above temp, File
    // would run on a folder not yet made.
    QString file = temp.File("DATA/Temp.qzdb");
    TQzGenelCmp Genel;
};

TEST_F(TempData, MadeUpTableNamesCount) {
    TQzTempData a, b;
    ASSERT_TRUE(a.TableName().startsWith("TQzTempData_"));
    // Made-up names count up: if a is TQzTempData_7, b must be TQzTempData_8; mid(12) skips the
    // twelve characters of the prefix.
    EXPECT_EQ(b.TableName(), QStringLiteral("TQzTempData_%1").arg(a.TableName().mid(12).toInt() + 1));
    EXPECT_EQ(a.DatabaseName(), ".\\DATA\\Temp.qzdb");
    // The default name is relative, so DatabaseFile resolves it against the current folder; the
    // folder is switched to the temp one and set back afterwards.
    const QString current = QDir::currentPath();
    QDir::setCurrent(temp.Path());
    EXPECT_EQ(a.DatabaseFile(), temp.Path() + "/DATA/Temp.qzdb");
    QDir::setCurrent(current);
}

TEST_F(TempData, TableFollowsTheFieldList) {
    TQzTempData data;
    Use(data, "T");
    AddField(data, "ID", TFieldType::ftInteger);
    AddField(data, "ADI", TFieldType::ftString, 40);
    AddField(data, "UNVAN", TFieldType::ftWideString, 60);
    AddField(data, "TUTAR", TFieldType::ftCurrency);
    AddField(data, "TARIH", TFieldType::ftDateTime);
    AddField(data, "NOTLAR", TFieldType::ftWideMemo);
    AddField(data, "HESAP", TFieldType::ftString, 10)->SetFieldKind(TFieldKind::fkCalculated);
    data.Open();
    // The first INTEGER field becomes the autoincrement key, the calculated HESAP gets no column,
    // and the two spaces before NOT NULL belong to the stored text.
    EXPECT_EQ(Ddl("T"), "CREATE TABLE T (ID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, ADI VARCHAR(40), "
                        "UNVAN NVARCHAR(60), TUTAR FLOAT, TARIH DATETIME, NOTLAR NTEXT)");
    // ID is never set: the key gives 1 and 2, and the Turkish letters come back unchanged.
    for (const char* name : {"Işık", "Ayşe"}) {
        data.Append();
        data.FieldByName("ADI")->SetAsString(name);
        data.FieldByName("TUTAR")->SetAsFloat(12.5);
        data.Post();
    }
    // Each post is committed at once: another process sees it.
    EXPECT_EQ(Sqlite3(file, "SELECT ID, ADI, TUTAR FROM T ORDER BY ID"), "1|Işık|12.5\n2|Ayşe|12.5");
    data.Close();
    EXPECT_FALSE(data.SQLiteConnection()->Connected());
}

// SQLite takes the key clause on an INTEGER column only.
TEST_F(TempData, AFirstTextFieldGetsNoKeyClause) {
    TQzTempData data;
    Use(data, "K");
    AddField(data, "KOD", TFieldType::ftString, 10);
    AddField(data, "ADET", TFieldType::ftInteger);
    data.Open();
    EXPECT_EQ(Ddl("K"), "CREATE TABLE K (KOD VARCHAR(10), ADET INTEGER)");
    // AppendRecord fills the fields in declaration order: KOD gets A1 and ADET gets 3.
    data.AppendRecord({"A1", 3});
    EXPECT_EQ(Sqlite3(file, "SELECT KOD, ADET FROM K"), "A1|3");
}

TEST_F(TempData, CopiesStructureAndRecords) {
    TQzMemoryData source;
    AddField(source, "ID", TFieldType::ftAutoInc);
    AddField(source, "UNVAN", TFieldType::ftWideString, 25);
    AddField(source, "KISA", TFieldType::ftString, 5);
    AddField(source, "FIYAT", TFieldType::ftCurrency);
    AddField(source, "GUN", TFieldType::ftDate);
    AddField(source, "SAAT", TFieldType::ftTime);
    AddField(source, "RESIM", TFieldType::ftGraphic);
    AddField(source, "HAM", TFieldType::ftBytes, 4); // no column holds it
    source.Open();
    source.AppendRecord({QVariant(), "Işık A.Ş.", "IA", 9.75, QDate(2024, 3, 5), QTime(8, 5, 3)});
    source.AppendRecord({QVariant(), "Ayşe", "AY", 1.5});

    TQzTempData data;
    Use(data, "KOPYA");
    // CopyStructure both makes the table and opens the dataset.
    data.CopyStructure(&source);
    EXPECT_TRUE(data.Active());
    // ftAutoInc becomes the integer key, ftDate becomes DATETIME, ftTime becomes TIME and
    // ftGraphic becomes BLOB.
    EXPECT_EQ(Ddl("KOPYA"),
              "CREATE TABLE KOPYA (ID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, "
              "UNVAN NVARCHAR(25), KISA VARCHAR(5), FIYAT FLOAT, GUN DATETIME, SAAT TIME, RESIM BLOB)");
    // The listed fields are left out and true copies every source record, so KISA stays NULL and
    // ID comes from the key: two rows, with IDs 1 and 2.
    data.CopyRecord(&Genel, &source, {"ID", "KISA"}, true);
    EXPECT_EQ(Sqlite3(file, "SELECT ID, UNVAN, KISA IS NULL, FIYAT FROM KOPYA ORDER BY ID"),
              "1|Işık A.Ş.|1|9.75\n2|Ayşe|1|1.5");
    source.First();
    // With false, only the current record is copied, which is the first one after First: a third
    // row with KISA set to IA.
    data.CopyRecord(&Genel, &source, {"ID"}, false);
    EXPECT_EQ(Sqlite3(file, "SELECT COUNT(*) FROM KOPYA WHERE KISA = 'IA'"), "1");
    // A record that cannot be written is not left half-copied.
    EXPECT_THROW(data.CopyRecord(&Genel, &source, {}, false), EDatabaseError);
    // After the failed copy the dataset is back in browse state, the table still has 3 rows, and
    // the source's controls are enabled again.
    EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Sqlite3(file, "SELECT COUNT(*) FROM KOPYA"), "3");
    EXPECT_FALSE(source.ControlsDisabled());
}

TEST_F(TempData, FieldsAddedLaterBecomeColumns) {
    TQzTempData data;
    Use(data, "T");
    // Adding ADI after a record was posted keeps that record: its ID stays 1 and its ADI reads
    // NULL.
    data.TableDelete = false;
    data.DatabaseDelete = false;
    data.CreateField(TFieldType::ftInteger, "ID", 0);
    data.AppendRecord({1});
    data.CreateField(TFieldType::ftString, "ADI", 20, 0);
    // The new field comes first in Fields() while ID stays the first column, so field order and
    // column order need not match.
    EXPECT_EQ(data.Fields()[0]->FieldName(), "ADI");
    EXPECT_EQ(Ddl("T"), "CREATE TABLE T (ID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, ADI VARCHAR(20))");
    EXPECT_EQ(Sqlite3(file, "SELECT ID, ADI IS NULL FROM T"), "1|1");
}

TEST_F(TempData, AMissingFieldRecreatesTheTableEvenWithoutTableDelete) {
    ForceDirectories(temp.File("DATA"));
    // Open replaces this prepared table, which lacks YENI; its row with x is gone, since after one
    // more insert the reopened dataset counts a single record.
    Sqlite3(file, "CREATE TABLE T (ID INTEGER, ESKI TEXT); INSERT INTO T VALUES (1, 'x');");
    TQzTempData data;
    Use(data, "T");
    data.TableDelete = false;
    data.DatabaseDelete = false;
    AddField(data, "ID", TFieldType::ftInteger);
    AddField(data, "YENI", TFieldType::ftString, 5);
    data.Open();
    EXPECT_EQ(Ddl("T"), "CREATE TABLE T (ID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, YENI VARCHAR(5))");
    data.Close();

    // With every field in the table it is used as it is.
    Sqlite3(file, "INSERT INTO T VALUES (7, 'z');");
    data.Open();
    EXPECT_EQ(data.RecordCount(), 1);
}

TEST_F(TempData, ATableOfAnotherConnectionSurvivesActivation) {
    ForceDirectories(temp.File("DATA"));
    TConnection other;
    ConnectSQLite(other, file);
    other.ExecSQL("CREATE TABLE KEEP (X INTEGER)");
    TQzTempData data;
    Use(data, "T");
    AddField(data, "ID", TFieldType::ftInteger);
    data.Open();
    EXPECT_EQ(Ddl("KEEP"), "CREATE TABLE KEEP (X INTEGER)");
    data.Close();
    other.Close();
    // Nothing holds the file now: it is deleted and made anew.
    data.Open();
    EXPECT_EQ(Ddl("KEEP"), "");
}

TEST_F(TempData, EmptyingDeletesEveryRowOnlyWhenThereAreRows) {
    TQzTempData data;
    Use(data, "T");
    AddField(data, "ID", TFieldType::ftInteger);
    AddField(data, "ADI", TFieldType::ftString, 10);
    int opens = 0;
    // AfterOpen counts activations, which shows whether emptying reopens the dataset.
    data.AfterOpen = [&](TDataSet*) { ++opens; };
    data.Open();
    data.EmptyDataSet();
    EXPECT_EQ(opens, 1); // an empty dataset: nothing runs, nothing re-opens
    data.AppendRecord({QVariant(), "a"});
    data.AppendRecord({QVariant(), "b"});
    // The record left in insert state is not written either: the table counts 0 rows afterwards.
    data.Append();
    data.EmptyDataSet();
    EXPECT_TRUE(data.Active());
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(Sqlite3(file, "SELECT COUNT(*) FROM T"), "0");
}

// Decimals of 18 digits copied into the SQLite table, read back by the dataset and the sqlite3 command
// line, and written as XML, keep every digit; short ones stay numbers that SQL adds and orders.
TEST_F(TempData, DecimalsCopiedKeepEveryDigit) {
    TQzMemoryData source;
    AddField(source, "ID", TFieldType::ftInteger);
    // Size 4 gives four decimals; the column becomes DECIMAL BLOB(18,4), and the texts use the
    // Turkish decimal comma.
    TField* amount = AddField(source, "TUTAR", TFieldType::ftBCD, 4);
    source.Open();
    const char* const amounts[] = {"99999999999999,9999", "12345678901234,5678", "-99999999999999,9999",
                                   "12,5", "-0,0001"};
    int id = 0;
    for (const char* a : amounts) {
        source.Append();
        source.FieldByName("ID")->SetAsInteger(++id);
        amount->SetAsString(a);
        source.Post();
    }

    TQzTempData data;
    Use(data, "KOPYA");
    data.CopyStructure(&source);
    EXPECT_EQ(
        Ddl("KOPYA"),
        "CREATE TABLE KOPYA (ID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, TUTAR DECIMAL BLOB(18,4))");
    data.CopyRecord(&Genel, &source, {}, true);
    EXPECT_EQ(Sqlite3(file, "SELECT TUTAR FROM KOPYA ORDER BY ID"),
              "99999999999999.9999\n12345678901234.5678\n-99999999999999.9999\n12.5\n-0.0001");
    // The short values stay numeric: 12.5 + (-0.0001) = 12.4999, while ABS < 100 leaves out the
    // three long ones.
    EXPECT_EQ(Sqlite3(file, "SELECT SUM(TUTAR) FROM KOPYA WHERE ABS(TUTAR) < 100"), "12.4999");
    data.Close();
    // Reopening with both delete flags off reads the copied rows back instead of starting on a new
    // table.
    data.TableDelete = false;
    data.DatabaseDelete = false;
    data.Open();
    QStringList expected;
    for (const char* a : amounts)
        expected << a;
    // Read back through the dataset, the values show the comma again, digit for digit.
    EXPECT_EQ(ColumnTexts(data, "TUTAR"), expected);

    TStringList xml;
    ASSERT_TRUE(Genel.DataSetToXml(&data, &xml, TDatabaseType::dbtFirebird));
    for (const char* a : amounts)
        EXPECT_TRUE(xml.Text().contains(QStringLiteral("<TUTAR>%1</TUTAR>").arg(a))) << a;
}

TEST_F(TempData, OwnSelectAndBadNames) {
    TQzTempData data;
    Use(data, "T");
    AddField(data, "ID", TFieldType::ftInteger);
    AddField(data, "ADI", TFieldType::ftString, 10);
    // QZ_SQL replaces the select used on Open, so after the reopen the gizli row is not listed.
    data.QZ_SQL().SetText("SELECT * FROM T WHERE ADI <> 'gizli'");
    data.Open();
    data.AppendRecord({QVariant(), "gizli"});
    data.AppendRecord({QVariant(), "açık"});
    data.Close();
    data.TableDelete = false;
    data.DatabaseDelete = false;
    data.Open();
    EXPECT_EQ(ColumnTexts(data, "ADI"), QStringList{"açık"});
    data.Close();

    TQzTempData bad;
    // A table name with a semicolon makes Open throw EDatabaseError and leaves the dataset
    // inactive.
    Use(bad, "T; DROP TABLE X");
    AddField(bad, "ID", TFieldType::ftInteger);
    EXPECT_THROW(bad.Open(), EDatabaseError);
    EXPECT_FALSE(bad.Active());
}

} // namespace
