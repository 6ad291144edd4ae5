/*
 * A query that keeps its data in one table of a local SQLite file, over a connection it creates
 * and owns. Activation resolves the file and reopens the connection, deleting the file under
 * DatabaseDelete. It then makes or remakes the table from the data fields, points the query at it
 * and starts a transaction. Each post, delete and deactivation commits, and each close also closes
 * the connection. CreateField, CopyStructure and CopyRecord grow the field list and fill it,
 * closing and reopening the dataset as they go.
 */
#include "data/qz_temp_data.h"

#include "data/db/connection.h"
#include "data/db/field.h"
#include "data/db/sql_lexer.h"
#include "data/db/sqlite_connection.h"
#include "data/quiet_controls.h"
#include "data/sql_builders.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Numbers the table names the process makes up.
std::atomic<int> TableCounter{0};

// The counter is atomic and pre-incremented, so the first name is TQzTempData_1 and no two calls
// in the process share a number.
QString NextTableName() {
    return QStringLiteral("TQzTempData_%1").arg(++TableCounter);
}

// A column name as SQLite reads it: plain names as they are, others in double quotes.
QString ColumnName(const QString& Name) {
    // Inner double quotes are doubled, so a name such as a"b comes out as "a""b", and a name with
    // a space is quoted whole.
    return IsSqlIdentifier(Name) ? Name : u'"' + QString(Name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

// The field class a copied field gets; nothing for classes that have no column here.
std::optional<TFieldType> CopyClass(TFieldType Type) {
    using enum TFieldType;
    // The first matching test decides. A smallint stays ftSmallint instead of reaching the integer
    // test, and the exact types listed below are tested before the float and date-time class tests
    // could widen them.
    const TFieldClass& c = FieldClassOf(Type);
    if (c.InheritsFrom(ftWideString))
        return ftWideString;
    if (c.InheritsFrom(ftString))
        return ftString;
    if (Type == ftSmallint)
        return ftSmallint;
    if (c.InheritsFrom(ftInteger))
        return ftInteger;
    for (TFieldType same : {ftLargeint, ftBoolean, ftBCD, ftFMTBcd, ftTime, ftTimeStamp})
        if (Type == same)
            return same;
    if (c.InheritsFrom(ftFloat))
        return ftFloat;
    if (c.InheritsFrom(ftDateTime))
        return ftDateTime;
    if (c.InheritsFrom(ftBlob))
        return ftBlob;
    return std::nullopt;
}

bool IsDecimal(TFieldType Type) {
    return Type == TFieldType::ftBCD || Type == TFieldType::ftFMTBcd;
}

// The decimals a new decimal field keeps when none are given: the original's default for its class.
constexpr int DefaultDecimals = 4;

} // namespace

TQzTempData::TQzTempData(TComponent* AOwner)
    : TQzAdQuery(AOwner), FDatabaseName(QStringLiteral(".\\DATA\\Temp.qzdb")), FTableName(NextTableName()) {}

// The query lets go of the connection before the connection goes.
TQzTempData::~TQzTempData() {
    // FSQLite is a member destroyed only after this body, and the base destructor runs later
    // still; detaching here keeps the base from holding a pointer to a freed connection.
    CloseAsFreed();
    SetConnection(nullptr);
}

void TQzTempData::SetDatabaseName(const QString& Value) {
    if (Value == FDatabaseName)
        return;
    // Changing the file closes the dataset. An existing connection just gets the new Database
    // parameter, which OpenSQLite sets again on every call.
    Close();
    FDatabaseName = Value;
    if (FSQLite)
        FSQLite->Params().SetValues(QStringLiteral("Database"), DatabaseFile());
}

QString TQzTempData::DatabaseFile() const {
    // A name starting with a path delimiter is taken as rooted. Anything else, including the
    // default .\DATA\Temp.qzdb, resolves against the working folder current at the call.
    if (!FDatabaseName.isEmpty() && IsPathDelimiter(FDatabaseName[0]))
        return ResolveLocalPath(FDatabaseName);
    return ResolvePath(QDir::currentPath(), FDatabaseName);
}

QString TQzTempData::ColumnType(TFieldType Type, int Size, bool ForAlter) {
    using enum TFieldType;
    const TFieldClass& c = FieldClassOf(Type);
    // On create a length is always written, so size 20 gives VARCHAR(20) and size 0 gives
    // VARCHAR(0). For an added column a size of 0 leaves the length off. Only the string branches
    // use it.
    const QString size = !ForAlter || Size > 0 ? QStringLiteral("(%1)").arg(Size) : QString();
    if (c.InheritsFrom(ftWideString))
        return QStringLiteral("NVARCHAR") + size;
    if (c.InheritsFrom(ftString))
        return QStringLiteral("VARCHAR") + size;
    if (c.InheritsFrom(ftInteger))
        return QStringLiteral("INTEGER");
    if (Type == ftLargeint)
        return QStringLiteral("BIGINT");
    if (Type == ftBoolean)
        return QStringLiteral("BOOLEAN");
    // A decimal's column has no affinity, so that SQLite keeps its digits (as a text past 15 of them);
    // a decimal field's size is its count of decimals.
    if (IsDecimal(Type))
        return QStringLiteral("DECIMAL BLOB(18,%1)").arg(std::clamp(Size, 0, 18));
    if (c.InheritsFrom(ftFloat))
        return QStringLiteral("FLOAT");
    if (Type == ftDate)
        return QStringLiteral("DATE");
    if (Type == ftTime)
        return QStringLiteral("TIME");
    if (Type == ftDateTime)
        return QStringLiteral("DATETIME");
    if (Type == ftTimeStamp)
        return QStringLiteral("TIMESTAMP");
    if (Type == ftWideMemo)
        return ForAlter ? QStringLiteral("BLOB") : QStringLiteral("NTEXT");
    if (c.InheritsFrom(ftBlob))
        return QStringLiteral("BLOB");
    return {};
}

// The key clause goes only on an INTEGER first column: SQLite takes AUTOINCREMENT on nothing else.
QString TQzTempData::ColumnDefinition(const TField& Field, bool First, bool ForAlter) const {
    const QString type = ColumnType(Field.DataType(), Field.Size(), ForAlter);
    QString definition = (ColumnName(Field.FieldName()) + u' ' + type).trimmed();
    if (First && type == QLatin1String("INTEGER"))
        definition += QStringLiteral("  NOT NULL PRIMARY KEY AUTOINCREMENT");
    return definition;
}

// The connection opens on the file; Recreate closes it first and, with DatabaseDelete, deletes the file
// unless another connection of the process has it open (it would lose its file under it).
TConnection& TQzTempData::OpenSQLite(bool Recreate) {
    const QString file = DatabaseFile();
    if (FSQLite && Recreate) {
        CommitRunning();
        FSQLite->Close();
    }
    if (Recreate && DatabaseDelete && QFile::exists(file) && !SQLiteFileInUse(file))
        QFile::remove(file); // a file that cannot go is used as it is
    if (!FSQLite) {
        FSQLite = std::make_unique<TConnection>();
        FSQLite->SetDriverName(QStringLiteral("SQLite"));
        FSQLite->Params().SetValues(QStringLiteral("DriverId"), QStringLiteral("SQLite"));
    }
    // The Database parameter is set on every call, so a changed DatabaseName or working folder is
    // picked up here.
    FSQLite->Params().SetValues(QStringLiteral("Database"), file);
    if (!FSQLite->Connected())
        FSQLite->Open();
    return *FSQLite;
}

bool TQzTempData::TableExists() {
    // The scalar is the first column of the first SQLITE_MASTER row with exactly this name, so any
    // non-null result means such an entry exists.
    return !OpenSQLite(false)
                .ExecSQLScalar(QStringLiteral("SELECT * FROM SQLITE_MASTER WHERE NAME=") +
                               SqlQuotedStr(FTableName))
                .isNull();
}

QStringList TQzTempData::TableColumns() {
    // A separate query on the same connection opens SELECT * on the table only to read its field
    // definitions, and it is destroyed on return.
    TQuery side;
    side.SetConnection(&OpenSQLite(false));
    side.SQL().SetText(QStringLiteral("SELECT * FROM ") + FTableName);
    side.Open();
    QStringList columns;
    for (const TFieldDef& def : side.FieldDefs())
        columns << def.Name;
    return columns;
}

void TQzTempData::CreateTable() {
    QStringList columns;
    bool first = true;
    for (const TField* f : Fields()) {
        if (f->FieldKind() == TFieldKind::fkData)
            columns << ColumnDefinition(*f, first, false);
        // first turns false after the first field of any kind. Only a data field in position zero
        // can become the key, so a leading calculated field means no key column.
        first = false;
    }
    // Example: an integer ID and a string AD of size 20 give CREATE TABLE TQzTempData_1 (ID
    // INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, AD VARCHAR(20)). The table name goes in
    // unquoted.
    OpenSQLite(false).ExecSQL(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(FTableName, columns.join(QStringLiteral(", "))));
}

void TQzTempData::CommitRunning() {
    if (FSQLite && FSQLite->Connected() && FSQLite->InTransaction())
        FSQLite->Commit();
}

void TQzTempData::SetActive(bool Value) {
    if (Value == Active())
        return;
    if (!Value) {
        CommitRunning();
        TQzAdQuery::SetActive(false);
        return;
    }
    if (FTableName.trimmed().isEmpty())
        FTableName = NextTableName();
    // The name is put unquoted into CREATE, DROP, ALTER and SELECT text, so an invalid one throws
    // here, before any folder or file is touched.
    CheckSqlIdentifier(FTableName, QStringLiteral("tablo"));
    const QString file = DatabaseFile();
    ForceDirectories(ExtractFilePath(file));
    TConnection& db = OpenSQLite(true);

    const bool exists = TableExists();
    if (FieldCount() == 0 && !exists)
        return; // nothing to make a table of, and none to read
    if (FieldCount() > 0) {
        bool missing = false;
        if (exists) {
            const QStringList columns = TableColumns();
            // Names compare case-insensitively. A data field absent from the table marks it
            // missing, while extra columns in the table are allowed.
            for (const TField* f : Fields())
                if (f->FieldKind() == TFieldKind::fkData &&
                    !columns.contains(f->FieldName(), Qt::CaseInsensitive))
                    missing = true;
        }
        // TableDelete defaults to true, so by default every activation drops and recreates the
        // table and it opens empty.
        if (TableDelete || missing || !exists) {
            if (exists)
                db.ExecSQL(QStringLiteral("DROP TABLE ") + FTableName);
            CreateTable();
        }
    }
    SetConnection(&db);
    // QZ_SQL is used when it has any non-blank text; otherwise every column of the table is
    // selected.
    SQL().SetText(FQzSql.Text().trimmed().isEmpty() ? QStringLiteral("SELECT * FROM ") + FTableName
                                                    : FQzSql.Text());
    db.StartTransaction();
    TQzAdQuery::SetActive(true);
}

void TQzTempData::DoAfterPost() {
    TQzAdQuery::DoAfterPost();
    CommitRunning();
}

void TQzTempData::DoAfterDelete() {
    TQzAdQuery::DoAfterDelete();
    CommitRunning();
}

void TQzTempData::DoAfterClose() {
    TQzAdQuery::DoAfterClose();
    // Every close also closes the connection; the next activation or CreateField reopens it
    // through OpenSQLite.
    if (FSQLite)
        FSQLite->Close();
}

void TQzTempData::CreateField(TFieldType FieldType, const QString& FieldName, int FieldSize, int Index) {
    if (FTableName.trimmed().isEmpty())
        FTableName = NextTableName();
    CheckSqlIdentifier(FTableName, QStringLiteral("tablo"));
    // The dataset closes before its field list changes. Through the close hook this also closes
    // the connection, which TableExists below reopens without recreating.
    Close();
    if (!FSQLite) {
        ForceDirectories(ExtractFilePath(DatabaseFile()));
        OpenSQLite(true).StartTransaction();
    }
    // The unique_ptr frees the new field if naming or sizing throws; it is released only after
    // SetDataSet has attached the field.
    std::unique_ptr<TField> made(NewField(FieldType, this));
    made->SetFieldName(FieldName);
    // Strings take the given size only when it is positive, otherwise keeping the field's default.
    // Decimals get the given count or DefaultDecimals, so 0 becomes 4.
    if (IsStringType(FieldType) && FieldSize > 0)
        made->SetSize(FieldSize);
    else if (IsDecimal(FieldType)) // a copied decimal keeps its decimals
        made->SetSize(FieldSize > 0 ? FieldSize : DefaultDecimals);
    // The component name is the dataset's name plus the field name, so Temp1 and AD give Temp1AD.
    // It is set only when the dataset has a name and no component already uses that one.
    if (!Name().isEmpty() && !FindComponent(Name() + FieldName))
        made->SetName(Name() + FieldName);
    made->SetDataSet(this);
    TField* field = made.release();
    if (Index >= 0)
        field->SetIndex(Index);
    // An existing table gets the column through ALTER TABLE with no key clause, and with no length
    // for a zero size. Without a table, none is altered here.
    if (TableExists())
        FSQLite->ExecSQL(
            QStringLiteral("ALTER TABLE %1 ADD %2").arg(FTableName, ColumnDefinition(*field, false, true)));
    Open();
}

void TQzTempData::CopyStructure(TDataSet* SourceDataSet) {
    if (!SourceDataSet->Active())
        SourceDataSet->Open();
    if (SourceDataSet->FieldCount() == 0)
        return;
    // Opening and closing once runs activation and its close hook before any field is added; each
    // CreateField then closes and reopens on its own.
    Open();
    Close();
    {
        TQuietControls quiet(this);
        for (const TField* f : SourceDataSet->Fields()) {
            // Fields already present by name are skipped, so calling again adds only the source's
            // new fields; the source size passes through, keeping a decimal's count of decimals.
            if (FindField(f->FieldName()))
                continue;
            if (const auto type = CopyClass(f->DataType()))
                CreateField(*type, f->FieldName(), f->Size(), -1);
        }
    }
    Open();
}

void TQzTempData::CopyRecord(TQzGenelCmp* Genel, TDataSet* Source, const QStringList& NotFieldNames,
                             bool AllRecords) {
    if (!Genel)
        Genel = GlobalQzGenel;
    if (!Genel)
        throw EDatabaseError(QStringLiteral("TQzTempData.CopyRecord: TQzGenelCmp yok"));
    // An empty source, or one sharing no field name with this dataset, appends nothing.
    if (Source->IsEmpty())
        return;
    bool shared = false;
    for (const TField* f : Source->Fields())
        shared = shared || FindField(f->FieldName());
    if (!shared)
        return;
    auto copyOne = [&] {
        Append();
        try {
            Genel->AssignDsRecord(Source, this, NotFieldNames);
            Post();
        } catch (...) {
            Cancel(); // no half-copied record stays
            throw;
        }
    };
    if (!AllRecords) {
        copyOne();
        return;
    }
    // Both datasets stay quiet for the loop, and the source's cursor is left at Eof. If one record
    // fails, those already posted remain, each committed by the post hook.
    TQuietControls quietSource(Source), quietThis(this);
    for (Source->First(); !Source->Eof(); Source->Next())
        copyOne();
}

void TQzTempData::EmptyDataSet() {
    if (State() == TDataSetState::dsInsert)
        Cancel();
    if (!Active() || IsEmpty())
        return;
    // The DELETE runs straight on the connection and is committed. The dataset is then closed and
    // reopened so that it shows the empty table.
    FSQLite->ExecSQL(QStringLiteral("DELETE FROM ") + FTableName);
    CommitRunning();
    Close();
    Open();
}
