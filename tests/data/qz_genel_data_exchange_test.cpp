// The data-set members of TQzGenelCmp's web-exchange and mail families: a data set as XML (checked well
// formed by xmllint), an XML file into a memory table, message templates from data sets.
#include "data/db/field.h"
#include "data/db/field_type.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_genel_data_types.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/xml/xml_document.h"
#include "platform/child_process.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// xmllint's verdict on a text, and the text it reads back (canonical form of the file).
bool WellFormed(const TempFolder& AFolder, const QString& AText) {
    // xmllint --noout prints nothing for a well-formed file and exits nonzero on a parse error.
    // Its messages go to xmllint.log.
    const QString file = AFolder.Write("check.xml", AText.toUtf8());
    TChildOptions options;
    options.StdoutFile = AFolder.File("xmllint.log");
    options.MergeStderr = true;
    TChildProcess lint(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, options);
    return lint.Wait(30000) && lint.ExitCode() == 0;
}

class DataExchange : public ::testing::Test {
protected:
    TempFolder Temp;
    TQzGenelCmp Genel;
};

} // namespace

// For a closed table or an open one without records the result is false and the list keeps its old
// line.
TEST_F(DataExchange, DataSetToXmlNeedsRecords) {
    TQzMemoryData t;
    AddField(t, "A", TFieldType::ftString, 10);
    TStringList list;
    list.Add("eski");
    EXPECT_FALSE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtFirebird)); // closed
    t.Open();
    EXPECT_FALSE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtFirebird)); // empty
    EXPECT_EQ(list.Text(), "eski\r\n");
}

// The fields are written last to first (F, B, A), starting from the first record although the
// cursor stood on the last. Here the float 2.5 comes out quoted and the zero float as NULL.
TEST_F(DataExchange, DataSetToXmlWritesFieldsInReverseOrder) {
    TQzMemoryData t;
    TField* a = AddField(t, "A", TFieldType::ftString, 40);
    TField* b = AddField(t, "B", TFieldType::ftInteger);
    TField* f = AddField(t, "F", TFieldType::ftFloat);
    t.Open();
    t.Append();
    a->SetAsString("bir");
    b->SetAsInteger(7);
    f->SetAsFloat(2.5);
    t.Post();
    t.Append();
    a->SetAsString("iki");
    b->SetAsInteger(-3);
    f->SetAsFloat(0);
    t.Post();
    t.Last();
    TStringList list;
    ASSERT_TRUE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtFirebird));
    EXPECT_EQ(list.Text(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                           "<ITEMS>\r\n"
                           "  <ITEM>\r\n"
                           "    <F>'2.5'</F>\r\n"
                           "    <B>7</B>\r\n"
                           "    <A>bir</A>\r\n"
                           "  </ITEM>\r\n"
                           "  <ITEM>\r\n"
                           "    <F>NULL</F>\r\n"
                           "    <B>-3</B>\r\n"
                           "    <A>iki</A>\r\n"
                           "  </ITEM>\r\n"
                           "</ITEMS>\r\n");
    EXPECT_EQ(t.RecNo(), 1); // back at the first record
    EXPECT_EQ(t.DisableCount(), 0);
    EXPECT_TRUE(WellFormed(Temp, list.Text()));
}

TEST_F(DataExchange, DataSetToXmlValuesInFull) {
    TQzMemoryData t;
    TField* big = AddField(t, "BUYUK", TFieldType::ftLargeint);
    TField* word = AddField(t, "UZUN", TFieldType::ftLongWord);
    TField* single = AddField(t, "TEK", TFieldType::ftSingle);
    TField* date = AddField(t, "TARIH", TFieldType::ftDateTime);
    TField* text = AddField(t, "METIN", TFieldType::ftMemo);
    t.Open();
    t.Append();
    big->SetAsLargeInt(9007199254740993LL);
    word->SetAsLargeInt(4000000000LL);
    single->SetAsFloat(0.1);
    date->SetAsDateTime(EncodeDateTime(2024, 3, 5, 13, 45, 10, 0));
    text->SetAsString("a & b < c > d \"e\" ]]> \x01 ş");
    t.Post();
    TStringList list;
    ASSERT_TRUE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtFirebird));
    const QString xml = list.Text();
    EXPECT_TRUE(xml.contains("<BUYUK>9007199254740993</BUYUK>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<UZUN>4000000000</UZUN>"));
    EXPECT_TRUE(xml.contains("<TEK>0.1</TEK>"));
    // For Firebird the time is written with dots, for SQL Server with colons. dtDateOrTime then
    // drops the time part, and a cleared date becomes NULL.
    EXPECT_TRUE(xml.contains("<TARIH>5.Mar.2024 13.45.10</TARIH>"));
    EXPECT_TRUE(WellFormed(Temp, xml));
    TXMLDocument doc;
    // Parsing the text back shows the markup characters were escaped and the control character
    // came back as U+FFFD.
    doc.LoadFromText(xml);
    EXPECT_EQ(XmlText(doc.Doc().child("ITEMS").child("ITEM").child("METIN").child_value()),
              QString("a & b < c > d \"e\" ]]> \uFFFD ş"));

    ASSERT_TRUE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtSQLServer));
    EXPECT_TRUE(list.Text().contains("<TARIH>5.Mar.2024 13:45:10</TARIH>"));
    Genel.DBDateType = TFiltreDateType::dtDateOrTime;
    ASSERT_TRUE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtSQLServer));
    EXPECT_TRUE(list.Text().contains("<TARIH>5.Mar.2024</TARIH>"));
    t.Edit();
    date->Clear();
    t.Post();
    ASSERT_TRUE(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtSQLServer));
    EXPECT_TRUE(list.Text().contains("<TARIH>NULL</TARIH>"));
}

// A name starting with a digit is not a valid element name, so the call throws. The list keeps its
// old content, and controls are re-enabled despite the exception.
TEST_F(DataExchange, DataSetToXmlRefusesNamesThatAreNoElementNames) {
    TQzMemoryData t;
    TField* f = AddField(t, "1ALAN", TFieldType::ftString, 5);
    t.Open();
    t.Append();
    f->SetAsString("x");
    t.Post();
    TStringList list;
    list.Add("eski");
    EXPECT_THROW(Genel.DataSetToXml(&t, &list, TDatabaseType::dbtFirebird), EXMLDocError);
    EXPECT_EQ(list.Text(), "eski\r\n");
    EXPECT_EQ(t.DisableCount(), 0);
}

// PARENT is found under the document element and KAYITLAR inside it, and each of its children is a
// record whose child elements name the fields. DIGER is ignored, and the old ESKI field is
// replaced by KOD, AD and EK.
TEST_F(DataExchange, CreateXMLToDataSetReadsRecords) {
    const QString file =
        Temp.Write("cari.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<ROOT>\n"
                               "  <DIGER/>\n"
                               "  <PARENT>\n"
                               "    <KAYITLAR>\n"
                               "      <R><KOD>1</KOD><AD>Ali</AD></R>\n"
                               "      <R><AD>Ayşe &amp; Can</AD><EK><![CDATA[<x>]]></EK></R>\n"
                               "      <R/>\n"
                               "    </KAYITLAR>\n"
                               "  </PARENT>\n"
                               "</ROOT>\n");
    TXMLDocument doc;
    TQzMemoryData t;
    AddField(t, "ESKI", TFieldType::ftInteger);
    t.Open();
    QString last = "onceki";
    Genel.CreateXMLToDataSet(&doc, file, &t, "PARENT", "KAYITLAR", last);
    EXPECT_EQ(last, "cari.xml_PARENT_KAYITLAR");
    ASSERT_TRUE(t.Active());
    ASSERT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(t.Fields()[0]->FieldName(), "KOD");
    EXPECT_EQ(t.Fields()[0]->Size(), 1);
    EXPECT_EQ(t.Fields()[1]->FieldName(), "AD");
    // Sizes follow the longest value: KOD "1" gives 1, AD "Ayşe & Can" gives 10 characters after
    // the entity is decoded. The CDATA yields "<x>" as text and the empty R a record of empty
    // values.
    EXPECT_EQ(t.Fields()[1]->Size(), 10);
    EXPECT_EQ(t.Fields()[2]->FieldName(), "EK");
    EXPECT_EQ(t.Fields()[2]->DataType(), TFieldType::ftString);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(ColumnTexts(t, "AD"), QStringList({"Ali", "Ayşe & Can", ""}));
    EXPECT_EQ(ColumnTexts(t, "EK"), QStringList({"", "<x>", ""}));
    t.First();
    EXPECT_EQ(t.RecNo(), 1);

    // The document element itself as the parent.
    QString again;
    // X is neither a child of the document element nor that element, so nothing is read and the
    // name stays empty. In kok2.xml the document element LISTE itself serves as the parent.
    Genel.CreateXMLToDataSet(&doc, Temp.Write("kok.xml", "<KAYITLAR><R><A>1</A></R></KAYITLAR>"), &t, "X",
                             "R", again);
    EXPECT_EQ(again, "");
    Genel.CreateXMLToDataSet(&doc, Temp.Write("kok2.xml", "<LISTE><KAYIT><R><A>1</A></R></KAYIT></LISTE>"),
                             &t, "LISTE", "KAYIT", again);
    EXPECT_EQ(again, "kok2.xml_LISTE_KAYIT");
    EXPECT_EQ(ColumnTexts(t, "A"), QStringList({"1"}));
}

TEST_F(DataExchange, CreateXMLToDataSetFailures) {
    TXMLDocument doc;
    TQzMemoryData t;
    QString last = "onceki";
    // Nothing without a node name, not even the file check.
    Genel.CreateXMLToDataSet(&doc, Temp.File("yok.xml"), &t, "P", "", last);
    try {
        Genel.CreateXMLToDataSet(&doc, Temp.File("yok.xml"), &t, "P", "N", last);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Gerekli XML dosyası bulunamadı.\r\nRequired XML file not found.\r\n\"" +
                                   Temp.File("yok.xml") + "\"");
    }
    // A parent that is neither a child nor the document element: the table stays closed, the name as it was.
    const QString file = Temp.Write("a.xml", "<ROOT><PARENT><N><R><A>1</A></R></N></PARENT></ROOT>");
    // BASKA is not found, so the table, never opened in this test, stays closed.
    Genel.CreateXMLToDataSet(&doc, file, &t, "BASKA", "N", last);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(last, "onceki");
    // No record container: the same.
    Genel.CreateXMLToDataSet(&doc, file, &t, "PARENT", "YOK", last);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(last, "onceki");
    // An error after the file check is swallowed: the table is opened and the name set.
    AddField(t, "ESKI", TFieldType::ftString, 4);
    const QString bad = Temp.Write("bozuk.xml", "<ROOT><PARENT><N><R><A>1</R></N>");
    // The unclosed tags cause a parse error, which comes after the file check and is swallowed.
    Genel.CreateXMLToDataSet(&doc, bad, &t, "PARENT", "N", last);
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(last, "bozuk.xml_PARENT_N");
    // A field element holding elements has no single text: swallowed as well.
    const QString nested =
        Temp.Write("ic.xml", "<ROOT><PARENT><N><R><A><B>1</B></A></R></N></PARENT></ROOT>");
    Genel.CreateXMLToDataSet(&doc, nested, &t, "PARENT", "N", last);
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(last, "ic.xml_PARENT_N");
}

// Placeholders are [NAME.FIELD], with data-set names matched regardless of case (fatura against
// FATURA). The value comes from DisplayText, so the display format applies.
TEST_F(DataExchange, MailTemplatesFromDataSets) {
    TQzMemoryData cari, fatura;
    TField* unvan = AddField(cari, "UNVANI", TFieldType::ftString, 40);
    TField* tutar = AddField(fatura, "TUTAR", TFieldType::ftFloat);
    tutar->DisplayFormat = "#,##0.00";
    cari.Open();
    fatura.Open();
    cari.Append();
    unvan->SetAsString("Deniz [Şube] A.Ş.");
    cari.Post();
    fatura.Append();
    tutar->SetAsFloat(1234.5);
    fatura.Post();
    const QString text =
        Genel.MakeMailSMSSablon("Sayın [CARI.UNVANI], borcunuz [fatura.TUTAR] TL.[CARI.YOK][STOK.X]",
                                {"CARI", "FATURA"}, {&cari, &fatura}, false, u'[', u']');
    // Unknown fields and data sets vanish without error when the flag is false, and the brackets
    // inside the inserted value are left alone.
    EXPECT_EQ(text, "Sayın Deniz [Şube] A.Ş., borcunuz " + tutar->DisplayText() + " TL.");
    // With the flag true, an unknown field or an unknown data set throws.
    EXPECT_THROW(Genel.MakeMailSMSSablon("[CARI.YOK]", {"CARI"}, {&cari}, true, u'[', u']'), Exception);
    EXPECT_THROW(Genel.MakeMailSMSSablon("[STOK.X]", {"CARI"}, {&cari}, true, u'[', u']'), Exception);
}
