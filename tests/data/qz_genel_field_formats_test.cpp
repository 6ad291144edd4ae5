// Field formats, record templates and the memory-table text (under the process's comma-decimal settings),
// user-defined extra fields on a real Firebird database.
#include "data/db/field.h"
#include "data/db/field_type.h"
#include "data/db/qz_memory_data.h"
#include "data/db/variants.h"
#include "data/memory_table_text.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/text_template.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "platform/rtl.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class FieldFormats : public ::testing::Test {
protected:
    TempFolder temp;
    TQzGenelCmp Genel;
};

// Each digit count gives a display format with thousands separator and a negative section, plus an
// edit format without the separator. With 0 digits the formats end in "." with no zeros.
TEST_F(FieldFormats, PrecisionFormats) {
    const std::tuple<int, QString, QString> cases[] = {
        {2, ",0.00;-,0.00", "0.00;-0.00"},
        {0, ",0.;-,0.", "0.;-0."},
        {12, ",0.0000000000;-,0.0000000000", "0.0000000000;-0.0000000000"},
    };
    for (const auto& [digits, display, edit] : cases) {
        QString d, e;
        int16_t decimals = -1;
        TQzGenelCmp::HassasiyetBul(d, e, decimals, digits);
        EXPECT_EQ(d, display);
        EXPECT_EQ(e, edit);
        EXPECT_EQ(decimals, digits);
    }

    TQzMemoryData source, dest;
    TField* tutar = AddField(source, "TUTAR", TFieldType::ftFloat);
    TField* para = AddField(source, "PARA", TFieldType::ftCurrency);
    TField* adi = AddField(source, "ADI", TFieldType::ftString, 10);
    TField* tarih = AddField(source, "TARIH", TFieldType::ftDateTime);
    // The formats reach the float, currency and date-time fields but not the string field. The
    // trailing null entry causes no failure.
    Genel.FieldHassAyarla({tutar, para, adi, tarih, nullptr}, ",0.00", "0.00");
    EXPECT_EQ(tutar->DisplayFormat, ",0.00");
    EXPECT_EQ(para->EditFormat, "0.00");
    EXPECT_EQ(tarih->DisplayFormat, ",0.00");
    EXPECT_EQ(adi->DisplayFormat, "");

    TField* destTutar = AddField(dest, "tutar", TFieldType::ftFloat);
    TField* destPara = AddField(dest, "PARA", TFieldType::ftCurrency);
    // Formats are copied to a field whose name matches case-insensitively ("tutar" takes TUTAR's),
    // and only for float fields.
    Genel.HassasiyetKopyala(&source, &dest);
    EXPECT_EQ(destTutar->DisplayFormat, ",0.00");
    EXPECT_EQ(destPara->DisplayFormat, ""); // only float fields

    QDoubleSpinBox calc;
    QWidget other;
    // The spin box gets its decimals plus a DisplayFormat dynamic property. The plain widget in
    // the list is passed over.
    Genel.JvCalcHassAyarla({&calc, &other}, ",0.000", 3);
    EXPECT_EQ(calc.decimals(), 3);
    EXPECT_EQ(calc.property("DisplayFormat").toString(), ",0.000");
}

TEST_F(FieldFormats, OldValuesClassesAndDates) {
    TQzMemoryData t;
    TField* kod = AddField(t, "KOD", TFieldType::ftLargeint);
    TField* tarih = AddField(t, "TARIH", TFieldType::ftDateTime);
    t.Open();
    t.Append();
    kod->SetAsLargeInt(9000000000);
    // With -1 the same appended record yields the value just set. After Post and Edit, the old
    // value is the posted 9000000000, which needs 64 bits.
    EXPECT_EQ(Genel.FieldOldValueInt(kod, 5), 0); // a new record has no old value: 0, not the default
    EXPECT_EQ(Genel.FieldOldValueInt(kod, -1), 9000000000);
    t.Post();
    t.Edit();
    kod->SetAsLargeInt(3);
    EXPECT_EQ(Genel.FieldOldValueInt(kod, 5), 9000000000);

    Genel.DBDateValueAktar2(tarih, EncodeDate(2024, 3, 5));
    EXPECT_EQ(tarih->AsDateTime(), EncodeDate(2024, 3, 5));
    // A zero date makes the field null, while a -1 date gives an invalid variant.
    Genel.DBDateValueAktar2(tarih, 0);
    EXPECT_TRUE(tarih->IsNull());
    EXPECT_FALSE(TQzGenelCmp::DBDateValueAktar(-1).isValid());
    EXPECT_EQ(VarToDateTime(TQzGenelCmp::DBDateValueAktar(EncodeDate(2024, 3, 5))), EncodeDate(2024, 3, 5));

    // Class names are trimmed and matched without regard to case. An unknown name or the base
    // TField gives null.
    ASSERT_NE(TQzGenelCmp::StrToFieldClass("  tstringfield "), nullptr);
    EXPECT_EQ(TQzGenelCmp::StrToFieldClass("  tstringfield ")->DataType, TFieldType::ftString);
    EXPECT_EQ(TQzGenelCmp::StrToFieldClass("TLargeIntField")->DataType, TFieldType::ftLargeint);
    EXPECT_EQ(TQzGenelCmp::StrToFieldClass("TSingleField")->DataType, TFieldType::ftSingle);
    EXPECT_EQ(TQzGenelCmp::StrToFieldClass("TYokField"), nullptr);
    EXPECT_EQ(TQzGenelCmp::StrToFieldClass("TField"), nullptr);
}

TEST_F(FieldFormats, TextIntoRecordsAndTemplates) {
    TQzMemoryData t;
    AddField(t, "SATIR", TFieldType::ftString, 12);
    TField* tutar = AddField(t, "TUTAR", TFieldType::ftFloat);
    TField* not_ = AddField(t, "NOT", TFieldType::ftMemo);
    t.Open();
    // The text is split at spaces into rows of the 12-character SATIR field. "Bir iki üç" is 10
    // characters, and adding " dört" would make 15. The empty line stays as an empty record, and
    // an unknown field name throws.
    Genel.StringToDataSet(&t, "SATIR", "Bir iki üç dört beş altı\r\n\r\nyedi", " ", 0);
    EXPECT_EQ(ColumnTexts(t, "SATIR"), (QStringList{"Bir iki üç", "dört beş", "altı", "", "yedi"}));
    EXPECT_THROW(Genel.StringToDataSet(&t, "YOK", "x", " ", 0), EDatabaseError);

    t.Last();
    t.Edit();
    tutar->SetAsFloat(12.5);
    not_->SetAsString("uzun not");
    t.Post();
    // The [#0.00;TUTAR] tag formats 12.5 under comma decimals as "12,50". [ satir ] is trimmed and
    // matched without case, and tags for unknown fields, like the stray "]", stay as written.
    EXPECT_EQ(Genel.StringToDataSetReplace("Toplam: [#0.00;TUTAR] TL [ satir ] [NOT] [YOK] x] [#0;YOK]", &t),
              "Toplam: 12,50 TL yedi uzun not [YOK] x] [#0;YOK]");
    EXPECT_EQ(Genel.StringToDataSetReplace("[YOK]", &t), "[YOK]");
    EXPECT_EQ(WrapText("kısa", "\r\n", " ", 10), "kısa");
    // A quoted phrase is kept whole even though it passes the width of 5, and the break falls
    // after it.
    EXPECT_EQ(WrapText("'bir iki üç' dört", "\r\n", " ", 5), "'bir iki üç' \r\ndört");
}

TEST_F(FieldFormats, TimeStampFieldsBecomeDates) {
    TQzMemoryData t;
    AddField(t, "ID", TFieldType::ftInteger);
    TField* zaman = AddField(t, "ZAMAN", TFieldType::ftTimeStamp);
    zaman->SetDisplayLabel("Zaman");
    AddField(t, "SON", TFieldType::ftTimeStamp);
    t.Open();
    t.AppendRecord({1, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QVariant()});
    // Each time-stamp field is replaced by a field of the given class with the same name, position
    // and label. The value is kept as a date, shown as 05.03.2024 under the process settings.
    Genel.DataSetTimeStampToDate(&t, TQzGenelCmp::StrToFieldClass("TDateField"));
    ASSERT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(t.Fields()[1]->FieldName(), "ZAMAN");
    EXPECT_EQ(t.Fields()[1]->DataType(), TFieldType::ftDate);
    EXPECT_EQ(t.Fields()[1]->DisplayLabel(), "Zaman");
    EXPECT_EQ(t.Fields()[2]->DataType(), TFieldType::ftDate);
    EXPECT_EQ(t.Fields()[1]->AsString(), "05.03.2024");
    // A null class throws.
    EXPECT_THROW(Genel.DataSetTimeStampToDate(&t, nullptr), EDatabaseError);
}

class MemoryTableText : public FieldFormats {
protected:
    // Both tables get the same five fields, because the text pairs values with fields by name
    // within each [RecNoN] section.
    void Build(TDataSet& Ds) {
        AddField(Ds, "ADI", TFieldType::ftString, 40);
        AddField(Ds, "TUTAR", TFieldType::ftFloat);
        AddField(Ds, "AKTIF", TFieldType::ftBoolean);
        AddField(Ds, "TARIH", TFieldType::ftDateTime);
        AddField(Ds, "ADET", TFieldType::ftInteger);
    }
};

TEST_F(MemoryTableText, RoundTripUnderACommaDecimalLocale) {
    // Decimals are written with '.' even under a comma locale: 1234.5 and -0.25. TARIH is the day
    // count with .5 for noon, booleans are 1 and 0, and nulls are empty values.
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    TQzMemoryData source;
    Build(source);
    source.Open();
    const TDateTime when = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);
    source.AppendRecord({"A & B", 1234.5, true, DateTimeToQDateTime(when), 7});
    source.AppendRecord({"iki\r\nsatır\nve  boşluk", -0.25, false, QVariant(), QVariant()});
    source.First();

    const QString file = temp.File("mem.ini");
    const QString text = Genel.JvMemorySaveToFile(&source, file, true);
    EXPECT_EQ(
        text,
        "[RecNo1]\r\nADI=A^B^BB\r\nTUTAR=1234.5\r\nAKTIF=1\r\nTARIH=45356.5\r\nADET=7\r\n\r\n"
        "[RecNo2]\r\nADI=iki^Msatır^Mve^B^Bboşluk\r\nTUTAR=-0.25\r\nAKTIF=0\r\nTARIH=\r\nADET=\r\n\r\n");
    EXPECT_EQ(QFile(file).size(), text.toUtf8().size() + 3); // UTF-8 with its byte-order mark
    // Saving all records leaves the source on its first record again.
    EXPECT_EQ(source.RecNo(), 1);

    TQzMemoryData loaded;
    Build(loaded);
    Genel.JvMemoryLoadFromFile(&loaded, file, QString(), true);
    ASSERT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(loaded.RecNo(), 1);
    EXPECT_EQ(loaded.FieldByName("ADI")->AsString(), "A  B"); // the "&" is gone: that is the format
    EXPECT_EQ(loaded.FieldByName("TUTAR")->AsFloat(), 1234.5);
    EXPECT_TRUE(loaded.FieldByName("AKTIF")->AsBoolean());
    EXPECT_EQ(loaded.FieldByName("TARIH")->AsDateTime(), when);
    loaded.Next();
    // Both line breaks in the value come back as CRLF, and the double space survives.
    EXPECT_EQ(loaded.FieldByName("ADI")->AsString(), "iki\r\nsatır\r\nve  boşluk");
    EXPECT_EQ(loaded.FieldByName("TUTAR")->AsFloat(), -0.25);
    EXPECT_TRUE(loaded.FieldByName("TARIH")->IsNull());

    // Only the current record, and no file.
    source.Last();
    EXPECT_TRUE(Genel.JvMemorySaveToFile(&source, "", false).startsWith("[RecNo2]\r\nADI=iki"));
}

TEST_F(MemoryTableText, ValuesAndBadValues) {
    TQzMemoryData t;
    Build(t);
    t.Open();
    t.AppendRecord({"eski"});
    // Value wins over the file; a value that does not fit is skipped, the record still comes.
    Genel.JvMemoryLoadFromFile(&t, temp.File("yok.ini"),
                               "[RecNo9]\r\nadi=yeni\r\nTUTAR=abc\r\nAKTIF=evet\r\nBILINMEYEN=1\r\nADET=3",
                               false);
    ASSERT_EQ(t.RecordCount(), 2);
    t.Last();
    EXPECT_EQ(t.FieldByName("ADI")->AsString(), "yeni");
    // "abc" does not fit the float and leaves it null. "evet" gives false, and the unknown key is
    // ignored.
    EXPECT_TRUE(t.FieldByName("TUTAR")->IsNull());
    EXPECT_FALSE(t.FieldByName("AKTIF")->AsBoolean());
    EXPECT_EQ(t.FieldByName("ADET")->AsInteger(), 3);

    // Neither file nor value: emptied when asked, nothing loaded.
    Genel.JvMemoryLoadFromFile(&t, temp.File("yok.ini"), "", false);
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(MemoryTableText, ADamagedFileChangesNothing) {
    TQzMemoryData t;
    Build(t);
    t.Open();
    t.AppendRecord({"kalır"});
    // Each input breaks the format: a line without '=', a value before any section, an unclosed
    // section name, raw non-text bytes, or an embedded zero. The explicit length 19 keeps the
    // bytes after the zero, which the char* form would drop.
    const QByteArray damaged[] = {
        "[RecNo1]\r\nADI=a\r\nbu satır ne?\r\n",
        "ADI=bölümsüz\r\n",
        "[RecNo1\r\nADI=a\r\n",
        QByteArray("[RecNo1]\r\nADI=\xff\xfe\r\n"),
        QByteArray("[RecNo1]\r\nADI=a\0b\r\n", 19),
    };
    for (const QByteArray& bytes : damaged) {
        temp.Write("bozuk.ini", bytes);
        EXPECT_THROW(Genel.JvMemoryLoadFromFile(&t, temp.File("bozuk.ini"), "", true), Exception)
            << bytes.toStdString();
        EXPECT_EQ(ColumnTexts(t, "ADI"), QStringList{"kalır"});
    }
    // An empty key is also rejected.
    EXPECT_THROW(ParseMemoryTableText({"=değer"}), Exception);
}

TEST_F(MemoryTableText, EmptyingIsForTheMemoryTableOnly) {
    TConnection connection;
    TConnection* db = &connection;
    ConnectSQLite(connection, temp.File("m.sqlite"));
    db->ExecSQL("CREATE TABLE T (ID INTEGER PRIMARY KEY, ADI VARCHAR(40))");
    db->ExecSQL("INSERT INTO T VALUES (1, 'eski')");
    auto query = Genel.QueryCreate(db, "SELECT * FROM T", false, nullptr);
    // On a query the emptying flag deletes nothing from the table, so the database holds both the
    // old and the new row.
    Genel.JvMemoryLoadFromFile(query.get(), "", "[RecNo1]\r\nID=2\r\nADI=yeni\r\n", true);
    EXPECT_EQ(Sqlite3(temp.File("m.sqlite"), "SELECT ADI FROM T ORDER BY ID"), "eski\nyeni");

    TQzMemoryData t;
    Build(t);
    t.Open();
    t.AppendRecord({"eski"});
    // On a memory table the old row is gone before the new one is loaded.
    Genel.JvMemoryLoadFromFile(&t, "", "[RecNo1]\r\nADI=yeni\r\n", true);
    EXPECT_EQ(ColumnTexts(t, "ADI"), QStringList{"yeni"});
}

// ---- extra fields of a module ----

class FakeGrid : public IOzelAlanGrid {
public:
    // Keeps each column the component adds so the test can check picklists, widths and drop-down
    // rows.
    void AddOzelAlanColumn(const TOzelAlanKolon& Column) override { Columns.push_back(Column); }
    std::vector<TOzelAlanKolon> Columns;
};

TEST_F(FieldFormats, ExtraFieldsOfAModule) {
    TConnection db;
    ConnectFirebirdFile(db, temp.File("o.fdb"), true);
    RunScript(db, R"(
CREATE TABLE OZELALANGRUP (BLKODU INTEGER NOT NULL PRIMARY KEY, MODUL VARCHAR(20));
CREATE TABLE OZELALANTANIM (BLKODU INTEGER NOT NULL PRIMARY KEY, BLGRUPKODU INTEGER, UZUNLUK INTEGER,
                            VERITIPI INTEGER, BASLIK VARCHAR(40), SECENEKLER BLOB SUB_TYPE 1);
COMMIT;
INSERT INTO OZELALANGRUP VALUES (1, 'CARI');
INSERT INTO OZELALANGRUP VALUES (2, 'STOK');
INSERT INTO OZELALANTANIM VALUES (11, 1, 25, 1, 'Bölge', 'Ege' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Marmara');
INSERT INTO OZELALANTANIM VALUES (12, 1, 0, 3, 'Oran', NULL);
INSERT INTO OZELALANTANIM VALUES (13, 1, 0, 4, 'Tarih', NULL);
INSERT INTO OZELALANTANIM VALUES (14, 1, 0, 5, 'Saat', NULL);
INSERT INTO OZELALANTANIM VALUES (15, 1, 0, 0, 'Yok', NULL);
INSERT INTO OZELALANTANIM VALUES (21, 2, 10, 2, 'Stok', NULL);
COMMIT;
)");
    TQzMemoryData memory;
    FakeGrid grid;
    Genel.OzelAlanTanimCreate(&db, &memory, "CARI", &grid);
    // The second call for the same module adds no fields. Of CARI's five definitions, the one with
    // VERITIPI 0 gets no field, and STOK's stays out, which leaves 4.
    Genel.OzelAlanTanimCreate(&db, &memory, "CARI", nullptr); // no duplicates
    ASSERT_EQ(memory.FieldCount(), 4);
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_11")->DataType(), TFieldType::ftString);
    // For type 1 the string size comes from UZUNLUK (25), and BASLIK becomes the label. Types 3, 4
    // and 5 become float, date and time.
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_11")->Size(), 25);
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_11")->DisplayLabel(), "Bölge");
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_12")->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_13")->DataType(), TFieldType::ftDate);
    EXPECT_EQ(memory.FieldByName("OZELALANTANIM_14")->DataType(), TFieldType::ftTime);
    ASSERT_EQ(grid.Columns.size(), 4u);
    // SECENEKLER is split on CRLF into the picklist. The date and time columns get widths 70 and
    // 55, and the time column 99 drop-down rows.
    EXPECT_EQ(grid.Columns[0].PickList, (QStringList{"Ege", "Marmara"}));
    EXPECT_EQ(grid.Columns[2].Width, 70);
    EXPECT_EQ(grid.Columns[3].Width, 55);
    EXPECT_EQ(grid.Columns[3].DropDownRows, 99);

    // A query gets time stamps; a module name is data, never SQL.
    TQzAdQuery query;
    Genel.SetDBIsUnicode(true);
    // A module name carrying quotes matches no group and adds no fields.
    Genel.OzelAlanTanimCreate(&db, &query, "CARI' OR ''='", nullptr);
    EXPECT_EQ(query.FieldCount(), 0);
    Genel.OzelAlanTanimCreate(&db, &query, "CARI", nullptr);
    // With Unicode on, a query gets wide strings and a time stamp where the memory table got a
    // date. The switch is reset afterwards because it outlives the component.
    EXPECT_EQ(query.FieldByName("OZELALANTANIM_11")->DataType(), TFieldType::ftWideString);
    EXPECT_EQ(query.FieldByName("OZELALANTANIM_13")->DataType(), TFieldType::ftTimeStamp);
    Genel.SetDBIsUnicode(false);
}

} // namespace
