/*
 * Exercises TQzMemoryData, the in-memory table, with no server: each test builds its columns with
 * AddField, opens the table, then drives the cursor, the field setters and the handlers, and
 * compares ColumnTexts and field readings with fixed expectations. The CariTable fixture shares a
 * three-row table whose third row has Null amount and date, so the null, locate and index cases
 * come from one setup. Observers hang on a TDataSource, either a RecordingLink that lists the
 * events it heard or TFieldDataLink objects that stand for a control holding a typed value. Texts
 * follow the Turkish collation and the comma decimal texts of the process settings.
 */
#include "data/db/collation.h"
#include "data/db/qz_memory_data.h"
#include "db_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using enum TFieldType;

// The name is set before SetDataSet binds the field, because binding needs a column of that name,
// as the stray NONE field at the end of the replacement test shows; size 0 suits types that take
// no size.
TField* AddField(TDataSet& ds, const QString& name, TFieldType type, int size = 0,
                 TFieldKind kind = TFieldKind::fkData) {
    TField* f = NewField(type);
    f->SetFieldName(name);
    f->SetSize(size);
    f->SetFieldKind(kind);
    f->SetDataSet(&ds);
    return f;
}

// CARI: ID, AD, TUTAR, TARIH with three rows.
struct CariTable : ::testing::Test {
    TQzMemoryData mem;
    void SetUp() override {
        mem.SetName(QStringLiteral("Cari"));
        AddField(mem, QStringLiteral("ID"), ftInteger);
        AddField(mem, QStringLiteral("AD"), ftString, 20);
        AddField(mem, QStringLiteral("TUTAR"), ftFloat);
        AddField(mem, QStringLiteral("TARIH"), ftDate);
        mem.Open();
        // Row 2's name starts with the dotted capital İ and holds an apostrophe; row 3 has a
        // lower-case name and Null for TUTAR and TARIH, which the null, locate and index tests
        // rely on.
        mem.AppendRecord({1, QStringLiteral("Ankara"), 10.5, QDate(2024, 1, 2)});
        mem.AppendRecord({2, QStringLiteral("İstanbul'da"), 1234.5, QDate(2024, 2, 3)});
        mem.AppendRecord({3, QStringLiteral("izmir"), QVariant(), QVariant()});
    }
};

} // namespace

TEST_F(CariTable, CursorWalksRowsWithBofEofAndRecNo) {
    EXPECT_EQ(mem.RecordCount(), 3);
    mem.First();
    EXPECT_TRUE(mem.Bof());
    EXPECT_EQ(mem.RecNo(), 1);
    // Prior at the first row only sets Bof and leaves RecNo at 1; Next at the last row likewise
    // only keeps Eof.
    mem.Prior();
    EXPECT_TRUE(mem.Bof());
    EXPECT_EQ(mem.RecNo(), 1);
    mem.Next();
    EXPECT_FALSE(mem.Bof());
    // Field names are found whatever their case.
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ad"))->AsString(), QStringLiteral("İstanbul'da"));
    mem.Last();
    EXPECT_TRUE(mem.Eof());
    EXPECT_EQ(mem.RecNo(), 3);
    mem.Next();
    EXPECT_TRUE(mem.Eof());
    EXPECT_EQ(mem.RecNo(), 3);
    mem.SetRecNo(2);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"1", "2", "3"}));
    // ColumnTexts walks every row yet puts the cursor back on record 2.
    EXPECT_EQ(mem.RecNo(), 2); // the walk put the cursor back
    EXPECT_THROW(mem.FieldByName(QStringLiteral("NONE")), EDatabaseError);
}

TEST_F(CariTable, NullIsNotEmptyAndOldValueKeepsTheRowBeforeTheEdit) {
    mem.Last();
    TField* ad = mem.FieldByName(QStringLiteral("AD"));
    TField* tutar = mem.FieldByName(QStringLiteral("TUTAR"));
    EXPECT_TRUE(tutar->IsNull());
    EXPECT_FALSE(tutar->Value().isValid());
    // A setter needs Edit or Append first; in browse state it throws.
    EXPECT_THROW(ad->SetAsString(QStringLiteral("x")), EDatabaseError); // browse state
    mem.Edit();
    // An empty string is a value, not Null, while OldValue still gives the text the row had before
    // Edit.
    ad->SetAsString(QString());
    EXPECT_FALSE(ad->IsNull());
    EXPECT_EQ(ad->Value(), QVariant(QString()));
    EXPECT_EQ(ad->OldValue(), QVariant(QStringLiteral("izmir")));
    tutar->SetAsString(QStringLiteral("1234,5")); // the Turkish texts of the process settings
    EXPECT_DOUBLE_EQ(tutar->AsFloat(), 1234.5);
    mem.Post();
    EXPECT_FALSE(ad->IsNull());
    mem.Edit();
    ad->Clear();
    EXPECT_TRUE(ad->IsNull());
    // Cancel brings back the posted empty string, so Clear's Null does not outlive the edit.
    mem.Cancel();
    EXPECT_EQ(ad->Value(), QVariant(QString()));
    mem.Append();
    // A new row has no old values, and cancelling it leaves the three rows.
    EXPECT_TRUE(mem.FieldByName(QStringLiteral("ID"))->OldValue().isNull());
    mem.Cancel();
    EXPECT_EQ(mem.RecordCount(), 3);
}

TEST_F(CariTable, LocateOverSeveralFieldsWithOptions) {
    struct Case {
        QString Fields;
        QVariant Values;
        TLocateOptions Options;
        int Found; // ID, 0 when not found
    };
    const Case cases[] = {
        {QStringLiteral("AD"), QStringLiteral("izmir"), {}, 3},
        {QStringLiteral("AD"), QStringLiteral("IZMIR"), {}, 0},
        {QStringLiteral("AD"), QStringLiteral("İZMİR"), loCaseInsensitive, 3},
        {QStringLiteral("AD"), QStringLiteral("IZMIR"), loCaseInsensitive,
         0}, // Turkish: I is the capital of ı
        {QStringLiteral("AD"), QStringLiteral("İst"), loPartialKey, 2},
        {QStringLiteral("ID;AD"), QVariantList{2, QStringLiteral("İstanbul'da")}, {}, 2},
        {QStringLiteral("ID;AD"), QVariantList{1, QStringLiteral("İstanbul'da")}, {}, 0},
        {QStringLiteral("TUTAR"), QVariant(), {}, 3}, // Null finds Null
        {QStringLiteral("TARIH"), QDate(2024, 2, 3), {}, 2},
        {QStringLiteral("TUTAR"), QStringLiteral("10,5"), {}, 1},
    };
    for (const Case& c : cases) {
        // Every case starts on record 2, so a miss shows as the cursor staying on ID 2.
        mem.SetRecNo(2);
        const bool found = mem.Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.Found != 0) << c.Fields.toStdString();
        EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), found ? c.Found : 2)
            << c.Fields.toStdString();
    }
    mem.SetRecNo(2);
    // Lookup reads ID 3's AD without moving the cursor.
    EXPECT_EQ(mem.Lookup(QStringLiteral("ID"), 3, QStringLiteral("AD")), QVariant(QStringLiteral("izmir")));
    EXPECT_EQ(mem.RecNo(), 2);
}

TEST_F(CariTable, BookmarksSurviveInsertsAndDeletesElsewhere) {
    mem.SetRecNo(2);
    const TBookmark two = mem.GetBookmark();
    mem.First();
    mem.Insert(); // before the first row
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(0);
    mem.Post();
    mem.Last();
    const TBookmark three = mem.GetBookmark();
    mem.Delete(); // the last row
    mem.First();
    mem.Delete(); // the row inserted above
    // Trace: 1,2,3 becomes 0,1,2,3 after the insert, then 0,1,2 and 1,2 after the deletes; the
    // bookmark on ID 2 still holds and lands on record 2, while the one on the deleted ID 3 is
    // invalid and GotoBookmark on it throws.
    EXPECT_TRUE(mem.BookmarkValid(two));
    EXPECT_FALSE(mem.BookmarkValid(three));
    mem.GotoBookmark(two);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    EXPECT_EQ(mem.RecNo(), 2);
    EXPECT_THROW(mem.GotoBookmark(three), EDatabaseError);
}

TEST_F(CariTable, EmptySortAndCopyToAndFromOtherTables) {
    // Texts order by the Turkish collation, case aside: "İstanbul" (a capital i) comes before "izmir".
    mem.SortOnFields(QStringLiteral("AD"), true, true);
    // The expected 3,2,1 lists izmir, İstanbul'da and Ankara, the collation order from the top
    // down.
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"3", "2", "1"}));
    // Set after the sort to show that LoadFromDataSet copies Origin along with the size 20.
    mem.FieldByName(QStringLiteral("AD"))->Origin = QStringLiteral("CARI.ADI");

    TQzMemoryData copy;
    EXPECT_EQ(copy.LoadFromDataSet(&mem), 3);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("AD"))->Origin, QStringLiteral("CARI.ADI"));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("AD"))->Size(), 20);
    EXPECT_EQ(ColumnTexts(copy, QStringLiteral("AD")), ColumnTexts(mem, QStringLiteral("AD")));

    TQzMemoryData other;
    AddField(other, QStringLiteral("AD"), ftString, 20);
    AddField(other, QStringLiteral("EXTRA"), ftInteger);
    other.Open();
    // Copies the first two rows in the current sorted order, matching columns by name; EXTRA has
    // no source column and stays Null.
    EXPECT_EQ(mem.SaveToDataSet(&other, 2), 2);
    EXPECT_EQ(ColumnTexts(other, QStringLiteral("AD")), (QStringList{"izmir", "İstanbul'da"}));
    EXPECT_TRUE(other.FieldByName(QStringLiteral("EXTRA"))->IsNull());

    mem.EmptyTable();
    EXPECT_TRUE(mem.IsEmpty());
    EXPECT_EQ(mem.RecordCount(), 0);
    EXPECT_TRUE(mem.Bof() && mem.Eof());
    // The copy holds rows of its own, so emptying mem leaves its 3 rows.
    EXPECT_EQ(copy.RecordCount(), 3);
}

TEST_F(CariTable, IndexKeepsTheOrderAndFindsKeys) {
    // Descending on TUTAR gives 1234.5 (ID 2), 10.5 (ID 1), then the Null of ID 3.
    mem.AddIndex(QStringLiteral("IX_TUTAR"), QStringLiteral("TUTAR"), ixDescending);
    mem.SetIndexName(QStringLiteral("IX_TUTAR"));
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")),
              (QStringList{"2", "1", "3"})); // Null last when descending
    mem.Append();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    mem.FieldByName(QStringLiteral("TUTAR"))->SetAsFloat(100);
    mem.Post();
    // The new 100 sorts between 1234.5 and 10.5, so it lands on record 2.
    EXPECT_EQ(mem.RecNo(), 2); // the new row went where the index wants it, and the cursor with it
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"2", "4", "1", "3"}));
    // FindKey searches the active index's field, here TUTAR, and lands on ID 1.
    EXPECT_TRUE(mem.FindKey({10.5}));
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    mem.SetIndexFieldNames(QStringLiteral("AD:N"));
    // Under AD:N the new row 4, which has no AD, comes first, then Ankara, İstanbul'da and izmir.
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"4", "1", "2", "3"})); // Null first
}

TEST(MemoryFields, ReplacedAtTheSameIndexWhileOpenTellTheObservers) {
    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftInteger);
    AddField(mem, QStringLiteral("KAYIT"), ftTimeStamp);
    AddField(mem, QStringLiteral("ACIKLAMA"), ftString, 5);
    mem.Open();
    mem.AppendRecord({1, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QStringLiteral("kısa")});
    TDataSource source;
    source.SetDataSet(&mem);
    RecordingLink link(&source);

    // A time stamp shown as a date, and a text field widened, each under its old name and place.
    for (auto [name, type, size] : {std::tuple{QStringLiteral("KAYIT"), ftDate, 0},
                                    std::tuple{QStringLiteral("ACIKLAMA"), ftString, 40}}) {
        TField* old = mem.FieldByName(name);
        // The index and display label are read before the old field is deleted, as nothing of it
        // may be used afterwards; the replacement takes the same name and is bound before SetIndex
        // moves it back to that place.
        const int index = old->Index();
        TField* replacement = NewField(type);
        replacement->SetSize(size);
        replacement->SetDisplayLabel(old->DisplayLabel());
        delete old;
        replacement->SetFieldName(name);
        replacement->SetDataSet(&mem);
        replacement->SetIndex(index);
    }
    EXPECT_EQ(mem.Fields()[1]->DataType(), ftDate);
    EXPECT_EQ(mem.Fields()[2]->Size(), 40);
    // The stored time stamp, read through the new date field, gives only its date, shown as
    // 05.03.2024.
    EXPECT_EQ(mem.Fields()[1]->Value(), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(mem.Fields()[1]->DisplayText(), QStringLiteral("05.03.2024"));
    // The swap reaches the link as a layout event.
    EXPECT_TRUE(link.Events.contains(QStringLiteral("layout")));
    mem.Edit();
    // 28 characters, too many for the old size 5 and within the new 40.
    mem.Fields()[2]->SetAsString(QStringLiteral("artık daha uzun bir açıklama"));
    mem.Post();
    EXPECT_EQ(mem.Fields()[2]->AsString(), QStringLiteral("artık daha uzun bir açıklama"));
    // A field that no column carries cannot be bound.
    TField* stray = NewField(ftInteger);
    stray->SetFieldName(QStringLiteral("NONE"));
    EXPECT_THROW(stray->SetDataSet(&mem), EDatabaseError);
    // Refused, the field stays unbound and is freed here.
    delete stray;
}

TEST(MemoryFields, TextsFormatsAndChainedHandlers) {
    TQzMemoryData mem;
    TField* tutar = AddField(mem, QStringLiteral("TUTAR"), ftFloat);
    TField* aktif = AddField(mem, QStringLiteral("AKTIF"), ftBoolean);
    TField* notlar = AddField(mem, QStringLiteral("NOTLAR"), ftMemo);
    TField* kod = AddField(mem, QStringLiteral("KOD"), ftString, 10);
    mem.Open();
    mem.AppendRecord({1234.5, true, QVariant(), QStringLiteral("a")});
    tutar->DisplayFormat = QStringLiteral(",0.00");
    // Grouping with two decimals under the comma settings shows 1234.5 as 1.234,50.
    EXPECT_EQ(tutar->DisplayText(), QStringLiteral("1.234,50"));
    EXPECT_EQ(tutar->Text(), QStringLiteral("1.234,50")); // no edit format: the display format
    tutar->EditFormat = QStringLiteral("0.00");
    // The edit format has no grouping, so Text gives 1234,50.
    EXPECT_EQ(tutar->Text(), QStringLiteral("1234,50"));
    // A float field takes the comma, its decimal mark, but not a letter.
    EXPECT_TRUE(tutar->IsValidChar(QLatin1Char(',')));
    EXPECT_FALSE(tutar->IsValidChar(QLatin1Char('a')));
    EXPECT_TRUE(kod->IsValidChar(QLatin1Char('a')));
    aktif->DisplayValues = QStringLiteral("Evet;Hayır");
    // True shows the part before the semicolon.
    EXPECT_EQ(aktif->DisplayText(), QStringLiteral("Evet"));
    // A memo shows a marker, not its text: lower case while Null, upper case once it holds text,
    // as checked after the Post.
    EXPECT_EQ(notlar->DisplayText(), QStringLiteral("(memo)"));

    // A handler installed over another calls it, and the old one comes back by identity.
    int changes = 0;
    const TFieldGetTextEvent upper = [](TField* f, QString& text, bool) { text = f->AsString().toUpper(); };
    kod->OnGetText = upper;
    const TFieldGetTextEvent previous = kod->OnGetText;
    // The wrapper captures the previous handler by value, so it keeps calling upper after
    // OnGetText is replaced, giving A then A!.
    kod->OnGetText = [previous](TField* f, QString& text, bool display) {
        previous(f, text, display);
        text += QLatin1Char('!');
    };
    EXPECT_EQ(kod->DisplayText(), QStringLiteral("A!"));
    kod->OnGetText = previous;
    // The restored handler compares equal to upper, and the text loses its !.
    EXPECT_TRUE(kod->OnGetText == upper);
    EXPECT_EQ(kod->DisplayText(), QStringLiteral("A"));
    kod->OnSetText = [](TField* f, const QString& text) { f->SetAsString(text.trimmed()); };
    kod->OnChange = [&](TField*) { ++changes; };
    mem.Edit();
    // OnSetText trims before setting, so b is stored.
    kod->SetText(QStringLiteral("  b  "));
    notlar->SetAsString(QStringLiteral("satır 1\r\nsatır 2"));
    // The dot is read as grouping, giving 2000.25.
    tutar->SetText(QStringLiteral("2.000,25"));
    mem.Post();
    EXPECT_EQ(kod->AsString(), QStringLiteral("b"));
    // Only kod has an OnChange handler, and its SetText leads to one SetAsString, hence one
    // change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notlar->DisplayText(), QStringLiteral("(MEMO)"));
    // The memo keeps its text as UTF-8 bytes, CR LF included.
    EXPECT_EQ(notlar->AsBytes(), QStringLiteral("satır 1\r\nsatır 2").toUtf8());
    EXPECT_DOUBLE_EQ(tutar->AsFloat(), 2000.25);
    mem.Edit();
    // A text that is no number throws EConvertError, not EDatabaseError.
    EXPECT_THROW(tutar->SetAsString(QStringLiteral("abc")), EConvertError);
    mem.Cancel();
}

TEST(MemoryFields, CalculatedLookupRequiredAndReadOnlyFields) {
    TQzMemoryData sehir;
    AddField(sehir, QStringLiteral("KOD"), ftInteger);
    AddField(sehir, QStringLiteral("ADI"), ftString, 20);
    sehir.Open();
    sehir.AppendRecord({6, QStringLiteral("Ankara")});
    sehir.AppendRecord({35, QStringLiteral("İzmir")});

    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftAutoInc);
    TField* miktar = AddField(mem, QStringLiteral("MIKTAR"), ftInteger);
    AddField(mem, QStringLiteral("FIYAT"), ftFloat);
    AddField(mem, QStringLiteral("SEHIR"), ftInteger);
    // Bound like data fields but filled by the table: TOPLAM by OnCalcFields, SEHIR_ADI by finding
    // SEHIR among sehir's KOD values and taking ADI.
    TField* toplam = AddField(mem, QStringLiteral("TOPLAM"), ftFloat, 0, TFieldKind::fkCalculated);
    TField* sehirAdi = AddField(mem, QStringLiteral("SEHIR_ADI"), ftString, 20, TFieldKind::fkLookup);
    sehirAdi->LookupDataSet = &sehir;
    sehirAdi->KeyFields = QStringLiteral("SEHIR");
    sehirAdi->LookupKeyFields = QStringLiteral("KOD");
    sehirAdi->LookupResultField = QStringLiteral("ADI");
    int calcs = 0;
    mem.OnCalcFields = [&](TDataSet* ds) {
        ++calcs;
        ds->FieldByName(QStringLiteral("TOPLAM"))
            ->SetAsFloat(ds->FieldByName(QStringLiteral("MIKTAR"))->AsInteger() *
                         ds->FieldByName(QStringLiteral("FIYAT"))->AsFloat());
    };
    // Set before Open; an appended row whose MIKTAR is Null cannot be posted.
    miktar->Required = true;
    mem.Open();
    mem.Append();
    EXPECT_THROW(mem.Post(), EDatabaseError); // MIKTAR must have a value
    miktar->SetAsInteger(3);
    mem.FieldByName(QStringLiteral("FIYAT"))->SetAsFloat(2.5);
    mem.FieldByName(QStringLiteral("SEHIR"))->SetAsInteger(35);
    // 3 * 2.5 = 7.5, worked out while the row is still being appended.
    EXPECT_DOUBLE_EQ(toplam->AsFloat(), 7.5); // worked out for the row being edited too
    mem.Post();
    // ID is left Null, and the table numbers it 2 after the first row's 1.
    mem.AppendRecord({QVariant(), 1, 4.0, 6});
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"1", "2"})); // numbered by the table
    mem.First();
    EXPECT_DOUBLE_EQ(toplam->AsFloat(), 7.5);
    EXPECT_EQ(sehirAdi->AsString(), QStringLiteral("İzmir"));
    {
        // Index 1 is the second row (1 * 4.0 = 4.0, SEHIR 6 gives Ankara); when the scope ends the
        // cursor is still on record 1.
        TDataSet::TRowScope row(mem, 1); // another row, read without moving
        EXPECT_DOUBLE_EQ(toplam->AsFloat(), 4.0);
        EXPECT_EQ(sehirAdi->AsString(), QStringLiteral("Ankara"));
    }
    EXPECT_EQ(mem.RecNo(), 1);
    EXPECT_GT(calcs, 0);
    mem.Edit();
    // ReadOnly set during the edit applies at once to the next setter.
    mem.FieldByName(QStringLiteral("FIYAT"))->ReadOnly = true;
    EXPECT_THROW(mem.FieldByName(QStringLiteral("FIYAT"))->SetAsFloat(1), EDatabaseError);
    mem.Cancel();
}

TEST(MemoryControls, DisableControlsCountsAndObserversCatchUpOnce) {
    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftInteger);
    TDataSource source;
    source.SetDataSet(&mem);
    RecordingLink link(&source);
    int dataChanges = 0, stateChanges = 0;
    source.OnDataChange = [&](TObject*, TField*) { ++dataChanges; };
    source.OnStateChange = [&](TObject*) { ++stateChanges; };
    mem.Open();
    // Opening is heard as active, then changed.
    EXPECT_EQ(link.Take(), (QStringList{"active", "changed"}));
    mem.AppendRecord({1});
    mem.AppendRecord({2});
    link.Take();
    // Events and counters start from zero so the checks below count only what the disabled stretch
    // causes.
    dataChanges = stateChanges = 0;

    mem.DisableControls();
    // Disable calls are counted: two need two EnableControls before anything is heard.
    mem.DisableControls();
    EXPECT_TRUE(mem.ControlsDisabled());
    EXPECT_EQ(mem.DisableCount(), 2);
    for (mem.First(); !mem.Eof(); mem.Next()) {
    }
    mem.AppendRecord({3});
    mem.Edit();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(30);
    EXPECT_TRUE(link.Events.isEmpty());
    mem.EnableControls();
    EXPECT_EQ(mem.DisableCount(), 1);
    // At count 1 the link is still silent.
    EXPECT_TRUE(link.Events.isEmpty());
    EXPECT_EQ(dataChanges + stateChanges, 0);
    mem.EnableControls();
    EXPECT_FALSE(mem.ControlsDisabled());
    EXPECT_EQ(link.Take(), (QStringList{"editing", "changed"})); // the state it is in now, then one refresh
    EXPECT_EQ(stateChanges, 1);
    // The source's own handlers hear one state change and one data change, however many steps were
    // taken.
    EXPECT_EQ(dataChanges, 1);
    mem.EnableControls(); // one too many does no harm
    EXPECT_EQ(mem.DisableCount(), 0);

    // With controls on, each step is heard.
    mem.Post();
    // Take clears what Post caused, so the list below holds only the following steps.
    link.Take();
    mem.First();
    mem.Next();
    mem.Edit();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(20);
    // First is heard as changed, the move by one as scrolled1, Edit as editing, and setting ID as
    // record then field:ID.
    EXPECT_EQ(link.Take(), (QStringList{"changed", "scrolled1", "editing", "record", "field:ID"}));
}

// A control holding a typed value for the row being edited writes it when a walk with controls disabled
// leaves that row, or stops the walk by refusing it; once the row was cancelled, posted or left, the
// control is not asked again until controls are back.
TEST(MemoryControls, AWalkWritesOrRefusesTheControlsPendingEditFirst) {
    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftInteger);
    TDataSource source;
    source.SetDataSet(&mem);
    TFieldDataLink link;
    link.SetDataSource(&source);
    link.SetFieldName(QStringLiteral("ID"));
    int typed = 0;
    bool refuse = false;
    // Stands for a control: asked for its data it writes the typed value, or throws while refuse
    // is set.
    link.OnUpdateData = [&](TObject*) {
        if (refuse)
            throw EDatabaseError(QStringLiteral("refused"));
        link.Field()->SetAsInteger(typed);
    };
    mem.Open();
    for (int id : {1, 2, 3})
        mem.AppendRecord({id});
    // Puts the link into edit on the given row and marks the typed value pending.
    auto typeInto = [&](int Row, int Value) {
        mem.SetRecNo(Row);
        ASSERT_TRUE(link.Edit());
        typed = Value;
        link.Modified(true);
    };
    typeInto(1, 10);
    mem.DisableControls();
    // Leaving row 1 with controls off first asks the link, so 10 is written before the move.
    mem.Last();
    mem.EnableControls();
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"10", "2", "3"}));

    typeInto(2, 20);
    refuse = true;
    mem.DisableControls();
    // The refusal stops the walk: the cursor stays on record 2, still in edit.
    EXPECT_THROW(mem.First(), EDatabaseError);
    EXPECT_EQ(mem.RecNo(), 2);
    EXPECT_EQ(mem.State(), TDataSetState::dsEdit);
    // Cancelled while disabled: the typed value is dropped with the row's edit, and another row's post
    // does not take it.
    mem.Cancel();
    mem.First();
    mem.Edit();
    mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(11);
    // refuse stays true through this Post and EnableControls, so their succeeding shows the link
    // was not asked again after the Cancel; row 2 keeps its value.
    mem.Post();
    mem.EnableControls();
    refuse = false;
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), (QStringList{"11", "2", "3"}));
}

// A field set by code while a control holds a typed value for it: the code's value is posted, with
// controls on or off; while they are off the control is shown the value only when they are back.
TEST(MemoryControls, AFieldSetByCodeDropsTheControlsPendingEdit) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "controls disabled" : "controls enabled");
        TQzMemoryData mem;
        AddField(mem, QStringLiteral("ID"), ftInteger);
        AddField(mem, QStringLiteral("ADET"), ftInteger);
        TDataSource source;
        source.SetDataSet(&mem);
        TFieldDataLink link, other;
        for (TFieldDataLink* l : {&link, &other}) {
            l->SetDataSource(&source);
            l->SetFieldName(l == &link ? QStringLiteral("ID") : QStringLiteral("ADET"));
            // Asked for data, each link writes 99 into its own field.
            l->OnUpdateData = [l](TObject*) { l->Field()->SetAsInteger(99); };
        }
        int shown = 0;
        link.OnDataChange = [&](TObject*) { ++shown; };
        mem.Open();
        mem.AppendRecord({1, 5});
        ASSERT_TRUE(link.Edit());
        link.Modified(true);
        other.Modified(true);
        shown = 0;
        if (disabled)
            mem.DisableControls();
        // Setting ID by code drops the pending edit on the ID link only; with controls on the link
        // is told at once, so shown becomes 1.
        mem.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
        EXPECT_FALSE(link.Modified());
        EXPECT_TRUE(other.Modified()); // another field's edit stands
        EXPECT_EQ(shown, disabled ? 0 : 1);
        // Post asks only the link still pending, so ADET becomes 99 while ID keeps 7.
        mem.Post();
        if (disabled)
            mem.EnableControls();
        // With controls off the link is shown the value only after they are back.
        EXPECT_GE(shown, 1);
        EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ID")), QStringList{"7"});
        EXPECT_EQ(ColumnTexts(mem, QStringLiteral("ADET")), QStringList{"99"});
    }
}

TEST(MemoryCachedUpdates, CancelRestoresAndCommitForgets) {
    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftInteger);
    AddField(mem, QStringLiteral("AD"), ftString, 10);
    mem.Open();
    mem.AppendRecord({1, QStringLiteral("a")});
    mem.AppendRecord({2, QStringLiteral("b")});
    // Turned on after the two rows were added, so those are not pending.
    mem.SetCachedUpdates(true);
    EXPECT_FALSE(mem.UpdatesPending());
    mem.First();
    mem.Edit();
    mem.FieldByName(QStringLiteral("AD"))->SetAsString(QStringLiteral("A"));
    mem.Post();
    EXPECT_EQ(mem.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("AD"))->OldValue(), QVariant(QStringLiteral("a")));
    mem.Last();
    mem.Delete();
    mem.AppendRecord({3, QStringLiteral("c")});
    EXPECT_TRUE(mem.UpdatesPending());
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")), (QStringList{"A", "c"}));
    // Undoes the edit, the delete and the append alike, back to a and b.
    mem.CancelUpdates();
    EXPECT_FALSE(mem.UpdatesPending());
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")), (QStringList{"a", "b"}));
    mem.First();
    mem.Delete();
    // ApplyUpdates reports 0 yet the delete stays pending until CommitUpdates; after that
    // CancelUpdates has nothing to undo and b remains.
    EXPECT_EQ(mem.ApplyUpdates(), 0);
    EXPECT_TRUE(mem.UpdatesPending()); // written, not yet merged
    mem.CommitUpdates();
    EXPECT_FALSE(mem.UpdatesPending());
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")), (QStringList{"b"}));
    mem.CancelUpdates();
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")), (QStringList{"b"}));
}

// Enough rows for the keys and the sort to be shared among threads: the order is the one a single stable
// sort by the collation gives (nulls first going up, rows alike in the order they had), also across the
// places where the rows were cut into parts.
TEST(MemorySort, ManyRowsSortAsOneStableSortByTheCollation) {
    constexpr int Rows = 120000;
    const QStringList names{QStringLiteral("Çiçek"), QStringLiteral("cam"),  QStringLiteral("ılık"),
                            QStringLiteral("Irmak"), QStringLiteral("İnci"), QStringLiteral("iğne"),
                            QStringLiteral("Şule"),  QStringLiteral("şule"), QStringLiteral("Sema")};
    auto name = [&](int i) {
        // Every eleventh row has a Null name; the others take one of the nine names and a suffix 0
        // to 2, e.g. i = 1 gives şule1 and i = 2 gives iğne2.
        return i % 11 == 0 ? QVariant() : QVariant(names[(i * 7) % names.size()] + QString::number(i % 3));
    };
    // e.g. i = 1 falls in group 3 and i = 2 in group 1.
    auto group = [](int i) { return (i * 13) % 5; };
    TQzMemoryData mem;
    AddField(mem, QStringLiteral("ID"), ftInteger);
    AddField(mem, QStringLiteral("AD"), ftString, 20);
    AddField(mem, QStringLiteral("GRUP"), ftInteger);
    mem.Open();
    mem.DisableControls();
    for (int i = 0; i < Rows; ++i)
        mem.AppendRecord({i, name(i), group(i)});
    struct Case {
        const char* Index;
        bool Descending, CaseInsensitive, ByGroup;
    };
    auto ids = [&] {
        std::vector<int> read;
        for (mem.First(); !mem.Eof(); mem.Next())
            read.push_back(mem.FieldByName(QStringLiteral("ID"))->AsInteger());
        return read;
    };
    for (const Case& c : {Case{"AD", false, false, false}, Case{"AD:D", true, false, false},
                          Case{"AD:N;GRUP:D", false, true, true}}) {
        SCOPED_TRACE(c.Index);
        // Starts from the order the previous case left, since a stable sort keeps ties where they
        // stand.
        std::vector<int> expected = ids(); // rows alike keep the order they have now
        std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
            const QVariant a = name(x), b = name(y);
            // A Null against a text gives 0 - 1 = -1, so nulls come first going up; Descending
            // negates the whole comparison, putting them last.
            int order = a.isNull() || b.isNull()
                            ? int(b.isNull()) - int(a.isNull())
                            : Collation::Compare(a.toString(), b.toString(), c.CaseInsensitive);
            if (c.Descending)
                order = -order;
            // In the third case ties on the name are broken by GRUP going down, so a row of group
            // 3 precedes one of group 1.
            if (order == 0 && c.ByGroup)
                order = group(y) - group(x);
            return order < 0;
        });
        mem.SetIndexFieldNames(QString::fromLatin1(c.Index));
        const std::vector<int> got = ids();
        ASSERT_EQ(got.size(), expected.size());
        // On a mismatch the message gives the first position where the orders differ.
        EXPECT_TRUE(got == expected) << "first difference at row "
                                     << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                            got.begin();
    }
}

// Stored UTF-8 reads as Qt's decoder makes it: ASCII runs of every length around two-byte letters, and
// the sequences left to Qt (three and four bytes, malformed ones) at the start, middle and end.
TEST(StoredText, ReadsAsQtDecodesIt) {
    const QByteArray cases[] = {
        "",
        "K",
        "K1        ",
        "ABCDEFGH",
        "ABCDEFGHI",
        "M\xC3\xBC\xC5\x9Fteri ad\xC4\xB1 123456",
        "\xC4\xB0stanbul'da \xC5\x9E\x69\xC5\x9Fli \xC4\x9F",
        "12345678\xC3\xBC",
        "\xE2\x82\xAC 5",
        "abc \xF0\x9F\x98\x80",
        "\x80 lone continuation",
        "overlong \xC0\xAF",
        "cut short \xC3",
        "\xC3 two-byte lead before ASCII",
        "\xEF\xBB\xBFwith a byte order mark",
    };
    for (const QByteArray& bytes : cases) {
        // Decodes straight from a string_view; the result must equal Qt's own decoding of the same
        // bytes.
        const QString read = Utf8String(std::string_view(bytes.constData(), size_t(bytes.size())));
        EXPECT_EQ(read, QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        // Even empty input gives an empty string, not a null QString.
        EXPECT_FALSE(read.isNull());
    }
}
