#pragma once

#include "platform/event.h"
#include "script/engine/script_engine.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

struct QMetaObject;
class TQzMetaClass;

// The platform's type kinds; tkBoolean follows them for the host's Boolean results.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
    tkBoolean
};

enum TMemberVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };

enum TMethodKind { mkProcedure, mkFunction, mkConstructor, mkDestructor, mkClassProcedure, mkClassFunction };

// An enumeration or set type as type information describes it.
struct TQzOrdinalType {
    QString Name;
    TTypeKind Kind = tkEnumeration;             // tkEnumeration or tkSet
    QStringList Names;                          // enumeration: value names from the lowest ordinal on
    int Low = 0;                                // enumeration: lowest ordinal
    std::shared_ptr<const TQzOrdinalType> Elem; // set: its element enumeration
};

// The type of a member; an empty Name with tkUnknown means the member has no type information.
struct TQzTypeRef {
    QString Name;
    TTypeKind Kind = tkUnknown;
    const TQzMetaClass* Class = nullptr; // tkClass
    std::shared_ptr<const TQzOrdinalType> Ordinal;
    bool Known() const { return Kind != tkUnknown || !Name.isEmpty(); }
    static TQzTypeRef Of(const QString& AName, TTypeKind AKind, const TQzMetaClass* AClass = nullptr) {
        TQzTypeRef r;
        r.Name = AName;
        r.Kind = AKind;
        r.Class = AClass;
        return r;
    }
};

using TQzMemberGet = std::function<TScriptValue(TScriptEngine& AEngine, TObject* AObject)>;
using TQzMemberSet = std::function<void(TObject* AObject, const TScriptValue& AValue)>;

struct TQzFieldRtti {
    QString Name;
    TMemberVisibility Visibility = mvPrivate;
    TQzTypeRef Type;
    TQzMemberGet Get;
    TQzMemberSet Set;
};

struct TQzPropertyRtti {
    QString Name;
    TMemberVisibility Visibility = mvPublished;
    TQzTypeRef Type;
    TQzMemberGet Get; // readable when set
    TQzMemberSet Set; // writable when set
};

struct TQzParamRtti {
    QString Name;
    TQzTypeRef Type;
    bool ByAddress = false; // var, out and const of class types
};

struct TQzMethodRtti {
    QString Name;
    TMethodKind Kind = mkProcedure;
    std::vector<TQzParamRtti> Params;
    TQzTypeRef Result;
    bool HasExtendedInfo = true;
    TScriptNative Code;
    // "function Name(A: Integer; var B: string): Boolean;"
    QString DeclText() const;
};

// A class reference with its extended type information: what C++ cannot reflect is written down in
// the tables, and a QObject class adds its meta-object's properties, invokable methods and enums.
class TQzMetaClass {
public:
    QString Name;
    const TQzMetaClass* Parent = nullptr;
    QString UnitName;
    const QMetaObject* Meta = nullptr;
    bool HasTypeInfo = true;
    std::vector<TQzFieldRtti> Fields;
    std::vector<TQzPropertyRtti> Properties;
    std::vector<TQzMethodRtti> Methods;
    // Declarations type information cannot express (open array parameters), each with its routine.
    struct TAddedMethod {
        QString Decl;
        TScriptNative Code;
    };
    std::vector<TAddedMethod> AddedMethods;
    // Whether the object is of this class (or a descendant).
    std::function<bool(const TObject*)> IsInstance;
    // Declares the class to an engine so that its objects come back to scripts with it.
    std::function<TScriptClass&(TScriptEngine&, const QString& AParent)> Declare;

    bool InheritsFrom(const TQzMetaClass* AOther) const;
    // The meta-object's own members appended to the tables (once).
    void ImportMeta();

    template <typename T> static TQzMetaClass Of(const QString& AName, const TQzMetaClass* AParent) {
        TQzMetaClass c;
        c.Name = AName;
        c.Parent = AParent;
        c.IsInstance = [](const TObject* o) { return dynamic_cast<const T*>(o) != nullptr; };
        c.Declare = [AName](TScriptEngine& e, const QString& p) -> TScriptClass& {
            return e.RegisterClassOf<T>(AName, p);
        };
        return c;
    }

private:
    bool FMetaImported = false;
};

// The root classes every registration starts from.
const TQzMetaClass* QzTObjectClass();
const TQzMetaClass* QzTComponentClass();
// An empty class registered with every script first.
class TGenelClass : public TObject {};
const TQzMetaClass* QzTGenelClassClass();

// One registry entry.
class TQzClass : public TObject {
public:
    const TQzMetaClass* FClass() const { return F; }
    void SetClass(const TQzMetaClass* AClass);
    int32_t FHash = 0;
    bool GlobalClass = true;

private:
    const TQzMetaClass* F = nullptr;
};

class TProperty : public TObject {
public:
    const TQzMetaClass* PropertyClass = nullptr;
    QString PropertyName, PropertyTypeStr, PropertyTypeOrj;
    TTypeKind TypeKind = tkUnknown;
    bool IsReadable = false, IsWritable = false;
    QString EnumerationStr, SetOfClassName, SetOfEnumerationStr;
    TMemberVisibility Visibility = mvPublic;
};

class TClassField : public TObject {
public:
    QString FieldName;
    TMemberVisibility Visibility = mvPrivate;
    QString TypeStr;
    TTypeKind TypeKind = tkUnknown;
    const TQzMetaClass* FieldClass = nullptr;
};

class TMethods : public TObject {
public:
    bool Default = false;
    TMethodKind MethodKind = mkProcedure;
    QString MethodFullName, MethodName, ResultName;
    bool IsConstructor = false, IsDestructor = false, IsClassMethod = false;
    TScriptNative CodeAddress;
    const TQzMetaClass* ReturnClass = nullptr;
    std::vector<const TQzMetaClass*> ParamsList;
    int ParamsCount = 0;
};

class TEnumList : public TObject {
public:
    QString EnumName, EnumList;
    bool Recorded = false;
};

class TSetofList : public TObject {
public:
    QString SetOfClassName, SetOfBaseClassName;
    bool Recorded = false;
};

enum TDType { dtEvent, dtVaraible };

class TDataType : public TObject {
public:
    const QString& FName() const { return FNameText; }
    void SetName(const QString& AName);
    int32_t Hash = 0;
    QString Params;
    TDType DType = dtVaraible;

private:
    QString FNameText;
};

class TClassInfo : public TObject {
public:
    const TQzMetaClass* FClass = nullptr;
    std::vector<std::unique_ptr<TProperty>> Propertys;
    std::vector<std::unique_ptr<TClassField>> Fields;
    std::vector<std::unique_ptr<TMethods>> Methods;
    std::vector<std::unique_ptr<TEnumList>> Enums;
    std::vector<std::unique_ptr<TSetofList>> SetOfs;
    std::vector<std::unique_ptr<TDataType>> DataTypes;
    TObject* PSCompileTimeClass = nullptr;
    int Sira = 0;
    bool GlobalClass = true;
    bool IsComponent = false;

    TMethods* FindMethod(const QString& AName) const;
    TClassField* FindFields(const QString& AName) const;
    TProperty* FindPropertys(const QString& AName) const;
    TEnumList* FindEnum(const QString& AName) const;
};

using TMethodSimilars = std::vector<TMethods*>;

// The process-wide class registry and class-information cache (GUI thread).
namespace QzPsClasses {
void RegisterScriptClasses(const std::vector<const TQzMetaClass*>& AClasses, bool AGlobalClass);
TQzClass* FindScriptClass(const TQzMetaClass* AClass);
TQzClass* FindScriptClassByHash(int32_t AHash);
const std::vector<std::unique_ptr<TQzClass>>& Registry();
// A class known to the registry by script name, or null.
const TQzMetaClass* FindMetaClass(const QString& AName);
TClassInfo* FindClassInfo(const TQzMetaClass* AClass);
TClassInfo* BuildClassInfo(const TQzMetaClass* AClass, bool AGlobal);
std::vector<TMethodSimilars> GroupOverloads(const std::vector<std::unique_ptr<TMethods>>& AMethods);
QString DescribeOrdinalType(const TQzTypeRef& AType, TClassInfo& AInfo);

// The extra type declarations (name, declaration text), declared in list order.
struct TExtraType {
    QString Name;
    QString Text;
};
std::vector<TExtraType>& ExtraTypes();

// Optional member-access hook: (read, object, allowed, member name) before each generic read or write.
using TMemberAccessHook =
    std::function<void(bool ARead, TObject* AObject, bool& AAllowed, const QString& AName)>;
TMemberAccessHook& MemberAccessHook();
} // namespace QzPsClasses
