#pragma once

#include <QString>
#include <vector>

class TParams;

// A query parameter as the dialect rewriting and the SQL traces see it: its name, its value as text and
// the kind of its data type.
enum class TSqlParamKind {
    String, // string and wide string: quoted when inlined into a trace
    Memo,   // memo and wide memo: text, inlined as it is
    Other,  // numbers, dates, blobs, ...
};

struct TSqlParamText {
    QString Name;
    QString Value;
    TSqlParamKind Kind = TSqlParamKind::String;
    // The value is SQL, not data: the caller opts in for each parameter that really carries SQL text,
    // and only then is the value rewritten with the statement.
    bool HoldsSql = false;

    bool IsText() const { return Kind == TSqlParamKind::String || Kind == TSqlParamKind::Memo; }
};

// A query's parameters in that form, in their order.
std::vector<TSqlParamText> SqlParamTexts(const TParams& Params);

// Rewrites for the driver the values of the text parameters flagged HoldsSql; the others are data and
// stay as they are.
void ConvertSqlParams(const QString& DriverName, TParams& Params);
