#pragma once

#include <QString>
#include <vector>

// One case of the dialect table: suite SQL, the driver and switch it is converted for, and the result.
struct TDialectCase {
    QString Driver;
    bool Unicode;
    QString Sql;
    QString Expected;
    // The result runs on the Firebird schema of FirebirdDialectSchema().
    bool RunsOnFirebird = false;
};

const std::vector<TDialectCase>& DialectCases();

// Tables, generators and procedures of the suite that the Firebird cases use.
QString FirebirdDialectSchema();
