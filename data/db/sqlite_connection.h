#pragma once

#include "data/db/db_driver.h"

struct sqlite3;

// The SQLite client over the sqlite3 C API. Params: Database (the file, created when missing),
// BusyTimeout (milliseconds to wait for a lock held by another process, default 1000). Dates, times and
// time stamps are written as ISO texts ("2024-03-05 14:07:09"), the form SQLite's date functions read.
class TSQLiteConnection : public IDriverConnection {
public:
    TSQLiteConnection() = default;
    ~TSQLiteConnection() override;

    void Open(const TStringList& params) override;
    void Close() override;
    bool Connected() const override { return FDb != nullptr; }
    std::unique_ptr<IDriverTransaction> CreateTransaction() override;
    std::unique_ptr<IDriverCommand> CreateCommand() override;
    TTableKeyInfo TableKeyInfo(IDriverTransaction* transaction, const QString& table) override;

    sqlite3* Handle() const { return FDb; }
    // Runs a statement without results (BEGIN, COMMIT, ...).
    void Exec(const char* sql);

private:
    sqlite3* FDb = nullptr;
    QString FFileKey; // the open file, as the process-wide register of open files knows it
};

// Whether a connection of this process has the database file open (so that deleting it would pull it from
// under that connection).
bool SQLiteFileInUse(const QString& file);

// The data type of a declared SQLite column type ("VARCHAR(40)", "INTEGER", "NVARCHAR(10)", "DATETIME").
TFieldDef SQLiteDeclaredType(const QString& declared);
