// The grid over a query of a real Firebird server: the footer's figures come from one aggregate on the
// server and the title sort from the server's ORDER BY, both equal to what walking and sorting the rows
// on the client gives, while only the first rows are read. Each test runs on a UTF8 and a WIN1254
// database of one throw-away server.

#include "data/db/collation.h"
#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/session_pool.h"
#include "data/db/sql_script.h"
#include "data/db/transaction.h"
#include "db/db_test_support.h"
#include "grid_test_support.h"
#include "platform/format_float.h"
#include "support/firebird_server.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui_test_util.h"
#include "x11_input.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int Rows = 300;

// The rows, as made: nulls, negatives, ties, decimals a double gets wrong, one amount of 18 digits.
QVariant Amount(int i) {
    if (i % 7 == 0)
        return {};
    if (i % 10 == 3)
        return QVariant::fromValue(TBcd::FromScaled(1000, 4)); // 0,1: many ties
    if (i == 5)
        return QVariant::fromValue(TBcd::FromScaled(123456789012345678LL, 4));
    return QVariant::fromValue(
        TBcd::FromScaled(static_cast<qint64>((i * 7919) % 20001 - 10000) * 12347 + i, 4));
}
QVariant Count(int i) {
    return i % 5 == 0 ? QVariant() : QVariant((i * 13) % 17 - 8);
}
QVariant Rate(int i) {
    return i % 11 == 0 ? QVariant() : QVariant(((i * 3) % 9 - 4) * 0.25);
}
QVariant Day(int i) {
    return i % 9 == 0 ? QVariant() : QVariant(QDate(2020, 1, 1).addDays((i * 17) % 40));
}
QVariant Name(int i) {
    static const char* const names[] = {"Çiçek", "Cam",  "ılık", "Irmak", "İnci", "iğne",  "Şule",
                                        "Sema",  "Öykü", "Oya",  "Ürün",  "Uğur", "çamur", "dede"};
    return i % 13 == 0 ? QVariant() : QVariant(QString::fromUtf8(names[i % 14]));
}

// What the footer holds for one column.
struct Figures {
    TBcd Sum;
    double Count = 0, Min = 0, Max = 0;
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Figures& f) {
    return os << f.Sum.ToString().toStdString() << " n=" << f.Count << " min=" << f.Min << " max=" << f.Max;
}

// The figures the client walk gives, worked out from the values as made (ID > from).
Figures Expected(const std::function<QVariant(int)>& value, int from = 0) {
    Figures f;
    bool any = false;
    for (int i = from + 1; i <= Rows; ++i) {
        f.Count += 1;
        const QVariant v = value(i);
        if (!v.isValid())
            continue;
        const TBcd bcd =
            v.userType() == qMetaTypeId<TBcd>() ? v.value<TBcd>() : TBcd::FromDouble(v.toDouble());
        f.Sum += bcd;
        const double d = bcd.ToDouble();
        f.Min = any ? std::min(f.Min, d) : d;
        f.Max = any ? std::max(f.Max, d) : d;
        any = true;
    }
    return f;
}

// The server's number of the session.
QVariant SessionId(IDriverConnection& session) {
    auto transaction = session.CreateTransaction();
    transaction->Start({});
    const std::vector<QVariantList> rows = DriverQuery(
        session, transaction.get(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    transaction->Commit();
    return rows.front().value(0);
}

// What a sum box holds after the server's aggregate, which works out no smallest or largest for it.
Figures Summed(Figures f) {
    f.Min = f.Max = 0;
    return f;
}

const QStringList FooterColumns{QStringLiteral("TUTAR"), QStringLiteral("ADET"), QStringLiteral("ORAN")};

class GridServerQuery : public FirebirdSuite<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override {
        if (!Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        static int made = 0;
        File = QStringLiteral("grid%1_%2.fdb").arg(++made).arg(QString::fromLatin1(GetParam()));
        ConnectToServer(Db, *Server, File, QString::fromLatin1(GetParam()), true);
        Db.Open();
        RunScript(QStringLiteral(
            "CREATE TABLE HAREKET (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(20), TUTAR NUMERIC(18,4), "
            "ADET INTEGER, ORAN DOUBLE PRECISION, TARIH DATE); COMMIT;"));
        for (int i = 1; i <= Rows; ++i)
            Db.ExecSQL(QStringLiteral("INSERT INTO HAREKET (ID, ADI, TUTAR, ADET, ORAN, TARIH) "
                                      "VALUES (:ID, :ADI, :TUTAR, :ADET, :ORAN, :TARIH)"),
                       {i, Name(i), Amount(i), Count(i), Rate(i), Day(i)});
    }

    void RunScript(const QString& text) {
        TSQLScript script;
        script.Connection = &Db;
        script.SQL().SetText(text);
        script.Execute();
    }

    std::unique_ptr<TQuery> Query(const QString& sql = QStringLiteral("SELECT * FROM HAREKET")) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&Db);
        q->SQL().SetText(sql);
        return q;
    }

    // Shows the grid over the dataset with the footer on, every footer column summed.
    void ShowWithFooter(TDataSet& DataSet) {
        Grid.Source.SetDataSet(&DataSet);
        Grid.Show(900, 400);
        Grid.Grid->SetQz_SummaryFooter(true);
        UiTest::Pump();
        for (const QString& name : FooterColumns)
            Box(name)->SetMathType(TMathType::mttoplami);
        Grid.Grid->SummaryFooter()->Calc();
    }
    TQzFooterCalcEdit* Box(const QString& name) const {
        TQzFooterCalcEdit* box = Grid.Grid->GetSummaryFooterCalcEdit(name);
        EXPECT_NE(box, nullptr) << name.toStdString();
        return box;
    }
    // A box as it shows now, not waiting for figures being worked out.
    TQzFooterCalcEdit* BoxAsShown(const QString& name) const {
        for (TQzFooterCalcEdit* box : Grid.Grid->SummaryFooter()->CalcEditList())
            if (box->FieldName() == name)
                return box;
        ADD_FAILURE() << "no box for " << name.toStdString();
        return nullptr;
    }
    // Sessions open on the database, as a transaction of its own sees them now.
    int Sessions() {
        TTransaction look(&Db);
        look.StartTransaction();
        TQuery q;
        q.SetConnection(&Db);
        q.SetTransaction(&look);
        q.SQL().SetText(
            QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PROTOCOL IS NOT NULL"));
        q.Open();
        const int open = q.Fields()[0]->AsInteger();
        q.Close();
        look.Commit();
        return open;
    }
    Figures Shown(const QString& name) const {
        const TQzFooterCalcEdit* box = Box(name);
        return {box->Toplam, box->Sayisi, box->Min, box->Max};
    }

    QString File;
    TConnection Db;
    GridOnTable Grid;
};

int CurrentId(TDataSet& ds) {
    return ds.FieldByName(QStringLiteral("ID"))->AsInteger();
}

// The IDs of the rows read so far, reading no more.
QList<int> ReadIds(TDataSet& ds) {
    QList<int> ids;
    for (int pos = 0; pos < ds.ViewCount(); ++pos) {
        TDataSet::TRowScope scope(ds, pos);
        ids << CurrentId(ds);
    }
    return ids;
}

// The IDs of every row, in the dataset's order.
QList<int> Order(TDataSet& ds) {
    ds.RecordCount(); // reads the rest
    return ReadIds(ds);
}

} // namespace

TEST_P(GridServerQuery, FooterFiguresComeFromTheServerAndEqualTheWalk) {
    auto q = Query(QStringLiteral("SELECT * FROM HAREKET WHERE ID > :ALT"));
    q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
    q->Open();
    ShowWithFooter(*q);
    // Only what the first screen needed was read.
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_LT(q->ViewCount(), 150);
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), Summed(Expected(Amount, 10)));
    EXPECT_EQ(Shown(QStringLiteral("ADET")), Summed(Expected(Count, 10)));
    EXPECT_EQ(Shown(QStringLiteral("ORAN")), Summed(Expected(Rate, 10)));
    EXPECT_EQ(Box(QStringLiteral("TUTAR"))->FullText(),
              FormatFloat(QString(), Expected(Amount, 10).Sum.ToDouble()));

    // Scrolls and other statistics need no new figures; a post and a delete take one new aggregate each,
    // still without reading the rows.
    Box(QStringLiteral("ADET"))->SetMathType(TMathType::mtortlamasi);
    Grid.Grid->SummaryFooter()->Calc();
    const Figures adet = Expected(Count, 10);
    EXPECT_DOUBLE_EQ(Box(QStringLiteral("ADET"))->Value(), adet.Sum.ToDouble() / adet.Count);
    q->Next();
    EXPECT_FALSE(Grid.Grid->SummaryFooter()->Stale());
    // A box that showed nothing had no column in the aggregate: given a statistic, it gets its figures.
    Box(QStringLiteral("ID"))->SetMathType(TMathType::mttoplami);
    EXPECT_TRUE(Grid.Grid->SummaryFooter()->Stale());
    Grid.Grid->SummaryFooter()->Calc();
    EXPECT_EQ(Shown(QStringLiteral("ID")), (Figures{TBcd::FromInt64(45095), 290, 0, 0}));
    // A box turned to a figure the aggregate left out gets it from a new one; a count needs none.
    const Figures tutar = Expected(Amount, 10);
    const std::pair<TMathType, double> others[] = {{TMathType::mtmax, tutar.Max},
                                                   {TMathType::mtmin, tutar.Min}};
    for (const auto& [type, value] : others) {
        Box(QStringLiteral("TUTAR"))->SetMathType(type);
        EXPECT_TRUE(Grid.Grid->SummaryFooter()->Stale());
        Grid.Grid->SummaryFooter()->Calc();
        EXPECT_DOUBLE_EQ(Box(QStringLiteral("TUTAR"))->Value(), value);
    }
    Box(QStringLiteral("TUTAR"))->SetMathType(TMathType::mtsayisi);
    EXPECT_FALSE(Grid.Grid->SummaryFooter()->Stale());
    Box(QStringLiteral("TUTAR"))->SetMathType(TMathType::mttoplami);
    q->First();
    const int first = q->FieldByName(QStringLiteral("ID"))->AsInteger();
    q->Edit();
    q->FieldByName(QStringLiteral("TUTAR"))
        ->SetValue(QVariant::fromValue(TBcd::Parse(QStringLiteral("1000000,0001"))));
    q->Post();
    Figures after = Expected(Amount, 10);
    if (Amount(first).isValid())
        after.Sum += -Amount(first).value<TBcd>();
    after.Sum += TBcd::Parse(QStringLiteral("1000000,0001"));
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")).Sum, after.Sum);
    q->Delete();
    after.Sum += -TBcd::Parse(QStringLiteral("1000000,0001"));
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")).Sum, after.Sum);
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")).Count, after.Count - 1);
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_LT(q->ViewCount(), 150);
}

// The server's figures of statements of every shape equal the client walk over the same rows: renamed and
// swapped columns, an expression, FIRST with its ORDER BY, DISTINCT, a closing line comment, a parameter.
TEST_P(GridServerQuery, ServerFiguresOfEveryShapeOfStatementEqualTheWalk) {
    const char* const statements[] = {
        "select h.id, h.tutar as adet, h.adet as tutar, h.oran from hareket h where h.id > :alt",
        "SELECT ID, TUTAR * 2 AS TUTAR, ADET, ORAN FROM HAREKET WHERE ID > :ALT ORDER BY ADI -- son",
        "SELECT FIRST 40 * FROM HAREKET WHERE ID > :ALT ORDER BY TUTAR DESC",
        "SELECT DISTINCT ADET, ADET AS TUTAR, ORAN FROM HAREKET WHERE ID > :ALT",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        auto q = Query(QString::fromLatin1(sql));
        q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
        q->Open();
        std::vector<TField*> fields;
        for (const QString& name : FooterColumns)
            fields.push_back(q->FieldByName(name));
        qint64 count = 0;
        std::vector<TColumnFigures> figures;
        ASSERT_TRUE(q->ServerFigures(fields, std::vector<unsigned>(fields.size(), fkSum), count, figures));
        std::vector<TBcd> sums(fields.size());
        qint64 walked = 0;
        for (q->First(); !q->Eof(); q->Next(), ++walked)
            for (size_t i = 0; i < fields.size(); ++i)
                if (!fields[i]->IsNull())
                    sums[i] += fields[i]->AsBCD();
        EXPECT_EQ(count, walked);
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(figures[i].Sum, sums[i]) << FooterColumns[static_cast<int>(i)].toStdString();
    }
}

// Where the server would not see the rows the grid shows, the footer walks them, with the same figures.
TEST_P(GridServerQuery, FooterWalksWhereTheServerCannotSeeTheRows) {
    struct Case {
        const char* What;
        QString Sql;
        std::function<void(TQuery&)> Prepare;
        int From;
    };
    const Case cases[] = {
        {"cached updates", QStringLiteral("SELECT * FROM HAREKET"),
         [](TQuery& q) { q.SetCachedUpdates(true); }, 0},
        {"expression filter", QStringLiteral("SELECT * FROM HAREKET"),
         [](TQuery& q) {
             q.SetFilter(QStringLiteral("ID > 10"));
             q.SetFiltered(true);
         },
         10},
        {"a column name twice",
         QStringLiteral("SELECT H.*, K.ID FROM HAREKET H JOIN HAREKET K ON K.ID = H.ID"), [](TQuery&) {}, 0},
        {"not a derived table", QStringLiteral("SELECT * FROM HAREKET FOR UPDATE"), [](TQuery&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto q = Query(c.Sql);
        c.Prepare(*q);
        q->Open();
        ShowWithFooter(*q);
        EXPECT_FALSE(q->CanFetchMore()); // walked
        EXPECT_EQ(Shown(QStringLiteral("TUTAR")), Expected(Amount, c.From));
        EXPECT_EQ(Shown(QStringLiteral("ORAN")), Expected(Rate, c.From));
        q->Close();
        Grid.Source.SetDataSet(nullptr);
    }
}

// Numbers and dates are ordered by the server, texts by the client; either way the order is the one the
// client gives the same rows (nulls first going up, last going down, ties in key order).
TEST_P(GridServerQuery, TitleSortOrdersAsTheClient) {
    auto server = Query();
    auto client = Query();
    client->OnFilterRecord = [](TDataSet*, bool& Accept) { Accept = true; }; // the server cannot see it
    client->SetFiltered(true);
    server->Open();
    client->Open();
    for (const char* index : {"TUTAR", "TUTAR:D", "ADET", "ADET:D", "ORAN", "TARIH:D", "ADI", "ADI:D"}) {
        SCOPED_TRACE(index);
        const int current = CurrentId(*server);
        server->SetIndexFieldNames(QString::fromLatin1(index));
        const bool text = QByteArray(index).startsWith("ADI");
        EXPECT_EQ(server->CanFetchMore(), !text) << "a server sort reads only the first rows";
        if (!text) {
            EXPECT_TRUE(ReadIds(*server).contains(current) ? CurrentId(*server) == current
                                                           : server->RecNo() == 1)
                << "the current row stays where it was read again, else the first row is current";
        }
        client->SetIndexFieldNames(QString::fromLatin1(index));
        EXPECT_EQ(Order(*server), Order(*client));
    }
    // The client's text order is Turkish: C, Ç, ... ı before i, I before İ.
    server->SetIndexFieldNames(QStringLiteral("ADI"));
    QStringList names;
    for (server->First(); !server->Eof(); server->Next())
        if (!server->FieldByName(QStringLiteral("ADI"))->IsNull())
            names << server->FieldByName(QStringLiteral("ADI"))->AsString();
    for (int i = 1; i < names.size(); ++i)
        ASSERT_LE(Collation::Compare(names[i - 1], names[i], false), 0) << names[i - 1].toStdString();
    EXPECT_LT(names.indexOf(QStringLiteral("Cam")), names.indexOf(QStringLiteral("Çiçek")));
    EXPECT_LT(names.indexOf(QStringLiteral("ılık")), names.indexOf(QStringLiteral("İnci")));
}

// The grid's title click on a number column: the server sorts, the grid shows the first screen of it.
TEST_P(GridServerQuery, TitleClickShowsTheFirstScreenOfTheServerOrder) {
    auto q = Query();
    q->Open();
    ShowWithFooter(*q);
    const Figures before = Shown(QStringLiteral("TUTAR"));
    TQzColumn* column = Grid.Grid->GridColumns().FindField(QStringLiteral("TUTAR"));
    ASSERT_NE(column, nullptr);
    Grid.Grid->TitleClick(column->Logical());
    Grid.Grid->TitleClick(column->Logical()); // going down
    UiTest::Pump();
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("TUTAR"))->AsBCD(), TBcd::FromScaled(123456789012345678LL, 4));
    EXPECT_EQ(Grid.Cell(0, column->Logical()).isEmpty(), false);
    EXPECT_FALSE(Grid.Grid->SummaryFooter()->Stale()) << "the same rows in another order";
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), before);
}

// A server sort keeps the current row when it comes among the rows read of the new order; a row the new
// order puts beyond them gives way to the first row. Nulls come first going up, in key order: ID 14 is
// the second row, and last but a few going down.
TEST_P(GridServerQuery, ServerSortKeepsTheCurrentRowWhenItWasReadAgain) {
    auto q = Query();
    q->Open();
    ASSERT_TRUE(q->Locate(QStringLiteral("ID"), 14));
    q->SetIndexFieldNames(QStringLiteral("TUTAR"));
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_EQ(CurrentId(*q), 14);
    EXPECT_EQ(q->RecNo(), 2);
    q->SetIndexFieldNames(QStringLiteral("TUTAR:D"));
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_FALSE(ReadIds(*q).contains(14));
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("TUTAR"))->AsBCD(), TBcd::FromScaled(123456789012345678LL, 4));
}

// Every row's values as text, in the dataset's order (reading the rest).
QStringList RowTexts(TDataSet& ds) {
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList values;
        for (TField* f : ds.Fields())
            values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList ColumnTexts(TDataSet& ds, const char* name) {
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values << ds.FieldByName(QString::fromLatin1(name))->AsString();
    return values;
}

bool SortsByKey(const TQuery& q) {
    return !q.ExecutedSQL().startsWith(QLatin1String("SELECT * "));
}

// Where the key is the whole primary key of the one table read, the server sorts the key alone and the
// rows come by key; elsewhere it sorts whole rows. The order is the client's either way.
TEST_P(GridServerQuery, KeysetSortWhereTheKeyIsUniqueAndTheSameOrderElsewhere) {
    RunScript(QStringLiteral(
        "CREATE VIEW HAREKET_V AS SELECT * FROM HAREKET;\n"
        "CREATE TABLE CARI (KOD VARCHAR(12) NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4));\n"
        "CREATE TABLE SATIR (FIS INTEGER NOT NULL, SIRA INTEGER NOT NULL, TUTAR NUMERIC(18,4), "
        "PRIMARY KEY (FIS, SIRA));\n"
        "COMMIT;"));
    Db.ExecSQL(QStringLiteral("INSERT INTO CARI SELECT 'Şİ-ığ ' || LPAD(ID, 4, '0'), TUTAR FROM HAREKET"));
    Db.ExecSQL(QStringLiteral("INSERT INTO SATIR SELECT MOD(ID, 3), ID, TUTAR FROM HAREKET"));
    struct Case {
        const char* Sql;
        bool ByKey;
        int Count;
    };
    const Case cases[] = {
        {"SELECT * FROM HAREKET WHERE ID > :ALT", true, Rows - 10},
        {"SELECT KOD, TUTAR FROM CARI", true, Rows}, // a text key
        {"SELECT H.* FROM HAREKET H JOIN HAREKET K ON K.ID = H.ID", false, Rows},
        {"SELECT * FROM HAREKET_V", false, Rows},
        {"SELECT * FROM SATIR", false, Rows}, // a key of two columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        auto server = Query(QString::fromLatin1(c.Sql));
        auto client = Query(QString::fromLatin1(c.Sql));
        client->OnFilterRecord = [](TDataSet*, bool& Accept) { Accept = true; };
        client->SetFiltered(true);
        for (TQuery* q : {server.get(), client.get()}) {
            if (q->ParamCount() > 0)
                q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
            q->Open();
        }
        for (const char* index : {"TUTAR:D", "TUTAR"}) {
            SCOPED_TRACE(index);
            server->SetIndexFieldNames(QString::fromLatin1(index));
            EXPECT_TRUE(server->CanFetchMore());
            EXPECT_EQ(SortsByKey(*server), c.ByKey) << server->ExecutedSQL().toStdString();
            client->SetIndexFieldNames(QString::fromLatin1(index));
            const QStringList rows = RowTexts(*server), clientRows = RowTexts(*client);
            EXPECT_EQ(rows.size(), c.Count);
            if (c.ByKey) {
                EXPECT_EQ(rows, clientRows);
            } else { // without a key rows alike in the order may come either way
                EXPECT_EQ(ColumnTexts(*server, "TUTAR"), ColumnTexts(*client, "TUTAR"));
            }
        }
    }
}

// After a sort by key: an edit posted, a row deleted before it was read, then Ctrl+End in the grid over
// more rows than the batches read (the rest comes by one pass over the query), Locate and Refresh.
TEST_P(GridServerQuery, KeysetSortReadsOnAfterEditsAndToTheEnd) {
    constexpr int All = 2500;
    Db.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                              "INSERT INTO HAREKET (ID, TUTAR, ADET) VALUES (:I, MOD(:I * 37, 101) / 4.0, "
                              "MOD(:I, 7)); I = I + 1; END END")
                   .arg(Rows + 1)
                   .arg(All));
    auto q = Query();
    q->Open();
    ShowWithFooter(*q);
    TQzColumn* column = Grid.Grid->GridColumns().FindField(QStringLiteral("TUTAR"));
    ASSERT_NE(column, nullptr);
    Grid.Grid->TitleClick(column->Logical());
    UiTest::Pump();
    ASSERT_TRUE(SortsByKey(*q));
    ASSERT_TRUE(q->CanFetchMore());
    ASSERT_LT(q->ViewCount(), 300);
    q->First();
    const int edited = CurrentId(*q);
    q->Edit();
    q->FieldByName(QStringLiteral("TUTAR"))->SetValue(QVariant::fromValue(TBcd::FromScaled(99, 0)));
    q->Post();
    auto client = Query();
    client->OnFilterRecord = [](TDataSet*, bool& Accept) { Accept = true; };
    client->SetFiltered(true);
    client->Open();
    client->SetIndexFieldNames(QStringLiteral("TUTAR"));
    QList<int> expected = Order(*client);
    const int gone = expected.last(); // not read yet: deleted under the sort
    Db.ExecSQL(QStringLiteral("DELETE FROM HAREKET WHERE ID = :ID"), {gone});
    expected.removeAll(gone);
    expected.removeAll(edited); // goes where the posted value put it among the rows read then

    Grid.Grid->setFocus();
    UiTest::Key(Grid.Grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(q->CanFetchMore());
    EXPECT_EQ(q->RecNo(), All - 1);
    QList<int> ids = ReadIds(*q);
    EXPECT_EQ(ids.count(edited), 1);
    ids.removeAll(edited);
    EXPECT_EQ(ids, expected);
    ASSERT_TRUE(q->Locate(QStringLiteral("ID"), edited));
    EXPECT_EQ(q->FieldByName(QStringLiteral("TUTAR"))->AsBCD(), TBcd::FromScaled(99, 0));
    EXPECT_FALSE(q->Locate(QStringLiteral("ID"), gone));

    // Refresh runs the key order again: the edited row now where its value puts it.
    q->Refresh();
    EXPECT_TRUE(SortsByKey(*q));
    client->Refresh();
    EXPECT_EQ(Order(*q), Order(*client));
}

// The figures a walk over every row of the query gives, as ServerFigures gives them with every kind.
struct Walked {
    qint64 Count = 0;
    std::vector<TColumnFigures> Figures;
};

Walked Walk(TDataSet& ds, const std::vector<TField*>& fields) {
    Walked w;
    w.Figures.assign(fields.size(), TColumnFigures{});
    for (ds.First(); !ds.Eof(); ds.Next(), ++w.Count)
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->IsNull())
                continue;
            TColumnFigures& f = w.Figures[i];
            f.Sum += fields[i]->AsBCD();
            const double v = fields[i]->AsFloat();
            if (!f.Min.isValid() || v < f.Min.toDouble())
                f.Min = v;
            if (!f.Max.isValid() || v > f.Max.toDouble())
                f.Max = v;
        }
    return w;
}

// The server's figures (sum, smallest, largest, count) of the query's footer columns, checked against the
// walk; the statements they took.
int CheckServerFigures(TQuery& q) {
    std::vector<TField*> fields;
    for (const QString& name : FooterColumns)
        fields.push_back(q.FieldByName(name));
    qint64 count = -1;
    std::vector<TColumnFigures> figures;
    EXPECT_TRUE(
        q.ServerFigures(fields, std::vector<unsigned>(fields.size(), fkSum | fkMin | fkMax), count, figures));
    const Walked walked = Walk(q, fields);
    EXPECT_EQ(count, walked.Count);
    for (size_t i = 0; i < fields.size() && i < figures.size(); ++i) {
        SCOPED_TRACE(FooterColumns[static_cast<int>(i)].toStdString());
        EXPECT_EQ(figures[i].Sum, walked.Figures[i].Sum);
        EXPECT_EQ(figures[i].Min.isValid(), walked.Figures[i].Min.isValid());
        EXPECT_EQ(figures[i].Min.toDouble(), walked.Figures[i].Min.toDouble());
        EXPECT_EQ(figures[i].Max.toDouble(), walked.Figures[i].Max.toDouble());
    }
    return q.FigureStatements();
}

// Over a large integer key the figures come from parts of the key range run at once, each with the query's
// own conditions and parameters; put together they equal the walk: exact money, nulls, keys with gaps
// and below zero, no rows, no values. Where parts would not see what the query sees, one statement runs.
TEST_P(GridServerQuery, FiguresInPartsEqualTheWalk) {
    RunScript(QStringLiteral(
        "CREATE TABLE SEYREK (ID BIGINT NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4), ADET INTEGER, "
        "ORAN DOUBLE PRECISION);\n"
        "CREATE TABLE BOS (ID INTEGER NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4), ADET INTEGER, "
        "ORAN DOUBLE PRECISION);\n"
        "CREATE TABLE CARI (KOD VARCHAR(12) NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4), ADET INTEGER, "
        "ORAN DOUBLE PRECISION);\n"
        "CREATE TABLE SATIR (FIS INTEGER NOT NULL, SIRA INTEGER NOT NULL, TUTAR NUMERIC(18,4), ADET INTEGER, "
        "ORAN DOUBLE PRECISION, PRIMARY KEY (FIS, SIRA));\n"
        "COMMIT;"));
    Db.ExecSQL(QStringLiteral("INSERT INTO SATIR SELECT MOD(ID, 3), ID, TUTAR, ADET, ORAN FROM HAREKET"));
    Db.ExecSQL(QStringLiteral("INSERT INTO SEYREK SELECT (ID - 150) * 1000000007 + MOD(ID, 3), TUTAR, ADET, "
                              "ORAN FROM HAREKET"));
    Db.ExecSQL(QStringLiteral("INSERT INTO CARI SELECT 'Şİ-' || ID, TUTAR, ADET, ORAN FROM HAREKET"));
    struct Case {
        const char* Sql;
        int Statements;
    };
    const Case cases[] = {
        {"SELECT * FROM HAREKET", 3},
        {"SELECT * FROM HAREKET WHERE ID > :ALT AND ADI <> 'Cam'", 3},
        {"select id, tutar as adet, adet as tutar, oran from hareket where adet > 0", 3},
        {"SELECT * FROM SEYREK", 3},
        {"SELECT * FROM HAREKET WHERE TUTAR IS NULL", 3}, // a column of nulls alone
        {"SELECT * FROM HAREKET WHERE ID < 0", 3},        // no rows
        {"SELECT * FROM BOS", 1},
        {"SELECT * FROM CARI", 1},  // a text key
        {"SELECT * FROM SATIR", 1}, // a key of two columns
        {"SELECT FIRST 40 * FROM HAREKET ORDER BY ID DESC", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        auto q = Query(QString::fromLatin1(c.Sql));
        q->FigureOptions = {3, 0};
        if (q->ParamCount() > 0)
            q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
        q->Open();
        EXPECT_EQ(CheckServerFigures(*q), c.Statements);
    }

    // Keys closer together than the parts need: one statement.
    auto narrow = Query();
    narrow->FigureOptions = {3, Rows};
    narrow->Open();
    EXPECT_EQ(CheckServerFigures(*narrow), 1);

    // A transaction that wrote a row of its own not yet committed: only its own session sees the row.
    Db.StartTransaction();
    Db.ExecSQL(QStringLiteral("INSERT INTO HAREKET (ID, TUTAR, ADET) VALUES (1000, 5.0001, 3)"));
    auto own = Query();
    own->FigureOptions = {3, 0};
    own->Open();
    EXPECT_EQ(CheckServerFigures(*own), 1);
    own->Close();
    Db.Commit();
    own->Open();
    EXPECT_EQ(CheckServerFigures(*own), 3);
    own->Close();

    // A snapshot sees the rows as they were when it started.
    TTransaction snapshot(&Db);
    snapshot.Options.Isolation = TTxIsolation::xiSnapshot;
    snapshot.StartTransaction();
    auto q = Query();
    q->SetTransaction(&snapshot);
    q->FigureOptions = {3, 0};
    q->Open();
    Db.ExecSQL(QStringLiteral("DELETE FROM HAREKET WHERE ID > 250"));
    EXPECT_EQ(CheckServerFigures(*q), 1);
    q->Close();
    snapshot.Commit();
}

// A server error in one part (the query's own or another session's) stops the others and the figures go
// as the one statement's error goes: none. The query reads on, and the next figures come in parts again.
TEST_P(GridServerQuery, ServerErrorInAPartGivesNoFigures) {
    for (const int zeroAt : {80, 250}) { // in the first part, in the last
        SCOPED_TRACE(zeroAt);
        auto q =
            Query(QStringLiteral("SELECT ID, TUTAR, ADET, 1 / (ID - %1) AS ORAN FROM HAREKET").arg(zeroAt));
        q->FigureOptions = {3, 0};
        q->Open();
        std::vector<TField*> fields{q->FieldByName(QStringLiteral("ORAN"))};
        qint64 count = 0;
        std::vector<TColumnFigures> figures;
        EXPECT_FALSE(q->ServerFigures(fields, {fkSum}, count, figures));
        EXPECT_EQ(q->FigureStatements(), 0);
        q->Next();
        EXPECT_EQ(CurrentId(*q), 2);
        fields = {q->FieldByName(QStringLiteral("TUTAR"))};
        ASSERT_TRUE(q->ServerFigures(fields, {fkSum}, count, figures));
        EXPECT_EQ(q->FigureStatements(), 3);
        EXPECT_EQ(figures[0].Sum, Expected(Amount).Sum);
    }
}

// Over a query that reads committed rows the footer's aggregate runs beside the grid: the first screen
// is there with the boxes showing "…", the figures come in by themselves and equal the walk's, and a
// reader asking meanwhile (after a re-open) gets the final figures, never the placeholder.
TEST_P(GridServerQuery, FooterFiguresArriveBesideTheFirstScreen) {
    auto q = Query(QStringLiteral("SELECT * FROM HAREKET WHERE ID > :ALT"));
    q->ParamByName(QStringLiteral("ALT")).SetAsInteger(0);
    q->Open();
    ShowWithFooter(*q);
    TQzSummaryFooter& footer = *Grid.Grid->SummaryFooter();
    ASSERT_TRUE(footer.Pending());
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->text(), QStringLiteral("…"));
    EXPECT_TRUE(q->CanFetchMore());
    EXPECT_LT(q->ViewCount(), 150);
    ASSERT_TRUE(UiTest::WaitFor([&] { return !footer.Pending(); }, 60000));
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->text(),
              FormatFloat(QString(), Expected(Amount).Sum.ToDouble()));
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), Summed(Expected(Amount)));
    EXPECT_EQ(Shown(QStringLiteral("ADET")), Summed(Expected(Count)));
    EXPECT_EQ(Shown(QStringLiteral("ORAN")), Summed(Expected(Rate)));

    q->Close();
    q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
    q->Open();
    for (const QString& name : FooterColumns)
        BoxAsShown(name)->SetMathType(TMathType::mttoplami);
    footer.Calc();
    ASSERT_TRUE(footer.Pending());
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->FullText(),
              FormatFloat(QString(), Expected(Amount, 10).Sum.ToDouble()));
    EXPECT_FALSE(footer.Pending());
    EXPECT_DOUBLE_EQ(BoxAsShown(QStringLiteral("ADET"))->Value(), Expected(Count, 10).Sum.ToDouble());
    EXPECT_DOUBLE_EQ(Grid.Grid->GetSummaryFooterValue(QStringLiteral("ORAN")),
                     Expected(Rate, 10).Sum.ToDouble());
    EXPECT_EQ(q->FigureStatements(), 0) << "the query's own session ran no aggregate";
}

// With parts asked for, the job runs the aggregate over ranges of the key at once, each on a session of its
// own; put together they equal the walk, and the sessions go back to the pool.
TEST_P(GridServerQuery, FooterJobInPartsEqualsTheWalk) {
    auto q = Query(QStringLiteral("SELECT * FROM HAREKET WHERE ID > :ALT"));
    q->FigureOptions = {3, 0};
    q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
    q->Open();
    const int before = Sessions();
    ShowWithFooter(*q);
    TQzSummaryFooter& footer = *Grid.Grid->SummaryFooter();
    ASSERT_TRUE(footer.Pending());
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->FullText(),
              FormatFloat(QString(), Expected(Amount, 10).Sum.ToDouble()));
    EXPECT_FALSE(footer.Pending());
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), Summed(Expected(Amount, 10)));
    EXPECT_EQ(Shown(QStringLiteral("ADET")), Summed(Expected(Count, 10)));
    EXPECT_EQ(Shown(QStringLiteral("ORAN")), Summed(Expected(Rate, 10)));
    EXPECT_EQ(Sessions(), before + 3) << "each part's session kept for the next job";
    EXPECT_EQ(q->FigureStatements(), 0) << "the query's own session ran no aggregate";
}

// A long aggregate stops with its rows: a close, a new pass after a re-open and the grid's end each
// cancel it on the server and wait for it; its session is closed, and no late figures reach a footer.
TEST_P(GridServerQuery, FooterJobStopsWithItsRows) {
    // 27 million rows: seconds of work on the server
    const QString slow = QStringLiteral(
        "SELECT A.ID, A.TUTAR, A.ADET, A.ORAN FROM HAREKET A CROSS JOIN HAREKET B CROSS JOIN HAREKET C");
    const int sessions = Sessions();
    for (const char* how : {"close", "re-open", "the grid goes"}) {
        SCOPED_TRACE(how);
        auto q = Query(slow);
        q->Open();
        TDataSource source;
        source.SetDataSet(q.get());
        auto grid = std::make_unique<TQZRXDBGrid>();
        grid->SetDataSource(&source);
        grid->resize(900, 400);
        grid->show();
        grid->SetQz_SummaryFooter(true);
        UiTest::Pump();
        for (TQzFooterCalcEdit* box : grid->SummaryFooter()->CalcEditList())
            box->SetMathType(TMathType::mttoplami);
        grid->SummaryFooter()->Calc();
        ASSERT_TRUE(grid->SummaryFooter()->Pending()); // on the server by now, or about to be
        if (QByteArray(how) == "close") {
            q->Close();
            EXPECT_FALSE(grid->SummaryFooter()->Pending());
        } else if (QByteArray(how) == "re-open") {
            q->Close();
            q->SQL().SetText(QStringLiteral("SELECT ID, TUTAR, ADET, ORAN FROM HAREKET"));
            q->Open();
            for (TQzFooterCalcEdit* box : grid->SummaryFooter()->CalcEditList())
                box->SetMathType(TMathType::mttoplami);
            grid->SummaryFooter()->Calc();
            EXPECT_EQ(grid->GetSummaryFooterCalcEdit(QStringLiteral("TUTAR"))->FullText(),
                      FormatFloat(QString(), Expected(Amount).Sum.ToDouble()));
        } else {
            grid.reset();
        }
        UiTest::Pump(); // a word of the stopped job, if any, finds no one
        grid.reset();
        q->Close();
        // A stopped session is closed, one that worked kept for the next job.
        EXPECT_EQ(Db.Siblings()->OpenCount(), QByteArray(how) == "re-open" ? 1u : 0u);
        Db.Siblings()->Close();
        EXPECT_EQ(Sessions(), sessions);
    }
}

// Statistics designed for a footer shown before its query opens: the aggregate begins as the query opens,
// on the session the footer had opened ahead, and its figures equal the walk's. Designed otherwise than the
// boxes ask (another order, a text column among them), the statement begun is not the boxes': it is stopped
// (or has ended: the table is small), and the boxes' own statement gives the same figures. The sum of a
// text column fails on the server, and its session is closed; on a busy machine the stop may come before
// the statement took the session, which then stays the pool's. Either way the session lent next works.
TEST_P(GridServerQuery, DesignedFooterFiguresBeginAsTheQueryOpens) {
    enum TSession { Same, Either };
    const struct {
        const char* What;
        QStringList Designed;
        TSession After; // the session the pool keeps after the figures
    } cases[] = {
        {"as the columns come",
         {QStringLiteral("TUTAR"), QStringLiteral("ADET"), QStringLiteral("ORAN")},
         Same},
        {"in another order",
         {QStringLiteral("ORAN"), QStringLiteral("TUTAR"), QStringLiteral("ADET")},
         Either},
        {"with a text column",
         {QStringLiteral("TUTAR"), QStringLiteral("ADI"), QStringLiteral("ADET"), QStringLiteral("ORAN")},
         Either},
    };
    for (const auto& [what, designed, kept] : cases) {
        SCOPED_TRACE(what);
        auto q = Query(QStringLiteral("SELECT * FROM HAREKET WHERE ID > :ALT"));
        q->ParamByName(QStringLiteral("ALT")).SetAsInteger(10);
        TDataSource source;
        source.SetDataSet(q.get());
        auto grid = std::make_unique<TQZRXDBGrid>();
        for (const QString& name : designed) {
            grid->Qz_SummaryFooterMT().Add();
            grid->Qz_SummaryFooterMT().SetFieldName(grid->Qz_SummaryFooterMT().Count() - 1, name);
            grid->Qz_SummaryFooterMT().Items(grid->Qz_SummaryFooterMT().Count() - 1).MathType =
                TMathType::mttoplami;
        }
        grid->SetDataSource(&source);
        grid->resize(900, 400);
        grid->show();
        grid->SetQz_SummaryFooter(true);
        TSessionPool& pool = *Db.Siblings();
        std::unique_ptr<IDriverConnection> ahead = pool.Lend(); // the one the footer opened
        ASSERT_NE(ahead, nullptr);
        const QVariant aheadId = SessionId(*ahead);
        pool.Keep(std::move(ahead));

        q->Open();
        const std::pair<QString, Figures> walked[] = {{QStringLiteral("TUTAR"), Expected(Amount, 10)},
                                                      {QStringLiteral("ADET"), Expected(Count, 10)},
                                                      {QStringLiteral("ORAN"), Expected(Rate, 10)}};
        for (const auto& [name, figures] : walked) {
            const TQzFooterCalcEdit* box = grid->GetSummaryFooterCalcEdit(name);
            ASSERT_NE(box, nullptr) << name.toStdString();
            EXPECT_EQ((Figures{box->Toplam, box->Sayisi, box->Min, box->Max}), Summed(figures))
                << name.toStdString();
        }
        EXPECT_EQ(q->FigureStatements(), 0) << "the query's own session ran no aggregate";
        std::unique_ptr<IDriverConnection> after = pool.Lend();
        const QVariant afterId = SessionId(*after);
        if (kept == Same)
            EXPECT_EQ(afterId, aheadId);
        pool.Keep(std::move(after));
        grid.reset();
        q->Close();
    }
}

// Where the rows the server sees beside the query are not the query's, the figures are worked out at once
// on the query's own session, as before: a snapshot, and a transaction with a write of its own.
TEST_P(GridServerQuery, FooterFiguresAtOnceWhereOnlyTheQuerySeesItsRows) {
    TTransaction snapshot(&Db);
    snapshot.Options.Isolation = TTxIsolation::xiSnapshot;
    snapshot.StartTransaction();
    auto q = Query();
    q->SetTransaction(&snapshot);
    q->Open();
    ShowWithFooter(*q);
    EXPECT_FALSE(Grid.Grid->SummaryFooter()->Pending());
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->text(),
              FormatFloat(QString(), Expected(Amount).Sum.ToDouble()));
    q->Close();
    snapshot.Commit();
    Grid.Source.SetDataSet(nullptr);

    Db.StartTransaction();
    Db.ExecSQL(QStringLiteral("INSERT INTO HAREKET (ID, TUTAR, ADET) VALUES (1000, 5.0001, 3)"));
    auto own = Query();
    own->Open();
    ShowWithFooter(*own);
    EXPECT_FALSE(Grid.Grid->SummaryFooter()->Pending());
    Figures expected = Summed(Expected(Amount));
    expected.Sum += TBcd::Parse(QStringLiteral("5,0001"));
    expected.Count += 1;
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), expected);
    own->Close();
    Db.Rollback();
}

// A job the server refuses gives way, with no error, to what runs without one: here the walk.
TEST_P(GridServerQuery, FooterWalksAfterAFailedJob) {
    auto q = Query(QStringLiteral("SELECT * FROM HAREKET FOR UPDATE"));
    q->Open();
    ShowWithFooter(*q);
    EXPECT_TRUE(Grid.Grid->SummaryFooter()->Pending());
    EXPECT_TRUE(UiTest::WaitFor([&] { return !Grid.Grid->SummaryFooter()->Pending(); }, 60000));
    EXPECT_EQ(BoxAsShown(QStringLiteral("TUTAR"))->text(),
              FormatFloat(QString(), Expected(Amount).Sum.ToDouble()));
    EXPECT_FALSE(q->CanFetchMore()); // walked
    EXPECT_EQ(Shown(QStringLiteral("TUTAR")), Expected(Amount));
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, GridServerQuery, ::testing::Values("UTF8", "WIN1254"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The same server, in a real window: a number title clicked with the mouse sorts on the server, a drag of
// the scroll bar and a click move the record with the rows read on demand, Ctrl+End reads the rest and
// goes to the last row, and the record number follows the cursor from there.
using GridWindowServer = GridServerQuery;

TEST_P(GridWindowServer, RecordNumbersFollowTheCursorAfterAServerSortThroughRealKeys) {
    QZ_NEED_X_INPUT();
    constexpr int All = 2500;
    Db.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                              "INSERT INTO HAREKET (ID, TUTAR, ADET) VALUES (:I, MOD(:I * 37, 101) / 4.0, "
                              "MOD(:I, 7)); I = I + 1; END END")
                   .arg(Rows + 1)
                   .arg(All));
    auto q = Query();
    q->Open();
    ShowWithFooter(*q);
    Grid.Window->activateWindow();
    ASSERT_TRUE(UiTest::WaitFor([&] { return QApplication::activeWindow() == Grid.Window; }));
    const int id = Grid.Grid->GridColumns().FindField(QStringLiteral("TUTAR"))->Logical();
    QHeaderView* header = Grid.Grid->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(id) + header->sectionSize(id) / 2,
                       header->height() / 2);
    XInput::Click(header->viewport(), title);
    QThread::msleep(QApplication::doubleClickInterval() + 100); // two clicks, not a double click
    XInput::Click(header->viewport(), title);                   // going down
    ASSERT_TRUE(UiTest::WaitFor([&] { return q->ExecutedSQL().contains(QStringLiteral("DESC")); }));
    ASSERT_TRUE(q->CanFetchMore());
    ASSERT_TRUE(SortsByKey(*q));
    // The scroll bar's handle dragged halfway down, and a click on a row there: the record is that row's.
    QScrollBar* bar = Grid.Grid->verticalScrollBar();
    QStyleOptionSlider handle;
    handle.initFrom(bar);
    handle.orientation = Qt::Vertical;
    handle.minimum = bar->minimum();
    handle.maximum = bar->maximum();
    handle.sliderPosition = handle.sliderValue = bar->value();
    handle.pageStep = bar->pageStep();
    const QPoint grip =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar).center();
    XInput::Drag(bar, grip, QPoint(grip.x(), bar->height() / 2));
    ASSERT_TRUE(UiTest::WaitFor([&] { return bar->value() > 0; }));
    const int shown = Grid.Grid->rowAt(Grid.Grid->viewport()->height() / 2);
    ASSERT_GT(shown, 0);
    XInput::Click(Grid.Grid->viewport(),
                  Grid.Grid->visualRect(Grid.Grid->model()->index(shown, id)).center());
    EXPECT_EQ(q->RecNo(), shown + 1);
    EXPECT_EQ(CurrentId(*q), ReadIds(*q).value(shown));
    Grid.Grid->setFocus();
    ASSERT_TRUE(UiTest::WaitFor([&] { return QApplication::focusWidget() == Grid.Grid; }));
    XInput::Keys({QStringLiteral("ctrl+End")});
    ASSERT_TRUE(UiTest::WaitFor([&] { return Grid.Grid->currentIndex().row() == All - 1; }, 10000));
    EXPECT_EQ(q->RecNo(), All);
    const QList<int> order = ReadIds(*q);
    EXPECT_EQ(CurrentId(*q), order.last());
    XInput::Keys({QStringLiteral("Up"), QStringLiteral("Up")});
    EXPECT_EQ(q->RecNo(), All - 2);
    EXPECT_EQ(CurrentId(*q), order[All - 3]);
    XInput::Keys({QStringLiteral("ctrl+Home")});
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(CurrentId(*q), order.first());
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, GridWindowServer, ::testing::Values("UTF8", "WIN1254"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
