// Master–detail: the link to the master's data source, the range of rows it shows, and the master's
// values in a new row.

#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"
#include "data/db/master_data_link.h"
#include "data/db/variants.h"

// Walks the chain of masters upward from the source's dataset and throws when it reaches this
// dataset. It also throws after more than 1000 steps, so a loop among other datasets still ends
// the walk.
void TDataSet::CheckMasterSource(const TDataSource* source) const {
    int steps = 0;
    for (TDataSet* m = source ? source->DataSet() : nullptr; m; m = m->MasterDataSet())
        if (m == this || ++steps > 1000)
            throw EDatabaseError(
                QStringLiteral("%1: A dataset cannot be a detail of its own detail").arg(Name()));
}

TDataSource* TDataSet::MasterSource() const {
    return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

TDataSet* TDataSet::MasterDataSet() const {
    return FMasterLink ? FMasterLink->DataSet() : nullptr;
}

// Clearing the source drops the link and filters the rows again, so an active dataset no longer
// shows only the master's range. Passing the current source returns before any check.
void TDataSet::SetMasterSource(TDataSource* source) {
    if (source == MasterSource())
        return;
    CheckMasterSource(source);
    if (!source) {
        FMasterLink.reset();
        if (Active())
            ApplyRowFilter();
        return;
    }
    if (!FMasterLink) {
        FMasterLink = std::make_unique<TMasterDataLink>([this] { MasterRowChanged(); });
        FMasterLink->FieldNames = SplitFieldNames(FMasterFields);
    }
    // If setting the source left the link's active state as it was (one live source swapped for
    // another, or a dead link kept dead), no check has run, so Check(true) is called here to read
    // the new master's row.
    const bool wasActive = FMasterLink->Active();
    FMasterLink->SetDataSource(source); // a link that comes alive checks the master by itself
    if (FMasterLink->Active() == wasActive)
        FMasterLink->Check(true);
}

void TDataSet::SetMasterFields(const QString& fields) {
    if (fields == FMasterFields)
        return;
    FMasterFields = fields;
    MasterFieldsChanged();
}

void TDataSet::SetDetailFields(const QString& fields) {
    if (fields == FDetailFields)
        return;
    FDetailFields = fields;
    MasterFieldsChanged();
}

// The master names are always refreshed. The check waits while a non-empty detail list differs in
// count from the master list. An empty detail list means the master names serve for both.
void TDataSet::MasterFieldsChanged() {
    if (!FMasterLink)
        return;
    FMasterLink->FieldNames = SplitFieldNames(FMasterFields);
    const QStringList detail = SplitFieldNames(FDetailFields);
    if (!detail.isEmpty() && detail.size() != FMasterLink->FieldNames.size())
        return; // the other half of the pair is still to come
    FMasterLink->Check(true);
}

void TDataSet::FollowMaster() {
    if (FMasterLink)
        FMasterLink->Check();
}

void TDataSet::MasterRowChanged() {
    if (Active())
        ApplyRowFilter();
}

// The master's values are put in before OnNewRecord runs, so the handler sees them and may still
// change them.
void TDataSet::DoOnNewRecord() {
    SetMasterDefaults();
    OnNewRecord(this);
}

// Master values pair with fields by position, and the shorter list decides how many are set.
// Read-only and calculated fields are skipped, as are null master values, so a null never
// overwrites a value the new row already holds.
void TDataSet::SetMasterDefaults() {
    if (!FMasterLink || !FMasterLink->DataSet() || FMasterFields.trimmed().isEmpty())
        return;
    const QVariantList values = FMasterLink->Values();
    const QString names = FDetailFields.trimmed().isEmpty() ? FMasterFields : FDetailFields;
    const std::vector<TField*> fields = FieldList(names);
    for (size_t i = 0; i < fields.size() && static_cast<qsizetype>(i) < values.size(); ++i) {
        TField* f = fields[i];
        if (!f->ReadOnly && !f->IsCalculated() && !VarIsNull(values[static_cast<qsizetype>(i)]))
            f->SetValue(values[static_cast<qsizetype>(i)]);
    }
}
