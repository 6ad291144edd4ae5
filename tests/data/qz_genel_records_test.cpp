// The record and field helpers: memory tables for the model, a real Firebird database for keys and
// navigation.
#include "data/db/field.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "platform/string_list.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A memory table ID, ADI with the given names.
void Fill(TQzMemoryData& Table, const QStringList& Names) {
    // Fields are added only to a table that has none, so a caller's own columns stay. IDs run from
    // 1 up, and the cursor ends on the first row.
    if (Table.FieldCount() == 0) {
        AddField(Table, "ID", TFieldType::ftLargeint);
        AddField(Table, "ADI", TFieldType::ftString, 40);
    }
    Table.Open();
    for (int i = 0; i < Names.size(); ++i)
        Table.AppendRecord({i + 1, Names[i]});
    Table.First();
}

class GenelRecords : public ::testing::Test {
protected:
    TQzGenelCmp Genel;
    // Records the texts of the messages the helpers show. It is a member, so each test starts with
    // an empty list.
    TRecordingPresenter presenter;
};

TEST_F(GenelRecords, StateHelpers) {
    TQzMemoryData t;
    Fill(t, {"a"});
    using enum TDsKontrolStateA;
    EXPECT_FALSE(Genel.DsKontrol(&t, dksEditInsert));
    t.Append();
    EXPECT_TRUE(Genel.DsKontrol(&t, dksInsert));
    EXPECT_FALSE(Genel.DsKontrol(&t, dksEdit));
    EXPECT_TRUE(Genel.DataSetDeleteEditKontrol(&t, nullptr)); // insert does not count
    // Cancelling drops the appended record, and the count is back to 1.
    Genel.DsCancel(&t);
    EXPECT_EQ(t.RecordCount(), 1);
    t.Edit();
    t.FieldByName("ADI")->SetAsString("b");
    // Editing counts as unfinished. The call returns false and shows the message checked next.
    EXPECT_FALSE(Genel.DataSetDeleteEditKontrol(&t, nullptr));
    EXPECT_EQ(presenter.Texts, QStringList{"Öncelikle kaydı tamamlayınız."});
    Genel.DsPost(&t);
    EXPECT_EQ(t.FieldByName("ADI")->AsString(), "b");
    Genel.DsPost(&t); // nothing to post
}

TEST_F(GenelRecords, DetailRowsGoAndQuestionsComeBack) {
    TQzMemoryData t;
    Fill(t, {"a", "b", "c"});
    bool askedDuringDelete = true;
    // Stays true only if SoruSor was on during every delete.
    t.BeforeDelete = [&](TDataSet*) { askedDuringDelete = askedDuringDelete && Genel.SoruSor; };
    Genel.DetayDsTemizle(&t, true);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(askedDuringDelete);
    EXPECT_TRUE(Genel.SoruSor);
    // Turned off by hand, to show the next call switches it back on.
    Genel.SoruSor = false;
    Genel.DetayDsTemizle(&t, true); // empty: nothing deleted, questions still back on
    EXPECT_TRUE(Genel.SoruSor);
}

TEST_F(GenelRecords, LocateRestoresAfterScrollAndCallsItOnce) {
    TQzMemoryData t;
    Fill(t, {"a", "b", "c"});
    int calls = 0;
    t.AfterScroll = [&](TDataSet*) { ++calls; };
    // Found: the cursor moves to record 3, and AfterScroll runs once.
    EXPECT_TRUE(Genel.DsLocate(&t, "ADI", {"c"}, false));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(calls, 1);
    // The search fails, yet AfterScroll is still called once.
    EXPECT_FALSE(Genel.DsLocate(&t, "ADI", {"C"}, false)); // case matters
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(t.AfterScroll.Assigned());
    // Several fields are separated by ';', and the values follow the same order.
    EXPECT_TRUE(Genel.DsLocate(&t, "ID;ADI", {2, "b"}, false));
    EXPECT_EQ(t.RecNo(), 2);
    // An unknown field throws, and the handler is still in place afterwards.
    EXPECT_THROW(Genel.DsLocate(&t, "YOK", {1}, false), EDatabaseError);
    EXPECT_TRUE(t.AfterScroll.Assigned());

    // Walks: the handler is off while the loop runs and comes back, called once.
    TDataSetNotifyEvent saved = t.AfterScroll;
    Genel.DataSetFirstBasla(&t, true);
    // A second call does not deepen the state: the one Bitir below still enables the controls
    // again.
    Genel.DataSetFirstBasla(&t, true);
    EXPECT_FALSE(t.AfterScroll.Assigned());
    EXPECT_TRUE(t.ControlsDisabled());
    calls = 0;
    Genel.DataSetFirstBitir(&t, saved, true);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t.ControlsDisabled());
}

TEST_F(GenelRecords, AssignCopiesSameNamedWritableFields) {
    TQzMemoryData source, dest;
    AddField(source, "ID", TFieldType::ftLargeint);
    AddField(source, "ADI", TFieldType::ftString, 40);
    AddField(source, "TARIH", TFieldType::ftDateTime);
    Fill(source, {"a"});
    AddField(dest, "adi", TFieldType::ftString, 40);
    AddField(dest, "ID", TFieldType::ftLargeint)->ReadOnly = true;
    AddField(dest, "TARIH", TFieldType::ftTimeStamp);
    dest.Open();
    source.Edit();
    // The zero date on the source makes the zero-date rule visible.
    source.FieldByName("TARIH")->SetAsDateTime(0);

    // The target is in browse state, so nothing is copied and no record is made.
    Genel.AssignDsRecord(&source, &dest, {}); // browse: nothing
    EXPECT_TRUE(dest.IsEmpty());
    dest.Append();
    dest.FieldByName("TARIH")->SetAsDateTime(EncodeDate(2024, 3, 5));
    // Names match regardless of case ("ADI" fills "adi"), the read-only ID is skipped, and the
    // zero date does not replace 5 March.
    Genel.AssignDsRecord(&source, &dest, {});
    EXPECT_EQ(dest.FieldByName("adi")->AsString(), "a");
    EXPECT_TRUE(dest.FieldByName("ID")->IsNull());
    EXPECT_EQ(dest.FieldByName("TARIH")->AsDateTime(),
              EncodeDate(2024, 3, 5)); // a zero date never overwrites
    dest.FieldByName("adi")->SetAsString("x");
    Genel.AssignDsRecord(&source, &dest, {"adi"});
    EXPECT_EQ(dest.FieldByName("adi")->AsString(), "a"); // the exclusion is case-sensitive
    dest.FieldByName("adi")->SetAsString("x");
    // Only "ADI", the source's spelling, excludes the field here.
    Genel.AssignDsRecord(&source, &dest, {"ADI"});
    EXPECT_EQ(dest.FieldByName("adi")->AsString(), "x");
}

TEST_F(GenelRecords, DuplicateLeavesTheCopyInInsert) {
    TQzMemoryData t;
    Fill(t, {"a", "b"});
    t.Last();
    // The current record, "b", is copied into a new record with ID left out.
    Genel.DuplicateDsRecord(&t, {"ID"});
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(t.FieldByName("ID")->IsNull());
    EXPECT_EQ(t.FieldByName("ADI")->AsString(), "b");
}

TEST_F(GenelRecords, CloneIntoANewTableOrAnExistingOne) {
    TQzMemoryData source;
    Fill(source, {"a", "b", "c"});
    source.FieldByName("ADI")->SetDisplayLabel("Adı");
    source.RecNo(); // position 1
    source.Next();
    // A null target makes the helper build and return a new table, owned here. With ID excluded,
    // only ADI is left.
    std::unique_ptr<TDataSet> copy(
        Genel.DataSetClone(&source, nullptr, true, false, {"ID"}, {}, [](bool& Accept, TDataSet* Ds) {
            // The filter turns away "b", so the copy keeps "a" and "c" and ends on its first
            // record.
            Accept = Ds->FieldByName("ADI")->AsString() != "b";
        }));
    ASSERT_EQ(copy->FieldCount(), 1);
    EXPECT_EQ(copy->Fields()[0]->DisplayLabel(), "Adı");
    EXPECT_EQ(ColumnTexts(*copy, "ADI"), (QStringList{"a", "c"}));
    EXPECT_EQ(copy->RecNo(), 1);
    EXPECT_EQ(source.RecNo(), 2); // back where it was
    EXPECT_FALSE(source.ControlsDisabled());

    TQzMemoryData target;
    Fill(target, {});
    // The source is back on record 2, so the new target record gets ID 2 and ADI "b".
    Genel.DataSetClone(&source, &target, false, false, {}, {}, {});
    EXPECT_EQ(target.State(), TDataSetState::dsInsert); // an empty target gets a new record, not posted
    target.Post();
    source.Last();
    // With the fourth flag true, the current target record is edited and posted. ADI becomes "c"
    // while the excluded ID stays 2.
    Genel.DataSetClone(&source, &target, false, true, {"ID"}, {}, {});
    EXPECT_EQ(ColumnTexts(target, "ADI"), QStringList{"c"}); // edits the current record and posts
    EXPECT_EQ(ColumnTexts(target, "ID"), QStringList{"2"});
}

TEST_F(GenelRecords, DistinctValuesForAnInList) {
    TQzMemoryData t;
    Fill(t, {"Ankara", "", "ankara", "O'Neil", "Bursa"});
    t.Last();
    // The empty value is skipped, and "ankara" is dropped as a case-insensitive repeat of
    // "Ankara". The first-seen order is kept.
    EXPECT_EQ(Genel.QzSQLListFunc(&t, "ADI", false), "Ankara,O'Neil,Bursa");
    // Quoted mode wraps each value in single quotes and doubles any quote inside.
    EXPECT_EQ(Genel.QzSQLListFunc(&t, "ADI", true), "'Ankara','O''Neil','Bursa'");
    // The cursor returns to record 5, where it was before the call.
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_THROW(Genel.QzSQLListFunc(&t, "YOK", false), EDatabaseError);

    TQzMemoryData empty;
    Fill(empty, {"", ""});
    // When every value is empty, "-1" stands for the whole list, quoted in quoted mode.
    EXPECT_EQ(Genel.QzSQLListFunc(&empty, "ADI", false), "-1");
    EXPECT_EQ(Genel.QzSQLListFunc(&empty, "ADI", true), "'-1'");
}

TEST_F(GenelRecords, DistinctValuesStopAt1300AndSaySo) {
    TempFolder temp;
    // Moves the program folder to a temporary path, so the error log is written there.
    Genel.ProgramFolder = temp.Path();
    TQzMemoryData t;
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << QString::number(i);
    Fill(t, names);
    const QStringList values = Genel.QzSQLListFunc(&t, "ADI", false).split(',');
    ASSERT_EQ(values.size(), 1300);
    // The first 1300 values are kept in table order, so the last one is "1299".
    EXPECT_EQ(values.last(), "1299");
    QFile log(Genel.IniDizini() + "Error.Log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains("1300")) << "the cut is logged";
}

TEST_F(GenelRecords, UnicodeFieldsReplaceStringFieldsInPlace) {
    TComponent form;
    TQzMemoryData* memory = new TQzMemoryData(&form);
    std::unique_ptr<TQzMemoryData> owned(memory);
    TField* adi = AddField(*memory, "ADI", TFieldType::ftString, 30);
    adi->SetDisplayLabel("Adı");
    adi->ReadOnly = true;
    adi->Tag = 7;
    int changes = 0;
    adi->OnChange = [&](TField*) { ++changes; };
    AddField(*memory, "NOT", TFieldType::ftMemo);
    AddField(*memory, "ID", TFieldType::ftInteger);

    // With false, the fields are left as they are.
    Genel.FieldToUnicode(&form, false); // the database is not Unicode: nothing
    EXPECT_EQ(memory->FieldByName("ADI")->DataType(), TFieldType::ftString);

    // Each string field is replaced by a wide string at the same index, keeping its size, label,
    // read-only flag, tag, owner and change handler. Memo becomes wide memo, and the integer field
    // is untouched.
    Genel.FieldToUnicode(&form, true);
    TField* wide = memory->FieldByName("ADI");
    EXPECT_EQ(wide->DataType(), TFieldType::ftWideString);
    EXPECT_EQ(wide->Index(), 0);
    EXPECT_EQ(wide->Size(), 30);
    EXPECT_EQ(wide->DisplayLabel(), "Adı");
    EXPECT_TRUE(wide->ReadOnly);
    EXPECT_EQ(wide->Tag, 7);
    EXPECT_EQ(wide->Owner(), &form);
    EXPECT_EQ(memory->FieldByName("NOT")->DataType(), TFieldType::ftWideMemo);
    EXPECT_EQ(memory->FieldByName("ID")->DataType(), TFieldType::ftInteger);
    memory->Open();
    memory->Append();
    // Read-only is carried over, so it is cleared before writing. The carried-over OnChange then
    // fires once.
    wide->ReadOnly = false;
    wide->SetAsString("Işık");
    EXPECT_EQ(changes, 1);

    // A memory table with records keeps its fields.
    memory->Post();
    TComponent form2;
    std::unique_ptr<TQzMemoryData> filled(new TQzMemoryData(&form2));
    Fill(*filled, {"a"});
    TField* kept = filled->FieldByName("ADI");
    // This table already has a record, so the same field object stays with its string type.
    Genel.FieldToUnicode(&form2, true);
    EXPECT_EQ(filled->FieldByName("ADI"), kept);
    EXPECT_EQ(kept->DataType(), TFieldType::ftString);
}

TEST_F(GenelRecords, BlobBlocksNeedBothMarkers) {
    TQzMemoryData t;
    TField* blob = AddField(t, "AYAR", TFieldType::ftMemo);
    t.Open();
    t.Append();
    blob->SetAsString("x\r\n<[Liste]>\r\nA\r\nB\r\n</[LISTE]>\r\ny");
    // Marker names match regardless of case. The lines between the markers come back without their
    // final line break.
    EXPECT_EQ(Genel.BlobGetPart(blob, "liste"), "A\r\nB");
    EXPECT_EQ(Genel.BlobGetPart(blob, "Yok"), "");
    blob->SetAsString("A\r\nB\r\n</[Liste]>");
    EXPECT_EQ(Genel.BlobGetPart(blob, "Liste"), ""); // no opening marker: no block
    blob->SetAsString("</[Liste]>\r\n<[Liste]>\r\nA");
    // A closing marker that comes before the opening one gives no block.
    EXPECT_EQ(Genel.BlobGetPart(blob, "Liste"), "");
    blob->SetAsString("<[Liste]>\r\n</[Liste]>");
    EXPECT_EQ(Genel.BlobGetPart(blob, "Liste"), "");
    t.Post();

    blob->DataSet()->First();
    // The table goes into edit. "\n" becomes "\r\n", and the block ends with its own line break.
    Genel.BlobSetPart(blob, "Liste", "C\nD");
    EXPECT_EQ(t.State(), TDataSetState::dsEdit);
    EXPECT_EQ(blob->AsString(), "<[Liste]>\r\nC\r\nD\r\n</[Liste]>\r\n");
    Genel.BlobSetPart(blob, "Diger", "E");
    // Replacing Liste after adding Diger leaves both blocks, with Diger first in the text.
    Genel.BlobSetPart(blob, "Liste", "F");
    EXPECT_EQ(blob->AsString(), "<[Diger]>\r\nE\r\n</[Diger]>\r\n<[Liste]>\r\nF\r\n</[Liste]>\r\n");
    EXPECT_EQ(Genel.BlobGetPart(blob, "Diger"), "E");
}

// ---- keyed records on Firebird ----

const char* const RecordsSchema = R"(
CREATE TABLE CARI (BLKODU BIGINT NOT NULL PRIMARY KEY, ADI VARCHAR(40), AKTIF INTEGER);
COMMIT;
INSERT INTO CARI VALUES (10, 'Ankara', 1);
INSERT INTO CARI VALUES (20, 'Bursa', 0);
INSERT INTO CARI VALUES (30, 'Ceyhan', 1);
INSERT INTO CARI VALUES (5000000000, 'Düzce', 1);
COMMIT;
)";

class GenelKeyedRecords : public GenelRecords {
protected:
    // Every test gets a new Firebird file and an edit query keyed on the BLKODU parameter. One
    // key, 5000000000, needs more than 32 bits.
    void SetUp() override {
        ConnectFirebirdFile(db, temp.File("r.fdb"), true);
        RunScript(db, QString::fromUtf8(RecordsSchema));
        edit = Genel.QueryCreate(&db, QString(), false, nullptr);
        edit->SQL().SetText("SELECT BLKODU, ADI FROM CARI WHERE BLKODU = :BLKODU");
    }
    // Reads the key of the record the edit query is showing.
    qint64 Key() { return edit->FieldByName("BLKODU")->AsLargeInt(); }

    TempFolder temp;
    TConnection db;
    std::unique_ptr<TQzAdQuery> edit;
    // The actions of the form's navigator, compared by identity.
    int first, last, prior, next;
};

TEST_F(GenelKeyedRecords, ReopenWithKeys) {
    // The values fill the parameters in order and the query is reopened. The result says whether a
    // row came back: 20 does, 99 does not.
    EXPECT_TRUE(Genel.DataSetAcInt(edit.get(), {20}));
    EXPECT_EQ(edit->FieldByName("ADI")->AsString(), "Bursa");
    EXPECT_FALSE(Genel.DataSetAcInt(edit.get(), {99}));
    EXPECT_TRUE(Genel.DataSetAcInt(edit.get(), {QVariant::fromValue<qlonglong>(5000000000)}));
    EXPECT_TRUE(Genel.DataSetAcInt(edit.get(), {})); // parameters kept
    EXPECT_EQ(Key(), 5000000000);
    // Two values for a query with one parameter throw.
    EXPECT_THROW(Genel.DataSetAcInt(edit.get(), {1, 2}), EDatabaseError);

    int opens = 0;
    edit->AfterOpen = [&](TDataSet*) { ++opens; };
    // With false, the query is not reopened when it already shows that key, so AfterOpen does not
    // run. Passing true forces the reopen.
    EXPECT_TRUE(Genel.DataSetAcIntA(edit.get(), {QVariant::fromValue<qlonglong>(5000000000)}, false));
    EXPECT_EQ(opens, 0); // already on that key
    EXPECT_TRUE(Genel.DataSetAcIntA(edit.get(), {10}, false));
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(Genel.DataSetAcIntA(edit.get(), {10}, true));
    EXPECT_EQ(opens, 2);

    TQzIBQuery ib;
    ib.SetConnection(&db);
    ib.SQL().SetText("SELECT BLKODU FROM CARI WHERE BLKODU = :K");
    // A signed char value is accepted as a key as well.
    EXPECT_TRUE(Genel.DataSetAcIntIB(&ib, {QVariant::fromValue<signed char>(30)}));
    EXPECT_EQ(ib.Fields()[0]->AsLargeInt(), 30);

    Genel.DataSetAcInt(edit.get(), {20});
    db.ExecSQL("UPDATE CARI SET ADI = 'Bolu' WHERE BLKODU = 20");
    // Reopens on the same key, so the change made behind the query shows up.
    Genel.DataSetYenile(edit.get());
    EXPECT_EQ(edit->FieldByName("ADI")->AsString(), "Bolu");
}

TEST_F(GenelKeyedRecords, PriorNextAsksTheTable) {
    Genel.DataSetAcInt(edit.get(), {10});
    // With no list, the neighbouring key is taken from the table itself, with EkSart added to the
    // condition.
    auto step = [&](const void* Sender, const QString& EkSart = {}) {
        Genel.DsPriorNext(nullptr, edit.get(), Sender, &first, &last, &prior, &next, nullptr, nullptr, "CARI",
                          "BLKODU", EkSart);
        return Key();
    };
    EXPECT_EQ(step(&next), 20);
    // From 20, the next active row is 30.
    EXPECT_EQ(step(&next, "AND AKTIF=1"), 30);
    EXPECT_EQ(step(&last), 5000000000);
    EXPECT_TRUE(presenter.Texts.isEmpty());
    // Already on the last key, the record stays and the last-record message is shown.
    EXPECT_EQ(step(&next), 5000000000);
    EXPECT_EQ(presenter.Texts, QStringList{"Şu an son kayıttasınız."});
    // Prior from 5000000000 is 30 by key order, with no extra condition.
    EXPECT_EQ(step(&prior), 30);
    EXPECT_EQ(step(&first), 10);
    EXPECT_EQ(step(&prior), 10);
    EXPECT_EQ(presenter.Texts.last(), "Şu an ilk kayıttasınız.");

    edit->Edit();
    // While editing, the walk does not move and the finish-the-record message is shown.
    EXPECT_EQ(step(&next), 10);
    EXPECT_EQ(presenter.Texts.last(), "Öncelikle kaydı tamamlayınız.");
    edit->Cancel();
    // A table name with an alias is turned down with EDatabaseError.
    EXPECT_THROW(Genel.DsPriorNext(nullptr, edit.get(), &next, &first, &last, &prior, &next, nullptr, nullptr,
                                   "CARI C", "BLKODU", ""),
                 EDatabaseError);
}

TEST_F(GenelKeyedRecords, PriorNextFollowsTheList) {
    TComponent form;
    // The list is owned by form and holds the four keys in order.
    auto list = Genel.QueryCreate(&db, "SELECT BLKODU FROM CARI ORDER BY BLKODU", false, &form);
    // 20 is in the list but no longer in the table: the walk passes over it.
    db.ExecSQL("DELETE FROM CARI WHERE BLKODU = 20");
    list->Locate("BLKODU", 10);
    Genel.DataSetAcInt(edit.get(), {10});
    auto step = [&](const void* Sender) {
        Genel.DsPriorNext(list.get(), edit.get(), Sender, &first, &last, &prior, &next, nullptr, nullptr,
                          "CARI", "BLKODU", "");
        return Key();
    };
    // From 10 the list's next row is 20, which is gone from the table, so the walk goes on to 30.
    EXPECT_EQ(step(&next), 30);
    EXPECT_EQ(step(&next), 5000000000);
    EXPECT_EQ(step(&next), 5000000000);
    EXPECT_EQ(presenter.Texts, QStringList{"Şu an son kayıttasınız."});
    EXPECT_EQ(step(&first), 10);
    EXPECT_EQ(step(&prior), 10);
    EXPECT_EQ(presenter.Texts.last(), "Şu an ilk kayıttasınız.");
    // The last list row is gone too: the form goes back to the record it showed.
    db.ExecSQL("DELETE FROM CARI WHERE BLKODU = 5000000000");
    // Both 20 and 5000000000 are gone. The form falls back to 10, and the list cursor returns to
    // 10 as well.
    EXPECT_EQ(step(&last), 10);
    EXPECT_EQ(list->FieldByName("BLKODU")->AsLargeInt(), 10);
}

TEST_F(GenelKeyedRecords, AKeyThatIsNoNumberIsAClearError) {
    TComponent form;
    std::unique_ptr<TQzMemoryData> list(new TQzMemoryData(&form));
    AddField(*list, "BLKODU", TFieldType::ftString, 10);
    list->Open();
    list->AppendRecord({"10"});
    list->AppendRecord({"on bir"});
    list->First();
    Genel.DataSetAcInt(edit.get(), {10});
    // "on bir" is no number, so EConvertError is thrown and the edit query stays on 10.
    EXPECT_THROW(Genel.DsPriorNext(list.get(), edit.get(), &next, &first, &last, &prior, &next, nullptr,
                                   nullptr, "CARI", "BLKODU", ""),
                 EConvertError);
    EXPECT_EQ(Key(), 10);
    EXPECT_THROW(Genel.DsPriorNext(nullptr, edit.get(), &next, &first, &last, &prior, &next, nullptr, nullptr,
                                   "CARI", "YOK", ""),
                 EDatabaseError); // no such key field
}

TEST_F(GenelKeyedRecords, DeleteThroughScriptsCommitsOrRollsBackBoth) {
    TempFolder temp2;
    TConnection other;
    ConnectFirebirdFile(other, temp2.File("o.fdb"), true);
    RunScript(other,
              "CREATE TABLE HAREKET (CARIKODU BIGINT); COMMIT; INSERT INTO HAREKET VALUES (10); COMMIT;");
    Genel.DataSetAcInt(edit.get(), {10});

    TStringList bad({"DELETE FROM CARI WHERE BLKODU = 10"}), badOther({"DELETE FROM NOWHERE"});
    // The script on the second connection fails, so both are rolled back. The query stays open and
    // row 10 is still in CARI.
    EXPECT_THROW(Genel.DsKayitSil(edit.get(), &db, &other, &bad, &badOther), EDatabaseError);
    EXPECT_TRUE(edit->Active());
    EXPECT_EQ(db.ExecSQLScalar("SELECT COUNT(*) FROM CARI WHERE BLKODU = 10").toInt(), 1);

    TStringList ok({"DELETE FROM CARI WHERE BLKODU = 10"}),
        okOther({"DELETE FROM HAREKET WHERE CARIKODU = 10"});
    // Both scripts succeed and both connections commit, after which the edit query is closed.
    Genel.DsKayitSil(edit.get(), &db, &other, &ok, &okOther);
    EXPECT_FALSE(edit->Active());
    TConnection check;
    // A fresh connection shows that the delete was committed, not just visible inside its own
    // transaction.
    ConnectFirebirdFile(check, temp.File("r.fdb"));
    EXPECT_EQ(check.ExecSQLScalar("SELECT COUNT(*) FROM CARI WHERE BLKODU = 10").toInt(), 0);
    other.Close();
    ConnectFirebirdFile(other, temp2.File("o.fdb"));
    EXPECT_EQ(other.ExecSQLScalar("SELECT COUNT(*) FROM HAREKET").toInt(), 0);
}

TEST_F(GenelKeyedRecords, ActiveAssignFillsANewRecordFromAStatement) {
    TQzMemoryData t;
    AddField(t, "BLKODU", TFieldType::ftLargeint);
    AddField(t, "ADI", TFieldType::ftString, 40);
    t.Open();
    // The statement's row is copied into a new record left in insert, with BLKODU excluded and so
    // null.
    Genel.ActiveAssignDsRecord(&db, &t, "SELECT BLKODU, ADI FROM CARI WHERE BLKODU = 30", {"BLKODU"});
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(t.FieldByName("BLKODU")->IsNull());
    EXPECT_EQ(t.FieldByName("ADI")->AsString(), "Ceyhan");
}

} // namespace
