/*
 * Builds the script class references for TQzXML, TQzXMLNode and TQzGenelCmp. Each reference starts
 * from its C++ class's type information with TComponent's class as parent and a unit name. It then
 * gets a list of added methods, each pairing a Pascal declaration text with a native body. A body
 * takes its receiver with Self, unpacks open array arguments into string lists, variant lists or
 * typed object vectors, calls the component and turns the result into a script value. Each
 * reference is built once, on first call, in a function-local static. Classes returns all three,
 * and DeclareNamedClasses fills in the plain classes the declarations name.
 */
#include "script/host/classes/qz_ps_library_classes.h"

#include "data/db/connection.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/qz_ad_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "foundation/xml/qz_xml.h"
#include "foundation/xml/qz_xml_class.h"
#include "platform/string_list.h"
#include "script/engine/script_heap.h"
#include "script/host/qz_script_dialogs.h"
#include "script/host/qz_script_variant.h"

#include <QVariant>
#include <QWidget>

namespace {

using V = TScriptValue;
using QzPsLibraryClasses::ObjectArray;
using QzPsLibraryClasses::StringArray;

template <typename T> T* Self(TScriptCall& c) {
    return c.SelfAs<T>();
}

// An optional argument: nil, or an object of another class, gives nullptr instead of raising, so
// the member it reaches must accept a null pointer.
template <typename T> T* Arg(TScriptCall& c, int i) {
    return dynamic_cast<T*>(QzObjectOf(c.Arg(i)));
}

// An argument the member cannot do without: nil (or another class) raises instead of reaching it.
template <typename T> T* Need(TScriptCall& c, int i, const char* AClassName) {
    if (T* o = Arg<T>(c, i))
        return o;
    // i counts from zero but the message counts from one, so a bad first argument (i = 0) reports
    // "Argument 1 must be a TDataSet".
    throw EScriptError(QStringLiteral("Argument %1 must be a %2").arg(i + 1).arg(QLatin1String(AClassName)),
                       QStringLiteral("EInvalidCast"));
}

// A connection argument: nil, or an object that is a connection.
TConnection* ConnectionArg(TScriptCall& c, int i) {
    TObject* o = QzObjectOf(c.Arg(i));
    // Nil passes through as nullptr. Only a non-nil object of another class raises, so the callee
    // sees either a connection or none.
    auto* connection = dynamic_cast<TConnection*>(o);
    if (o && !connection)
        throw EScriptError(QStringLiteral("The object given is not a database connection"));
    return connection;
}

// A value that is not an array gives an empty list. Otherwise each element is converted by
// QzScriptVariant::ToVariant in array order.
QVariantList VariantArray(const V& AValue) {
    QVariantList list;
    if (TScriptArrayData* a = AValue.Deref().ArrayData())
        for (const V& item : a->Values())
            list << QzScriptVariant::ToVariant(item);
    return list;
}

using TAdded = TQzMetaClass::TAddedMethod;

// Wraps a body without a result into a native that returns an empty script value, so procedures
// and functions share the TScriptNative shape in AddedMethods.
TAdded Proc(const char* ADecl, std::function<void(TScriptCall&)> ABody) {
    return {QString::fromLatin1(ADecl), [ABody](TScriptCall& c) {
                ABody(c);
                return V();
            }};
}

TAdded Func(const char* ADecl, TScriptNative ABody) {
    return {QString::fromLatin1(ADecl), std::move(ABody)};
}

// The class reference built from T's type information, with TComponent's class as parent, and the
// unit name that scripts see.
template <typename T> TQzMetaClass LibraryClass(const char* AName, const char* AUnit) {
    TQzMetaClass c = TQzMetaClass::Of<T>(QString::fromLatin1(AName), QzTComponentClass());
    c.UnitName = QString::fromLatin1(AUnit);
    return c;
}

// OzelDiyalog's buttons: those of the set, of the platform's kinds.
int OzelDiyalog(TQzGenelCmp& AGenel, TScriptCall& c) {
    // Argument 4 is the button set as a bit mask in which bit b stands for the TMsgDlgBtn of
    // ordinal b. A mask of 5 (bits 0 and 2) gives the kinds with ordinals 0 and 2. Only the low 32
    // bits are scanned.
    const uint32_t bits = QzScriptDialogs::ButtonBits(c.Arg(4));
    TMsgDlgButtons kinds;
    for (int b = 0; b < 32; ++b)
        if (bits & (1u << b))
            kinds.insert(static_cast<TMsgDlgBtn>(b));
    // Arguments follow the declaration: the two texts at 0 and 1, the caption open array at 2, the
    // dialog type at 3 and the default button at 5.
    return AGenel.OzelDiyalog(static_cast<TMsgDlgType>(c.Int(3)), c.Str(0), c.Str(1), StringArray(c.Arg(2)),
                              kinds, static_cast<TMsgDlgBtn>(c.Int(5)));
}

// TrsCommitA1 frees the lists it ran: those the script made go through the engine, the host's stay.
void FreeScriptLists(TScriptEngine& AEngine, const V& AValue) {
    // A list is freed only when its box is owned by the engine, still alive and holds a
    // TStringList. Lists the host passed in, boxes already freed and elements of other classes are
    // left as they are.
    if (TScriptArrayData* a = AValue.Deref().ArrayData())
        for (const V& v : a->Values()) {
            const V ref = v.Deref();
            if (ref.Box() && ref.Box()->Owned && ref.Box()->Alive &&
                dynamic_cast<TStringList*>(ref.Box()->Instance))
                AEngine.FreeObject(ref);
        }
}

// Each entry pairs a declaration with a body that reads arguments by position. GriddeAlanSaklaA,
// GriddeAlanSil, SQLInsertEkle and QzIn are called on the class, not on the receiver.
std::vector<TAdded> GenelAdded() {
    using G = TQzGenelCmp;
    return {
        Proc("Procedure AliasReplace(Ds: TDataSet; TableName, AliasName: Array Of String);",
             [](TScriptCall& c) {
                 Self<G>(c)->AliasReplace(Arg<TDataSet>(c, 0), StringArray(c.Arg(1)), StringArray(c.Arg(2)));
             }),
        Func("Function AliasReplaceStr(SQLStr : String; TableName, AliasName: Array Of String) : String;",
             [](TScriptCall& c) {
                 return V::Str(
                     Self<G>(c)->AliasReplaceStr(c.Str(0), StringArray(c.Arg(1)), StringArray(c.Arg(2))));
             }),
        Proc("Procedure GriddeAlanSaklaA(Grid: TQzRxDBGrid; Alan : Array Of String; Vsb: Boolean);",
             [](TScriptCall& c) {
                 // An argument that is not a grid reaches the member as nullptr through the
                 // interface cast, not as an error.
                 G::GriddeAlanSaklaA(dynamic_cast<IQzDataGrid*>(QzObjectOf(c.Arg(0))), StringArray(c.Arg(1)),
                                     c.Bool(2));
             }),
        Proc("Procedure GriddeAlanSil(Grid: TQzRxDBGrid; Alan : Array Of String);",
             [](TScriptCall& c) {
                 G::GriddeAlanSil(dynamic_cast<IQzDataGrid*>(QzObjectOf(c.Arg(0))), StringArray(c.Arg(1)));
             }),
        Func("Function DsLocate(Ds: TDataSet; FieldName: String; Value: Array Of Variant;  DataSetYenile: "
             "Boolean): "
             "Boolean;",
             [](TScriptCall& c) {
                 // Here the data set is required, whereas AliasReplace passes nil or a
                 // non-data-set on as nullptr.
                 return V::Bool(Self<G>(c)->DsLocate(Need<TDataSet>(c, 0, "TDataSet"), c.Str(1),
                                                     VariantArray(c.Arg(2)), c.Bool(3)));
             }),
        Proc("Procedure AssignDsRecord(SourceDs, DestDs: TDataSet; NotFieldName: array of String);",
             [](TScriptCall& c) {
                 Self<G>(c)->AssignDsRecord(Need<TDataSet>(c, 0, "TDataSet"),
                                            Need<TDataSet>(c, 1, "TDataSet"), StringArray(c.Arg(2)));
             }),
        Proc("Procedure DuplicateDsRecord(Ds : TDataSet; NotFieldName: array of String);",
             [](TScriptCall& c) {
                 Self<G>(c)->DuplicateDsRecord(Need<TDataSet>(c, 0, "TDataSet"), StringArray(c.Arg(1)));
             }),
        Proc("Procedure ActiveAssignDsRecord(Connection: "
             "TObject;SourceDs:TQzAdQuery;DestSql:String;NotFieldName: "
             "Array Of String);",
             [](TScriptCall& c) {
                 // The connection may be nil. The source is declared as TQzAdQuery but is checked
                 // only as a TDataSet.
                 Self<G>(c)->ActiveAssignDsRecord(ConnectionArg(c, 0), Need<TDataSet>(c, 1, "TDataSet"),
                                                  c.Str(2), StringArray(c.Arg(3)));
             }),
        Proc("Procedure JvCalcHassAyarla(JvCalc: Array Of TJvCustomCalcEdit;  DisplayFormat: String; "
             "DecimalPlaces: "
             "Integer)",
             [](TScriptCall& c) {
                 // Elements that are not widgets are dropped without an error, so a mixed array
                 // reaches the member shorter than the script wrote it.
                 Self<G>(c)->JvCalcHassAyarla(ObjectArray<QWidget>(c.Arg(0)), c.Str(1),
                                              static_cast<int>(c.Int(2)));
             }),
        Proc("Procedure FieldHassAyarla(Field: Array Of TField;  DisplayFormat, EditFormat: String);",
             [](TScriptCall& c) {
                 Self<G>(c)->FieldHassAyarla(ObjectArray<TField>(c.Arg(0)), c.Str(1), c.Str(2));
             }),
        Proc("Procedure SQLInsertEkle(SList: TStringList; Table: String; Field: Array Of String; Value: "
             "Array Of "
             "String);",
             [](TScriptCall& c) {
                 // The target list is required. Field names and values arrive as two separate open
                 // arrays, both converted with StringArray.
                 G::SQLInsertEkle(Need<TStringList>(c, 0, "TStringList"), c.Str(1), StringArray(c.Arg(2)),
                                  StringArray(c.Arg(3)));
             }),
        Proc("Procedure TrsCommitA(Connection: TAdCustomConnection;   Query: Array Of TQzAdQuery; SQLList: "
             "Array Of "
             "TStringList;  CursorChange : Boolean; Commit : Boolean);",
             [](TScriptCall& c) {
                 Self<G>(c)->TrsCommitA(ConnectionArg(c, 0), ObjectArray<TQzAdQuery>(c.Arg(1)),
                                        ObjectArray<TStringList>(c.Arg(2)), c.Bool(3), c.Bool(4));
             }),
        Proc("Procedure TrsCommitA1(Connection: TAdCustomConnection; Query: Array Of TQzAdQuery; SQLList: "
             "Array Of "
             "TStringList;  CursorChange : Boolean; Commit : Boolean);",
             [](TScriptCall& c) {
                 // TrsCommitA1 runs exactly like TrsCommitA and then frees the script's lists.
                 Self<G>(c)->TrsCommitA(ConnectionArg(c, 0), ObjectArray<TQzAdQuery>(c.Arg(1)),
                                        ObjectArray<TStringList>(c.Arg(2)), c.Bool(3), c.Bool(4));
                 // Freeing happens only after the commit returns. If TrsCommitA raises, this line
                 // is not reached and the lists stay alive.
                 FreeScriptLists(*c.Engine, c.Arg(2));
             }),
        Proc("Procedure TrsCommitB(Connection: TAdCustomConnection; Query: Array Of TQzAdQuery; SQLList: "
             "Array Of "
             "TStringList; MhConnection : TADCustomConnection; MhList : TStringList);",
             [](TScriptCall& c) {
                 // Both connections may be nil, and MhList is optional as well: a nil or non-list
                 // argument gives nullptr.
                 Self<G>(c)->TrsCommitB(ConnectionArg(c, 0), ObjectArray<TQzAdQuery>(c.Arg(1)),
                                        ObjectArray<TStringList>(c.Arg(2)), ConnectionArg(c, 3),
                                        Arg<TStringList>(c, 4));
             }),
        Proc("Procedure TrsRollbackA(Query: Array Of TQzAdQuery);",
             [](TScriptCall& c) { Self<G>(c)->TrsRollbackA(ObjectArray<TQzAdQuery>(c.Arg(0))); }),
        Func("Function SQLCalistirScr(Connection: TAdCustomConnection;  List: Array Of TStringList; Commit: "
             "Boolean; "
             "CommandEndChar : String; CursorChange : Boolean): Boolean;",
             [](TScriptCall& c) {
                 // The argument order differs from TrsCommitA: the Commit flag comes before the
                 // command end text and CursorChange.
                 return V::Bool(Self<G>(c)->SQLCalistirScr(ConnectionArg(c, 0),
                                                           ObjectArray<TStringList>(c.Arg(1)), c.Bool(2),
                                                           c.Str(3), c.Bool(4)));
             }),
        Func("Function FormClose_DsKontrolArray(Ds : Array of TDataSet) : Boolean;",
             [](TScriptCall& c) {
                 return V::Bool(Self<G>(c)->FormClose_DsKontrolArray(ObjectArray<TDataSet>(c.Arg(0))));
             }),
        Func("Function QzIn(Value: String; InValue: Array Of String): Boolean;",
             [](TScriptCall& c) { return V::Bool(G::QzIn(c.Str(0), StringArray(c.Arg(1)))); }),
        Func("Function OzelDiyalog(ABaslik, AMesaj : String; ABtnCaption : Array Of String; ADlgType: "
             "TMsgDlgType; "
             "AButtons: TMsgDlgButtons; ADefaultButton: TMsgDlgBtn): Integer;",
             [](TScriptCall& c) { return V::Int(OzelDiyalog(*Self<G>(c), c)); }),
    };
}

} // namespace

namespace QzPsLibraryClasses {

// Every element is dereferenced and turned into text with ToStr, so numbers arrive as their text.
// A value that is not an array gives an empty list.
QStringList StringArray(const TScriptValue& AValue) {
    QStringList list;
    if (TScriptArrayData* a = AValue.Deref().ArrayData())
        for (const V& v : a->Values())
            list << v.Deref().ToStr();
    return list;
}

// The static is built on the first call, and every later call returns the same reference for the
// rest of the process.
const TQzMetaClass* XMLClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = LibraryClass<TQzXML>("TQzXML", "QzXMLU");
        m.AddedMethods = {
            Func("function NodeExists(ANodes : Array Of String) : Boolean;",
                 [](TScriptCall& c) { return V::Bool(Self<TQzXML>(c)->NodeExists(StringArray(c.Arg(0)))); }),
            Func("function GetValue(ANodes : Array Of String; ANodeName: String) : string;",
                 [](TScriptCall& c) {
                     return V::Str(Self<TQzXML>(c)->GetValue(StringArray(c.Arg(0)), c.Str(1)));
                 }),
            // True when the element was there to take the value
            Func("function SetValue(ANodes : Array Of String; ANodeName, ANodeValue: String): Boolean;",
                 [](TScriptCall& c) {
                     // SetValue first checks that the path plus the element name exists: path
                     // ['a','b'] with name 'c' requires a/b/c. A missing element returns False and
                     // leaves the document untouched.
                     TQzXML* xml = Self<TQzXML>(c);
                     const QStringList path = StringArray(c.Arg(0));
                     if (!xml->NodeExists(path + QStringList{c.Str(1)}))
                         return V::Bool(false);
                     xml->SetValue(path, c.Str(1), c.Str(2));
                     return V::Bool(true);
                 }),
            Func("function AddNode(ANodes : Array Of String; ANodeName, ANodeValue: String): Boolean;",
                 [](TScriptCall& c) {
                     return V::Bool(Self<TQzXML>(c)->AddNode(StringArray(c.Arg(0)), c.Str(1), c.Str(2)));
                 }),
        };
        return m;
    }();
    return &c;
}

const TQzMetaClass* XMLNodeClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = LibraryClass<TQzXMLNode>("TQzXMLNode", "QzXMLClassU");
        m.AddedMethods = {
            Func("function FindNodeParent(ANodeName: Array of String): TQzXMLNode;", [](TScriptCall& call) {
                // The found node is wrapped for the calling engine, so scripts get a TQzXMLNode
                // object back.
                return QzWrapObject(*call.Engine,
                                    Self<TQzXMLNode>(call)->FindNodeParent(StringArray(call.Arg(0))));
            })};
        return m;
    }();
    return &c;
}

const TQzMetaClass* GenelCmpClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = LibraryClass<TQzGenelCmp>("TQzGenelCmp", "QzGenelCmpU");
        m.AddedMethods = GenelAdded();
        return m;
    }();
    return &c;
}

std::vector<const TQzMetaClass*> Classes() {
    return {XMLClass(), XMLNodeClass(), GenelCmpClass()};
}

void DeclareNamedClasses(TScriptEngine& e) {
    // Each pair is a class name and its parent. Parents come before their children (TDataSet
    // before TQzAdQuery, TControl before the grid and the calculator edit).
    static const std::pair<const char*, const char*> named[] = {{"TControl", "TComponent"},
                                                                {"TDataSet", "TComponent"},
                                                                {"TField", "TComponent"},
                                                                {"TQzAdQuery", "TDataSet"},
                                                                {"TAdCustomConnection", "TComponent"},
                                                                {"TQzRxDBGrid", "TControl"},
                                                                {"TJvCustomCalcEdit", "TControl"}};
    // Names the engine already declares are skipped, so a full declaration made earlier is never
    // replaced by a plain one.
    for (const auto& [name, parent] : named)
        if (!e.FindClass(QString::fromLatin1(name)))
            e.RegisterClass(QString::fromLatin1(name), QString::fromLatin1(parent));
}

} // namespace QzPsLibraryClasses
