#pragma once

#include "script/host/classes/qz_ps_classes.h"
#include "script/host/qz_object_watch.h"

class TDataSet;
class TQuery;
class TParam;
struct TQzClassImport;

// The stock data classes scripts walk datasets with: TDataSet, TQuery, TField, TFields, TParam and
// TDataSource over the dataset layer, with the state type TDataSetState. Their members are written down
// in class tables, so the class registry (RegisterClassC/R, Helper) reaches them as it reaches any
// other class, and the same tables declare them as a stock library to every script.

// A dataset's field list as scripts hold it. It reads the dataset through a weak reference: once the
// dataset is freed, every use fails with a message instead of reading freed memory.
class TQzScriptFields : public TObject {
public:
    explicit TQzScriptFields(TDataSet* ADataSet);
    TDataSet& DataSet() const;

private:
    TQzWeakObject FDataSet;
};

// One parameter of a query, found by name at each use (the query may rebuild its parameter list).
class TQzScriptParam : public TObject {
public:
    TQzScriptParam(TQuery* AQuery, QString AName);
    TParam& Param() const;

private:
    TQzWeakObject FQuery;
    QString FName;
};

namespace QzPsDataClasses {
const TQzMetaClass* DataSetClass();
const TQzMetaClass* QueryClass();
const TQzMetaClass* FieldClass();
const TQzMetaClass* FieldsClass();
const TQzMetaClass* ParamClass();
const TQzMetaClass* DataSourceClass();
// The field list object of a dataset (one per dataset while it lives).
TQzScriptFields* FieldsOf(TDataSet* ADataSet);
// Enters the classes into the class registry as global classes; once.
void RegisterInRegistry();
// The stock datasets library: the types and the classes on an engine that does not know them yet.
void RegisterStock(TScriptEngine& AEngine);
// The indexed default property of TFields: Fields[i].
TScriptValue FieldsItem(TScriptEngine& AEngine, TObject* AFields, const std::vector<TScriptValue>& AIndex);

// Default indexed properties of list classes outside the class registry's own table (TFields here, the
// grid's TDBGridColumns from the grid's functions): both halves of a registration declare and bind them
// when the class is known.
struct TQzDefaultProperty {
    QString ClassName;
    QString Name;
    QString ItemType;
    TScriptAccess Access = TScriptAccess::Read; // at compile time
    std::function<TScriptValue(TScriptEngine&, TObject*, const std::vector<TScriptValue>&)> Get;
    std::function<void(TScriptEngine&, TObject*, const std::vector<TScriptValue>&, const TScriptValue&)> Set;
    QString IndexText = QStringLiteral("Index: Integer");
};
std::vector<TQzDefaultProperty>& DefaultProperties();
// Declares a class straight from its table on an engine that does not know it yet, and the default
// properties of the table above whose classes the engine knows (the stock libraries' way).
void DeclareClass(TScriptEngine& AEngine, const TQzMetaClass& AClass);
void DeclareDefaultProperties(TScriptEngine& AEngine);
void RegisterDefaultPropertiesC(TQzClassImport& AImport);
void RegisterDefaultPropertiesR(TQzClassImport& AImport);
} // namespace QzPsDataClasses
