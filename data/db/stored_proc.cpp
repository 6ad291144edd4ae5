/*
 * Builds the SQL text that calls a stored procedure on Firebird ("IB") or SQL Server ("MSSQL") and
 * prepares a TStoredProc to run it. PrepareProc opens the connection when needed, rejects a driver
 * without procedures, reads the procedure's parameters from the server catalogue through
 * ReadParams, sets the query text from StoredProcCallSQL and gives each catalogue parameter a
 * named query parameter, keeping values the caller set earlier. ExecProc prepares on its first run
 * and then executes the query. Changing the procedure name clears the text and the prepared flag,
 * so the next ExecProc prepares again.
 */
#include "data/db/stored_proc.h"

#include "data/db/connection.h"

#include <QRegularExpression>

namespace {

// A plain name starts with a letter or underscore and goes on with letters, digits, underscores or
// dollar signs: "GET_ROW$1" is plain, "1A", "A B" and "@A" are not.
bool IsPlainName(const QString& name) {
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

// Doubles every quote character so the text can stand inside that quote: Doubled(a"b, '"') gives
// a""b. The text is taken by value, so replace changes only the copy.
QString Doubled(QString text, QChar quote) {
    return text.replace(quote, QString(2, quote));
}

// ":NAME", or ":"NAME"" for a name that is not a plain identifier ("@A").
QString Marker(const QString& name) {
    // A quote inside the name is doubled, so A"B gives :"A""B".
    return IsPlainName(name) ? u':' + name : QStringLiteral(":\"%1\"").arg(Doubled(name, u'"'));
}

// A plain name as it is (the server folds its case), any other in the server's quotes; a SQL Server
// name may carry its schema ("dbo.NAME").
QString ProcName(const QString& name, bool sqlServer) {
    // Firebird: a name already wrapped in double quotes is kept as written; size > 1 stops a lone
    // '"' from counting as both ends.
    if (!sqlServer)
        return IsPlainName(name) || (name.startsWith(u'"') && name.endsWith(u'"') && name.size() > 1)
                   ? name
                   : QStringLiteral("\"%1\"").arg(Doubled(name, u'"'));
    // SQL Server: each dot-separated part is quoted on its own in brackets with ']' doubled, so
    // "dbo.my proc" gives dbo.[my proc].
    QStringList parts;
    for (const QString& part : name.split(u'.'))
        parts << (IsPlainName(part) || (part.startsWith(u'[') && part.endsWith(u']'))
                      ? part
                      : QStringLiteral("[%1]").arg(Doubled(part, u']')));
    return parts.join(u'.');
}

// The name as the Firebird catalogue keeps it: a plain name in capitals, a quoted one as written.
QString CatalogueName(const QString& name) {
    // The outer quotes are dropped and doubled quotes undone: "My""Proc" (quoted) gives My"Proc,
    // while myproc gives MYPROC.
    if (name.startsWith(u'"') && name.endsWith(u'"') && name.size() > 1)
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name.toUpper();
}

// An input-output parameter counts as an output, so it gets a variable on SQL Server and is left
// out of the Firebird input list.
bool IsOutput(TParamType type) {
    return type == TParamType::ptOutput || type == TParamType::ptInputOutput;
}

// For an input @A and an INT output @B the batch reads, line by line: SET NOCOUNT ON; DECLARE
// @RETURN_VALUE INT; DECLARE @B INT = :"@B"; EXEC @RETURN_VALUE = NAME @A = :"@A", @B = @B OUTPUT;
// SELECT @RETURN_VALUE AS [@RETURN_VALUE], @B AS [@B]; (markers are quoted because '@' is not
// plain).
QString SQLServerCall(const QString& procName, const std::vector<TProcParamInfo>& params) {
    // The name goes into the text unquoted, so anything but '@' followed by a letter or underscore
    // and then letters, digits, '@', '#' or '$' raises before any text is built.
    static const QRegularExpression variable(QStringLiteral("^@[A-Za-z_][A-Za-z0-9_@#$]*$"));
    // NOCOUNT keeps the server's row-count messages of the statements before the SELECT out of the
    // batch's results.
    QStringList lines{QStringLiteral("SET NOCOUNT ON;"), QStringLiteral("DECLARE @RETURN_VALUE INT;")};
    // The return status is the first column of the result row, whether or not the procedure has
    // outputs.
    QStringList arguments, outputs{QStringLiteral("@RETURN_VALUE AS [@RETURN_VALUE]")};
    for (const TProcParamInfo& p : params) {
        if (!variable.match(p.Name).hasMatch())
            throw EDatabaseError(QStringLiteral("'%1' is not a parameter name of SQL Server").arg(p.Name));
        if (!IsOutput(p.Direction)) {
            arguments << QStringLiteral("%1 = %2").arg(p.Name, Marker(p.Name));
            continue;
        }
        // An output goes through a variable of its type, which starts with the value given to it.
        lines << QStringLiteral("DECLARE %1 %2 = %3;").arg(p.Name, p.Type, Marker(p.Name));
        // The variable is passed with OUTPUT so the procedure writes back into it.
        arguments << QStringLiteral("%1 = %1 OUTPUT").arg(p.Name);
        // Each column is named exactly like its parameter, so the result row's columns match the
        // output parameter names.
        outputs << QStringLiteral("%1 AS [%1]").arg(p.Name);
    }
    QString call = QStringLiteral("EXEC @RETURN_VALUE = ") + ProcName(procName, true);
    // A procedure without parameters is called as a bare EXEC with no argument list.
    if (!arguments.isEmpty())
        call += u' ' + arguments.join(QStringLiteral(", "));
    lines << call + u';' << QStringLiteral("SELECT ") + outputs.join(QStringLiteral(", ")) + u';';
    // The statements are joined by CRLF into one batch, run as one query.
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// A blank or whitespace-only name raises for every driver; any driver other than MSSQL and IB
// raises. On IB only the inputs appear, in the order given: inputs A and B give EXECUTE PROCEDURE
// NAME(:A, :B).
QString StoredProcCallSQL(const QString& driverName, const QString& procName,
                          const std::vector<TProcParamInfo>& params) {
    if (procName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No stored procedure name"));
    if (driverName == QLatin1String("MSSQL"))
        return SQLServerCall(procName, params);
    if (driverName != QLatin1String("IB"))
        throw EDatabaseError(QStringLiteral("%1 has no stored procedures").arg(driverName));
    QStringList inputs;
    for (const TProcParamInfo& p : params)
        if (!IsOutput(p.Direction))
            inputs << Marker(p.Name);
    QString sql = QStringLiteral("EXECUTE PROCEDURE ") + ProcName(procName, false);
    // Without inputs no parentheses are written.
    if (!inputs.isEmpty())
        sql += u'(' + inputs.join(QStringLiteral(", ")) + u')';
    return sql;
}

// maxLength is in bytes: VARCHAR with 40 gives VARCHAR(40), NVARCHAR with 80 gives NVARCHAR(40),
// -1 gives MAX. DECIMAL with 18 and 4 gives DECIMAL(18,4), DATETIME2 with scale 7 gives
// DATETIME2(7), and any other type is its name in capitals, as "int" gives INT.
QString SQLServerTypeText(const QString& typeName, int maxLength, int precision, int scale) {
    const QString name = typeName.toUpper();
    // Only a negative length becomes MAX; zero and any positive length are written as a number.
    const QString length = maxLength < 0 ? QStringLiteral("MAX") : QString();
    if (name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR") ||
        name == QLatin1String("VARBINARY") || name == QLatin1String("BINARY"))
        return QStringLiteral("%1(%2)").arg(name, length.isEmpty() ? QString::number(maxLength) : length);
    if (name == QLatin1String("NVARCHAR") || name == QLatin1String("NCHAR"))
        return QStringLiteral("%1(%2)").arg(name, length.isEmpty() ? QString::number(maxLength / 2) : length);
    if (name == QLatin1String("DECIMAL") || name == QLatin1String("NUMERIC"))
        return QStringLiteral("%1(%2,%3)").arg(name).arg(precision).arg(scale);
    if (name == QLatin1String("DATETIME2") || name == QLatin1String("TIME") ||
        name == QLatin1String("DATETIMEOFFSET"))
        return QStringLiteral("%1(%2)").arg(name).arg(scale);
    return name;
}

// Setting the same name again does nothing, so a prepared call and its parameters stay.
void TStoredProc::SetStoredProcName(const QString& name) {
    if (name == FStoredProcName)
        return;
    FStoredProcName = name;
    // The next ExecProc reads the parameters and builds the call anew.
    FProcPrepared = false;
    SQL().SetText(QString()); // the parameters of another procedure go with its call
}

// Raises when the procedure is not found; otherwise returns its parameters in catalogue order. On
// Firebird the name is looked up in catalogue form and only among procedures outside packages; on
// SQL Server PARAMETER_ID > 0 leaves out the return value row. A SQL Server output is taken as
// input-output, since its variable starts with the value given; a Firebird output is output only.
std::vector<TProcParamInfo> TStoredProc::ReadParams() {
    TConnection* connection = Connection();
    const bool sqlServer = connection->ActualDriverName() == QLatin1String("MSSQL");
    // The catalogue questions run on the procedure's own connection and transaction.
    TQuery catalogue;
    catalogue.SetConnection(connection);
    catalogue.SetTransaction(Transaction());
    const QString name = sqlServer ? FStoredProcName : CatalogueName(FStoredProcName);
    const QString exists = sqlServer
                               ? QStringLiteral("SELECT CASE WHEN OBJECT_ID(:N) IS NULL THEN 0 ELSE 1 END")
                               : QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES "
                                                "WHERE RDB$PROCEDURE_NAME = :N AND RDB$PACKAGE_NAME IS NULL");
    catalogue.SQL().SetText(exists);
    catalogue.ParamByName(QStringLiteral("N")).SetAsString(name);
    catalogue.Open();
    // Zero from either existence question means no such procedure.
    if (catalogue.Fields()[0]->AsInteger() == 0)
        throw EDatabaseError(QStringLiteral("Stored procedure '%1' not found").arg(FStoredProcName));
    catalogue.Close();
    catalogue.SQL().SetText(
        sqlServer ? QStringLiteral("SELECT P.NAME, P.IS_OUTPUT, TYPE_NAME(P.USER_TYPE_ID), P.MAX_LENGTH, "
                                   "P.PRECISION, P.SCALE FROM SYS.PARAMETERS P "
                                   "WHERE P.OBJECT_ID = OBJECT_ID(:N) AND P.PARAMETER_ID > 0 "
                                   "ORDER BY P.PARAMETER_ID")
                  : QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE "
                                   "FROM RDB$PROCEDURE_PARAMETERS "
                                   "WHERE RDB$PROCEDURE_NAME = :N AND RDB$PACKAGE_NAME IS NULL "
                                   "ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"));
    catalogue.ParamByName(QStringLiteral("N")).SetAsString(name);
    std::vector<TProcParamInfo> params;
    for (catalogue.Open(); !catalogue.Eof(); catalogue.Next()) {
        TProcParamInfo p;
        p.Name = catalogue.Fields()[0]->AsString().trimmed();
        // Column 1 is IS_OUTPUT on SQL Server and RDB$PARAMETER_TYPE on Firebird; in both a
        // nonzero value marks an output.
        const bool output = catalogue.Fields()[1]->AsInteger() != 0;
        if (sqlServer) {
            p.Direction = output ? TParamType::ptInputOutput : TParamType::ptInput;
            p.Type =
                SQLServerTypeText(catalogue.Fields()[2]->AsString(), catalogue.Fields()[3]->AsInteger(),
                                  catalogue.Fields()[4]->AsInteger(), catalogue.Fields()[5]->AsInteger());
        } else {
            p.Direction = output ? TParamType::ptOutput : TParamType::ptInput;
        }
        params.push_back(p);
    }
    return params;
}

// Raises naming the component, or "StoredProc" when it has no name, where no connection is set.
void TStoredProc::PrepareProc() {
    TConnection* connection = Connection();
    if (!connection)
        throw EDatabaseError(QStringLiteral("%1: No connection")
                                 .arg(Name().isEmpty() ? QStringLiteral("StoredProc") : Name()));
    if (!connection->Connected())
        connection->Open();
    const QString driver = connection->ActualDriverName();
    // The call is built once without parameters only for its check, so an engine without
    // procedures raises before any catalogue question is asked.
    StoredProcCallSQL(driver, FStoredProcName, {}); // an engine without procedures says so first
    const std::vector<TProcParamInfo> infos = ReadParams();
    // A copy of the parameters taken before the text changes: a parameter that has no valid value
    // after it takes the value of the same name from this copy.
    const TParams given = Params();
    SQL().SetText(StoredProcCallSQL(driver, FStoredProcName, infos));
    for (const TProcParamInfo& info : infos) {
        // A parameter of the same name is reused, otherwise created; either way its direction
        // comes from the catalogue.
        TParam* p = Params().FindParam(info.Name);
        if (!p)
            p = &Params().CreateParam(info.Name);
        p->ParamType = info.Direction;
        if (const TParam* before = given.FindParam(info.Name); before && !p->Value().isValid())
            p->SetValue(before->Value());
    }
    // SQL Server's return status gets an integer result parameter named like its column in the
    // SELECT, created once.
    if (driver == QLatin1String("MSSQL") && !Params().FindParam(QStringLiteral("@RETURN_VALUE")))
        Params().CreateParam(QStringLiteral("@RETURN_VALUE"), TFieldType::ftInteger, TParamType::ptResult);
    FProcPrepared = true;
}

// Prepares only on the first run or after the name changed; later runs reuse the call and
// parameters.
void TStoredProc::ExecProc() {
    if (!FProcPrepared)
        PrepareProc();
    ExecSQL();
}
