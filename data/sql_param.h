#pragma once

#include <QString>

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
