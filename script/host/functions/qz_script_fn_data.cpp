// The database host functions: queries, statements, scripts, transactions, numbering and the dataset
// helpers of the general component.
#include "data/db/connection.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/field_type.h"
#include "data/qz_ad_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "script/host/classes/qz_ps_library_classes.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_events.h"

#include <QPointer>

namespace QzScriptFunctions {

namespace {

using QzPsLibraryClasses::ObjectArray;
using V = TScriptValue;

// Returns null when the argument holds no object, because only a non-null object of another class
// throws. The callees in this file receive that null connection as it is.
TConnection* ConnectionArg(TScriptCall& c, int i) {
    TObject* o = ObjectArg(c, i);
    auto* connection = dynamic_cast<TConnection*>(o);
    if (o && !connection)
        throw Exception(QStringLiteral("The object given is not a database connection"));
    return connection;
}

// Unlike ConnectionArg, a wrong class is not an error here: dynamic_cast turns any object that is
// not a dataset into null, so the callee gets null both for a missing and for a mismatched
// argument.
TDataSet* DataSetArg(TScriptCall& c, int i) {
    return dynamic_cast<TDataSet*>(ObjectArg(c, i));
}

// Fills the lists column by column from the rows of the statement (each list cleared first, an empty
// first line when asked).
void StringsVeriAktar(TQzGenelCmp& AGenel, TConnection* AConnection, const QString& ASql,
                      const std::vector<TStringList*>& AStrings, bool ABosSatir) {
    // The query is freed when this function returns, so the lists keep only the strings copied out
    // of its fields.
    std::unique_ptr<TQzAdQuery> query = AGenel.QueryCreate(AConnection, ASql);
    // Clearing first means each list ends with only this query's rows, plus the optional leading
    // empty line, whatever it held before.
    for (TStringList* s : AStrings) {
        s->Clear();
        if (ABosSatir)
            s->Add(QString());
    }
    // List i receives column i of every row, and the bound stops at whichever is shorter. With two
    // lists, a three-column result and 4 rows, each list ends with 4 entries (5 with BosSatir) and
    // the third column is never read.
    for (query->First(); !query->Eof(); query->Next())
        for (size_t i = 0; i < AStrings.size() && static_cast<int>(i) < query->FieldCount(); ++i)
            AStrings[i]->Add(query->Fields()[static_cast<int>(i)]->AsString());
}

} // namespace

// Each routine is bound to the host through a guarded pointer rather than a reference, so a
// callable kept after the host is destroyed throws instead of using a dead object.
void AddData(TEntries& o, TQzPascalScript& AHost) {
    // QPointer becomes null when the host QObject is destroyed. The lambdas capture this copy, not
    // AHost.
    QPointer<TQzPascalScript> self(&AHost);
    // body is copied into each registered callable. o is captured by reference and used only by
    // the Add calls made while AddData runs.
    auto add = [&o, self](const char* header, std::function<V(TQzGenelCmp&, TScriptCall&)> body) {
        Add(o, header, [self, body](TScriptCall& c) -> V {
            if (!self)
                throw Exception(QStringLiteral("The script host is gone"));
            return body(Genel(*self), c);
        });
    };

    // Unlike the other QueryCreate calls in this file, this one passes the last two arguments
    // explicitly. True hands the released query to the script wrapper.
    add("function QueryCreate(Connection:TObject; Sql:String):TDataSet;", [](TQzGenelCmp& g, TScriptCall& c) {
        // the caller owns the query
        return WrapObject(c, g.QueryCreate(ConnectionArg(c, 0), c.Str(1), false, nullptr).release(), true);
    });
    // The script's default value is turned into a variant and the result back into a script value.
    // The two boolean flags are fixed here and cannot be set from a script.
    add("Function SQLCalistir1(Connection:TObject; SQLStr:String; DefaultValue:Variant):Variant;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            return FromVariant(
                g.SQLCalistir1(ConnectionArg(c, 0), c.Str(1), ToVariant(c.Arg(2)), true, false));
        });
    // A script can pass only one list, so only the first column of the result is kept. A nil or
    // non-list argument leaves the vector empty, and the query still runs with nothing filled.
    add("procedure StringsVeriAktar(Connection:TObject; SqlStr:String; Strings:TStrings; BosSatir:Boolean);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            std::vector<TStringList*> lists;
            if (auto* l = dynamic_cast<TStringList*>(ObjectArg(c, 2)))
                lists.push_back(l);
            StringsVeriAktar(g, ConnectionArg(c, 0), c.Str(1), lists, c.Bool(3));
            return V();
        });
    // The server time is returned as a float tagged as a date, so the script receives a TDateTime.
    add("function GetServerDate(Connection: TObject): TDateTime;", [](TQzGenelCmp& g, TScriptCall& c) {
        return V::Float(g.GetServerDate(ConnectionArg(c, 0)), TScriptFloatKind::Date);
    });
    // The one script list is wrapped in a vector. A nil or non-list argument gives an empty vector
    // rather than an error.
    add("function SQLCalistirScr(Connection:TObject; List:TStringList; Commit:Boolean; "
        "CommandEndChar:String; "
        "CursorChange:Boolean):Boolean;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            std::vector<TStringList*> lists;
            if (auto* l = dynamic_cast<TStringList*>(ObjectArg(c, 1)))
                lists.push_back(l);
            return V::Bool(g.SQLCalistirScr(ConnectionArg(c, 0), lists, c.Bool(2), c.Str(3), c.Bool(4)));
        });
    // Query and list are both optional: an argument of another class is dropped rather than
    // rejected, and TrsCommitA receives an empty vector in its place.
    add("procedure TrsCommitA(Connection:TObject; Query:TDataSet; SQLList:TStringList; CursorChange, "
        "Commit:Boolean);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            std::vector<TQzAdQuery*> queries;
            if (auto* q = dynamic_cast<TQzAdQuery*>(ObjectArg(c, 1)))
                queries.push_back(q);
            std::vector<TStringList*> lists;
            if (auto* l = dynamic_cast<TStringList*>(ObjectArg(c, 2)))
                lists.push_back(l);
            g.TrsCommitA(ConnectionArg(c, 0), queries, lists, c.Bool(3), c.Bool(4));
            return V();
        });
    // Here a missing or foreign dataset throws, while most other dataset arguments in this file
    // are only dropped or passed as null.
    add("procedure ExecProc(Query: TDataSet);", [](TQzGenelCmp& g, TScriptCall& c) {
        auto* q = dynamic_cast<TQzAdQuery*>(ObjectArg(c, 0));
        if (!q)
            throw Exception(QStringLiteral("ExecProc needs a query of the library"));
        g.ExecProc(q);
        return V();
    });
    // Static helper: the component instance is ignored and only the number is formatted.
    add("function SQLSayiCevir(Value: Extended): String;", [](TQzGenelCmp&, TScriptCall& c) {
        return V::Str(TQzGenelCmp::SQLSayiCevir(static_cast<double>(c.Float(0))));
    });
    // A form argument that is not a TComponent reaches FFormSQLKodAktar as null.
    add("function FFormSQLKodAktar(Ds: TDataSet; Form: TForm; FiltreGrubu: String): String;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            return V::Str(
                g.FFormSQLKodAktar(DataSetArg(c, 0), dynamic_cast<TComponent*>(ObjectArg(c, 1)), c.Str(2)));
        });
    // The script's Integer step is narrowed to int, and the generated value comes back as a 64-bit
    // integer.
    add("function NewKodu(Connection: TObject; GeneratorName: String; Step: Integer): Int64;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            return V::Int(g.NewKodu(ConnectionArg(c, 0), c.Str(1), static_cast<int>(c.Int(2))));
        });
    add("procedure NewKoduField(Connection: TObject; Field: TField; GeneratorName: String);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            g.NewKoduField(ConnectionArg(c, 0), dynamic_cast<TField*>(ObjectArg(c, 1)), c.Str(2));
            return V();
        });
    // Both arrays go through ObjectArray. The second connection goes through ConnectionArg, so a
    // non-connection object there throws, while a MhList that is not a string list becomes null.
    add("Procedure TrsCommitB(Connection:TObject;  Query: Array Of TDataSet; SQLList: Array Of TStringList; "
        "MhConnection : TObject; MhList : TStringList);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            g.TrsCommitB(ConnectionArg(c, 0), ObjectArray<TQzAdQuery>(c.Arg(1)), ObjectArray<TStringList>(c.Arg(2)), ConnectionArg(c, 3),
                         dynamic_cast<TStringList*>(ObjectArg(c, 4)));
            return V();
        });
    // No SQL lists and no second connection are passed; only the queries are committed through
    // TrsCommitB.
    add("procedure TrsCommitScr(Query: array of TDataSet);", [](TQzGenelCmp& g, TScriptCall& c) {
        const std::vector<TQzAdQuery*> queries = ObjectArray<TQzAdQuery>(c.Arg(0));
        TConnection* connection = nullptr;
        // The assignment in the condition keeps the first non-null connection after the break.
        // With an empty array, or when no query has a connection, TrsCommitB gets null.
        for (TQzAdQuery* q : queries)
            if ((connection = q->Connection()))
                break;
        g.TrsCommitB(connection, queries, {}, nullptr, nullptr);
        return V();
    });
    add("procedure TrsRollbackA(Query: array of TDataSet);", [](TQzGenelCmp& g, TScriptCall& c) {
        g.TrsRollbackA(ObjectArray<TQzAdQuery>(c.Arg(0)));
        return V();
    });
    // The dataset must be a TQuery, not only a library query. The array elements become the
    // parameter values in their given order.
    add("function DataSetAcInt(Ds: TDataSet; ParamValue: Array Of Variant): Boolean;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            auto* q = dynamic_cast<TQuery*>(ObjectArg(c, 0));
            if (!q)
                throw Exception(QStringLiteral("DataSetAcInt needs a query"));
            QVariantList params;
            for (const V& v : ArrayValues(c.Arg(1)))
                params << ToVariant(v);
            return V::Bool(g.DataSetAcInt(q, params));
        });
    add("function DataSetClone(ASourceDS, ATargetDS: TDataSet; AllRecord, AutoPost: Boolean; ANotFields: "
        "Array "
        "of String): TDataSet;",
        [](TQzGenelCmp& g, TScriptCall& c) {
            QStringList notFields;
            for (const V& v : ArrayValues(c.Arg(4)))
                notFields << v.ToStr();
            TDataSet* target = DataSetArg(c, 1);
            // DataSetClone may return the target passed in or another dataset. Ownership goes to
            // the wrapper only in the second case, so a target the script already holds is not
            // handed over twice.
            TDataSet* result = g.DataSetClone(DataSetArg(c, 0), target, c.Bool(2), c.Bool(3), notFields);
            // a new memory table belongs to the script
            return WrapObject(c, result, result && result != target);
        });
    // Array elements that are not fields are skipped silently, so an array with no fields calls
    // FieldHassAyarla with an empty list.
    add("procedure FieldHassAyarla(Field: array of TField; DisplayFormat, EditFormat: String);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            std::vector<TField*> fields;
            for (const V& v : ArrayValues(c.Arg(0)))
                if (auto* f = dynamic_cast<TField*>(QzObjectOf(v)))
                    fields.push_back(f);
            g.FieldHassAyarla(fields, c.Str(1), c.Str(2));
            return V();
        });
    add("procedure FieldHassAyarla1(ADataSet: TDataSet; AFields: array of String; DisplayFormat, EditFormat: "
        "String);",
        [](TQzGenelCmp& g, TScriptCall& c) {
            // fields the dataset lacks are passed over
            TDataSet* ds = DataSetArg(c, 0);
            // Names are looked up on the dataset. A nil dataset gives an empty list rather than an
            // error, so FieldHassAyarla still runs with nothing to set.
            std::vector<TField*> fields;
            for (const V& v : ArrayValues(c.Arg(1)))
                if (TField* f = ds ? ds->FindField(v.ToStr()) : nullptr)
                    fields.push_back(f);
            g.FieldHassAyarla(fields, c.Str(2), c.Str(3));
            return V();
        });
    add("function CreateField(ADataSet: TDataSet; AFielTypeName, AFieldName: String; ASize: Integer; "
        "ACalcField: "
        "Boolean): TField;",
        [](TQzGenelCmp&, TScriptCall& c) {
            // This routine builds the field itself and does not call the general component.
            TDataSet* ds = DataSetArg(c, 0);
            if (!ds)
                throw Exception(QStringLiteral("CreateField needs a dataset"));
            // An unknown class name throws before any field is allocated.
            const TFieldClass* cls = TQzGenelCmp::StrToFieldClass(c.Str(1));
            if (!cls)
                throw Exception(QStringLiteral("Unknown field class %1").arg(c.Str(1)));
            // The field gets the dataset's owner as its owner and the data type of the looked-up
            // class.
            auto* field = new TField(cls->DataType, ds->Owner());
            field->SetFieldName(c.Str(2));
            field->SetName(c.Str(2));
            // The size is applied only to non-numeric types, so ASize has no effect for numeric
            // classes.
            if (!IsNumericType(cls->DataType))
                field->SetSize(static_cast<int>(c.Int(3)));
            if (c.Bool(4))
                field->SetFieldKind(TFieldKind::fkCalculated);
            // the dataset frees its fields
            field->SetDataSet(ds);
            return WrapObject(c, field);
        });
    add("procedure ExecSQL(Connection:TObject; ASqlStr:String);", [](TQzGenelCmp& g, TScriptCall& c) {
        // Runs the text on a fresh query and then commits on the same connection. If ExecSQL
        // throws, the commit is skipped and the query is still freed by unique_ptr.
        TConnection* connection = ConnectionArg(c, 0);
        std::unique_ptr<TQzAdQuery> query = g.QueryCreate(connection, QString());
        query->SQL().SetText(c.Str(1));
        query->ExecSQL();
        g.TrsCommit(connection);
        return V();
    });
}

} // namespace QzScriptFunctions
