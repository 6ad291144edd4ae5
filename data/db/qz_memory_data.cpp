/*
 * A dataset that holds its rows in memory. Opening builds its field definitions from the data
 * fields it already has, or from the definitions added by AddFieldDef when it has none. Each open
 * restarts the auto-increment counter, and inserts take their next values as the update is
 * applied. Rows move to and from other datasets through one helper that walks the source from its
 * first row, appends each row to the target, then goes back to the source's bookmark.
 */
#include "data/db/qz_memory_data.h"

#include <QStringList>

TQzMemoryData::TQzMemoryData(TComponent* owner) : TDataSet(owner) {}

TQzMemoryData::~TQzMemoryData() {
    CloseAsFreed();
}

void TQzMemoryData::AddFieldDef(const QString& name, TFieldType type, int size, bool required) {
    FDefinitions.push_back({name, type, size, required});
}

void TQzMemoryData::ClearFieldDefs() {
    FDefinitions.clear();
}

void TQzMemoryData::InternalOpen() {
    TFieldDefs defs;
    auto add = [&](const QString& name, TFieldType type, int size, bool required, const QString& origin) {
        TFieldDef def;
        def.Name = name;
        def.DataType = type;
        def.Size = size;
        def.Required = required;
        def.AutoInc = type == TFieldType::ftAutoInc;
        // The origin's text before the first dot is the table and the rest is the column:
        // "ORDERS.ID" gives ORDERS and ID, "A.B.C" gives A and B.C, and an origin with no dot
        // gives an empty column.
        def.BaseTable = origin.section(QLatin1Char('.'), 0, 0);
        def.BaseColumn = origin.section(QLatin1Char('.'), 1);
        // A decimal field's size is its count of decimals: with one it keeps every digit.
        if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)
            def.Scale = size;
        def.Storage = StorageOf(type, def.Scale);
        defs.push_back(def);
    };
    bool anyData = false;
    for (TField* f : Fields())
        if (f->FieldKind() == TFieldKind::fkData) {
            anyData = true;
            add(f->FieldName(), f->DataType(), f->Size(), f->Required, f->Origin);
        }
    // The added definitions count only when no data field exists, and they carry no origin.
    if (!anyData)
        for (const TDefinition& d : FDefinitions)
            add(d.Name, d.Type, d.Size, d.Required, {});
    SetFieldDefs(std::move(defs));
    // The first auto-increment insert after each open is numbered 1.
    FAutoIncValue = 0;
}

void TQzMemoryData::InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) {
    if (kind != TUpdateKind::ukInsert)
        return;
    // NewValues is indexed by every field def, so it needs one entry per def. Only auto-increment
    // columns left without a valid value get a number, counting 1, 2, 3 on.
    row.Returned.assign(row.NewValues.size(), QVariant());
    for (size_t c = 0; c < FieldDefs().size(); ++c)
        if (FieldDefs()[c].AutoInc && !row.NewValues[c].isValid())
            row.Returned[c] = static_cast<qlonglong>(++FAutoIncValue);
}

void TQzMemoryData::EmptyTable() {
    if (!Active())
        return;
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Cancel();
    Store().Clear();
    ReplaceRows(false);
    DataEvent(TDataEvent::deDataSetChange);
}

void TQzMemoryData::SortOnFields(const QString& fieldNames, bool caseInsensitive, bool descending) {
    QStringList specs;
    // For "Name; City", descending and case-insensitive, this gives "Name:DN;City:DN". Empty parts
    // such as those in "A;;B" are dropped.
    for (const QString& name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString flags = (descending ? QStringLiteral("D") : QString()) +
                        (caseInsensitive ? QStringLiteral("N") : QString());
        specs << (flags.isEmpty() ? name.trimmed() : name.trimmed() + QLatin1Char(':') + flags);
    }
    SetIndexFieldNames(specs.join(QLatin1Char(';')));
    SetIndexFieldNames(QString()); // the order stays; new rows are no longer placed by it
}

void TQzMemoryData::CopyStructure(TDataSet* source) {
    Close();
    // Fields are deleted from the end, and the loop ends only as each delete lowers FieldCount.
    while (FieldCount() > 0)
        delete Fields()[FieldCount() - 1];
    FDefinitions.clear();
    for (TField* from : source->Fields())
        NewFieldLike(*from)->SetDataSet(this);
}

void CopyRecordFields(TDataSet* source, TDataSet* dest) {
    for (TField* from : source->Fields()) {
        TField* to = dest->FindField(from->FieldName());
        // Target fields are matched by name. Fields missing from the target, and read-only or
        // calculated ones, are left unset.
        if (to && !to->ReadOnly && !to->IsCalculated())
            to->SetValue(from->Value());
    }
}

namespace {

// Copies rows of one dataset to the end of another with both datasets' controls quiet.
int CopyRows(TDataSet* from, TDataSet* to, int recordCount) {
    from->DisableControls();
    to->DisableControls();
    const TBookmark mark = from->GetBookmark();
    int copied = 0;
    try {
        from->First();
        // A negative recordCount copies every row, and 0 copies none. Asking for 5 rows from a
        // source of 3 returns 3.
        while (!from->Eof() && (recordCount < 0 || copied < recordCount)) {
            to->Append();
            CopyRecordFields(from, to);
            to->Post();
            ++copied;
            from->Next();
        }
        if (from->BookmarkValid(mark))
            from->GotoBookmark(mark);
    } catch (...) {
        // Rows already posted stay in the target; only the unposted append is dropped before the
        // error goes on.
        if (to->State() == TDataSetState::dsInsert)
            to->Cancel();
        from->EnableControls();
        to->EnableControls();
        throw;
    }
    from->EnableControls();
    to->EnableControls();
    return copied;
}

} // namespace

int TQzMemoryData::LoadFromDataSet(TDataSet* source, int recordCount) {
    if (!source->Active())
        source->Open();
    if (!Active()) {
        // The source's structure is copied only when this dataset has neither fields nor
        // definitions; otherwise Open uses what it has.
        if (FieldCount() == 0 && FDefinitions.empty())
            CopyStructure(source);
        Open();
    }
    return CopyRows(source, this, recordCount);
}

int TQzMemoryData::SaveToDataSet(TDataSet* dest, int recordCount) {
    if (!dest->Active())
        dest->Open();
    return CopyRows(this, dest, recordCount);
}
