#include "data/db/qz_memory_data.h"
#include "db_test_support.h"

#include <gtest/gtest.h>

namespace {

using enum TFieldType;

void AddFields(TQzMemoryData& table, std::initializer_list<std::pair<const char*, TFieldType>> fields) {
    for (const auto& [name, type] : fields) {
        TField* f = NewField(type);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(type == ftString ? 20 : 0);
        f->SetDataSet(&table);
    }
}

// Invoices (FIS: NO, CARI) and their lines (KALEM: FIS_NO, CARI, AD), the lines following the invoice.
struct InvoiceLines : ::testing::Test {
    TQzMemoryData fis, kalem;
    TDataSource fisSource;
    void SetUp() override {
        AddFields(fis, {{"NO", ftInteger}, {"CARI", ftString}});
        fis.Open();
        fis.AppendRecord({1, QStringLiteral("Ankara")});
        fis.AppendRecord({2, QStringLiteral("İzmir")});
        fis.AppendRecord({3, QStringLiteral("Ankara")});
        fis.First();
        AddFields(kalem, {{"FIS_NO", ftInteger}, {"CARI", ftString}, {"AD", ftString}});
        kalem.SetName(QStringLiteral("Kalem"));
        kalem.Open();
        for (const auto& [no, cari, ad] :
             {std::tuple{1, "Ankara", "a1"}, {2, "İzmir", "b1"}, {1, "Ankara", "a2"}, {2, "İzmir", "b2"}})
            kalem.AppendRecord({no, QString::fromUtf8(cari), QString::fromLatin1(ad)});
        fisSource.SetDataSet(&fis);
        kalem.SetDetailFields(QStringLiteral("FIS_NO"));
        kalem.SetMasterFields(QStringLiteral("NO"));
        kalem.SetMasterSource(&fisSource);
    }
    QString Lines() { return ColumnTexts(kalem, QStringLiteral("AD")).join(u','); }
};

} // namespace

TEST_F(InvoiceLines, TheDetailFollowsTheMastersRow) {
    EXPECT_EQ(kalem.MasterDataSet(), &fis);
    EXPECT_EQ(Lines(), "a1,a2");
    EXPECT_EQ(kalem.RecordCount(), 2);
    kalem.Last();
    fis.Next();
    EXPECT_TRUE(kalem.Bof()); // a new master row puts the detail on its first row
    EXPECT_EQ(Lines(), "b1,b2");
    fis.Next();
    EXPECT_EQ(Lines(), "");
    EXPECT_TRUE(kalem.IsEmpty());

    // A new line takes the invoice's number and stays in view; one moved to another invoice leaves it.
    kalem.Append();
    EXPECT_EQ(kalem.FieldByName(QStringLiteral("FIS_NO"))->AsInteger(), 3);
    kalem.FieldByName(QStringLiteral("AD"))->SetAsString(QStringLiteral("c1"));
    kalem.Post();
    EXPECT_EQ(Lines(), "c1");
    fis.First();
    kalem.Edit();
    kalem.FieldByName(QStringLiteral("FIS_NO"))->SetAsInteger(3);
    kalem.Post();
    EXPECT_EQ(Lines(), "a2");
    fis.Last();
    EXPECT_EQ(Lines(), "a1,c1");

    // Several fields; the master's editing of a followed field moves the detail with it.
    kalem.SetMasterFields(QStringLiteral("NO;CARI"));
    kalem.SetDetailFields(QStringLiteral("FIS_NO;CARI"));
    fis.First();
    EXPECT_EQ(Lines(), "a2");
    fis.Edit();
    fis.FieldByName(QStringLiteral("NO"))->SetAsInteger(2);
    EXPECT_EQ(Lines(), ""); // NO 2 belongs to İzmir
    fis.FieldByName(QStringLiteral("CARI"))->SetAsString(QStringLiteral("İzmir"));
    EXPECT_EQ(Lines(), "b1,b2");
    fis.Cancel();
    EXPECT_EQ(Lines(), "a2");

    // Without a master every line is shown again, in its place.
    kalem.SetMasterSource(nullptr);
    EXPECT_EQ(Lines(), "a1,b1,a2,b2,c1");
}

TEST_F(InvoiceLines, NotWhileTheMastersControlsAreDisabledUnlessAsked) {
    fis.DisableControls();
    fis.Next();
    EXPECT_EQ(Lines(), "a1,a2"); // a walk over the master does not drag its details along
    kalem.FollowMaster();        // unless it asks for them
    EXPECT_EQ(Lines(), "b1,b2");
    fis.Next();
    fis.EnableControls(); // controls back: the details catch up with the master's row
    EXPECT_EQ(Lines(), "");

    fis.First();
    fisSource.SetEnabled(false); // a switched-off source freezes the detail
    fis.Next();
    EXPECT_EQ(Lines(), "a1,a2");
    fisSource.SetEnabled(true);
    EXPECT_EQ(Lines(), "b1,b2");

    fis.Close(); // no master row: no lines
    EXPECT_EQ(Lines(), "");
    fis.Open();
    EXPECT_EQ(Lines(), "");
    fis.AppendRecord({1, QStringLiteral("Ankara")});
    EXPECT_EQ(Lines(), "a1,a2");
}

TEST_F(InvoiceLines, ChainsCirclesAndMissingFields) {
    TQzMemoryData alt;
    AddFields(alt, {{"AD", ftString}, {"NOT", ftString}});
    alt.Open();
    alt.AppendRecord({QStringLiteral("a2"), QStringLiteral("ikinci")});
    alt.AppendRecord({QStringLiteral("b1"), QStringLiteral("üçüncü")});
    TDataSource kalemSource;
    kalemSource.SetDataSet(&kalem);
    alt.SetMasterFields(QStringLiteral("AD"));
    alt.SetMasterSource(&kalemSource);
    kalem.Last();
    EXPECT_EQ(ColumnTexts(alt, QStringLiteral("NOT")), QStringList{"ikinci"});
    fis.Next(); // the master moves the detail, which moves its own detail
    EXPECT_EQ(ColumnTexts(alt, QStringLiteral("NOT")), QStringList{"üçüncü"});

    TDataSource altSource;
    altSource.SetDataSet(&alt);
    EXPECT_THROW(fis.SetMasterSource(&altSource), EDatabaseError);
    EXPECT_THROW(kalem.SetMasterSource(&kalemSource), EDatabaseError);
    EXPECT_EQ(fis.MasterSource(), nullptr);

    // Lines that cannot follow say why, and show every line rather than a wrong few.
    fis.First();
    EXPECT_THROW(kalem.SetDetailFields(QStringLiteral("YOK")), EDatabaseError);
    EXPECT_EQ(Lines(), "a1,b1,a2,b2");
    EXPECT_THROW(fis.Next(), EDatabaseError);
    kalem.SetDetailFields(QStringLiteral("FIS_NO"));
    EXPECT_EQ(Lines(), "b1,b2");
}
