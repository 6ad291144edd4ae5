#pragma once

#include "data/db/query.h"
#include "platform/string_list.h"

#include <QString>

// The library's query. Every time it opens or executes it rewrites its SQL text (and the parameters that
// hold SQL) for the driver of its connection, sends its steps and its SQL to the debug-trace channel,
// writes the SQL trace file while "sqldebug.txt" exists, and keeps the text of the last database error.
// Executing a command goes through the same steps as opening, its BeforeOpen handler included.
class TQzAdQuery : public TQuery {
public:
    explicit TQzAdQuery(TComponent* AOwner = nullptr);

    // The message of the most recent execute, post, reconcile or update error; cleared before each
    // ApplyUpdates.
    const QString& GetLastError() const { return FLastError; }

    // Table-alias replacements (name=value lines) that reports apply to the query's SQL.
    TStringList AliasList;

    // Adds (or redefines) an active client-side index over the fields; aSelected makes it the current one.
    void Qz_CreateNewIndex(const QString& aIndexName, const QString& aFieldName, bool aSelected,
                           bool aDescending);
    // The name of the first field, in field order, that is in the key; empty when none is.
    QString GetPrimaryKey() const;

    int ApplyUpdates(int maxErrors = -1) override;

protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;
    void DoBeforeRefresh() override;
    void DoBeforeExecute() override;
    void DoAfterExecute() override;

private:
    void RunSteps();
    void Rewrite();
    void TraceStatement() const;
    void SetRefreshKey();
    void InstallErrorHandlers();

    QString FLastError;
};
