#pragma once

#include "data/db/query.h"

#include <vector>

// One parameter of a stored procedure as the server's catalogue describes it. Type is the SQL Server type
// text a variable of it is declared with ("INT", "NVARCHAR(40)", "DECIMAL(18,4)"); Firebird needs none.
struct TProcParamInfo {
    QString Name;
    TParamType Direction = TParamType::ptInput;
    QString Type;
};

// The statement that calls a procedure with its parameters bound by name (":NAME" in the text) and hands
// its outputs back as one row whose columns are named like the output parameters:
//   IB:    EXECUTE PROCEDURE NAME(:A, :B)  (the outputs come back as the statement's row)
//   MSSQL: variables for the outputs and the return status, EXEC with OUTPUT, then a SELECT of them
// Raises EDatabaseError for a driver without stored procedures (SQLite).
QString StoredProcCallSQL(const QString& driverName, const QString& procName,
                          const std::vector<TProcParamInfo>& params);

// The type text of a SQL Server parameter from sys.parameters (TYPE_NAME, max_length in bytes with -1
// for MAX, precision, scale).
QString SQLServerTypeText(const QString& typeName, int maxLength, int precision, int scale);

// A stored procedure of the connection: its parameters are read from the server's catalogue (on SQL
// Server named with "@", as the server names them), the inputs are set by the caller, and ExecProc runs
// it and leaves its outputs in the output parameters (and a SQL Server procedure's return status in
// "@RETURN_VALUE").
class TStoredProc : public TQuery {
public:
    explicit TStoredProc(TComponent* owner = nullptr) : TQuery(owner) {}

    const QString& StoredProcName() const { return FStoredProcName; }
    void SetStoredProcName(const QString& name);

    // Reads the parameters and builds the call; input values already set on parameters of the same name
    // are kept. Raises EDatabaseError for an unknown procedure or an engine without procedures.
    void PrepareProc();
    void ExecProc();

private:
    std::vector<TProcParamInfo> ReadParams();

    QString FStoredProcName;
    bool FProcPrepared = false;
};
