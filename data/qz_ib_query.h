#pragma once

#include "data/db/query.h"

// The query of the InterBase-style family: for Firebird connections, with the suite's markers resolved
// the Firebird way before it opens (every marker of the marker table; marker pair 3 keeps its content)
// and its SQL and parameter values written to "sqlquery.txt" while "sqldebug.txt" exists.
class TQzIBQuery : public TQuery {
public:
    explicit TQzIBQuery(TComponent* AOwner = nullptr) : TQuery(AOwner) {}

protected:
    void DoBeforeOpen() override;
};
