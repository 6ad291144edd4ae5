#pragma once

#include "data/qz_ad_query.h"
#include "platform/string_list.h"

#include <QString>
#include <memory>

class TConnection;
class TQzGenelCmp;

// A scratch table that behaves like any other query of the library: it owns a connection to a local
// SQLite file and keeps one table of that file in step with its field list. Code creates one, gives it
// fields (copied from another dataset or one by one), copies records into it and reads them back with SQL.
//
// Activation (re)creates the table from the data fields: with TableDelete always, otherwise when the table
// is missing or lacks a field. An INTEGER first field becomes the table's auto-increment key. With
// DatabaseDelete the file is deleted before the connection opens, unless another connection of the
// process has it open (several tables may share the file).
class TQzTempData : public TQzAdQuery {
public:
    explicit TQzTempData(TComponent* AOwner = nullptr);
    ~TQzTempData() override;

    // The database file, relative to the working folder unless absolute (".\DATA\Temp.qzdb").
    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value);
    bool DatabaseDelete = true;
    // The table: letters, digits, "_" and "$"; a blank name is made up as "TQzTempData_<n>".
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& Value) { FTableName = Value; }
    bool TableDelete = true;
    // The select run on activation; blank means "SELECT * FROM " + TableName.
    TStringList& QZ_SQL() { return FQzSql; }
    void SetQZ_SQL(const TStringList& Value) { FQzSql.Assign(Value); }

    void SetActive(bool Value) override;

    // Adds a data field and, when the table exists, its column; the dataset is opened again.
    void CreateField(TFieldType FieldType, const QString& FieldName, int FieldSize, int Index = -1);
    // Adds a field for each source field this dataset lacks (of the classes a column can hold), then opens.
    void CopyStructure(TDataSet* SourceDataSet);
    // Appends the source's current record, or all of them, taking same-named writable fields except the
    // listed ones.
    void CopyRecord(TQzGenelCmp* Genel, TDataSet* Source, const QStringList& NotFieldNames, bool AllRecords);
    // Deletes every row of the table.
    void EmptyDataSet();

    // The SQLite connection (null until the first activation or CreateField).
    TConnection* SQLiteConnection() const { return FSQLite.get(); }
    // The file the connection uses.
    QString DatabaseFile() const;

    // The column type of a field class in a created table (or, ForAlter, in an added column); empty when
    // no column type fits.
    static QString ColumnType(TFieldType Type, int Size, bool ForAlter);

protected:
    void DoAfterPost() override;
    void DoAfterDelete() override;
    void DoAfterClose() override;

private:
    TConnection& OpenSQLite(bool Recreate);
    bool TableExists();
    QStringList TableColumns();
    void CreateTable();
    QString ColumnDefinition(const TField& Field, bool First, bool ForAlter) const;
    void CommitRunning();

    QString FDatabaseName;
    QString FTableName;
    TStringList FQzSql;
    std::unique_ptr<TConnection> FSQLite;
};
