#pragma once

#include "data/db/connection.h"
#include "data/db_fixture.h"
#include "data/qz_ad_query.h"
#include "support/temp_folder.h"

#include <QList>
#include <memory>

// A Firebird database (the embedded engine on a file of the test's folder) with one table whose rows the
// filter fragments are run against.
class TFilterDatabase {
public:
    explicit TFilterDatabase(const QString& AFolder) {
        ConnectFirebirdFile(Db, AFolder + "/filter.fdb", true);
        RunScript(
            Db,
            "CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY,"
            " CARI_ADI VARCHAR(40) CHARACTER SET UTF8, ADET INTEGER, TARIH TIMESTAMP, GUN DATE,"
            " SAAT TIME, TUTAR NUMERIC(15,2));\n"
            "COMMIT;\n"
            "INSERT INTO CARI VALUES (1, 'Ali', 5, '2024-01-05 14:07:09', '2024-01-05', '14:07:09', 12.5);\n"
            "INSERT INTO CARI VALUES (2, 'O''Brien', 7, '2024-01-06 08:00:00', '2024-01-06', '08:00:00', "
            "100);\n"
            "INSERT INTO CARI VALUES (3, 'Ayşe', 12, '2024-01-04 23:59:59', '2024-01-04', '23:59:59', 0);\n"
            "INSERT INTO CARI VALUES (4, 'bahar', NULL, NULL, NULL, NULL, NULL);\n"
            "INSERT INTO CARI VALUES (5, '', 70, '2023-12-31 09:30:00', '2023-12-31', '09:30:00', 7.25);\n"
            "INSERT INTO CARI VALUES (6, NULL, 57, '2024-01-05 00:00:00', '2024-01-05', '00:00:00', -3);\n"
            "COMMIT;\n");
    }

    // The rows a statement with the fragments finds, in key order; the query rewrites the markers.
    QList<int> Ids(const QString& AFragments) {
        TQzAdQuery query;
        query.SetConnection(&Db);
        query.SQL().SetText("SELECT ID FROM CARI WHERE 1=1");
        if (!AFragments.isEmpty())
            query.SQL().Add(AFragments);
        query.SQL().Add("ORDER BY ID");
        query.Open();
        QList<int> ids;
        for (; !query.Eof(); query.Next())
            ids << query.FieldByName("ID")->AsInteger();
        return ids;
    }

    TConnection Db;
};
