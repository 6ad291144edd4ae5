// TQzGenelCmp: the record helpers of the entry forms: state checks, safe post and cancel, re-opening with
// new keys, record navigation, record copies, distinct-value lists, Unicode fields and blob blocks.
#include "data/busy_cursor.h"
#include "data/db/connection.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/qz_memory_data.h"
#include "data/db/variants.h"
#include "data/quiet_controls.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "data/sql_builders.h"
#include "data/sql_dialect.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/string_list.h"

#include <QSet>
#include <QWidget>
#include <memory>

namespace {

// Message texts for MesajBilgi. The navigation code passes them through _(), while
// DataSetDeleteEditKontrol shows FinishRecordFirst as it is.
const QString FinishRecordFirst = QStringLiteral("Öncelikle kaydı tamamlayınız.");
const QString AtFirstRecord = QStringLiteral("Şu an ilk kayıttasınız.");
const QString AtLastRecord = QStringLiteral("Şu an son kayıttasınız.");

// At most this many values go into one IN list.
constexpr int SqlListLimit = 1300;

// Unlike DsKontrol with dksEditInsert, the SetKey state also counts as editing here.
bool Editing(const TDataSet* Ds) {
    const TDataSetState s = Ds->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

// The cursor goes back where it was when this ends.
class TKeepPosition {
public:
    // The bookmark is taken at construction. The destructor goes back to it only while the dataset
    // is open and the bookmark valid, and it swallows any error so the destructor never throws.
    explicit TKeepPosition(TDataSet* Ds) : FDs(Ds), FMark(Ds->GetBookmark()) {}
    ~TKeepPosition() {
        try {
            if (FDs->Active() && FDs->BookmarkValid(FMark))
                FDs->GotoBookmark(FMark);
        } catch (...) { // nothing to go back to
        }
    }
    // Copying is disabled, so each bookmark is restored at most once.
    TKeepPosition(const TKeepPosition&) = delete;
    TKeepPosition& operator=(const TKeepPosition&) = delete;

private:
    TDataSet* FDs;
    TBookmark FMark;
};

// Fields are replaced only while no record is being edited (the edit would lose its field).
void CheckFieldsMayChange(const TDataSet* Ds) {
    const TDataSetState s = Ds->State();
    if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey)
        throw EDatabaseError(
            QStringLiteral("%1: kayıt düzenlenirken alanlar değiştirilemez").arg(Ds->Name()));
}

void CheckParamCount(const TQuery* Ds, const QVariantList& Values) {
    // Fewer values than parameters are allowed, and the parameters without a value are left as
    // they are.
    if (Values.size() > Ds->ParamCount())
        throw EDatabaseError(QStringLiteral("%1: sorgunun %2 parametresine %3 değer verildi")
                                 .arg(Ds->Name())
                                 .arg(Ds->ParamCount())
                                 .arg(Values.size()));
}

// The key of the current record as a 64-bit integer; 0 (no record) for Null.
qint64 RecordKey(const TDataSet* Ds, const QString& KeyField) {
    const TField* field = Ds->FieldByName(KeyField);
    return field->IsNull() ? 0 : field->AsLargeInt();
}

} // namespace

// ---- state helpers ----

bool TQzGenelCmp::DsKontrol(const TDataSet* DataSet, TDsKontrolStateA KontrolDrm) const {
    // dsSetKey and every state other than Edit and Insert give false for each mode.
    const TDataSetState s = DataSet->State();
    switch (KontrolDrm) {
    case TDsKontrolStateA::dksEditInsert:
        return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    case TDsKontrolStateA::dksEdit:
        return s == TDataSetState::dsEdit;
    case TDsKontrolStateA::dksInsert:
        return s == TDataSetState::dsInsert;
    }
    return false;
}

void TQzGenelCmp::DsPost(TDataSet* Ds) {
    if (DsKontrol(Ds, TDsKontrolStateA::dksEditInsert))
        Ds->Post();
}

void TQzGenelCmp::DsCancel(TDataSet* Ds) {
    if (DsKontrol(Ds, TDsKontrolStateA::dksEditInsert))
        Ds->Cancel();
}

bool TQzGenelCmp::DataSetDeleteEditKontrol(TDataSet* Ds, QWidget* Control) {
    // Only the Edit state blocks; a record in Insert state passes and true is returned.
    if (Ds->State() != TDataSetState::dsEdit)
        return true;
    MesajBilgi(FinishRecordFirst, MesajTipi, Control);
    return false;
}

void TQzGenelCmp::DetayDsTemizle(TDataSet* Ds, bool SoruSorChange) {
    // The guard sets SoruSor to true when the function leaves, also through an exception from
    // Delete, rather than restoring its earlier value.
    struct TRestore {
        TQzGenelCmp& Genel;
        bool On;
        ~TRestore() {
            if (On)
                Genel.SoruSor = true;
        }
    } restore{*this, SoruSorChange};
    if (SoruSorChange)
        SoruSor = false;
    // Each pass deletes the current record, and the loop ends once the dataset is at its end or
    // empty.
    Ds->First();
    while (!Ds->Eof() && !Ds->IsEmpty())
        Ds->Delete();
}

void TQzGenelCmp::DsKayitSil(TQzAdQuery* Ds, TConnection* ConDB1, TConnection* ConDB2,
                             TStringList* SQLListDB1, TStringList* SQLListDB2) {
    TBusyCursor cursor;
    try {
        // A connection that is not open would run nothing and report it as done.
        if (!SQLCalistirScr(ConDB1, {SQLListDB1}, false, QStringLiteral(";"), false))
            throw EDatabaseError(QStringLiteral("Silme işlemi için veritabanı bağlantısı açık değil"));
        if (ConDB2 && !SQLCalistirScr(ConDB2, {SQLListDB2}, false, QStringLiteral(";"), false))
            throw EDatabaseError(QStringLiteral("Silme işlemi için ikinci veritabanı bağlantısı açık değil"));
        // Both scripts must succeed before either connection commits. Any failure rolls back both
        // and rethrows as EDatabaseError with the original message.
        TrsCommit(ConDB1);
        if (ConDB2)
            TrsCommit(ConDB2);
    } catch (const std::exception& e) {
        cursor.Restore();
        TrsRollBack(ConDB1);
        if (ConDB2)
            TrsRollBack(ConDB2);
        throw EDatabaseError(ExceptionMessage(e));
    }
    cursor.Restore();
    // The busy cursor is restored before Close and before any rethrow; the dataset is closed, not
    // reopened.
    Ds->Close();
}

// ---- locating and refreshing ----

bool TQzGenelCmp::DsLocate(TDataSet* Ds, const QString& FieldName, const QVariantList& Value,
                           bool DataSetYenile) {
    // AfterScroll is detached during the reopen and the search, and it is put back before any
    // exception leaves.
    const TDataSetNotifyEvent afterScroll = Ds->AfterScroll;
    Ds->AfterScroll = nullptr;
    bool found = false;
    try {
        if (DataSetYenile) {
            Ds->Close();
            Ds->Open();
        }
        // One value is passed as itself; several values are passed as a single list value.
        found = Ds->Locate(FieldName, Value.size() == 1 ? Value.first() : QVariant(Value));
    } catch (...) {
        Ds->AfterScroll = afterScroll;
        throw;
    }
    Ds->AfterScroll = afterScroll;
    // The restored handler is called once, for the final position, whether or not the record was
    // found.
    if (afterScroll)
        afterScroll(Ds);
    return found;
}

void TQzGenelCmp::DataSetYenile(TDataSet* UniDataSet) {
    // The first field definition, or else the first field, is the key used to find the record
    // again after the refresh.
    QString key;
    if (!UniDataSet->FieldDefs().empty())
        key = UniDataSet->FieldDefs().front().Name;
    else if (UniDataSet->FieldCount() > 0)
        key = UniDataSet->Fields()[0]->FieldName();
    if (key.isEmpty()) {
        UniDataSet->Close();
        UniDataSet->Open();
        return;
    }
    // A closed dataset has no current value, so a Null key is searched for after it opens.
    const QVariant value = UniDataSet->Active() ? UniDataSet->FieldByName(key)->Value() : QVariant();
    DsLocate(UniDataSet, key, {value}, true);
}

// This pairs with DataSetFirstBitir: controls stay disabled, and AfterScroll may stay cleared,
// until DataSetFirstBitir puts the handler back.
void TQzGenelCmp::DataSetFirstBasla(TDataSet* Ds, bool IsNilAfterScroll) {
    Ds->DisableControls();
    if (IsNilAfterScroll)
        Ds->AfterScroll = nullptr;
    Ds->First();
}

void TQzGenelCmp::DataSetFirstBitir(TDataSet* Ds, const TEvent<void(TDataSet* DataSet)>& OnAfterScroll,
                                    bool CallAfterScroll) {
    // AfterScroll is always replaced with the given handler, even when DataSetFirstBasla did not
    // clear it.
    Ds->AfterScroll = OnAfterScroll;
    if (CallAfterScroll && OnAfterScroll)
        OnAfterScroll(Ds);
    // Enabling repeats until no disable level is left, so nested DisableControls calls are all
    // undone.
    while (Ds->ControlsDisabled())
        Ds->EnableControls();
}

// ---- re-opening with parameter values ----

bool TQzGenelCmp::DataSetAcInt(TQuery* Ds, const QVariantList& ParamValue) {
    CheckParamCount(Ds, ParamValue);
    Ds->Close();
    // Values go to the parameters by position.
    for (int i = 0; i < ParamValue.size(); ++i) {
        TParam& param = Ds->Params()[i];
        // Clearing the type lets the value decide the parameter type. On a Unicode database, a
        // value that became a string parameter is set again as a wide string.
        param.SetDataType(TFieldType::ftUnknown);
        param.SetValue(ParamValue[i]);
        if (DBIsUnicode() && param.DataType() == TFieldType::ftString)
            param.SetAsWideString(VarToStr(ParamValue[i]));
    }
    Ds->Open();
    return Ds->RecordCount() > 0;
}

bool TQzGenelCmp::DataSetAcIntA(TQzAdQuery* Ds, const QVariantList& ParamValue, bool force) {
    // An open query is reopened only when its key differs from the first value. Example: key 42
    // with ParamValue {42} keeps the query, while {43} reopens it. An empty list, or any failure
    // reading the key, also reopens.
    bool reopen = force || !Ds->Active();
    if (!reopen) {
        try {
            const TField* key = Ds->FieldByName(Ds->GetPrimaryKey());
            reopen = ParamValue.isEmpty() || key->AsLargeInt() != VarToInt64(ParamValue.first());
        } catch (const std::exception&) {
            reopen = true;
        }
    }
    if (reopen)
        return DataSetAcInt(Ds, ParamValue);
    return !Ds->IsEmpty();
}

bool TQzGenelCmp::DataSetAcIntIB(TQuery* Ds, const QVariantList& ParamValue) {
    CheckParamCount(Ds, ParamValue);
    Ds->Close();
    for (int i = 0; i < ParamValue.size(); ++i) {
        TParam& param = Ds->Params()[i];
        // Signed char values are passed as floats, and every other value is set as it is.
        if (ParamValue[i].typeId() == QMetaType::SChar)
            param.SetAsFloat(ParamValue[i].toDouble());
        else
            param.SetValue(ParamValue[i]);
    }
    Ds->Open();
    return Ds->RecordCount() > 0;
}

// ---- record navigation ----

void TQzGenelCmp::DsPriorNext(TDataSet* FilterDs, TDataSet* Ds, const void* Sender, const void* DsFirst,
                              const void* DsLast, const void* DsPrior, const void* DsNext, QWidget* BtnPrior,
                              QWidget* BtnNext, const QString& Table, const QString& BlKodu,
                              const QString& EkSart) {
    // Navigation is refused while the form's record is being edited or inserted.
    if (DsKontrol(Ds, TDsKontrolStateA::dksEditInsert)) {
        MesajBilgi(_(FinishRecordFirst), MesajTipi, BtnPrior ? BtnPrior->window() : nullptr);
        return;
    }
    // Only a TQuery can be reopened with a key, so any other dataset throws.
    auto* query = dynamic_cast<TQuery*>(Ds);
    if (!query)
        throw EDatabaseError(
            QStringLiteral("%1: kayıtlar arasında gezinmek için bir sorgu gerekir").arg(Ds->Name()));
    const bool ib = dynamic_cast<TQzIBQuery*>(Ds) != nullptr;
    // Re-opens Ds with a key; true when that gives a record.
    auto reopen = [&](qint64 Key) {
        if (ib)
            DataSetAcIntIB(query, {QVariant::fromValue<qlonglong>(Key)});
        else
            DataSetAcInt(query, {QVariant::fromValue<qlonglong>(Key)});
        // A key of 0 or Null in the reopened record counts as no record.
        return RecordKey(Ds, BlKodu) > 0;
    };
    auto tell = [&](const QString& Text, QWidget* Control) { MesajBilgi(_(Text), MesajTipi, Control); };

    // With an owned filter dataset, movement follows that dataset's rows; otherwise the
    // neighbouring key is looked up with SQL on the table.
    if (FilterDs && FilterDs->Owner()) {
        // Following the list the form was opened from.
        const qint64 remembered = RecordKey(Ds, BlKodu);
        // Steps through FilterDs until a row reopens Ds with a record, skipping rows that give
        // none; reaching Bof or Eof shows the message.
        auto walk = [&](bool Backwards, const QString& Message, QWidget* Control) {
            if (Backwards ? FilterDs->Bof() : FilterDs->Eof()) {
                tell(Message, Control);
                return;
            }
            for (;;) {
                Backwards ? FilterDs->Prior() : FilterDs->Next();
                if (Backwards ? FilterDs->Bof() : FilterDs->Eof())
                    break;
                if (reopen(RecordKey(FilterDs, BlKodu)))
                    return;
            }
            tell(Message, Control);
        };
        if (Sender == DsPrior)
            walk(true, AtFirstRecord, BtnPrior);
        else if (Sender == DsNext)
            walk(false, AtLastRecord, BtnNext);
        else if (Sender == DsFirst || Sender == DsLast) {
            // First and Last reopen with the key of that row, without skipping rows that give no
            // record.
            Sender == DsFirst ? FilterDs->First() : FilterDs->Last();
            reopen(RecordKey(FilterDs, BlKodu));
        }
        // The form never ends up without a record.
        if (RecordKey(Ds, BlKodu) <= 0 && remembered > 0) {
            // The filter cursor is moved back to the earlier key before Ds is reopened with it.
            FilterDs->Locate(BlKodu, QVariant::fromValue<qlonglong>(remembered));
            reopen(remembered);
        }
        return;
    }

    // Any Sender that matches none of the first three is treated as Next.
    const TPriorNextMove move = Sender == DsFirst   ? TPriorNextMove::First
                                : Sender == DsLast  ? TPriorNextMove::Last
                                : Sender == DsPrior ? TPriorNextMove::Prior
                                                    : TPriorNextMove::Next;
    // The lookup uses the current key and is limited by EkSart.
    const QString sql = PriorNextSql(move, BlKodu, Table, RecordKey(Ds, BlKodu), EkSart);
    QVariant found;
    // An IB dataset runs the lookup through a temporary statement that shares its connection and
    // transaction.
    if (ib) {
        TQuery statement;
        statement.SetConnection(query->Connection());
        statement.SetTransaction(query->Transaction());
        found = SQLCalistirIB1(&statement, sql, 0, true, false);
    } else {
        found = SQLCalistir1(query->Connection(), sql, 0, false, false);
    }
    const qint64 key = VarToInt64(found);
    // A key of 0 or less means there is no neighbour. First, Last and Next then all show the
    // last-record message, because only Prior picks the first-record one.
    if (key > 0)
        reopen(key);
    else if (move == TPriorNextMove::Prior)
        tell(AtFirstRecord, BtnPrior);
    else
        tell(AtLastRecord, BtnNext);
}

// ---- copying records ----

void TQzGenelCmp::AssignDsRecord(TDataSet* SourceDs, TDataSet* DestDs, const QStringList& NotFieldName) {
    // Nothing is copied unless DestDs is in Edit, Insert or SetKey state.
    if (!Editing(DestDs))
        return;
    // Fields are matched by name, excluded names compare case-sensitively, and missing, read-only
    // or calculated destination fields are skipped.
    for (const TField* from : SourceDs->Fields()) {
        if (NotFieldName.contains(from->FieldName(), Qt::CaseSensitive))
            continue;
        TField* to = DestDs->FindField(from->FieldName());
        if (!to || to->ReadOnly || to->IsCalculated())
            continue;
        if (to->DataType() == TFieldType::ftTimeStamp) {
            // A zero date never overwrites.
            if (!from->IsNull() && from->AsDateTime() > 0)
                to->SetAsDateTime(from->AsDateTime());
        } else {
            // Other types copy the value as it is, Null included.
            to->SetValue(from->Value());
        }
    }
}

void TQzGenelCmp::DuplicateDsRecord(TDataSet* Ds, const QStringList& NotFieldName) {
    // Values are read before Append, because Append moves to the new record.
    QVariantList values;
    for (const TField* f : Ds->Fields())
        values << f->Value();
    Ds->Append();
    // Values go back by position, and the loop stops at whichever count is smaller.
    for (int i = 0; i < Ds->FieldCount() && i < values.size(); ++i) {
        TField* f = Ds->Fields()[i];
        if (!NotFieldName.contains(f->FieldName(), Qt::CaseSensitive) && !f->IsCalculated())
            f->SetValue(values[i]);
    }
}

void TQzGenelCmp::ActiveAssignDsRecord(TConnection* Connection, TDataSet* SourceDs, const QString& DestSql,
                                       const QStringList& NotFieldName) {
    // The open query over DestSql is the source of the copy, and SourceDs receives its current
    // record in a newly appended record.
    auto query = QueryCreate(Connection, DestSql, true, nullptr);
    SourceDs->Append();
    AssignDsRecord(query.get(), SourceDs, NotFieldName);
}

TDataSet* TQzGenelCmp::DataSetClone(TDataSet* ASourceDS, TDataSet* ATargetDS, bool AllRecord, bool AutoPost,
                                    const QStringList& ANotFields,
                                    const std::function<void(TDataSet*)>& AfterCopy,
                                    const std::function<void(bool&, TDataSet*)>& Accept) {
    std::unique_ptr<TQzMemoryData> made;
    // With no target, an in-memory dataset is built with one field like each source field that is
    // not excluded.
    if (!ATargetDS) {
        made = std::make_unique<TQzMemoryData>();
        for (const TField* f : ASourceDS->Fields())
            if (!ANotFields.contains(f->FieldName(), Qt::CaseSensitive))
                NewFieldLike(*f, TFieldType::ftUnknown, made.get())->SetDataSet(made.get());
        ATargetDS = made.get();
    }
    {
        TQuietControls quietSource(ASourceDS), quietTarget(ATargetDS);
        if (!ATargetDS->Active())
            ATargetDS->Open();
        try {
            if (AllRecord) {
                // The source cursor returns to where it was once the loop ends.
                TKeepPosition keep(ASourceDS);
                for (ASourceDS->First(); !ASourceDS->Eof(); ASourceDS->Next()) {
                    bool accepted = true;
                    // Accept can clear its flag to skip a source record.
                    if (Accept)
                        Accept(accepted, ASourceDS);
                    if (!accepted)
                        continue;
                    ATargetDS->Append();
                    AssignDsRecord(ASourceDS, ATargetDS, ANotFields);
                    if (AfterCopy)
                        AfterCopy(ATargetDS);
                    // Each copied record is posted in this branch, whatever AutoPost says.
                    ATargetDS->Post();
                }
                ATargetDS->First();
            } else {
                // A target already being edited keeps its record. Otherwise an empty target gets a
                // new record, and a filled one has its current record edited.
                if (!Editing(ATargetDS)) {
                    if (ATargetDS->IsEmpty())
                        ATargetDS->Append();
                    else
                        ATargetDS->Edit();
                }
                AssignDsRecord(ASourceDS, ATargetDS, ANotFields);
                if (AutoPost)
                    ATargetDS->Post();
            }
        } catch (...) {
            // A half-copied record is not left behind.
            if (AllRecord && DsKontrol(ATargetDS, TDsKontrolStateA::dksEditInsert))
                ATargetDS->Cancel();
            throw;
        }
    }
    // Ownership is released only on success, so the caller owns a created memory dataset. On an
    // exception the unique_ptr frees it, and a caller-supplied target is never freed here.
    made.release();
    return ATargetDS;
}

// ---- distinct-value list ----

QString TQzGenelCmp::QzSQLListFunc(TDataSet* Ds, const QString& FieldName, bool AddQuoted) {
    // The field is resolved once, and the loop reads it on each record.
    const TField* field = Ds->FieldByName(FieldName);
    QStringList values;
    QSet<QString> seen;
    bool cut = false;
    {
        TQuietControls quiet(Ds);
        TKeepPosition keep(Ds);
        for (Ds->First(); !Ds->Eof(); Ds->Next()) {
            // At SqlListLimit values the scan stops and the cut is logged. Example: 1500 distinct
            // values give the first 1300.
            if (values.size() >= SqlListLimit) {
                cut = true;
                break;
            }
            const QString text = field->AsString();
            // Empty values are skipped, duplicates are found case-insensitively, and the first
            // spelling seen is kept.
            if (text.isEmpty() || seen.contains(text.toCaseFolded()))
                continue;
            seen.insert(text.toCaseFolded());
            values << (AddQuoted ? SQLValueLiteral(text) : text);
        }
    }
    if (cut)
        AddError(QStringLiteral("QzSQLListFunc: %1 alanının değer listesi %2 değerde kesildi (%3)")
                     .arg(FieldName)
                     .arg(SqlListLimit)
                     .arg(Ds->Name()));
    // An empty result gives -1, quoted when AddQuoted is set, so a statement built with the list
    // still has a value.
    if (values.isEmpty())
        return AddQuoted ? QStringLiteral("'-1'") : QStringLiteral("-1");
    return values.join(u',');
}

// ---- Unicode fields ----

void TQzGenelCmp::FieldToUnicode(TComponent* Form, bool ForceChange) {
    // Runs only on a Unicode database unless ForceChange is set.
    if (!DBIsUnicode() && !ForceChange)
        return;
    // The datasets first: converting fields adds and frees components of the form.
    std::vector<TDataSet*> datasets;
    for (TComponent* c : Form->ComponentList()) {
        if (auto* query = dynamic_cast<TQzAdQuery*>(c))
            datasets.push_back(query);
        else if (auto* memory = dynamic_cast<TQzMemoryData*>(c); memory && memory->RecordCount() == 0)
            datasets.push_back(memory);
    }
    for (TDataSet* ds : datasets) {
        const bool active = ds->Active();
        // Each dataset is closed for the change and reopened only if it was open before.
        ds->Close();
        // Fields are walked from the last index down, and each replacement is put back at the
        // index of the field it replaces.
        for (int i = ds->FieldCount() - 1; i >= 0; --i)
            FieldToUnicodeA(Form, ds->Fields()[i], ForceChange);
        if (active)
            ds->Open();
    }
}

void TQzGenelCmp::FieldToUnicodeA(TComponent* AForm, TField* aSourceField, bool aForceChange) {
    if (!DBIsUnicode() && !aForceChange)
        return;
    TDataSet* ds = aSourceField->DataSet();
    TFieldType wide;
    // Only string and memo fields change, to their wide types; every other type returns untouched.
    if (aSourceField->DataType() == TFieldType::ftString)
        wide = TFieldType::ftWideString;
    else if (aSourceField->DataType() == TFieldType::ftMemo)
        wide = TFieldType::ftWideMemo;
    else
        return;
    if (!ds)
        return; // a field of no dataset has nowhere to go back to
    // Throws while ds is in Edit, Insert or SetKey state.
    CheckFieldsMayChange(ds);
    // The new field is created with AForm as owner, and the unique_ptr frees it if a step throws
    // before it is attached.
    std::unique_ptr<TField> field(NewField(wide, AForm));
    field->SetSize(aSourceField->Size());
    field->SetFieldName(aSourceField->FieldName());
    field->SetDisplayLabel(aSourceField->DisplayLabel());
    field->Origin = aSourceField->Origin;
    field->ReadOnly = aSourceField->ReadOnly;
    field->Required = aSourceField->Required;
    field->Transliterate = aSourceField->Transliterate;
    field->Visible = aSourceField->Visible;
    field->SetFieldKind(aSourceField->FieldKind());
    // A lookup field keeps what it looks up.
    field->LookupDataSet = aSourceField->LookupDataSet;
    field->KeyFields = aSourceField->KeyFields;
    field->LookupKeyFields = aSourceField->LookupKeyFields;
    field->LookupResultField = aSourceField->LookupResultField;
    field->OnGetText = aSourceField->OnGetText;
    field->OnSetText = aSourceField->OnSetText;
    field->OnChange = aSourceField->OnChange;
    // Tag is copied only for string fields.
    if (wide == TFieldType::ftWideString)
        field->Tag = aSourceField->Tag;
    // The index and component name are read before the old field is deleted. The name is set on
    // the new field only after the delete, so two components never share it.
    const int index = aSourceField->Index();
    const QString name = aSourceField->Name();
    delete aSourceField;
    field->SetName(name);
    field->SetDataSet(ds);
    // Once attached to ds, the new field takes the old field's place in the field order.
    field.release()->SetIndex(index);
}

// ---- blob blocks ----

// Both marker lines must exist, the opening one first; otherwise there is no block.
QString TQzGenelCmp::BlobGetPart(const TField* BlobField, const QString& BlockName) const {
    TStringList lines;
    lines.SetText(BlobField->AsString());
    int open = -1, close = -1;
    // Finds the first opening and closing marker lines, compared case-insensitively, e.g. <[ADDR]>
    // and </[ADDR]> for block ADDR.
    for (int i = 0; i < lines.Count() && (open < 0 || close < 0); ++i) {
        if (open < 0 && lines[i].compare(QStringLiteral("<[%1]>").arg(BlockName), Qt::CaseInsensitive) == 0)
            open = i;
        else if (close < 0 &&
                 lines[i].compare(QStringLiteral("</[%1]>").arg(BlockName), Qt::CaseInsensitive) == 0)
            close = i;
    }
    if (open < 0 || close < 0 || open > close)
        return {};
    // The block's value itself is taken from the whole text by StringGetPart.
    return StringGetPart(BlobField->AsString(), BlockName);
}

void TQzGenelCmp::BlobSetPart(TField* BlobField, const QString& BlockName, const QString& Value) {
    TDataSet* ds = BlobField->DataSet();
    // The dataset is put into edit state first when it is not already editing or inserting.
    if (!DsKontrol(ds, TDsKontrolStateA::dksEditInsert))
        ds->Edit();
    BlobField->SetAsString(StringSetPart(BlobField->AsString(), BlockName, Value));
}
