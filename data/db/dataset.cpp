#include "data/db/dataset.h"

#include "data/db/variants.h"
#include "platform/exception.h"

#include <algorithm>
#include <numeric>

namespace {

using enum TDataSetState;

bool IsEditing(TDataSetState s) {
    return s == dsEdit || s == dsInsert;
}

QStringList SplitNames(const QString& names) {
    QStringList result;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            result << n.trimmed();
    return result;
}

QVariantList ValueList(const QVariant& values, int count) {
    if (count == 1 && values.typeId() != QMetaType::QVariantList)
        return {values};
    return values.toList();
}

} // namespace

// ---- construction ----

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
    // Subclasses close with events in their own destructors; what is left is closed quietly here.
    FStore.Clear();
    FState = dsInactive;
    while (!FDataSources.empty())
        FDataSources.back()->SetDataSet(nullptr);
    const std::vector<TField*> fields = FFields.FItems;
    FFields.FItems.clear();
    for (TField* f : fields) {
        f->FDataSet = nullptr;
        delete f;
    }
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                                 .arg(Name().isEmpty() ? QStringLiteral("Dataset") : Name()));
}

void TDataSet::CheckBidirectional() const {
    if (IsUnidirectional())
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

// ---- opening and closing ----

void TDataSet::SetActive(bool value) {
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        FState = dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            CloseCursor();
            FState = dsInactive;
            throw;
        }
        SetState(dsBrowse);
        DataEvent(TDataEvent::deDataSetChange);
        DoAfterOpen();
        DoAfterScroll();
    } else {
        DoBeforeClose();
        CloseCursor();
        SetState(dsInactive);
        DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    FStore.Clear();
    FApplyErrors.clear();
    InternalOpen();
    if (FFields.Count() == 0)
        CreateDefaultFields();
    for (TField* f : FFields)
        BindField(f);
    ResizeCalcBuffer();
    FUniRecNo = 0;
    if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
        SortRows();
    FCurrent = FStore.Count() > 0 || FetchMore() ? 0 : -1;
    FUniRecNo = FCurrent == 0 ? 1 : 0;
    FBof = true;
    FEof = FCurrent < 0;
}

void TDataSet::CloseCursor() {
    FEditBuffer.clear();
    FModified = false;
    FInserting = false;
    InternalClose();
    FStore.Clear();
    DestroyDefaultFields();
    for (TField* f : FFields)
        f->FColumn = -1;
    FCurrent = -1;
    FBof = FEof = true;
    FCalcValid = false;
}

void TDataSet::SetState(TDataSetState state) {
    if (state == FState)
        return;
    FState = state;
    FModified = false;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::SetFieldDefs(TFieldDefs defs) {
    FFieldDefs = std::move(defs);
    std::vector<TColumnStorage> columns;
    columns.reserve(FFieldDefs.size());
    for (const TFieldDef& d : FFieldDefs)
        columns.push_back(d.Storage);
    FStore.Reset(TRecordLayout(std::move(columns)));
}

void TDataSet::ReplaceRows(bool keepPosition) {
    const int pos = FCurrent;
    FCalcValid = false;
    ++FDataGen;
    if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
        SortRows();
    if (FStore.Count() == 0 && !FetchMore()) {
        FCurrent = -1;
        FBof = FEof = true;
        return;
    }
    FCurrent = keepPosition ? std::clamp(pos, 0, FStore.Count() - 1) : 0;
    FBof = FCurrent == 0;
    FEof = false;
}

// ---- fields ----

void TDataSet::CreateDefaultFields() {
    for (const TFieldDef& def : FFieldDefs) {
        TField* f = NewFieldFromDef(def);
        f->FDefault = true;
        f->FDataSet = this;
        FFields.FItems.push_back(f);
    }
    FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields() {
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

void TDataSet::BindField(TField* field) {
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
    int n = 0;
    for (TField* f : FFields)
        f->FCalcIndex = f->IsCalculated() ? n++ : -1;
    FCalcBuffer.assign(static_cast<size_t>(n), QVariant());
    FCalcValid = false;
}

void TDataSet::AttachField(TField* field) {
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
    if (FCalculating)
        return FCalcSource;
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

bool TDataSet::GetFieldIsNull(const TField* field) const {
    if (field->IsCalculated() || field->FColumn < 0)
        return VarIsNull(GetFieldRaw(field));
    const TReadSource src = ReadSource();
    if (src.Buffer)
        return VarIsNull(FEditBuffer[static_cast<size_t>(field->FColumn)]);
    return !src.Record || FStore.Layout().IsNull(src.Record, field->FColumn);
}

QVariant TDataSet::GetOldFieldRaw(const TField* field) const {
    if (field->IsCalculated() || field->FColumn < 0)
        return {};
    const int pos = FReadPos >= 0 ? FReadPos : FCurrent;
    if (pos < 0 || pos >= FStore.Count() || (FState == dsInsert && pos == FCurrent))
        return {};
    const TRecord* r = FStore.At(pos);
    if (r->Status == TUpdateStatus::usInserted && !r->Original)
        return {};
    return FStore.Layout().Raw(r->Original ? r->Original : r, field->FColumn);
}

QVariant TDataSet::ToColumnRaw(const TField* field, const QVariant& value) const {
    if (field->IsCalculated() || field->FColumn < 0 || VarIsNull(value))
        return value;
    const TColumnStorage& col = FStore.Layout().Column(field->FColumn);
    switch (col.Kind) {
    case TStorageKind::Int:
        if (col.Scale)
            return VarToFloat(value);
        return static_cast<qlonglong>(VarToInt64(value));
    case TStorageKind::Float:
        return IsDateTimeType(field->DataType()) ? VarToDateTime(value) : VarToFloat(value);
    case TStorageKind::Text:
        return VarToStr(value);
    case TStorageKind::Bytes:
        return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
    }
    return value;
}

void TDataSet::SetFieldRaw(TField* field, const QVariant& raw) {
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
    auto* self = const_cast<TDataSet*>(this);
    std::fill(FCalcBuffer.begin(), FCalcBuffer.end(), QVariant());
    FCalcSource = source;
    FCalculating = true;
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
        throw;
    }
    self->FState = saved;
    FCalculating = false;
    FCalcValid = true;
    FCalcId = source.Id;
    FCalcGen = FDataGen;
}

std::vector<QVariant> TDataSet::RowValues(const TRecord* record) const {
    const TRecordLayout& layout = FStore.Layout();
    std::vector<QVariant> values(static_cast<size_t>(layout.ColumnCount()));
    for (int c = 0; c < layout.ColumnCount(); ++c)
        values[static_cast<size_t>(c)] = layout.Raw(record, c);
    return values;
}

TDataSet::TRowScope::TRowScope(const TDataSet& dataSet, int pos)
    : FDataSet(const_cast<TDataSet&>(dataSet)), FSaved(dataSet.FReadPos) {
    FDataSet.FReadPos = pos;
}

TDataSet::TRowScope::~TRowScope() {
    FDataSet.FReadPos = FSaved;
}

// ---- cursor ----

bool TDataSet::IsEmpty() const {
    if (!Active())
        return true;
    return FStore.Count() == 0 && !const_cast<TDataSet*>(this)->FetchMore();
}

int TDataSet::FetchMoreRows() {
    const int before = FStore.Count();
    if (Active() && !IsUnidirectional())
        FetchMore();
    return FStore.Count() - before;
}

void TDataSet::FetchAll() {
    while (FetchMore()) {
    }
}

bool TDataSet::StepForward() {
    if (FCurrent + 1 >= FStore.Count() && !FetchMore())
        return false;
    if (IsUnidirectional() && FCurrent >= 0) {
        FreeRecord(FStore.Take(FCurrent));
        ++FUniRecNo;
        FCurrent = 0;
    } else {
        ++FCurrent;
    }
    return true;
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    if (distance < 0)
        CheckBidirectional();
    int moved = 0;
    DoBeforeScroll();
    if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
        FBof = FEof = false;
        for (; distance > 0; --distance, ++moved)
            if (!StepForward()) {
                FEof = true;
                break;
            }
        for (; distance < 0; ++distance, --moved) {
            if (FCurrent <= 0) {
                FBof = true;
                break;
            }
            --FCurrent;
        }
        if (moved)
            DataEvent(TDataEvent::deDataSetScroll, nullptr, moved);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::ScrollTo(int pos) {
    DoBeforeScroll();
    FCurrent = pos;
    FBof = FEof = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    if (IsUnidirectional() && FUniRecNo > 1)
        CheckBidirectional();
    DoBeforeScroll();
    FCurrent = FStore.Count() > 0 || FetchMore() ? 0 : -1;
    FBof = true;
    FEof = FCurrent < 0;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    FetchAll();
    FCurrent = FStore.Count() - 1;
    FEof = true;
    FBof = FCurrent < 0;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

int TDataSet::RecNo() const {
    if (!Active() || FCurrent < 0)
        return 0;
    return IsUnidirectional() ? FUniRecNo : FCurrent + 1;
}

void TDataSet::SetRecNo(int value) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    while (value > FStore.Count() && FetchMore()) {
    }
    value = std::clamp(value, 1, std::max(FStore.Count(), 1));
    if (FStore.Count() == 0 || value == FCurrent + 1)
        return;
    ScrollTo(value - 1);
}

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    if (IsUnidirectional())
        return FUniRecNo;
    const_cast<TDataSet*>(this)->FetchAll();
    return FStore.Count() - (FInserting ? 1 : 0);
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || FCurrent < 0 || FCurrent >= FStore.Count())
        return {};
    return {FStore.At(FCurrent)->Id, static_cast<uint32_t>(FCurrent)};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return Active() && !bookmark.IsEmpty() && FStore.IndexOf(bookmark.Id, bookmark.Hint) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const int pos = bookmark.IsEmpty() ? -1 : FStore.IndexOf(bookmark.Id, bookmark.Hint);
    if (pos < 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    ScrollTo(pos);
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    const int pa = FStore.IndexOf(a.Id, a.Hint), pb = FStore.IndexOf(b.Id, b.Hint);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- search ----

std::vector<TField*> TDataSet::FieldList(const QString& names) const {
    std::vector<TField*> result;
    for (const QString& n : SplitNames(names))
        result.push_back(FieldByName(n));
    return result;
}

int TDataSet::FindRow(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options,
                      int from) const {
    if (static_cast<int>(fields.size()) != values.size())
        throw EDatabaseError(
            QStringLiteral("%1: The number of key values does not match the key fields").arg(Name()));
    const bool noCase = options.testFlag(loCaseInsensitive);
    std::vector<QVariant> wanted;
    for (size_t i = 0; i < fields.size(); ++i)
        wanted.push_back(fields[i]->ConvertValue(values[static_cast<int>(i)]));
    for (int pos = from; pos < FStore.Count(); ++pos) {
        if (FInserting && pos == FCurrent)
            continue;
        TRowScope scope(*this, pos);
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const QVariant v = fields[i]->Value();
            const QVariant& w = wanted[i];
            if (options.testFlag(loPartialKey) && v.typeId() == QMetaType::QString && !VarIsNull(w))
                match =
                    v.toString().startsWith(VarToStr(w), noCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
            else
                match = VarIsNull(v) == VarIsNull(w) && CompareVariants(v, w, noCase) == 0;
        }
        if (match)
            return pos;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const std::vector<TField*> fields = FieldList(keyFields);
    FetchAll();
    const int pos = FindRow(fields, ValueList(keyValues, static_cast<int>(fields.size())), options, 0);
    if (pos < 0)
        return false;
    ScrollTo(pos);
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
    CheckActive();
    CheckBidirectional();
    const std::vector<TField*> fields = FieldList(keyFields);
    FetchAll();
    const int pos = FindRow(fields, ValueList(keyValues, static_cast<int>(fields.size())), {}, 0);
    if (pos < 0)
        return {};
    TRowScope scope(*this, pos);
    const std::vector<TField*> results = FieldList(resultFields);
    if (results.size() == 1)
        return results.front()->Value();
    QVariantList list;
    for (TField* f : results)
        list << f->Value();
    return list;
}

// ---- key search ----

void TDataSet::SetKey() {
    CheckActive();
    CheckBrowseMode();
    FEditBuffer.assign(static_cast<size_t>(FStore.Layout().ColumnCount()), QVariant());
    SetState(dsSetKey);
    DataEvent(TDataEvent::deDataSetChange);
}

bool TDataSet::GotoKey() {
    if (FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in set-key state").arg(Name()));
    QVariantList values;
    QStringList names;
    for (const QString& spec : SplitNames(CurrentIndexFields())) {
        TField* f = FieldByName(spec.section(QLatin1Char(':'), 0, 0));
        names << f->FieldName();
        values << f->ConvertValue(FEditBuffer[static_cast<size_t>(f->FColumn)]);
    }
    FEditBuffer.clear();
    SetState(dsBrowse);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No index selected").arg(Name()));
    return Locate(names.join(QLatin1Char(';')), names.size() == 1 ? values.first() : QVariant(values));
}

bool TDataSet::FindKey(const QVariantList& values) {
    SetKey();
    const QStringList specs = SplitNames(CurrentIndexFields());
    for (int k = 0; k < specs.size() && k < values.size(); ++k)
        FieldByName(specs[k].section(QLatin1Char(':'), 0, 0))->SetValue(values[k]);
    return GotoKey();
}

QString TDataSet::CurrentIndexFields(TIndexOptions* options) const {
    if (!FIndexFieldNames.isEmpty() || FIndexName.isEmpty())
        return FIndexFieldNames;
    for (const TIndexDef& ix : FIndexes)
        if (ix.Name.compare(FIndexName, Qt::CaseInsensitive) == 0 && ix.Active) {
            if (options)
                *options = ix.Options;
            return ix.Fields;
        }
    return {};
}

// ---- controls ----

void TDataSet::DisableControls() {
    if (FDisableCount++ == 0) {
        FDisabledState = FState;
        FPendingChange = FPendingLayout = false;
    }
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0 || --FDisableCount > 0)
        return;
    if (FDisabledState != FState)
        DataEvent(TDataEvent::deUpdateState);
    if (FPendingLayout)
        DataEvent(TDataEvent::deLayoutChange);
    else if (FPendingChange || FDisabledState != FState)
        DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int distance) {
    if (event == TDataEvent::deLayoutChange || event == TDataEvent::deDataSetChange)
        FCalcValid = false;
    if (FDisableCount > 0) {
        if (event == TDataEvent::deLayoutChange)
            FPendingLayout = true;
        else if (event != TDataEvent::deUpdateRecord && event != TDataEvent::deCheckBrowseMode &&
                 event != TDataEvent::deUpdateState)
            FPendingChange = true;
        return;
    }
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end())
            s->DataEvent(event, field, distance);
}

// ---- editing ----

void TDataSet::CheckCanModify(TUpdateKind kind) const {
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
}

void TDataSet::LoadEditBuffer(const TRecord* record) {
    const int n = FStore.Layout().ColumnCount();
    FEditBuffer.assign(static_cast<size_t>(n), QVariant());
    if (record)
        for (int c = 0; c < n; ++c)
            FEditBuffer[static_cast<size_t>(c)] = FStore.Layout().Raw(record, c);
    ++FDataGen;
}

TRecord* TDataSet::BuildFromBuffer(uint64_t id) const {
    TRecordBuilder builder(FStore.Layout());
    for (int c = 0; c < FStore.Layout().ColumnCount(); ++c)
        builder.SetRaw(c, FEditBuffer[static_cast<size_t>(c)]);
    return builder.Build(id);
}

void TDataSet::Edit() {
    if (IsEditing(FState))
        return;
    CheckActive();
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify(TUpdateKind::ukModify);
    DoBeforeEdit();
    LoadEditBuffer(FStore.At(FCurrent));
    SetState(dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::StartInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify(TUpdateKind::ukInsert);
    DoBeforeInsert();
    DoBeforeScroll();
    if (append)
        FetchAll();
    const int pos = append || FCurrent < 0 ? FStore.Count() : FCurrent;
    TRecordBuilder builder(FStore.Layout());
    FStore.Insert(pos, builder.Build(FStore.NewId()));
    FCurrent = pos;
    FInserting = true;
    FBof = FEof = false;
    LoadEditBuffer(nullptr);
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        Cancel();
        throw;
    }
    FModified = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    StartInsert(false);
}
void TDataSet::Append() {
    StartInsert(true);
}

void TDataSet::AppendRecord(const QVariantList& values) {
    Append();
    for (int i = 0; i < values.size() && i < FFields.Count(); ++i)
        if (!FFields[i]->IsCalculated())
            FFields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::InsertRecord(const QVariantList& values) {
    Insert();
    for (int i = 0; i < values.size() && i < FFields.Count(); ++i)
        if (!FFields[i]->IsCalculated())
            FFields[i]->SetValue(values[i]);
    Post();
}

void TDataSet::UpdateRecord() {
    if (!IsEditing(FState) && FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (IsEditing(FState)) {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    } else if (FState == dsSetKey) {
        FEditBuffer.clear();
        SetState(dsBrowse);
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::CheckRequiredFields() const {
    for (TField* f : FFields)
        if (f->Required && !f->ReadOnly && f->FieldKind() == TFieldKind::fkData &&
            f->AutoGenerateValue == TAutoGenerateValue::arNone && f->IsNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
}

template <typename Body> void TDataSet::WithDataAction(const TDataSetErrorEvent& event, Body body) {
    for (;;) {
        try {
            body();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            event(this, e, action);
            if (action == TDataAction::daFail)
                throw;
            if (action == TDataAction::daAbort)
                Abort();
        }
    }
}

void TDataSet::Post() {
    UpdateRecord();
    if (!IsEditing(FState)) {
        CheckBrowseMode();
        return;
    }
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforePost();
    CheckRequiredFields();
    WithDataAction(OnPostError, [this] { InternalPost(); });
    FEditBuffer.clear();
    FInserting = false;
    SetState(dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterPost();
}

void TDataSet::InternalPost() {
    TRecord* old = FStore.At(FCurrent);
    const bool inserting = FState == dsInsert;
    if (!FCachedUpdates) {
        TUpdateRow row;
        row.NewValues = FEditBuffer;
        if (!inserting)
            row.OldValues = RowValues(old->Original ? old->Original : old);
        InternalApplyUpdate(inserting ? TUpdateKind::ukInsert : TUpdateKind::ukModify, row);
        for (size_t c = 0; c < row.Returned.size() && c < FEditBuffer.size(); ++c)
            if (row.Returned[c].isValid())
                FEditBuffer[c] = row.Returned[c];
    }
    TRecord* record = BuildFromBuffer(old->Id);
    if (FCachedUpdates) {
        if (inserting) {
            record->Status = TUpdateStatus::usInserted;
            record->ChangeSeq = FStore.NextChangeSeq();
        } else if (old->Status == TUpdateStatus::usUnmodified) {
            record->Status = TUpdateStatus::usModified;
            record->ChangeSeq = FStore.NextChangeSeq();
            record->Original = FStore.Replace(FCurrent, record);
            old = nullptr;
        } else {
            record->Status = old->Status;
            record->ChangeSeq = old->ChangeSeq;
            record->Original = old->Original;
            old->Original = nullptr;
        }
    }
    if (old)
        FreeRecord(FStore.Replace(FCurrent, record));
    ++FDataGen;
    PlaceCurrent();
}

// Moves the current row to where the selected index wants it.
void TDataSet::PlaceCurrent() {
    const std::vector<TSortKey> keys = SortKeys();
    if (keys.empty() || FCurrent < 0)
        return;
    TRecord* record = FStore.Take(FCurrent);
    auto& rows = FStore.Rows();
    auto it = std::upper_bound(rows.begin(), rows.end(), record, [&](const TRecord* a, const TRecord* b) {
        return CompareRecords(a, b, keys) < 0;
    });
    FCurrent = static_cast<int>(it - rows.begin());
    FStore.Insert(FCurrent, record);
}

void TDataSet::Cancel() {
    if (!IsEditing(FState) && FState != dsSetKey)
        return;
    DoBeforeCancel();
    if (FState == dsInsert) {
        FreeRecord(FStore.Take(FCurrent));
        if (FCurrent >= FStore.Count())
            FCurrent = FStore.Count() - 1;
        FBof = FCurrent <= 0;
        FEof = FCurrent < 0;
    }
    FEditBuffer.clear();
    FInserting = false;
    ++FDataGen;
    SetState(dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    if (FState == dsEdit) {
        FEditBuffer.clear();
        SetState(dsBrowse);
    }
    CheckCanModify(TUpdateKind::ukDelete);
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    WithDataAction(OnDeleteError, [this] { InternalDelete(); });
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    FBof = FCurrent < 0;
    FEof = FCurrent < 0;
    ++FDataGen;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InternalDelete() {
    TRecord* record = FStore.At(FCurrent);
    if (!FCachedUpdates) {
        TUpdateRow row;
        row.OldValues = RowValues(record->Original ? record->Original : record);
        InternalApplyUpdate(TUpdateKind::ukDelete, row);
        FreeRecord(FStore.Take(FCurrent));
        return;
    }
    FStore.Take(FCurrent);
    if (record->Status == TUpdateStatus::usInserted) {
        FreeRecord(record);
        return;
    }
    record->Status = TUpdateStatus::usDeleted;
    record->ChangeSeq = FStore.NextChangeSeq();
    record->Applied = 0;
    record->PosHint = static_cast<uint32_t>(FCurrent);
    FStore.Deleted().push_back(record);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    DoBeforeRefresh();
    std::vector<TField*> keys;
    for (TField* f : FFields)
        if (f->ProviderFlags.testFlag(pfInKey) && f->FieldKind() == TFieldKind::fkData)
            keys.push_back(f);
    QVariantList keyValues;
    for (TField* f : keys)
        keyValues << f->Value();
    InternalRefresh();
    if (!keys.empty() && FStore.Count() > 0) {
        FetchAll();
        const int pos = FindRow(keys, keyValues, {}, 0);
        if (pos >= 0)
            FCurrent = pos;
    }
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterRefresh();
}

// ---- cached updates ----

void TDataSet::SetCachedUpdates(bool value) {
    if (value == FCachedUpdates)
        return;
    if (!value && UpdatesPending())
        throw EDatabaseError(QStringLiteral("%1: Apply or cancel the pending changes first").arg(Name()));
    FCachedUpdates = value;
}

bool TDataSet::UpdatesPending() const {
    if (!FStore.Deleted().empty())
        return true;
    for (int i = 0; i < FStore.Count(); ++i)
        if (FStore.At(i)->Status != TUpdateStatus::usUnmodified)
            return true;
    return false;
}

std::vector<TRecord*> TDataSet::PendingChanges() const {
    std::vector<TRecord*> result;
    for (TRecord* r : FStore.Rows())
        if (r->Status != TUpdateStatus::usUnmodified && !r->Applied &&
            !(FInserting && r == FStore.At(FCurrent)))
            result.push_back(r);
    for (TRecord* r : FStore.Deleted())
        if (!r->Applied)
            result.push_back(r);
    std::sort(result.begin(), result.end(),
              [](const TRecord* a, const TRecord* b) { return a->ChangeSeq < b->ChangeSeq; });
    return result;
}

void TDataSet::MarkApplied(TRecord* record, const TUpdateRow& row) {
    record->Applied = 1;
    bool returned = false;
    for (const QVariant& v : row.Returned)
        returned = returned || v.isValid();
    if (!returned || record->Status == TUpdateStatus::usDeleted)
        return;
    const int pos = FStore.IndexOf(record->Id, record->PosHint);
    if (pos < 0)
        return;
    std::vector<QVariant> values = RowValues(record);
    for (size_t c = 0; c < row.Returned.size() && c < values.size(); ++c)
        if (row.Returned[c].isValid())
            values[c] = row.Returned[c];
    TRecordBuilder builder(FStore.Layout());
    for (size_t c = 0; c < values.size(); ++c)
        builder.SetRaw(static_cast<int>(c), values[c]);
    TRecord* rebuilt = builder.Build(record->Id);
    rebuilt->Status = record->Status;
    rebuilt->ChangeSeq = record->ChangeSeq;
    rebuilt->Applied = 1;
    rebuilt->Original = record->Original;
    record->Original = nullptr;
    FreeRecord(FStore.Replace(pos, rebuilt));
    ++FDataGen;
}

int TDataSet::ApplyUpdates(int maxErrors) {
    CheckActive();
    CheckBrowseMode();
    BeforeApplyUpdates(this);
    FApplyErrors.clear();
    int errors = 0;
    bool aborted = false;
    StartApplyUpdates();
    try {
        for (TRecord* record : PendingChanges()) {
            const TUpdateKind kind = record->Status == TUpdateStatus::usInserted  ? TUpdateKind::ukInsert
                                     : record->Status == TUpdateStatus::usDeleted ? TUpdateKind::ukDelete
                                                                                  : TUpdateKind::ukModify;
            TUpdateRow row;
            if (kind != TUpdateKind::ukDelete)
                row.NewValues = RowValues(record);
            if (kind != TUpdateKind::ukInsert)
                row.OldValues = RowValues(record->Original ? record->Original : record);
            record->PosHint = static_cast<uint32_t>(std::max(0, FStore.IndexOf(record->Id, record->PosHint)));
            for (;;) {
                try {
                    InternalApplyUpdate(kind, row);
                    MarkApplied(record, row);
                } catch (EDatabaseError& e) {
                    TUpdateAction action = TUpdateAction::uaFail;
                    OnUpdateError(this, e, kind, action);
                    if (action == TUpdateAction::uaRetry)
                        continue;
                    if (action == TUpdateAction::uaApplied)
                        record->Applied = 1;
                    else if (action == TUpdateAction::uaAbort)
                        aborted = true;
                    else if (action == TUpdateAction::uaFail) {
                        ++errors;
                        FApplyErrors.push_back({record->Id, kind, e.Message()});
                    }
                }
                break;
            }
            if (aborted || (maxErrors >= 0 && errors > maxErrors))
                break;
        }
    } catch (...) {
        FinishApplyUpdates(false);
        throw;
    }
    FinishApplyUpdates(errors == 0 && !aborted);
    DataEvent(TDataEvent::deDataSetChange);
    AfterApplyUpdates(this);
    return errors;
}

void TDataSet::UndoAppliedUpdates() {
    for (TRecord* r : FStore.Rows())
        r->Applied = 0;
    for (TRecord* r : FStore.Deleted())
        r->Applied = 0;
}

void TDataSet::CommitUpdates() {
    CheckActive();
    for (TRecord* r : FStore.Rows()) {
        FreeRecord(r->Original);
        r->Original = nullptr;
        r->Status = TUpdateStatus::usUnmodified;
        r->Applied = 0;
        r->ChangeSeq = 0;
    }
    for (TRecord* r : FStore.Deleted())
        FreeRecord(r);
    FStore.Deleted().clear();
    FApplyErrors.clear();
}

void TDataSet::RevertChange(TRecord* record) {
    if (record->Status == TUpdateStatus::usDeleted) {
        auto& deleted = FStore.Deleted();
        deleted.erase(std::remove(deleted.begin(), deleted.end(), record), deleted.end());
        TRecord* restored = record->Original ? record->Original : record;
        if (restored != record) {
            record->Original = nullptr;
            FreeRecord(record);
        }
        restored->Status = TUpdateStatus::usUnmodified;
        restored->Applied = 0;
        FStore.Insert(std::min<int>(static_cast<int>(restored->PosHint), FStore.Count()), restored);
        return;
    }
    const int pos = FStore.IndexOf(record->Id, record->PosHint);
    if (pos < 0)
        return;
    if (record->Status == TUpdateStatus::usInserted) {
        FreeRecord(FStore.Take(pos));
        return;
    }
    TRecord* original = record->Original;
    record->Original = nullptr;
    original->Status = TUpdateStatus::usUnmodified;
    original->Applied = 0;
    original->PosHint = static_cast<uint32_t>(pos);
    FreeRecord(FStore.Replace(pos, original));
}

void TDataSet::CancelUpdates() {
    CheckActive();
    if (IsEditing(FState))
        Cancel();
    const TBookmark mark = GetBookmark();
    std::vector<TRecord*> changes = PendingChanges();
    for (TRecord* r : FStore.Rows())
        if (r->Applied)
            changes.push_back(r);
    for (TRecord* r : FStore.Deleted())
        if (r->Applied)
            changes.push_back(r);
    // Newest first, so that a deleted row goes back where it was before later changes moved others.
    std::sort(changes.begin(), changes.end(),
              [](const TRecord* a, const TRecord* b) { return a->ChangeSeq > b->ChangeSeq; });
    for (TRecord* r : changes)
        RevertChange(r);
    FApplyErrors.clear();
    SortRows();
    const int pos = mark.IsEmpty() ? -1 : FStore.IndexOf(mark.Id, mark.Hint);
    FCurrent = pos >= 0 ? pos : std::min(std::max(FCurrent, 0), FStore.Count() - 1);
    FBof = FEof = FCurrent < 0;
    ++FDataGen;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::RevertRecord() {
    CheckActive();
    if (IsEditing(FState))
        Cancel();
    if (FCurrent < 0)
        return;
    TRecord* r = FStore.At(FCurrent);
    if (r->Status != TUpdateStatus::usUnmodified)
        RevertChange(r);
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    ++FDataGen;
    DataEvent(TDataEvent::deDataSetChange);
}

TUpdateStatus TDataSet::UpdateStatus() const {
    if (FInserting)
        return TUpdateStatus::usInserted;
    return FCurrent >= 0 && FCurrent < FStore.Count() ? FStore.At(FCurrent)->Status
                                                      : TUpdateStatus::usUnmodified;
}

bool TDataSet::Reconcile() {
    std::vector<TApplyError> remaining;
    bool abort = false;
    for (const TApplyError& error : FApplyErrors) {
        if (abort) {
            remaining.push_back(error);
            continue;
        }
        TReconcileAction action = TReconcileAction::raSkip;
        EDatabaseError e(error.Message);
        OnReconcileError(this, e, error.Kind, action);
        if (action == TReconcileAction::raCancel) {
            TRecord* found = nullptr;
            for (TRecord* r : FStore.Rows())
                if (r->Id == error.Id)
                    found = r;
            for (TRecord* r : FStore.Deleted())
                if (r->Id == error.Id)
                    found = r;
            if (found)
                RevertChange(found);
        } else {
            remaining.push_back(error);
            abort = action == TReconcileAction::raAbort;
        }
    }
    FApplyErrors = std::move(remaining);
    if (FCurrent >= FStore.Count())
        FCurrent = FStore.Count() - 1;
    DataEvent(TDataEvent::deDataSetChange);
    return FApplyErrors.empty();
}

// ---- indexes ----

TIndexDef& TDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options) {
    for (TIndexDef& ix : FIndexes)
        if (ix.Name.compare(name, Qt::CaseInsensitive) == 0) {
            ix.Fields = fields;
            ix.Options = options;
            if (ix.Name.compare(FIndexName, Qt::CaseInsensitive) == 0 && Active())
                SetIndexName(FIndexName);
            return ix;
        }
    FIndexes.push_back({name, fields, options, true});
    return FIndexes.back();
}

void TDataSet::DeleteIndex(const QString& name) {
    FIndexes.erase(
        std::remove_if(FIndexes.begin(), FIndexes.end(),
                       [&](const TIndexDef& ix) { return ix.Name.compare(name, Qt::CaseInsensitive) == 0; }),
        FIndexes.end());
    if (FIndexName.compare(name, Qt::CaseInsensitive) == 0)
        FIndexName.clear();
}

void TDataSet::SetIndexName(const QString& name) {
    if (!name.isEmpty() && std::none_of(FIndexes.begin(), FIndexes.end(), [&](const TIndexDef& ix) {
            return ix.Name.compare(name, Qt::CaseInsensitive) == 0;
        }))
        throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(Name(), name));
    FIndexName = name;
    FIndexFieldNames.clear();
    if (Active()) {
        CheckBrowseMode();
        SortRows();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::SetIndexFieldNames(const QString& fields) {
    FIndexFieldNames = fields;
    FIndexName.clear();
    if (Active()) {
        CheckBrowseMode();
        SortRows();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

std::vector<TDataSet::TSortKey> TDataSet::SortKeys() const {
    TIndexOptions options;
    const QString fields = CurrentIndexFields(&options);
    std::vector<TSortKey> keys;
    for (const QString& spec : SplitNames(fields)) {
        TField* f = FieldByName(spec.section(QLatin1Char(':'), 0, 0).trimmed());
        if (f->FColumn < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot order the rows").arg(f->FieldName()));
        const QString flags = spec.section(QLatin1Char(':'), 1).toUpper();
        keys.push_back({f->FColumn, options.testFlag(ixDescending) || flags.contains(QLatin1Char('D')),
                        options.testFlag(ixCaseInsensitive) || flags.contains(QLatin1Char('N'))});
    }
    return keys;
}

int TDataSet::CompareRecords(const TRecord* a, const TRecord* b, const std::vector<TSortKey>& keys) const {
    const TRecordLayout& layout = FStore.Layout();
    for (const TSortKey& k : keys) {
        int c = CompareVariants(layout.Raw(a, k.Column), layout.Raw(b, k.Column), k.CaseInsensitive);
        if (c)
            return k.Descending ? -c : c;
    }
    return 0;
}

void TDataSet::SortRows() {
    const std::vector<TSortKey> keys = SortKeys();
    if (keys.empty() || !Active())
        return;
    FetchAll();
    auto& rows = FStore.Rows();
    const TBookmark mark = GetBookmark();
    // Keys are read once per row, not once per comparison.
    std::vector<std::vector<QVariant>> values(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (const TSortKey& k : keys)
            values[i].push_back(FStore.Layout().Raw(rows[i], k.Column));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = CompareVariants(values[x][k], values[y][k], keys[k].CaseInsensitive);
            if (c)
                return keys[k].Descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<TRecord*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(rows[i]);
    rows = std::move(sorted);
    if (!mark.IsEmpty())
        FCurrent = FStore.IndexOf(mark.Id, mark.Hint);
}
