#pragma once

#include "data/db/db_driver.h"
#include "data/db/fb_charset.h"

#include <memory>

namespace Firebird {
class IAttachment;
}

// A Firebird statement: prepared on the attachment, run in a transaction. Parameter values are converted
// to the types the server described for them; a select opens a cursor, a statement with output but no
// cursor (EXECUTE PROCEDURE, INSERT ... RETURNING) gives its one row through the same Fetch. Texts cross in
// the character sets the rules of its session name.
class TFbCommand : public IDriverCommand {
public:
    TFbCommand(Firebird::IAttachment* attachment, std::shared_ptr<const TFbTextRules> rules);
    ~TFbCommand() override;

    void Prepare(IDriverTransaction* transaction, const QString& sql) override;
    int ParamCount() const override;
    void Execute(IDriverTransaction* transaction, const std::vector<TParamValue>& params) override;
    bool HasCursor() const override;
    bool ReturnsRows() const override;
    const TFieldDefs& Columns() const override;
    bool Fetch(TRecordBuilder& row) override;
    void CloseCursor() override;
    qint64 RowsAffected() const override;
    TStatementWrites Writes() const override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
