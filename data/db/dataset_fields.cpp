// The dataset's fields: binding them to the columns, and reading and writing the values of a row.

#include "data/db/dataset.h"
#include "data/db/dataset_internal.h"
#include "data/db/variants.h"

#include <algorithm>

using enum TDataSetState;

// ---- fields ----

void TDataSet::CreateDefaultFields() {
    for (const TFieldDef& def : FFieldDefs) {
        // Each field made here is marked FDefault, so DestroyDefaultFields can tell it from a
        // field added by hand.
        TField* f = NewFieldFromDef(def);
        f->FDefault = true;
        f->FDataSet = this;
        FFields.FItems.push_back(f);
    }
    FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields() {
    // Deletes only the default fields and keeps the others in their order. It does nothing when no
    // default fields were made.
    if (!FDefaultFields)
        return;
    std::vector<TField*> keep;
    for (TField* f : FFields.FItems) {
        if (f->FDefault) {
            f->FDataSet = nullptr;
            delete f;
        } else {
            keep.push_back(f);
        }
    }
    FFields.FItems = std::move(keep);
    FDefaultFields = false;
}

const TFieldDef* TDataSet::ColumnDef(const TField& field) const {
    // Returns null for a field of another dataset, or for one not bound to a column (FColumn -1).
    if (field.DataSet() != this || field.FColumn < 0 || field.FColumn >= static_cast<int>(FFieldDefs.size()))
        return nullptr;
    return &FFieldDefs[static_cast<size_t>(field.FColumn)];
}

void TDataSet::BindField(TField* field) {
    // Fields that are not fkData get column -1. A data field binds to the first field def whose
    // name matches case-insensitively. Origin and auto-increment come from the def only when the
    // field has not set them, and the key flag is only ever added. A name with no def throws.
    if (field->FFieldKind != TFieldKind::fkData) {
        field->FColumn = -1;
        return;
    }
    for (size_t i = 0; i < FFieldDefs.size(); ++i) {
        const TFieldDef& def = FFieldDefs[i];
        if (def.Name.compare(field->FieldName(), Qt::CaseInsensitive) != 0)
            continue;
        field->FColumn = static_cast<int>(i);
        if (field->Origin.isEmpty())
            field->Origin = def.Origin();
        if (def.InKey)
            field->ProviderFlags |= pfInKey;
        if (def.AutoInc && field->AutoGenerateValue == TAutoGenerateValue::arNone)
            field->AutoGenerateValue = TAutoGenerateValue::arAutoInc;
        return;
    }
    throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), field->FieldName()));
}

void TDataSet::ResizeCalcBuffer() {
    // Numbers calculated fields in field order and marks the cache stale. For example, fields
    // [data, calc, data, calc] get indexes -1, 0, -1, 1 and a buffer of 2.
    int n = 0;
    for (TField* f : FFields)
        f->FCalcIndex = f->IsCalculated() ? n++ : -1;
    FCalcBuffer.assign(static_cast<size_t>(n), QVariant());
    FCalcValid = false;
}

void TDataSet::AttachField(TField* field) {
    // The duplicate check ignores empty names. On an inactive dataset the field is only added and
    // bound later; if binding fails here, the field is removed again and the list is unchanged.
    if (FFields.FindField(field->FieldName()) && !field->FieldName().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Duplicate field name '%2'").arg(Name(), field->FieldName()));
    if (Active() && IsEditing(FState))
        throw EDatabaseError(
            QStringLiteral("%1: Fields cannot change while a row is being edited").arg(Name()));
    field->FDataSet = this;
    FFields.FItems.push_back(field);
    if (!Active())
        return;
    try {
        BindField(field);
    } catch (...) {
        FFields.FItems.pop_back();
        field->FDataSet = nullptr;
        throw;
    }
    ResizeCalcBuffer();
    DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::DetachField(TField* field) {
    // Removes the field from the list and unbinds it; the field object itself is not deleted. With
    // FDefault cleared, DestroyDefaultFields will not delete it either.
    auto& items = FFields.FItems;
    items.erase(std::remove(items.begin(), items.end(), field), items.end());
    field->FDataSet = nullptr;
    field->FColumn = -1;
    field->FDefault = false;
    if (Active()) {
        ResizeCalcBuffer();
        DataEvent(TDataEvent::deLayoutChange);
    }
}

void TDataSet::MoveField(TField* field, int index) {
    auto& items = FFields.FItems;
    const int from = FFields.IndexOf(field);
    if (from < 0)
        return;
    // The target is clamped into the list, so moving to 99 in a list of 4 puts the field last.
    // Calculation indexes follow field order, which is why the buffer is resized.
    index = std::clamp(index, 0, FFields.Count() - 1);
    if (index == from)
        return;
    items.erase(items.begin() + from);
    items.insert(items.begin() + index, field);
    if (Active()) {
        ResizeCalcBuffer();
        DataEvent(TDataEvent::deLayoutChange);
    }
}

// ---- field values ----

TDataSet::TReadSource TDataSet::ReadSource() const {
    // Picks where a value is read from, in this order: the row being calculated, a record set for
    // reading, then FReadPos (set by TRowScope) or the current row. The current row reads from the
    // edit buffer while editing or in set-key state, with the stored row's id (0 if none). A
    // position outside the store gives an empty source.
    if (FCalculating)
        return FCalcSource;
    if (FReadRecord)
        return {FReadRecord, false, FReadRecord->Id};
    const int pos = FReadPos >= 0 ? FReadPos : FCurrent;
    if (pos == FCurrent && (IsEditing(FState) || FState == dsSetKey) && !FEditBuffer.empty())
        return {nullptr, true, pos >= 0 && pos < FStore.Count() ? FStore.At(pos)->Id : 0};
    if (pos < 0 || pos >= FStore.Count())
        return {};
    const TRecord* r = FStore.At(pos);
    return {r, false, r->Id};
}

QVariant TDataSet::GetFieldRaw(const TField* field) const {
    const TReadSource src = ReadSource();
    if (field->IsCalculated()) {
        // Calculated values are cached by row id and data generation, so any write bumps FDataGen
        // and forces a recalculation on the next read. During a calculation the cache is read as
        // it stands, which avoids recursion.
        if (!FCalculating && (!FCalcValid || FCalcId != src.Id || FCalcGen != FDataGen))
            CalculateFields(src);
        return field->FCalcIndex >= 0 ? FCalcBuffer[static_cast<size_t>(field->FCalcIndex)] : QVariant();
    }
    if (field->FColumn < 0)
        return {};
    if (src.Buffer)
        return FEditBuffer[static_cast<size_t>(field->FColumn)];
    return src.Record ? FStore.Layout().Raw(src.Record, field->FColumn) : QVariant();
}

const TRecord* TDataSet::StoredRowOtherwise(const TField* field) const {
    // Gives the stored record only when the value comes straight from it, not from the edit buffer
    // or a calculation.
    if (field->IsCalculated() || field->FColumn < 0)
        return nullptr;
    const TReadSource src = ReadSource();
    return src.Buffer ? nullptr : src.Record;
}

bool TDataSet::FieldIsNullOtherwise(const TField* field) const {
    if (field->IsCalculated() || field->FColumn < 0)
        return VarIsNull(GetFieldRaw(field));
    const TReadSource src = ReadSource();
    if (src.Buffer)
        return VarIsNull(FEditBuffer[static_cast<size_t>(field->FColumn)]);
    // A missing row counts as null.
    return !src.Record || FStore.Layout().IsNull(src.Record, field->FColumn);
}

QVariant TDataSet::GetOldFieldRaw(const TField* field) const {
    // Old values come from Original when a cached change kept one, otherwise from the row itself.
    // The row being inserted, and a cached insert without Original, have none.
    if (field->IsCalculated() || field->FColumn < 0)
        return {};
    const int pos = FReadPos >= 0 ? FReadPos : FCurrent;
    if (!FReadRecord && (pos < 0 || pos >= FStore.Count() || (FState == dsInsert && pos == FCurrent)))
        return {};
    const TRecord* r = FReadRecord ? FReadRecord : FStore.At(pos);
    if (r->Status == TUpdateStatus::usInserted && !r->Original)
        return {};
    return FStore.Layout().Raw(r->Original ? r->Original : r, field->FColumn);
}

QVariant TDataSet::ToColumnRaw(const TField* field, const QVariant& value) const {
    // Nulls, and values for calculated or unbound fields, pass through unchanged. For a scaled
    // integer column the rounded decimal must fit its scaled 64-bit form or the call throws, but
    // the decimal itself is what gets returned.
    if (field->IsCalculated() || field->FColumn < 0 || VarIsNull(value))
        return value;
    const TColumnStorage& col = FStore.Layout().Column(field->FColumn);
    switch (col.Kind) {
    case TStorageKind::Int:
        if (col.Scale) {
            // Rounded to the column's decimals now, so the field shows what the server will keep.
            const TBcd decimal = VarToBcd(value).Rounded(col.Scale);
            qint64 scaled = 0;
            if (!decimal.TryScaled(col.Scale, scaled))
                throw EDatabaseError(QStringLiteral("Field '%1': %2 is out of range")
                                         .arg(field->DisplayName(), decimal.ToString()));
            return QVariant::fromValue(decimal);
        }
        return static_cast<qlonglong>(VarToInt64(value));
    case TStorageKind::Float:
        return IsDateTimeType(field->DataType()) ? VarToDateTime(value) : VarToFloat(value);
    case TStorageKind::Text:
        return VarToStr(value);
    case TStorageKind::Bytes:
        // A string given to a byte column is stored as its UTF-8 bytes.
        return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
    }
    return value;
}

void TDataSet::SetFieldRaw(TField* field, const QVariant& raw) {
    // Calculated fields write only the calculation cache, and no event fires during a calculation.
    // Other fields need edit, insert or set-key state and a bound column.
    if (field->IsCalculated()) {
        if (field->FCalcIndex < 0)
            return;
        FCalcBuffer[static_cast<size_t>(field->FCalcIndex)] = raw;
        if (FState != dsCalcFields)
            DataEvent(TDataEvent::deFieldChange, field);
        return;
    }
    if (!IsEditing(FState) && FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    if (field->FColumn < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' is not bound to a column").arg(field->FieldName()));
    QVariant& slot = FEditBuffer[static_cast<size_t>(field->FColumn)];
    // Write permission is checked only when the value really changes, so setting the same value
    // again passes. Set-key state is never checked.
    if (IsEditing(FState) && (VarIsNull(slot) != VarIsNull(raw) || CompareVariants(slot, raw) != 0))
        CheckFieldWritable(*field);
    // If OnValidate throws, the slot gets its previous value back. FModified and the change event
    // follow only a passed validation, and set-key state skips validation.
    const QVariant previous = slot;
    slot = raw;
    ++FDataGen;
    if (FState != dsSetKey && field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            slot = previous;
            throw;
        }
    }
    FModified = true;
    DataEvent(TDataEvent::deFieldChange, field);
    field->OnChange(field);
}

void TDataSet::CalculateFields(const TReadSource& source) const {
    // Runs from const reads, hence the const_cast. Every slot is cleared first. Lookup fields then
    // look up their key values in LookupDataSet, passing one value for one key and a list for
    // several, and OnCalcFields fills the rest. dsCalcFields keeps SetFieldRaw from raising
    // events, and both flags are restored on error, but the cache is marked valid only on success.
    auto* self = const_cast<TDataSet*>(this);
    std::fill(FCalcBuffer.begin(), FCalcBuffer.end(), QVariant());
    FCalcSource = source;
    FCalculating = true;
    ++FReadScopes;
    const TDataSetState saved = FState;
    self->FState = dsCalcFields;
    try {
        for (TField* f : FFields) {
            if (f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
                continue;
            const std::vector<TField*> keys = FieldList(f->KeyFields);
            QVariantList values;
            for (TField* k : keys)
                values << k->Value();
            FCalcBuffer[static_cast<size_t>(f->FCalcIndex)] = f->LookupDataSet->Lookup(
                f->LookupKeyFields, keys.size() == 1 ? values.first() : QVariant(values),
                f->LookupResultField);
        }
        self->OnCalcFields(self);
    } catch (...) {
        self->FState = saved;
        FCalculating = false;
        --FReadScopes;
        throw;
    }
    self->FState = saved;
    FCalculating = false;
    --FReadScopes;
    FCalcValid = true;
    FCalcId = source.Id;
    FCalcGen = FDataGen;
}

std::vector<QVariant> TDataSet::RowValues(const TRecord* record) const {
    // Copies a record's raw column values in layout order; InternalPost and InternalDelete send
    // these as a row's old values.
    const TRecordLayout& layout = FStore.Layout();
    std::vector<QVariant> values(static_cast<size_t>(layout.ColumnCount()));
    for (int c = 0; c < layout.ColumnCount(); ++c)
        values[static_cast<size_t>(c)] = layout.Raw(record, c);
    return values;
}

TDataSet::TRowScope::TRowScope(const TDataSet& dataSet, int pos)
    : FDataSet(const_cast<TDataSet&>(dataSet)), FSaved(dataSet.FReadPos) {
    FDataSet.FReadPos = pos;
    ++FDataSet.FReadScopes;
}

TDataSet::TRowScope::~TRowScope() {
    FDataSet.FReadPos = FSaved;
    --FDataSet.FReadScopes;
}
