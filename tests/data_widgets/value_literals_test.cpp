// What a user types into filter boxes, and what the SQL builders quote, reaches the server as typed, and
// never takes away the statement text between two values: hostile values (the rewriting's markers, quotes,
// comment starts) on the real Firebird server and SQLite, and the statement text SQL Server would get.
#include "data/db/connection.h"
#include "data/db/sql_script.h"
#include "data/db/sql_lexer.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/sql_dialect.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/forms/qz_form_base.h"
#include "data_widgets/filter_db.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Values that hold the rewriting's markers and block markers, quotes and comment starts.
const QStringList Hostile = {
    "#004",         "K1#004", "#001x#001", "#002", "#003", "#005",
    "!004!A x!004", "'",      "--",        "/*",   "#",    "a' OR 'b'='b",
};

// The designer's condition that stands between the two boxes.
const QString Designer = "ID >= 1000";

// Every pair of hostile values is a row twice: under the designer's condition (1000 + n) and outside it.
int RowId(int AKod, int AAd) {
    return 1 + AKod * int(Hostile.size()) + AAd;
}

QString Literal(const QString& AValue) {
    return SQLValueLiteral(AValue);
}

// The value of a T-SQL text expression N'..'+N'..' ('' standing for a quote); "<not a text>" for anything
// else.
QString TsqlText(const QString& AExpression) {
    const QString e = AExpression.trimmed();
    QString value;
    qsizetype i = 0;
    for (;;) {
        if (!e.mid(i).startsWith("N'"))
            return "<not a text>";
        for (i += 2; i < e.size(); ++i) {
            if (e[i] != '\'')
                value += e[i];
            else if (i + 1 < e.size() && e[i + 1] == '\'')
                value += e[i++];
            else
                break;
        }
        if (i >= e.size())
            return "<not a text>";
        if (++i == e.size())
            return value;
        if (e[i++] != '+')
            return "<not a text>";
    }
}

enum class TEngine { FirebirdServer, SQLite };

class ValueLiterals : public ::testing::TestWithParam<TEngine> {
protected:
    static void SetUpTestSuite() {
        if (FirebirdServer::Installed())
            Server = std::make_unique<FirebirdServer>();
    }
    static void TearDownTestSuite() { Server.reset(); }

    void SetUp() override {
        if (GetParam() == TEngine::FirebirdServer) {
            if (!Server)
                GTEST_SKIP() << "the Firebird server (firebird3.0-server) is not installed";
            Db.SetDriverName("IB");
            Db.Params().SetText(
                QStringLiteral("Server=127.0.0.1\r\nPort=%1\r\nDatabase=%2\r\nUser_Name=SYSDBA\r\n"
                               "Password=%3\r\nOpenMode=Create\r\nCharacterSet=UTF8")
                    .arg(Server->Port())
                    .arg(Server->DatabasePath(QStringLiteral("values%1.fdb").arg(++Databases)),
                         Server->Password()));
            Db.Open();
        } else {
            ConnectSQLite(Db, Temp.Path() + "/values.db");
        }
        QString script =
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, KOD VARCHAR(40), AD VARCHAR(40));\n"
            "COMMIT;\n";
        for (int k = 0; k < Hostile.size(); ++k)
            for (int a = 0; a < Hostile.size(); ++a)
                for (int base : {0, 1000})
                    script += QStringLiteral("INSERT INTO T VALUES (%1, %2, %3);\n")
                                  .arg(base + RowId(k, a))
                                  .arg(SqlQuotedStr(Hostile[k]), SqlQuotedStr(Hostile[a]));
        RunScript(Db, script + "COMMIT;\n");
    }

    // The IDs a statement finds; the query rewrites it for the connection as the program's queries do.
    QList<int> Ids(const QString& ASql) {
        TQzAdQuery query;
        query.SetConnection(&Db);
        query.SQL().SetText(ASql);
        query.Open();
        QList<int> ids;
        for (; !query.Eof(); query.Next())
            ids << query.Fields()[0]->AsInteger();
        return ids;
    }

    QString Scalar(const QString& ALiteral) {
        const QString from = GetParam() == TEngine::FirebirdServer ? " FROM RDB$DATABASE" : "";
        TQzAdQuery query;
        query.SetConnection(&Db);
        query.SQL().SetText("SELECT " + ALiteral + " AS V" + from);
        query.Open();
        return query.Fields()[0]->AsString();
    }

    inline static std::unique_ptr<FirebirdServer> Server;
    inline static int Databases = 0;
    TempFolder Temp;
    TConnection Db;
};

TEST_P(ValueLiterals, EveryHostileValueReadsBackAsTyped) {
    for (const QString& v : Hostile) {
        EXPECT_EQ(Scalar(Literal(v)), v);
        EXPECT_EQ(Scalar(TQzGenelCmp::SQLGetStr(v, true, "NULL")), v);
    }
}

// Two filter boxes on a form with the designer's ready condition between them, collected by the filter
// engine into the query: each pair of values finds its one row under the designer's condition.
TEST_P(ValueLiterals, TwoFilterBoxesKeepTheDesignersConditionBetweenThem) {
    TQzGenelCmp genel;
    TQzFormBaseF form;
    auto* kod = new TQzFiltreEdit(&form, &form);
    kod->F_FieldName = "KOD";
    auto* designer = new TQzFiltreComboBox(&form, &form);
    designer->setEditable(false);
    designer->F_SQLCode = true;
    designer->addItems({"Hepsi", "Yeni"});
    designer->Values().AddStrings(QStringList{"", Designer});
    designer->setCurrentIndex(1);
    auto* ad = new TQzFiltreEdit(&form, &form);
    ad->F_FieldName = "AD";
    for (int k = 0; k < Hostile.size(); ++k)
        for (int a = 0; a < Hostile.size(); ++a) {
            kod->setText(Hostile[k]);
            ad->setText(Hostile[a]);
            TQzAdQuery query;
            query.SetConnection(&Db);
            query.SQL().SetText("SELECT ID FROM T WHERE 1=1");
            genel.FFormSQLKodAktar(&query, &form, "");
            query.SQL().Add("ORDER BY ID");
            const QString sql = query.SQL().Text();
            ASSERT_TRUE(sql.contains(" AND " + Designer)) << sql.toStdString();
            EXPECT_EQ(Ids(sql), QList<int>{1000 + RowId(k, a)}) << sql.toStdString();
        }
}

// The builders' comparison and IN list around the same condition.
TEST_P(ValueLiterals, BuildersKeepTheConditionBetweenTwoValues) {
    for (int k = 0; k < Hostile.size(); ++k)
        for (int a = 0; a < Hostile.size(); ++a) {
            const QString sql = "SELECT ID FROM T WHERE KOD" +
                                TQzGenelCmp::SQLFiltreKodOlustur(Hostile[k], TSQLFilterTypeA::sftEsitA) +
                                " AND " + Designer + " AND AD IN (" +
                                TQzGenelCmp::SQLInOlustur(Hostile[a] + ";x", ';') + ")";
            EXPECT_EQ(Ids(sql), QList<int>{1000 + RowId(k, a)}) << sql.toStdString();
        }
}

// The pattern types of a box: starts with, contains, and their negations, against what the rows hold.
TEST_P(ValueLiterals, PatternBoxesMatchTheValueAsTyped) {
    using T = TFilterType;
    const std::pair<T, std::function<bool(const QString&, const QString&)>> types[] = {
        {T::ftLike1, [](const QString& s, const QString& v) { return s.startsWith(v); }},
        {T::ftNotLike1, [](const QString& s, const QString& v) { return !s.startsWith(v); }}, // not on SQLite
        {T::ftLike2, [](const QString& s, const QString& v) { return s.contains(v); }},
        {T::ftNotLike2, [](const QString& s, const QString& v) { return !s.contains(v); }},
    };
    TQzFiltreEdit edit;
    edit.F_FieldName = "KOD";
    edit.F_UpperType = TQZFSQLUpperType::sutYok;
    for (const auto& [type, holds] : types)
        for (const QString& v : Hostile) {
            if (type == T::ftNotLike1 && GetParam() == TEngine::SQLite)
                continue; // NOT STARTING WITH is Firebird's

            edit.F_FilterType = type;
            edit.setText(v);
            QList<int> expected;
            for (int k = 0; k < Hostile.size(); ++k)
                for (int a = 0; a < Hostile.size(); ++a)
                    if (holds(Hostile[k], v.trimmed()))
                        expected << 1000 + RowId(k, a);
            std::sort(expected.begin(), expected.end());
            const QString sql =
                "SELECT ID FROM T WHERE " + Designer + edit.GetFilterCode("", "") + " ORDER BY ID";
            EXPECT_EQ(Ids(sql), expected) << sql.toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(Engines, ValueLiterals, ::testing::Values(TEngine::FirebirdServer, TEngine::SQLite),
                         [](const auto& info) {
                             return info.param == TEngine::FirebirdServer ? "FirebirdServer" : "SQLite";
                         });

// SQL Server cannot run here: the statement it would get keeps the condition, and each value's literals
// joined with "+" read back as the value.
TEST(ValueLiteralsSqlServer, TheStatementKeepsTheConditionAndTheValues) {
    TQzFiltreEdit kod, ad;
    kod.F_FieldName = "KOD";
    ad.F_FieldName = "AD";
    for (const QString& v : Hostile)
        for (const QString& w : Hostile) {
            kod.setText(v);
            ad.setText(w);
            const QString sql = SQLDialectConvert("MSSQL",
                                                  "SELECT ID FROM T WHERE 1=1" + kod.GetFilterCode("", "") +
                                                      " AND " + Designer + ad.GetFilterCode("", ""),
                                                  true);
            const qsizetype kodAt = sql.indexOf(" AND KOD=") + 9;
            const QString between = " AND " + Designer + " AND AD=";
            const qsizetype designerAt = sql.indexOf(between);
            ASSERT_GE(designerAt, kodAt) << sql.toStdString();
            EXPECT_EQ(TsqlText(sql.mid(kodAt, designerAt - kodAt)), v) << sql.toStdString();
            EXPECT_EQ(TsqlText(sql.mid(designerAt + between.size())), w) << sql.toStdString();
        }
}

} // namespace
