#pragma once

#include "data/sql_param.h"

#include <QString>
#include <vector>

// The SQL trace files: while a marker file "sqldebug.txt" lies next to the executable, the query
// components write what they run to "sqlquery.txt" (scripts to "sqlquery2.txt") in the same folder.
// Passwords are masked (parameters named like PASS, PWD, SIFRE, PAROLA, and the parameters and literals
// given to such names, as MaskStatement finds them), and the files are readable by their owner only.
// Writing never raises: a trace that cannot be written is left out and the result is false.
class TQzSqlTrace {
public:
    // With "ALLSQL=1" in the marker file the query trace grows while it is at most this size.
    static constexpr qint64 AllSqlSizeLimit = 20000000;

    explicit TQzSqlTrace(QString Folder = DefaultFolder());

    // The folder the library's queries and scripts trace in: the executable's, unless a test put its own
    // in place (an empty text puts the executable's back).
    static QString DefaultFolder();
    static void SetDefaultFolder(const QString& Folder);

    // The marker file exists.
    bool Enabled() const;

    // The query's trace: a line with the date and time and 107 "-", the SQL with the parameter values
    // inlined (as MaskStatement shows them), an empty line. With "ALLSQL=1" it is appended while the file
    // is at most AllSqlSizeLimit bytes and the file starts anew once it is larger; otherwise each trace
    // replaces the file.
    bool TraceQuery(const QString& Sql, const std::vector<TSqlParamText>& Params) const;

    // The InterBase query's trace replaces the file: the SQL, then with parameters the line
    // "//Parameters" and one value per line (as MaskStatement shows them); UTF-8 with a byte-order mark.
    bool TraceIBQuery(const QString& Sql, const std::vector<TSqlParamText>& Params) const;

    // A script run replaces "sqlquery2.txt" with the script.
    bool TraceScript(const QString& Script) const;

    // The SQL with each ":NAME" replaced by its parameter's value, from the last parameter to the first
    // (":P10" takes P10's value when P10 comes after P1); string values quoted with inner quotes doubled,
    // passwords masked.
    static QString InlineParams(const QString& Sql, const std::vector<TSqlParamText>& Params);

private:
    QString FilePath(const QString& Name) const;
    bool AppendsAllSql() const;

    QString FFolder;
};
