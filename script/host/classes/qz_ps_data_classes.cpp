/*
 * Describes the database classes that scripts use (dataset, query, field, field list, parameter
 * and data source) as class tables built once inside a single TDataClasses object, together with
 * enum and set types for dataset state, field type and locate options. The tables serve two
 * routes: RegisterInRegistry hands them to the shared class registry, and RegisterStock declares
 * onto an engine the ordinal types, then each class from its table, then the indexed default
 * properties Fields and FieldValues. Field lists and query parameters reach scripts through
 * wrapper objects that a per-dataset companion map creates on demand. The map is keyed by dataset
 * address, tracks each dataset with a weak reference, and announces every wrapper freed together
 * with its dataset. Values cross between script and dataset through QzScriptVariant, and currency
 * crosses as exact ten-thousandths.
 */
#include "script/host/classes/qz_ps_data_classes.h"

#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_control_classes.h"
#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_variant.h"

#include <QHash>
#include <cmath>
#include <map>

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

// ---- ordinal types

std::shared_ptr<const TQzOrdinalType> Enum(const QString& AName, const QStringList& ANames) {
    // Only Name and Names are set, so Kind keeps its default; each name's position in ANames is
    // its ordinal, starting at 0.
    auto t = std::make_shared<TQzOrdinalType>();
    t->Name = AName;
    t->Names = ANames;
    return t;
}

const std::shared_ptr<const TQzOrdinalType>& DataSetStateType() {
    // State is handed over as the C++ enum's integer, so this list has to match the dataset
    // layer's state order position by position; in that order, 2 names dsEdit.
    static const auto t =
        Enum(QStringLiteral("TDataSetState"),
             {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields", "dsOpening"});
    return t;
}

// In the order of the dataset layer's TFieldType.
const std::shared_ptr<const TQzOrdinalType>& FieldTypeType() {
    // Ordinals run from ftUnknown at 0 to ftSingle at 36, and DataType passes the C++ enum's
    // integer straight through.
    static const auto t =
        Enum(QStringLiteral("TFieldType"),
             {"ftUnknown",    "ftString",    "ftSmallint",  "ftInteger", "ftWord",      "ftBoolean",
              "ftFloat",      "ftCurrency",  "ftBCD",       "ftDate",    "ftTime",      "ftDateTime",
              "ftBytes",      "ftVarBytes",  "ftAutoInc",   "ftBlob",    "ftMemo",      "ftGraphic",
              "ftWideString", "ftLargeint",  "ftADT",       "ftArray",   "ftReference", "ftDataSet",
              "ftVariant",    "ftInterface", "ftIDispatch", "ftGuid",    "ftTimeStamp", "ftFMTBcd",
              "ftWideMemo",   "ftLongWord",  "ftShortint",  "ftByte",    "ftExtended",  "ftTimeStampOffset",
              "ftSingle"});
    return t;
}

const std::shared_ptr<const TQzOrdinalType>& LocateOptionsType() {
    // The element enum gives loCaseInsensitive position 0 and loPartialKey position 1, the
    // positions that LocateOptions below tests with Has(0) and Has(1).
    static const auto t = [] {
        auto set = std::make_shared<TQzOrdinalType>();
        set->Name = QStringLiteral("TLocateOptions");
        set->Kind = tkSet;
        set->Elem = Enum(QStringLiteral("TLocateOption"), {"loCaseInsensitive", "loPartialKey"});
        return std::shared_ptr<const TQzOrdinalType>(set);
    }();
    return t;
}

// ---- type references

// the plain types every class table shares
constexpr auto& Str = QzPsControlClasses::StringType;
constexpr auto& Int = QzPsControlClasses::IntegerType;
constexpr auto& Bool = QzPsControlClasses::BooleanType;
TQzTypeRef Float() {
    return TQzTypeRef::Of(QStringLiteral("Extended"), tkFloat);
}
TQzTypeRef Curr() {
    return TQzTypeRef::Of(QStringLiteral("Currency"), tkFloat);
}
TQzTypeRef Date() {
    return TQzTypeRef::Of(QStringLiteral("TDateTime"), tkFloat);
}
TQzTypeRef Var() {
    return TQzTypeRef::Of(QStringLiteral("Variant"), tkVariant);
}
// The reference takes its kind from the ordinal type, so TLocateOptions becomes a set while the
// enums keep Enum's default kind, and the full ordinal description travels with the reference.
TQzTypeRef Ordinal(const std::shared_ptr<const TQzOrdinalType>& AType) {
    TQzTypeRef r = TQzTypeRef::Of(AType->Name, AType->Kind);
    r.Ordinal = AType;
    return r;
}
TQzTypeRef Cls(const TQzMetaClass& AClass) {
    return TQzTypeRef::Of(AClass.Name, tkClass, &AClass);
}

// ---- table builders

void Prop(TQzMetaClass& c, const char* AName, TQzTypeRef AType, TQzMemberGet AGet, TQzMemberSet ASet = {}) {
    // These properties are public, whereas the control tables mark theirs published.
    TQzPropertyRtti p;
    p.Name = QString::fromLatin1(AName);
    p.Visibility = mvPublic;
    p.Type = std::move(AType);
    p.Get = std::move(AGet);
    p.Set = std::move(ASet);
    c.Properties.push_back(std::move(p));
}

struct TArg {
    const char* Name;
    TQzTypeRef Type;
};

void Method(TQzMetaClass& c, const char* AName, std::vector<TArg> AArgs, TScriptNative ACode,
            std::optional<TQzTypeRef> AResult = std::nullopt, TMethodKind AKind = mkProcedure) {
    TQzMethodRtti m;
    m.Name = QString::fromLatin1(AName);
    // Passing a result type always makes a function, whatever AKind says; AKind only counts when
    // there is no result, as for TDataSource's constructor.
    m.Kind = AResult ? mkFunction : AKind;
    for (TArg& a : AArgs) {
        TQzParamRtti p;
        p.Name = QString::fromLatin1(a.Name);
        p.Type = std::move(a.Type);
        m.Params.push_back(std::move(p));
    }
    if (AResult)
        m.Result = *AResult;
    m.Code = std::move(ACode);
    c.Methods.push_back(std::move(m));
}

template <typename T> T& CastRef(TObject* o) {
    return *ScriptCast<T>(o);
}

// A host object the script does not own, seen with its script class.
V WrapAs(TScriptEngine& e, TObject* AObject, const QString& AClassName) {
    if (!AObject)
        return V::NilObject();
    // Ownership false leaves the object's lifetime with the host; the script class is looked up by
    // name in this engine on every call.
    return e.Wrap(AObject, false, e.FindClass(AClassName));
}

// A decimal as a script currency (ten-thousandths, exactly), and back.
V CurrencyValue(const TBcd& AValue) {
    qint64 scaled = 0;
    // TryScaled(4) turns the decimal into a whole count of ten-thousandths, e.g. 12.3456 becomes
    // 123456; when it reports failure, the script gets an EOverflow error.
    if (!AValue.TryScaled(4, scaled))
        throw EScriptError(QStringLiteral("%1 is out of the currency range").arg(AValue.ToString()),
                           QStringLiteral("EOverflow"));
    return V::Curr(scaled);
}

// A value read for a script, the field or parameter named when it cannot be handed over exactly.
template <typename TRead> V ReadNamed(const char* AKind, const QString& AName, const TRead& ARead) {
    // Only EScriptError is caught, and it is raised again with the kind and name in front and its
    // class kept, e.g. "Field 'PRICE': ..." is still an EOverflow; other exceptions pass through
    // unchanged.
    try {
        return ARead();
    } catch (const EScriptError& e) {
        throw EScriptError(QStringLiteral("%1 '%2': %3").arg(QLatin1String(AKind), AName, e.Message()),
                           e.ClassName());
    }
}

V FieldValue(const TField& AField) {
    // Converting inside ReadNamed means that a value FromVariant rejects is reported with the
    // field's name.
    return ReadNamed("Field", AField.FieldName(),
                     [&] { return QzScriptVariant::FromVariant(AField.Value()); });
}

TBcd CurrencyBcd(const V& AValue) {
    const V v = AValue.Deref();
    // A script currency is already in ten-thousandths and converts exactly; any other kind goes
    // through ToFloat and a double before TBcd::FromDouble.
    if (v.Kind == TScriptValueKind::Currency)
        return TBcd::FromScaled(v.I, 4);
    return TBcd::FromDouble(static_cast<double>(v.ToFloat()));
}

// Key values of Locate: one value, or several as a variant array.
QVariant KeyValues(const V& AValue) {
    const V v = AValue.Deref();
    // A script array becomes a QVariantList with one entry per key value, for lookups on several
    // fields; any other value is converted on its own.
    if (TScriptArrayData* a = v.ArrayData()) {
        QVariantList list;
        for (const V& item : a->Values())
            list << QzScriptVariant::ToVariant(item);
        return list;
    }
    return QzScriptVariant::ToVariant(v);
}

TLocateOptions LocateOptions(const V& AValue) {
    // A value that is not a set, or an empty set, gives no options.
    TLocateOptions options;
    if (const TScriptSetData* s = AValue.Deref().SetData()) {
        if (s->Has(0))
            options |= loCaseInsensitive;
        if (s->Has(1))
            options |= loPartialKey;
    }
    return options;
}

// ---- per dataset: its field list and parameter objects, announced freed with it

struct TCompanion {
    // A null Get means that the dataset at this address has been freed.
    TQzWeakObject DataSet;
    // Created on the first FieldsOf call for this dataset.
    std::unique_ptr<TQzScriptFields> Fields;
    // Keyed by the upper-cased name, so ParamByName('id') and ParamByName('ID') share one wrapper.
    std::map<QString, std::unique_ptr<TQzScriptParam>> Params;
};

std::map<const TDataSet*, TCompanion>& Companions() {
    // Keys are raw addresses, which a later dataset can reuse after a free; the weak reference in
    // each entry is what tells live entries from stale ones.
    static std::map<const TDataSet*, TCompanion> map;
    return map;
}

// Drops the companions of freed datasets (their objects were announced freed with the dataset).
void PurgeCompanions() {
    // Only called when a new entry is made, so stale entries stay in the map until the next
    // insertion.
    auto& map = Companions();
    for (auto it = map.begin(); it != map.end();)
        it = it->second.DataSet.Get() ? std::next(it) : map.erase(it);
}

// A stale entry at the same address is dropped first, so a new dataset never inherits the old
// one's wrappers; each insertion also purges every other stale entry, so the map holds only live
// datasets right after an insertion.
TCompanion& CompanionOf(TDataSet* ADataSet) {
    auto& map = Companions();
    auto it = map.find(ADataSet);
    if (it != map.end() && !it->second.DataSet.Get()) {
        map.erase(it); // a freed dataset's address came back with a new one
        it = map.end();
    }
    if (it == map.end()) {
        PurgeCompanions();
        it = map.emplace(ADataSet, TCompanion{}).first;
        it->second.DataSet = TQzWeakObject(ADataSet);
    }
    return it->second;
}

TQzScriptParam* ParamOf(TQuery* AQuery, const QString& AName) {
    AQuery->ParamByName(AName); // raises for an unknown name
    TCompanion& c = CompanionOf(AQuery);
    // The key is upper-cased, but the wrapper keeps the name as the script wrote it, e.g. 'Id',
    // and resolves it again through ParamByName on each access.
    auto& slot = c.Params[AName.toUpper()];
    if (!slot) {
        slot = std::make_unique<TQzScriptParam>(AQuery, AName);
        // FreedWith ties the wrapper's announced end to the query's, while the companion's
        // unique_ptr keeps owning it until the entry is dropped after the query is gone.
        QzObjectWatch::FreedWith(slot.get(), AQuery);
    }
    return slot.get();
}

// A field list or parameter used after its dataset is freed surfaces to scripts as an
// EAccessViolation with this message.
[[noreturn]] void Gone(const char* AWhat) {
    throw EScriptError(
        QStringLiteral("%1 belongs to a dataset that is freed").arg(QString::fromLatin1(AWhat)),
        QStringLiteral("EAccessViolation"));
}

TField& FieldAt(const TFields& AFields, int64_t AIndex) {
    // The 64-bit index is checked before it is narrowed to int, so -1, or 5 on four fields, raises
    // EListError instead of reading outside the list.
    if (AIndex < 0 || AIndex >= AFields.Count())
        throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(AIndex),
                           QStringLiteral("EListError"));
    return *AFields[static_cast<int>(AIndex)];
}

// ---- the classes

struct TDataClasses {
    // Query stores the address of DataSet as its parent, so all the tables live together in the
    // one static instance that All returns.
    TQzMetaClass DataSet, Query, Field, Fields, Param, DataSource;
    // The engine's own string list, named for the query's SQL where the registry describes no string
    // list; its members are then the engine's.
    TQzMetaClass StringList;
    // Every table's name and parent are set before any Fill runs, because Cls copies a table's
    // name when a member is typed by another table, e.g. FillDataSet reads Field.Name before
    // FillField has run.
    TDataClasses();
    void FillDataSet();
    void FillQuery();
    void FillField();
    void FillFields();
    void FillParam();
    void FillDataSource();
};

const TDataClasses& All() {
    // Built on first use; the addresses stay fixed for the program's life, as the Parent pointers
    // and class type references need.
    static const TDataClasses classes;
    return classes;
}

TDataClasses::TDataClasses() {
    DataSet = TQzMetaClass::Of<TDataSet>(QStringLiteral("TDataSet"), QzTComponentClass());
    Query = TQzMetaClass::Of<TQuery>(QStringLiteral("TQuery"), &DataSet);
    Field = TQzMetaClass::Of<TField>(QStringLiteral("TField"), QzTComponentClass());
    Fields = TQzMetaClass::Of<TQzScriptFields>(QStringLiteral("TFields"), QzTObjectClass());
    Param = TQzMetaClass::Of<TQzScriptParam>(QStringLiteral("TParam"), QzTObjectClass());
    DataSource = TQzMetaClass::Of<TDataSource>(QStringLiteral("TDataSource"), QzTComponentClass());
    StringList = TQzMetaClass::Of<TStringList>(QStringLiteral("TStringList"), QzTObjectClass());
    // HasTypeInfo is cleared on this table only, since it carries no members of its own.
    StringList.HasTypeInfo = false;
    // StringList gets no unit name; the six database tables belong to the DB unit.
    for (TQzMetaClass* c : {&DataSet, &Query, &Field, &Fields, &Param, &DataSource})
        c->UnitName = QStringLiteral("DB");
    FillDataSet();
    FillQuery();
    FillField();
    FillFields();
    FillParam();
    FillDataSource();
}

void TDataClasses::FillDataSet() {
    TQzMetaClass& c = DataSet;
    // ds serves property accessors, which receive the object, and self serves methods, which
    // receive the call and its Self.
    auto ds = [](TObject* o) -> TDataSet& { return CastRef<TDataSet>(o); };
    auto self = [](TScriptCall& call) -> TDataSet& { return *call.SelfAs<TDataSet>(); };
    // The setters here use v without Deref because DeclareFromTable dereferences the value before
    // calling them.
    Prop(
        c, "Active", Bool(), [ds](TScriptEngine&, TObject* o) { return V::Bool(ds(o).Active()); },
        [ds](TObject* o, const V& v) { ds(o).SetActive(v.ToBool()); });
    Prop(c, "Bof", Bool(), [ds](TScriptEngine&, TObject* o) { return V::Bool(ds(o).Bof()); });
    Prop(c, "Eof", Bool(), [ds](TScriptEngine&, TObject* o) { return V::Bool(ds(o).Eof()); });
    Prop(c, "RecordCount", Int(), [ds](TScriptEngine&, TObject* o) { return V::Int(ds(o).RecordCount()); });
    Prop(
        c, "RecNo", Int(), [ds](TScriptEngine&, TObject* o) { return V::Int(ds(o).RecNo()); },
        [ds](TObject* o, const V& v) { ds(o).SetRecNo(static_cast<int>(v.ToInt())); });
    Prop(c, "FieldCount", Int(), [ds](TScriptEngine&, TObject* o) { return V::Int(ds(o).FieldCount()); });
    // Fields returns the per-dataset wrapper from FieldsOf, so repeated reads give the same
    // object, and a null dataset gives nil.
    Prop(c, "Fields", Cls(Fields), [ds](TScriptEngine& e, TObject* o) {
        return WrapAs(e, QzPsDataClasses::FieldsOf(&ds(o)), QStringLiteral("TFields"));
    });
    Prop(c, "State", Ordinal(DataSetStateType()),
         [ds](TScriptEngine&, TObject* o) { return V::Int(static_cast<int>(ds(o).State())); });
    Prop(c, "Modified", Bool(), [ds](TScriptEngine&, TObject* o) { return V::Bool(ds(o).Modified()); });

    // Turns a no-argument TDataSet member into a script procedure with no parameters and an empty
    // result, one for each navigation and editing step below.
    auto step = [self](void (TDataSet::*AStep)()) {
        return [self, AStep](TScriptCall& call) {
            (self(call).*AStep)();
            return V();
        };
    };
    Method(c, "Open", {}, step(&TDataSet::Open));
    Method(c, "Close", {}, step(&TDataSet::Close));
    Method(c, "First", {}, step(&TDataSet::First));
    Method(c, "Next", {}, step(&TDataSet::Next));
    Method(c, "Prior", {}, step(&TDataSet::Prior));
    Method(c, "Last", {}, step(&TDataSet::Last));
    Method(c, "Edit", {}, step(&TDataSet::Edit));
    Method(c, "Insert", {}, step(&TDataSet::Insert));
    Method(c, "Append", {}, step(&TDataSet::Append));
    Method(c, "Post", {}, step(&TDataSet::Post));
    Method(c, "Cancel", {}, step(&TDataSet::Cancel));
    Method(c, "Delete", {}, step(&TDataSet::Delete));
    Method(c, "Refresh", {}, step(&TDataSet::Refresh));
    Method(c, "DisableControls", {}, step(&TDataSet::DisableControls));
    Method(c, "EnableControls", {}, step(&TDataSet::EnableControls));
    Method(c, "CheckBrowseMode", {}, step(&TDataSet::CheckBrowseMode));
    Method(
        c, "IsEmpty", {}, [self](TScriptCall& call) { return V::Bool(self(call).IsEmpty()); }, Bool());
    Method(
        c, "MoveBy", {{"Distance", Int()}},
        [self](TScriptCall& call) { return V::Int(self(call).MoveBy(static_cast<int>(call.Int(0)))); },
        Int());
    // A null result from either lookup becomes nil through WrapAs.
    Method(
        c, "FieldByName", {{"FieldName", Str()}},
        [self](TScriptCall& call) {
            return WrapAs(*call.Engine, self(call).FieldByName(call.Str(0)), QStringLiteral("TField"));
        },
        Cls(Field));
    Method(
        c, "FindField", {{"FieldName", Str()}},
        [self](TScriptCall& call) {
            return WrapAs(*call.Engine, self(call).FindField(call.Str(0)), QStringLiteral("TField"));
        },
        Cls(Field));
    // Options map position by position to TLocateOptions, e.g. KeyValues 5 with Options [] passes
    // a plain 5 and no options, while [1, 'x'] with [loPartialKey] passes a two-item list and
    // partial-key matching.
    Method(
        c, "Locate", {{"KeyFields", Str()}, {"KeyValues", Var()}, {"Options", Ordinal(LocateOptionsType())}},
        [self](TScriptCall& call) {
            return V::Bool(
                self(call).Locate(call.Str(0), KeyValues(call.Arg(1)), LocateOptions(call.Arg(2))));
        },
        Bool());
    // An argument that is not an array yields an empty value list rather than an error.
    auto record = [self](void (TDataSet::*AAdd)(const QVariantList&)) {
        return [self, AAdd](TScriptCall& call) {
            QVariantList values;
            if (TScriptArrayData* a = call.Arg(0).Deref().ArrayData())
                for (const V& v : a->Values())
                    values << QzScriptVariant::ToVariant(v);
            (self(call).*AAdd)(values);
            return V();
        };
    };
    const TQzTypeRef values = TQzTypeRef::Of(QStringLiteral("array of Variant"), tkDynArray);
    Method(c, "AppendRecord", {{"Values", values}}, record(&TDataSet::AppendRecord));
    Method(c, "InsertRecord", {{"Values", values}}, record(&TDataSet::InsertRecord));
    // Lookup shares KeyValues with Locate, and its Variant result comes straight from the dataset
    // layer through FromVariant.
    Method(
        c, "Lookup", {{"KeyFields", Str()}, {"KeyValues", Var()}, {"ResultFields", Str()}},
        [self](TScriptCall& call) {
            return QzScriptVariant::FromVariant(
                self(call).Lookup(call.Str(0), KeyValues(call.Arg(1)), call.Str(2)));
        },
        Var());
}

void TDataClasses::FillQuery() {
    TQzMetaClass& c = Query;
    auto q = [](TObject* o) -> TQuery& { return CastRef<TQuery>(o); };
    // the list lives inside the query: it is announced freed with it
    const TQzMetaClass* list = QzPsClasses::FindMetaClass(StringList.Name);
    // When the registry already describes TStringList, SQL is typed by that table; otherwise it is
    // typed by the local table, which has no type information.
    Prop(c, "SQL", Cls(list ? *list : StringList), [q](TScriptEngine& e, TObject* o) {
        TQuery& query = q(o);
        // The watch is set on every read, before wrapping, so each SQL object handed out is tied
        // to the query's lifetime.
        QzObjectWatch::FreedWith(&query.SQL(), &query);
        return WrapAs(e, &query.SQL(), QStringLiteral("TStringList"));
    });
    Prop(c, "RowsAffected", Int(),
         [q](TScriptEngine&, TObject* o) { return V::Int(static_cast<int32_t>(q(o).RowsAffected())); });
    Method(
        c, "ParamByName", {{"Value", Str()}},
        [](TScriptCall& call) {
            // Each name maps to one cached wrapper per query; an unknown name raises inside
            // ParamOf before any wrapper is made.
            return WrapAs(*call.Engine, ParamOf(call.SelfAs<TQuery>(), call.Str(0)),
                          QStringLiteral("TParam"));
        },
        Cls(Param));
    Method(c, "ExecSQL", {}, [](TScriptCall& call) {
        call.SelfAs<TQuery>()->ExecSQL();
        return V();
    });
    Method(c, "Prepare", {}, [](TScriptCall& call) {
        call.SelfAs<TQuery>()->Prepare();
        return V();
    });
}

void TDataClasses::FillField() {
    TQzMetaClass& c = Field;
    auto f = [](TObject* o) -> TField& { return CastRef<TField>(o); };
    Prop(
        c, "AsString", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).AsString()); },
        [f](TObject* o, const V& v) { f(o).SetAsString(v.ToStr()); });
    Prop(
        c, "AsInteger", Int(), [f](TScriptEngine&, TObject* o) { return V::Int(f(o).AsInteger()); },
        [f](TObject* o, const V& v) { f(o).SetAsInteger(static_cast<int>(v.ToInt())); });
    Prop(
        c, "AsFloat", Float(), [f](TScriptEngine&, TObject* o) { return V::Float(f(o).AsFloat()); },
        [f](TObject* o, const V& v) { f(o).SetAsFloat(static_cast<double>(v.ToFloat())); });
    Prop(
        c, "AsCurrency", Curr(),
        [f](TScriptEngine&, TObject* o) {
            // A stored value outside the currency range raises EOverflow with the field's name
            // through ReadNamed.
            return ReadNamed("Field", f(o).FieldName(), [&] { return CurrencyValue(f(o).AsCurrency()); });
        },
        [f](TObject* o, const V& v) { f(o).SetAsCurrency(CurrencyBcd(v)); });
    Prop(
        c, "AsBoolean", Bool(), [f](TScriptEngine&, TObject* o) { return V::Bool(f(o).AsBoolean()); },
        [f](TObject* o, const V& v) { f(o).SetAsBoolean(v.ToBool()); });
    Prop(
        c, "AsDateTime", Date(),
        [f](TScriptEngine&, TObject* o) { return V::Float(f(o).AsDateTime(), TScriptFloatKind::Date); },
        [f](TObject* o, const V& v) { f(o).SetAsDateTime(static_cast<double>(v.ToFloat())); });
    // AsVariant and Value are one property under two names, both read through FieldValue.
    for (const char* name : {"AsVariant", "Value"})
        Prop(
            c, name, Var(), [f](TScriptEngine&, TObject* o) { return FieldValue(f(o)); },
            [f](TObject* o, const V& v) { f(o).SetValue(QzScriptVariant::ToVariant(v)); });
    Prop(
        c, "Text", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).Text()); },
        [f](TObject* o, const V& v) { f(o).SetText(v.ToStr()); });
    Prop(c, "DisplayText", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).DisplayText()); });
    Prop(c, "IsNull", Bool(), [f](TScriptEngine&, TObject* o) { return V::Bool(f(o).IsNull()); });
    Prop(
        c, "FieldName", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).FieldName()); },
        [f](TObject* o, const V& v) { f(o).SetFieldName(v.ToStr()); });
    Prop(
        c, "DisplayLabel", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).DisplayLabel()); },
        [f](TObject* o, const V& v) { f(o).SetDisplayLabel(v.ToStr()); });
    // DisplayFormat, EditFormat, Visible, ReadOnly and Required are plain TField members, read and
    // written directly with no setter call.
    Prop(
        c, "DisplayFormat", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).DisplayFormat); },
        [f](TObject* o, const V& v) { f(o).DisplayFormat = v.ToStr(); });
    Prop(
        c, "EditFormat", Str(), [f](TScriptEngine&, TObject* o) { return V::Str(f(o).EditFormat); },
        [f](TObject* o, const V& v) { f(o).EditFormat = v.ToStr(); });
    Prop(
        c, "DisplayWidth", Int(), [f](TScriptEngine&, TObject* o) { return V::Int(f(o).DisplayWidth()); },
        [f](TObject* o, const V& v) { f(o).SetDisplayWidth(static_cast<int>(v.ToInt())); });
    Prop(
        c, "Visible", Bool(), [f](TScriptEngine&, TObject* o) { return V::Bool(f(o).Visible); },
        [f](TObject* o, const V& v) { f(o).Visible = v.ToBool(); });
    Prop(
        c, "ReadOnly", Bool(), [f](TScriptEngine&, TObject* o) { return V::Bool(f(o).ReadOnly); },
        [f](TObject* o, const V& v) { f(o).ReadOnly = v.ToBool(); });
    Prop(
        c, "Required", Bool(), [f](TScriptEngine&, TObject* o) { return V::Bool(f(o).Required); },
        [f](TObject* o, const V& v) { f(o).Required = v.ToBool(); });
    Prop(
        c, "Size", Int(), [f](TScriptEngine&, TObject* o) { return V::Int(f(o).Size()); },
        [f](TObject* o, const V& v) { f(o).SetSize(static_cast<int>(v.ToInt())); });
    Prop(c, "DataType", Ordinal(FieldTypeType()),
         [f](TScriptEngine&, TObject* o) { return V::Int(static_cast<int>(f(o).DataType())); });
    Prop(c, "Index", Int(), [f](TScriptEngine&, TObject* o) { return V::Int(f(o).Index()); });
    // DataSet is typed by the local dataset table and wrapped as TDataSet; a field with no dataset
    // gives nil.
    Prop(c, "DataSet", Cls(DataSet),
         [f](TScriptEngine& e, TObject* o) { return WrapAs(e, f(o).DataSet(), QStringLiteral("TDataSet")); });
    Method(c, "Clear", {}, [](TScriptCall& call) {
        call.SelfAs<TField>()->Clear();
        return V();
    });
}

void TDataClasses::FillFields() {
    TQzMetaClass& c = Fields;
    // Each access resolves the live dataset through TQzScriptFields::DataSet, so a field list used
    // after its dataset is freed raises the error from Gone.
    auto fs = [](TObject* o) -> const TFields& { return CastRef<TQzScriptFields>(o).DataSet().Fields(); };
    Prop(c, "Count", Int(), [fs](TScriptEngine&, TObject* o) { return V::Int(fs(o).Count()); });
    Method(
        c, "FieldByName", {{"FieldName", Str()}},
        [fs](TScriptCall& call) {
            return WrapAs(*call.Engine, fs(call.Self).FieldByName(call.Str(0)), QStringLiteral("TField"));
        },
        Cls(Field));
    Method(
        c, "FindField", {{"FieldName", Str()}},
        [fs](TScriptCall& call) {
            return WrapAs(*call.Engine, fs(call.Self).FindField(call.Str(0)), QStringLiteral("TField"));
        },
        Cls(Field));
}

void TDataClasses::FillParam() {
    TQzMetaClass& c = Param;
    // Each access looks the parameter up again by name on the query, so a wrapper follows the
    // query's current parameter list and raises through Gone once the query is freed.
    auto p = [](TObject* o) -> TParam& { return CastRef<TQzScriptParam>(o).Param(); };
    Prop(c, "Name", Str(), [p](TScriptEngine&, TObject* o) { return V::Str(p(o).Name()); });
    Prop(
        c, "AsString", Str(), [p](TScriptEngine&, TObject* o) { return V::Str(p(o).AsString()); },
        [p](TObject* o, const V& v) { p(o).SetAsString(v.ToStr()); });
    Prop(
        c, "AsInteger", Int(), [p](TScriptEngine&, TObject* o) { return V::Int(p(o).AsInteger()); },
        [p](TObject* o, const V& v) { p(o).SetAsInteger(static_cast<int>(v.ToInt())); });
    Prop(
        c, "AsFloat", Float(), [p](TScriptEngine&, TObject* o) { return V::Float(p(o).AsFloat()); },
        [p](TObject* o, const V& v) { p(o).SetAsFloat(static_cast<double>(v.ToFloat())); });
    Prop(
        c, "AsCurrency", Curr(),
        [p](TScriptEngine&, TObject* o) {
            // The parameter's BCD value is range-checked by CurrencyValue, and errors carry the
            // parameter's name.
            return ReadNamed("Parameter", p(o).Name(), [&] { return CurrencyValue(p(o).AsBCD()); });
        },
        [p](TObject* o, const V& v) { p(o).SetAsBCD(CurrencyBcd(v)); });
    Prop(
        c, "AsBoolean", Bool(), [p](TScriptEngine&, TObject* o) { return V::Bool(p(o).AsBoolean()); },
        [p](TObject* o, const V& v) { p(o).SetAsBoolean(v.ToBool()); });
    Prop(
        c, "AsDateTime", Date(),
        [p](TScriptEngine&, TObject* o) { return V::Float(p(o).AsDateTime(), TScriptFloatKind::Date); },
        [p](TObject* o, const V& v) { p(o).SetAsDateTime(static_cast<double>(v.ToFloat())); });
    Prop(
        c, "Value", Var(),
        [p](TScriptEngine&, TObject* o) {
            return ReadNamed("Parameter", p(o).Name(),
                             [&] { return QzScriptVariant::FromVariant(p(o).Value()); });
        },
        [p](TObject* o, const V& v) { p(o).SetValue(QzScriptVariant::ToVariant(v)); });
    Prop(c, "IsNull", Bool(), [p](TScriptEngine&, TObject* o) { return V::Bool(p(o).IsNull()); });
    Method(c, "Clear", {}, [p](TScriptCall& call) {
        p(call.Self).Clear();
        return V();
    });
}

void TDataClasses::FillDataSource() {
    TQzMetaClass& c = DataSource;
    auto s = [](TObject* o) -> TDataSource& { return CastRef<TDataSource>(o); };
    Prop(
        c, "DataSet", Cls(DataSet),
        [s](TScriptEngine& e, TObject* o) { return WrapAs(e, s(o).DataSet(), QStringLiteral("TDataSet")); },
        [s](TObject* o, const V& v) {
            // Nil clears the data source's dataset, while any other object that is not a TDataSet
            // raises EInvalidCast instead of being passed on as null.
            TObject* target = QzObjectOf(v);
            auto* ds = dynamic_cast<TDataSet*>(target);
            if (target && !ds)
                throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
            s(o).SetDataSet(ds);
        });
    Prop(
        c, "Enabled", Bool(), [s](TScriptEngine&, TObject* o) { return V::Bool(s(o).Enabled()); },
        [s](TObject* o, const V& v) { s(o).SetEnabled(v.ToBool()); });
    Prop(
        c, "AutoEdit", Bool(), [s](TScriptEngine&, TObject* o) { return V::Bool(s(o).AutoEdit); },
        [s](TObject* o, const V& v) { s(o).AutoEdit = v.ToBool(); });
    Prop(c, "State", Ordinal(DataSetStateType()),
         [s](TScriptEngine&, TObject* o) { return V::Int(static_cast<int>(s(o).State())); });
    // Ownership true hands the new data source to the engine, unlike the objects from WrapAs; the
    // owner argument may be nil.
    Method(
        c, "Create", {{"AOwner", Cls(*QzTComponentClass())}},
        [](TScriptCall& call) {
            auto* owner = dynamic_cast<TComponent*>(QzObjectOf(call.Arg(0)));
            return call.Engine->Wrap(new TDataSource(owner), true, call.Engine->FindClass("TDataSource"));
        },
        std::nullopt, mkConstructor);
    Method(c, "Edit", {}, [s](TScriptCall& call) {
        s(call.Self).Edit();
        return V();
    });
}

// ---- the stock library

void DeclareOrdinal(TScriptEngine& e, const TQzOrdinalType& t) {
    // A set declares its element enum first, because its text "set of TLocateOption" names it; an
    // enum is declared as its joined names in brackets, e.g. "(loCaseInsensitive, loPartialKey)".
    // Types the engine already has are left alone.
    if (t.Kind == tkSet) {
        DeclareOrdinal(e, *t.Elem);
        if (!e.HasType(t.Name))
            e.RegisterType(t.Name, QStringLiteral("set of %1").arg(t.Elem->Name));
    } else if (!e.HasType(t.Name)) {
        e.RegisterType(t.Name, QStringLiteral("(%1)").arg(t.Names.join(QStringLiteral(", "))));
    }
}

TScriptAccess AccessOf(const TQzPropertyRtti& p) {
    // Access comes from which accessors exist, and a property with neither counts as Read.
    if (p.Get && p.Set)
        return TScriptAccess::ReadWrite;
    return p.Set ? TScriptAccess::Write : TScriptAccess::Read;
}

void DeclareFromTable(TScriptEngine& e, const TQzMetaClass& AClass) {
    if (e.FindClass(AClass.Name))
        return; // the class registry declared it already
    // Declaring goes through the table's own Declare, and the parent is passed by name, or as an
    // empty name for a table without a parent.
    TScriptClass& sc = AClass.Declare(e, AClass.Parent ? AClass.Parent->Name : QString());
    TScriptEngine* engine = &e;
    for (const TQzPropertyRtti& p : AClass.Properties) {
        TScriptGetter get;
        TScriptSetter set;
        if (p.Get)
            get = [engine, g = p.Get](TObject* o, const Index&) { return g(*engine, o); };
        if (p.Set)
            set = [s = p.Set](TObject* o, const Index&, const V& v) { s(o, v.Deref()); };
        sc.Property(p.Name, p.Type.Name, AccessOf(p), std::move(get), std::move(set));
    }
    // Each method is declared from its table entry's declaration text, with its native code
    // attached.
    for (const TQzMethodRtti& m : AClass.Methods)
        sc.Method(m.DeclText(), m.Code);
}

// The field a FieldValues index names.
TField& FieldOfIndex(TObject* ADataSet, const Index& AIndex) {
    // The first index value is dereferenced and read as a string, e.g. Q['NAME'] looks up the
    // field NAME; an empty index asks FieldByName for an empty name.
    return *CastRef<TDataSet>(ADataSet).FieldByName(AIndex.empty() ? QString() : AIndex[0].Deref().ToStr());
}

// Callers skip a class that already has a default property, so running a registration twice, or
// after the registry has added one, never adds a second.
bool HasDefaultProperty(const TScriptClass& c) {
    for (const auto& p : c.Properties())
        if (p.Default)
            return true;
    return false;
}

// The accessors of a default property; with an importer (a registration's), they run only where its
// run-time half bound them.
TScriptGetter Getter(TScriptEngine& e, const QzPsDataClasses::TQzDefaultProperty& d,
                     std::shared_ptr<TQzClassImporter> AImporter) {
    if (!d.Get)
        return {};
    return [engine = &e, d, AImporter](TObject* o, const Index& i) {
        // With an importer, each read first checks that the run-time half has bound this
        // property's read side, as RegisterDefaultPropertiesR does; without one, as on the stock
        // route, the read always runs.
        if (AImporter && !AImporter->CanRead(d.ClassName, d.Name))
            throw EScriptError(QStringLiteral("%1.%2 is not available at run time").arg(d.ClassName, d.Name));
        return d.Get(*engine, o, i);
    };
}

TScriptSetter Setter(TScriptEngine& e, const QzPsDataClasses::TQzDefaultProperty& d,
                     std::shared_ptr<TQzClassImporter> AImporter) {
    if (!d.Set)
        return {};
    return [engine = &e, d, AImporter](TObject* o, const Index& i, const V& v) {
        // The same run-time check as in Getter, here on the write side.
        if (AImporter && !AImporter->CanWrite(d.ClassName, d.Name))
            throw EScriptError(QStringLiteral("%1.%2 is not available at run time").arg(d.ClassName, d.Name));
        d.Set(*engine, o, i, v);
    };
}

} // namespace

// ---- the script-side objects

TQzScriptFields::TQzScriptFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}

TDataSet& TQzScriptFields::DataSet() const {
    // The weak handle goes null once the dataset is freed, and the cast rejects any non-dataset;
    // both cases end in Gone.
    auto* ds = dynamic_cast<TDataSet*>(FDataSet.Get());
    if (!ds)
        Gone("The field list");
    return *ds;
}

TQzScriptParam::TQzScriptParam(TQuery* AQuery, QString AName) : FQuery(AQuery), FName(std::move(AName)) {}

TParam& TQzScriptParam::Param() const {
    // The query is resolved again on every call, and ParamByName then raises if the query no
    // longer has this name.
    auto* q = dynamic_cast<TQuery*>(FQuery.Get());
    if (!q)
        Gone("The parameter");
    return q->ParamByName(FName);
}

namespace QzPsDataClasses {

const TQzMetaClass* DataSetClass() {
    // Each accessor returns an address inside the single TDataClasses, so the first call to any of
    // them builds all the tables.
    return &All().DataSet;
}
const TQzMetaClass* QueryClass() {
    return &All().Query;
}
const TQzMetaClass* FieldClass() {
    return &All().Field;
}
const TQzMetaClass* FieldsClass() {
    return &All().Fields;
}
const TQzMetaClass* ParamClass() {
    return &All().Param;
}
const TQzMetaClass* DataSourceClass() {
    return &All().DataSource;
}

TQzScriptFields* FieldsOf(TDataSet* ADataSet) {
    // A null dataset gives null; for a live dataset every call returns the same wrapper, which is
    // made and tied to the dataset's freeing on first use.
    if (!ADataSet)
        return nullptr;
    TCompanion& c = CompanionOf(ADataSet);
    if (!c.Fields) {
        c.Fields = std::make_unique<TQzScriptFields>(ADataSet);
        QzObjectWatch::FreedWith(c.Fields.get(), ADataSet);
    }
    return c.Fields.get();
}

void RegisterInRegistry() {
    // The static initializer runs the registration at most once per process; StringList is not
    // passed to the registry.
    static const bool done = [] {
        const TDataClasses& a = All();
        QzPsClasses::RegisterScriptClasses(
            {&a.DataSet, &a.Query, &a.Field, &a.Fields, &a.Param, &a.DataSource}, true);
        return true;
    }();
    (void)done;
}

void RegisterStock(TScriptEngine& e) {
    // The order is: tables and registry first, then the ordinal types that properties and
    // parameters name, then the classes, then TQzMemoryData under TDataSet, and the default
    // properties last, because they attach to classes declared by then.
    RegisterInRegistry();
    DeclareOrdinal(e, *DataSetStateType());
    DeclareOrdinal(e, *FieldTypeType());
    DeclareOrdinal(e, *LocateOptionsType());
    const TDataClasses& a = All();
    // the field first: the dataset's members name it
    for (const TQzMetaClass* c : {&a.Field, &a.Fields, &a.DataSet, &a.Param, &a.Query, &a.DataSource})
        DeclareClass(e, *c);
    // TQzMemoryData gets a plain registration under TDataSet, made only after TDataSet itself is
    // declared.
    if (!e.FindClass(QStringLiteral("TQzMemoryData")))
        e.RegisterClassOf<TQzMemoryData>(QStringLiteral("TQzMemoryData"), QStringLiteral("TDataSet"));
    DeclareDefaultProperties(e);
}

void DeclareClass(TScriptEngine& AEngine, const TQzMetaClass& AClass) {
    DeclareFromTable(AEngine, AClass);
}

void DeclareDefaultProperties(TScriptEngine& e) {
    // A class missing from the engine is skipped, and with no importer passed the accessors run
    // without a run-time check.
    for (const TQzDefaultProperty& d : DefaultProperties())
        if (TScriptClass* c = e.FindClass(d.ClassName); c && !HasDefaultProperty(*c))
            c->DefaultProperty(d.Name, d.IndexText, d.ItemType, d.Access, Getter(e, d, nullptr),
                               Setter(e, d, nullptr));
}

std::vector<TQzDefaultProperty>& DefaultProperties() {
    // Callers get this list by reference and can add entries; Fields is read-only and indexed by
    // position through FieldsItem, while FieldValues on TDataSet is read and written by field
    // name.
    static std::vector<TQzDefaultProperty> list{
        {QStringLiteral("TFields"),
         QStringLiteral("Fields"),
         QStringLiteral("TField"),
         TScriptAccess::Read,
         &FieldsItem,
         {}},
        // Q['ADI'] reads and writes the field's value
        {QStringLiteral("TDataSet"), QStringLiteral("FieldValues"), QStringLiteral("Variant"),
         TScriptAccess::ReadWrite,
         [](TScriptEngine&, TObject* o, const Index& i) { return FieldValue(FieldOfIndex(o, i)); },
         [](TScriptEngine&, TObject* o, const Index& i, const V& v) {
             // Writing converts the script value to a QVariant and sets it on the field that
             // FieldOfIndex names.
             FieldOfIndex(o, i).SetValue(QzScriptVariant::ToVariant(v));
         },
         QStringLiteral("FieldName: string")}};
    return list;
}

void RegisterDefaultPropertiesC(TQzClassImport& AImport) {
    // These are the same declarations as DeclareDefaultProperties, but their accessors are gated
    // by the importer's run-time binding.
    for (const TQzDefaultProperty& d : DefaultProperties())
        if (TScriptClass* c = AImport.Engine.FindClass(d.ClassName); c && !HasDefaultProperty(*c))
            c->DefaultProperty(d.Name, d.IndexText, d.ItemType, d.Access,
                               Getter(AImport.Engine, d, AImport.Importer),
                               Setter(AImport.Engine, d, AImport.Importer));
}

void RegisterDefaultPropertiesR(TQzClassImport& AImport) {
    // Both sides are bound for every listed property whose class the importer knows, Fields
    // included even though it has no setter.
    for (const TQzDefaultProperty& d : DefaultProperties())
        if (AImport.Importer->Known(d.ClassName)) {
            AImport.Importer->BindRead(d.ClassName, d.Name);
            AImport.Importer->BindWrite(d.ClassName, d.Name);
        }
}

TScriptValue FieldsItem(TScriptEngine& AEngine, TObject* AFields, const std::vector<TScriptValue>& AIndex) {
    const TFields& fields = CastRef<TQzScriptFields>(AFields).DataSet().Fields();
    // An empty index becomes -1, which FieldAt rejects with EListError; otherwise e.g. Fields[0]
    // wraps the first field as a TField.
    const int64_t n = AIndex.empty() ? -1 : AIndex[0].Deref().ToInt();
    return WrapAs(AEngine, &FieldAt(fields, n), QStringLiteral("TField"));
}

} // namespace QzPsDataClasses
