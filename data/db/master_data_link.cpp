/*
 * Follows the master fields a detail depends on and calls the change callback when their values
 * differ from those last taken. Values reads the fields from the master, and Check compares the
 * result with FTaken through SameValues. Check sets FBusy around the callback, so notifications
 * the callback causes are ignored. The data-link overrides all lead into Check.
 */
#include "data/db/master_data_link.h"

#include "data/db/dataset.h"
#include "data/db/variants.h"

namespace {

// Two Nulls are equal whatever their types. Non-null values must match in both type id and value,
// so an int 1 followed by a double 1.0 counts as a change.
bool SameValues(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (VarIsNull(a[i]) != VarIsNull(b[i]))
            return false;
        if (!VarIsNull(a[i]) && (a[i].typeId() != b[i].typeId() || a[i] != b[i]))
            return false;
    }
    return true;
}

} // namespace

QVariantList TMasterDataLink::Values() const {
    QVariantList values;
    TDataSet* master = DataSet();
    // Without a row, every entry is Null, and the list keeps the length of FieldNames.
    const bool hasRow = master && master->Active() && !master->IsEmpty();
    for (const QString& name : FieldNames) {
        TField* f = hasRow ? master->FindField(name) : nullptr;
        values << (f ? f->Value() : QVariant());
    }
    return values;
}

QVariantList TMasterDataLink::Taken() const {
    if (FHasTaken)
        return FTaken;
    QVariantList nulls;
    for (qsizetype i = 0; i < FieldNames.size(); ++i)
        nulls << QVariant();
    return nulls;
}

bool TMasterDataLink::Frozen() const {
    return DataSource() && !DataSource()->Enabled();
}

void TMasterDataLink::Take() {
    // While frozen, the values already taken are kept. The first Take still takes values, even
    // while frozen.
    if (Frozen() && FHasTaken)
        return;
    FTaken = Values();
    FHasTaken = true;
}

void TMasterDataLink::Check(bool force) {
    if (FBusy)
        return;
    const QVariantList values = Values();
    if (!force && FHasTaken && SameValues(values, FTaken))
        return;
    const QVariantList before = FTaken;
    const bool hadTaken = FHasTaken;
    FTaken = values;
    FHasTaken = true;
    FBusy = true;
    try {
        FOnChange();
    } catch (...) {
        // The detail still shows the rows of the values before: the next change tries again.
        FTaken = before;
        FHasTaken = hadTaken;
        FBusy = false;
        throw;
    }
    FBusy = false;
}

void TMasterDataLink::ActiveChanged() {
    if (!Frozen())
        Check();
}

void TMasterDataLink::RecordChanged(TField* field) {
    // A null field stands for a change to the whole row and is always checked. Field names are
    // matched without regard to case.
    if (field && !FieldNames.contains(field->FieldName(), Qt::CaseInsensitive))
        return;
    Check();
}

void TMasterDataLink::RowLeaving() {
    // The leaving handler is not called while OnChange is running.
    if (OnLeaving && !FBusy)
        OnLeaving();
}
