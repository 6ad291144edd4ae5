/*
 * Turns registered class references into the member tables that scripts use. A process-wide
 * registry holds one TQzClass per class reference, and a cache holds one TClassInfo per class. For
 * a QObject class, ImportMeta adds the meta-object's properties, constructors and public
 * non-signal methods. Their getters, setters and code convert between script values and QVariant
 * and call through QMetaProperty or QMetaMethod. BuildClassInfo registers the class if needed,
 * caches an empty TClassInfo, then fills in fields, properties, added methods and methods. Members
 * of class type build their own class's info the same way, and overloads are renamed last.
 */
#include "script/host/classes/qz_ps_classes.h"

#include "script/host/classes/qz_ps_control_classes.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_variant.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <algorithm>

namespace {

using V = TScriptValue;

// A by-address class parameter (which includes const of a class type) gets no prefix. Every other
// by-address parameter is written as var.
QString ModeText(const TQzParamRtti& p) {
    return p.ByAddress && p.Type.Kind != tkClass ? QStringLiteral("var ") : QString();
}

// ---- Qt's meta-object as type information

TQzTypeRef TypeOfMeta(QMetaType t, const QMetaEnum* AEnum) {
    TQzTypeRef r;
    // Qt enumerators become ordinal types. The enumerator is only passed for enum or flag
    // properties, so parameters and results never take this path.
    if (AEnum && AEnum->isValid()) {
        auto ord = std::make_shared<TQzOrdinalType>();
        ord->Name = QString::fromLatin1(AEnum->name());
        // Low starts at INT32_MAX and takes the smallest key value; an enumerator with no keys
        // gets Low 0 at the next line. For example, keys A=2 and B=5 give Low 2.
        int low = INT32_MAX;
        for (int i = 0; i < AEnum->keyCount(); ++i)
            low = std::min(low, AEnum->value(i));
        ord->Low = AEnum->keyCount() ? low : 0;
        // value names by ordinal
        std::vector<std::pair<int, QString>> keys;
        for (int i = 0; i < AEnum->keyCount(); ++i)
            keys.emplace_back(AEnum->value(i), QString::fromLatin1(AEnum->key(i)));
        // Sorting by value puts Names in order from the lowest ordinal upward, whatever order the
        // keys were declared in.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& k : keys)
            ord->Names << k.second;
        // For a flags type, the set takes the flags name and the element takes the enum's name
        // with Low 0. With Qt::Alignment, the set is Alignment and its element is AlignmentFlag.
        if (AEnum->isFlag()) {
            auto set = std::make_shared<TQzOrdinalType>();
            set->Name = ord->Name;
            set->Kind = tkSet;
            ord->Name = QString::fromLatin1(AEnum->enumName());
            ord->Low = 0;
            set->Elem = ord;
            r.Ordinal = set;
            r.Kind = tkSet;
        } else {
            r.Ordinal = ord;
            r.Kind = tkEnumeration;
        }
        r.Name = r.Ordinal->Name;
        return r;
    }
    // Unsigned and short integers map to Integer, and both float widths map to Extended. Any other
    // plain type falls through to the QObject-pointer check.
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TQzTypeRef::Of(QStringLiteral("Integer"), tkInteger);
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TQzTypeRef::Of(QStringLiteral("Int64"), tkInt64);
    case QMetaType::Double:
    case QMetaType::Float:
        return TQzTypeRef::Of(QStringLiteral("Extended"), tkFloat);
    // Boolean is given an ordinal with False and True (Low 0), so DescribeOrdinalType can record
    // it as an enumeration.
    case QMetaType::Bool: {
        TQzTypeRef b = TQzTypeRef::Of(QStringLiteral("Boolean"), tkEnumeration);
        auto ord = std::make_shared<TQzOrdinalType>();
        ord->Name = b.Name;
        ord->Names = {QStringLiteral("False"), QStringLiteral("True")};
        b.Ordinal = ord;
        return b;
    }
    case QMetaType::QString:
        return TQzTypeRef::Of(QStringLiteral("UnicodeString"), tkUString);
    case QMetaType::QChar:
        return TQzTypeRef::Of(QStringLiteral("WideChar"), tkWChar);
    case QMetaType::QVariant:
        return TQzTypeRef::Of(QStringLiteral("Variant"), tkVariant);
    default:
        break;
    }
    // The type name ends in '*', and chop removes it, so "TButton*" becomes TButton. That name
    // must be a registered class or TComponent, because FindMetaClass only knows TObject and the
    // registry.
    if (t.flags().testFlag(QMetaType::PointerToQObject)) {
        QString name = QString::fromLatin1(t.name());
        name.chop(1);
        TQzTypeRef c = TQzTypeRef::Of(name, tkClass);
        c.Class = QzPsClasses::FindMetaClass(name);
        if (!c.Class)
            c.Class = QzTComponentClass()->Name == name ? QzTComponentClass() : nullptr;
        if (!c.Class)
            return {}; // a class the registry does not describe
        return c;
    }
    // An empty reference is not Known(), so the member using it is skipped or its method is marked
    // unusable.
    return {};
}

// Objects and enumerations as the registry gives them (a wrapped object, the ordinal); the rest as
// the host converts every value from Qt.
V FromVariant(TScriptEngine& e, const QVariant& v) {
    // An invalid QVariant, such as a procedure's return slot, becomes an empty script value.
    if (!v.isValid())
        return V();
    const QMetaType t = v.metaType();
    // The QObject is cast to TObject before wrapping, so a QObject that is not a TObject reaches
    // QzWrapObject as null.
    if (t.flags().testFlag(QMetaType::PointerToQObject))
        return QzWrapObject(e, dynamic_cast<TObject*>(v.value<QObject*>()));
    if (t.flags().testFlag(QMetaType::IsEnumeration))
        return V::Int(v.toLongLong());
    return QzScriptVariant::FromVariant(v);
}

// The value is dereferenced first, so a var argument passes what it refers to. It is read as bool,
// double, string or integer depending on the target, then converted to the exact target type:
// script 7 for a Short target goes in as qlonglong 7 and comes out as short 7.
QVariant ToVariant(const V& AValue, QMetaType ATarget) {
    const V v = AValue.Deref();
    QVariant r;
    if (ATarget.flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* o = dynamic_cast<QObject*>(QzObjectOf(v));
        r = QVariant::fromValue(o);
    } else if (ATarget.id() == QMetaType::Bool)
        r = v.ToBool();
    else if (ATarget.id() == QMetaType::Double || ATarget.id() == QMetaType::Float)
        r = static_cast<double>(v.ToFloat());
    else if (ATarget.id() == QMetaType::QString)
        r = v.ToStr();
    else
        r = static_cast<qlonglong>(v.ToInt());
    // A failed conversion raises a script error instead of passing a wrong-typed argument to Qt.
    if (!r.convert(ATarget))
        throw EScriptError(QStringLiteral("Invalid type for %1").arg(QString::fromLatin1(ATarget.name())));
    return r;
}

// Meta-object calls need a QObject. Any other script object raises EInvalidCast.
QObject* QObjectOf(TObject* o) {
    QObject* q = dynamic_cast<QObject*>(o);
    if (!q)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return q;
}

// Properties from the meta-object are always published. Getter and setter exist only when Qt
// reports the property readable or writable.
TQzPropertyRtti PropertyOfMeta(const QMetaProperty& p) {
    TQzPropertyRtti r;
    r.Name = QString::fromLatin1(p.name());
    r.Visibility = mvPublished;
    const QMetaEnum en = p.enumerator();
    r.Type = TypeOfMeta(p.metaType(), (p.isEnumType() || p.isFlagType()) ? &en : nullptr);
    if (p.isReadable())
        r.Get = [p](TScriptEngine& e, TObject* o) {
            const QVariant v = p.read(QObjectOf(o));
            if (p.isEnumType() || p.isFlagType())
                return V::Int(v.toInt());
            return FromVariant(e, v);
        };
    if (p.isWritable())
        r.Set = [p](TObject* o, const V& v) {
            QObject* q = QObjectOf(o);
            const bool ok = (p.isEnumType() || p.isFlagType())
                                ? p.write(q, static_cast<int>(v.Deref().ToInt()))
                                : p.write(q, ToVariant(v, p.metaType()));
            if (!ok)
                throw EScriptError(QStringLiteral("Property %1 cannot take that value").arg(p.name()));
        };
    return r;
}

// Constructors are all named Create, so several of them become overloads for RenameOverloads.
TQzMethodRtti MethodOfMeta(const QMetaMethod& m, bool AConstructor) {
    TQzMethodRtti r;
    r.Name = AConstructor ? QStringLiteral("Create") : QString::fromLatin1(m.name());
    const QList<QByteArray> names = m.parameterNames();
    bool usable = true;
    for (int i = 0; i < m.parameterCount(); ++i) {
        TQzParamRtti p;
        p.Name = QString::fromLatin1(names.value(i));
        // Qt may give no parameter name; the position is used instead, as A0, A1 and so on.
        if (p.Name.isEmpty())
            p.Name = QStringLiteral("A%1").arg(i);
        p.Type = TypeOfMeta(m.parameterMetaType(i), nullptr);
        // One unmapped parameter or result type clears HasExtendedInfo, and ReadMethods then skips
        // the whole method.
        usable = usable && p.Type.Known();
        r.Params.push_back(p);
    }
    // A constructor keeps mkConstructor, a non-void method becomes a function, and everything else
    // stays mkProcedure.
    if (AConstructor)
        r.Kind = mkConstructor;
    else if (m.returnMetaType().id() != QMetaType::Void) {
        r.Kind = mkFunction;
        r.Result = TypeOfMeta(m.returnMetaType(), nullptr);
        usable = usable && r.Result.Known();
    }
    r.HasExtendedInfo = usable;
    r.Code = [m, AConstructor](TScriptCall& c) -> V {
        std::vector<QVariant> args;
        // Only min(declared parameters, passed arguments) are converted. Missing trailing
        // arguments leave empty generic arguments.
        for (int i = 0; i < m.parameterCount() && i < c.Count(); ++i)
            args.push_back(ToVariant(c.Arg(i), m.parameterMetaType(i)));
        // newInstance and invoke take at most ten generic arguments, so any argument past the
        // tenth is not passed. Each one points into args, which must outlive the call.
        QGenericArgument ga[10];
        for (size_t i = 0; i < args.size() && i < 10; ++i)
            ga[i] = QGenericArgument(args[i].metaType().name(), args[i].constData());
        if (AConstructor) {
            // A created object that is not a TObject is deleted before the error, so it does not
            // leak.
            QObject* o = m.enclosingMetaObject()->newInstance(ga[0], ga[1], ga[2], ga[3], ga[4], ga[5], ga[6],
                                                              ga[7], ga[8], ga[9]);
            TObject* t = dynamic_cast<TObject*>(o);
            if (!t) {
                delete o;
                throw EScriptError(
                    QStringLiteral("Cannot create %1").arg(m.enclosingMetaObject()->className()));
            }
            return c.Engine->Wrap(t, true, c.Class);
        }
        const bool proc = m.returnMetaType().id() == QMetaType::Void;
        // For a function, ret is a default-built value of the return type. invoke writes into
        // ret.data() through the return argument.
        QVariant ret = proc ? QVariant() : QVariant(m.returnMetaType(), nullptr);
        const QGenericReturnArgument gr =
            proc ? QGenericReturnArgument() : QGenericReturnArgument(m.returnMetaType().name(), ret.data());
        // DirectConnection runs the method synchronously on the calling thread. Self must be a
        // QObject, or QObjectOf throws.
        if (!m.invoke(QObjectOf(c.Self), Qt::DirectConnection, gr, ga[0], ga[1], ga[2], ga[3], ga[4], ga[5],
                      ga[6], ga[7], ga[8], ga[9]))
            throw EScriptError(QStringLiteral("Cannot call %1").arg(m.name()));
        return FromVariant(*c.Engine, ret);
    };
    return r;
}

// ---- process-wide state

std::vector<std::unique_ptr<TQzClass>>& RegistryList() {
    // A function-local static is built on first use, so registration from other static
    // initialisers finds the registry already constructed.
    static std::vector<std::unique_ptr<TQzClass>> list;
    return list;
}

std::vector<std::pair<const TQzMetaClass*, std::unique_ptr<TClassInfo>>>& Cache() {
    // Entries are never removed, and each TClassInfo is owned through unique_ptr. The pointers
    // handed out therefore stay valid while the vector grows.
    static std::vector<std::pair<const TQzMetaClass*, std::unique_ptr<TClassInfo>>> cache;
    return cache;
}

template <typename T>
T* FindByName(const std::vector<std::unique_ptr<T>>& AList, const QString& AName, QString T::*AField) {
    for (const auto& e : AList)
        if (((*e).*AField).compare(AName, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

// SetName also computes the name hash, so the hash always matches the name.
void AddDataType(TClassInfo& AInfo, const QString& AName, const QString& AParams) {
    auto d = std::make_unique<TDataType>();
    d->SetName(AName);
    d->Params = AParams;
    AInfo.DataTypes.push_back(std::move(d));
}

// Properties of these kinds are kept as plain types without an extra declaration.
bool KeepsKind(TTypeKind k) {
    switch (k) {
    case tkInteger:
    case tkChar:
    case tkFloat:
    case tkWChar:
    case tkLString:
    case tkWString:
    case tkVariant:
    case tkInt64:
    case tkUString:
        return true;
    default:
        return false;
    }
}

// Fields without type information are left out. A class-typed field builds its class's info too,
// with the caller's global flag.
void ReadFields(const TQzMetaClass* AClass, TClassInfo& AInfo, bool AGlobal) {
    for (const TQzFieldRtti& f : AClass->Fields) {
        if (!f.Type.Known())
            continue;
        auto field = std::make_unique<TClassField>();
        field->FieldName = f.Name;
        field->Visibility = f.Visibility;
        field->TypeStr = f.Type.Name;
        field->TypeKind = f.Type.Kind;
        if (f.Type.Kind == tkClass && f.Type.Class) {
            field->FieldClass = f.Type.Class;
            QzPsClasses::BuildClassInfo(f.Type.Class, AGlobal);
        }
        AInfo.Fields.push_back(std::move(field));
    }
}

// Properties without type information are left out. A class-typed property builds its own class's
// info.
void ReadProperties(const TQzMetaClass* AClass, TClassInfo& AInfo, bool AGlobal) {
    for (const TQzPropertyRtti& p : AClass->Properties) {
        if (!p.Type.Known())
            continue;
        if (p.Visibility != mvPublic && p.Visibility != mvPublished)
            break;
        auto prop = std::make_unique<TProperty>();
        prop->PropertyName = p.Name;
        prop->PropertyTypeStr = prop->PropertyTypeOrj = p.Type.Name;
        prop->TypeKind = p.Type.Kind;
        prop->IsReadable = static_cast<bool>(p.Get);
        prop->IsWritable = static_cast<bool>(p.Set);
        prop->Visibility = p.Visibility;
        bool keep = false;
        if (p.Type.Kind == tkClass && p.Type.Class) {
            prop->PropertyClass = p.Type.Class;
            QzPsClasses::BuildClassInfo(p.Type.Class, AGlobal);
            keep = true;
        } else if (KeepsKind(p.Type.Kind)) {
            // The type text is lowercased when it is one of these names and cleared otherwise;
            // PropertyTypeOrj keeps the original. Integer becomes integer, while UnicodeString
            // becomes empty.
            static const QStringList plain{"integer", "char", "extended", "string", "variant", "int64"};
            const QString lower = p.Type.Name.toLower();
            prop->PropertyTypeStr = plain.contains(lower) ? lower : QString();
            keep = true;
        } else if ((p.Type.Kind == tkEnumeration || p.Type.Kind == tkSet) && !p.Type.Name.contains('.')) {
            keep = !QzPsClasses::DescribeOrdinalType(p.Type, AInfo).isEmpty();
        }
        // A property of any other kind is discarded here.
        if (keep)
            AInfo.Propertys.push_back(std::move(prop));
    }
}

void AddOpenArrayMethods(const TQzMetaClass* AClass, TClassInfo& AInfo) {
    for (const TQzMetaClass::TAddedMethod& added : AClass->AddedMethods) {
        auto m = std::make_unique<TMethods>();
        m->Default = true;
        // The kind and name come from the declaration text. For "procedure Add(const A: array of
        // Integer);", the second word is "Add(const" and the name is cut to Add at the first '(',
        // ':' or ';'.
        const QStringList words = added.Decl.simplified().split(u' ');
        m->MethodKind = words.value(0).compare(QStringLiteral("function"), Qt::CaseInsensitive) == 0
                            ? mkFunction
                            : mkProcedure;
        m->MethodName = words.value(1).section(u'(', 0, 0).section(u':', 0, 0).section(u';', 0, 0).trimmed();
        m->MethodFullName = added.Decl;
        m->CodeAddress = added.Code;
        AInfo.Methods.push_back(std::move(m));
    }
}

void ReadMethods(const TQzMetaClass* AClass, TClassInfo& AInfo, bool AGlobal) {
    for (const TQzMethodRtti& r : AClass->Methods) {
        // Methods with unmapped types and class methods are not listed.
        if (!r.HasExtendedInfo || r.Kind == mkClassProcedure || r.Kind == mkClassFunction)
            continue;
        auto m = std::make_unique<TMethods>();
        m->MethodKind = r.Kind;
        m->MethodFullName = r.DeclText();
        m->MethodName = r.Name;
        m->IsConstructor = r.Kind == mkConstructor;
        m->IsDestructor = r.Kind == mkDestructor;
        m->CodeAddress = r.Code;
        for (const TQzParamRtti& p : r.Params) {
            ++m->ParamsCount;
            // String parameters whose type has an alias name, and pointer types, are recorded as
            // data types. For example, a TFileName of kind tkUString is recorded with String.
            if (p.Type.Kind == tkUString &&
                p.Type.Name.compare(QStringLiteral("UnicodeString"), Qt::CaseInsensitive) &&
                p.Type.Name.compare(QStringLiteral("string"), Qt::CaseInsensitive))
                AddDataType(AInfo, p.Type.Name, QStringLiteral("String"));
            else if (p.Type.Kind == tkPointer)
                AddDataType(AInfo, p.Type.Name, QStringLiteral("TObject"));
            else if (p.Type.Kind == tkClass && p.ByAddress && p.Type.Class) {
                // Only by-address class parameters enter ParamsList. ParamsCount counts every
                // parameter.
                m->ParamsList.push_back(p.Type.Class);
                QzPsClasses::BuildClassInfo(p.Type.Class, AGlobal);
            } else if (p.Type.Kind == tkEnumeration || p.Type.Kind == tkSet)
                QzPsClasses::DescribeOrdinalType(p.Type, AInfo);
        }
        if (r.Result.Kind == tkClass && r.Result.Class) {
            m->ReturnClass = r.Result.Class;
            QzPsClasses::BuildClassInfo(r.Result.Class, AGlobal);
        }
        AInfo.Methods.push_back(std::move(m));
    }
}

void RenameOverloads(TClassInfo& AInfo) {
    // In each overload group, the first method in sorted order keeps its name and the i-th one
    // after it gets the suffix i. Add with one and with two parameters become Add and Add1.
    for (const TMethodSimilars& group : QzPsClasses::GroupOverloads(AInfo.Methods))
        for (size_t i = 1; i < group.size(); ++i) {
            TMethods* m = group[i];
            const QString old = m->MethodName;
            m->MethodName = old + QString::number(i);
            // Only the first occurrence of the old name in the declaration is replaced, which is
            // the name after the kind word.
            const auto at = m->MethodFullName.indexOf(old);
            if (at >= 0)
                m->MethodFullName.replace(at, old.size(), m->MethodName);
        }
}

} // namespace

// ---- the class references

QString TQzMethodRtti::DeclText() const {
    // Procedures, class procedures and any other kind not matched here are written as procedure.
    QString head;
    switch (Kind) {
    case mkConstructor:
        head = QStringLiteral("constructor");
        break;
    case mkDestructor:
        head = QStringLiteral("destructor");
        break;
    case mkFunction:
    case mkClassFunction:
        head = QStringLiteral("function");
        break;
    default:
        head = QStringLiteral("procedure");
    }
    QString text = head + u' ' + Name;
    if (!Params.empty()) {
        QStringList parts;
        for (const TQzParamRtti& p : Params)
            parts << ModeText(p) + p.Name + QStringLiteral(": ") +
                         (p.Type.Name.isEmpty() ? "Variant" : p.Type.Name);
        text += u'(' + parts.join(QStringLiteral("; ")) + u')';
    }
    if (Kind == mkFunction || Kind == mkClassFunction)
        text += QStringLiteral(": ") + Result.Name;
    return text + u';';
}

bool TQzMetaClass::InheritsFrom(const TQzMetaClass* AOther) const {
    // The walk starts at the class itself, so a class inherits from itself.
    for (const TQzMetaClass* c = this; c; c = c->Parent)
        if (c == AOther)
            return true;
    return false;
}

void TQzMetaClass::ImportMeta() {
    if (FMetaImported || !Meta)
        return;
    // The flag is set before reading, so a second call does nothing, even one made while reading.
    FMetaImported = true;
    // Property and method loops start at the offsets, so only this class's own members are added;
    // its parent's class reference imports its parent's members.
    for (int i = Meta->propertyOffset(); i < Meta->propertyCount(); ++i)
        Properties.push_back(PropertyOfMeta(Meta->property(i)));
    // Meta-object constructors are not inherited, so this loop starts at zero.
    for (int i = 0; i < Meta->constructorCount(); ++i)
        Methods.push_back(MethodOfMeta(Meta->constructor(i), true));
    for (int i = Meta->methodOffset(); i < Meta->methodCount(); ++i) {
        const QMetaMethod m = Meta->method(i);
        // invokable methods and slots that are public; clones carry default arguments
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Signal ||
            (m.attributes() & QMetaMethod::Cloned))
            continue;
        Methods.push_back(MethodOfMeta(m, false));
    }
}

const TQzMetaClass* QzTObjectClass() {
    // The static is built once on first call, and the same pointer is returned every time.
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TObject>(QStringLiteral("TObject"), nullptr);
        m.UnitName = QStringLiteral("System");
        return m;
    }();
    return &c;
}

const TQzMetaClass* QzTComponentClass() {
    // built in place: its members refer to the class itself (Owner, FindComponent)
    static TQzMetaClass c;
    // The class's members are described after c is assigned, so they can point to &c; the flag
    // makes this happen once.
    static const bool built = [] {
        c = TQzMetaClass::Of<TComponent>(QStringLiteral("TComponent"), QzTObjectClass());
        c.UnitName = QStringLiteral("Classes");
        QzPsControlClasses::DescribeComponent(c);
        return true;
    }();
    (void)built;
    return &c;
}

const TQzMetaClass* QzTGenelClassClass() {
    static const TQzMetaClass c =
        TQzMetaClass::Of<TGenelClass>(QStringLiteral("TGenelClass"), QzTObjectClass());
    return &c;
}

void TQzClass::SetClass(const TQzMetaClass* AClass) {
    F = AClass;
    // The hash is taken from the class name, or is 0 when there is no class.
    FHash = AClass ? QzScriptNameHash(AClass->Name) : 0;
}

void TDataType::SetName(const QString& AName) {
    FNameText = AName;
    Hash = QzScriptNameHash(AName);
}

TMethods* TClassInfo::FindMethod(const QString& AName) const {
    return FindByName(Methods, AName, &TMethods::MethodName);
}

TClassField* TClassInfo::FindFields(const QString& AName) const {
    return FindByName(Fields, AName, &TClassField::FieldName);
}

TProperty* TClassInfo::FindPropertys(const QString& AName) const {
    return FindByName(Propertys, AName, &TProperty::PropertyName);
}

TEnumList* TClassInfo::FindEnum(const QString& AName) const {
    return FindByName(Enums, AName, &TEnumList::EnumName);
}

namespace QzPsClasses {

void RegisterScriptClasses(const std::vector<const TQzMetaClass*>& AClasses, bool AGlobalClass) {
    // Entries are appended without checking for duplicates. Lookups return the first matching
    // entry.
    for (const TQzMetaClass* c : AClasses) {
        auto entry = std::make_unique<TQzClass>();
        entry->SetClass(c);
        entry->GlobalClass = AGlobalClass;
        RegistryList().push_back(std::move(entry));
    }
}

const std::vector<std::unique_ptr<TQzClass>>& Registry() {
    return RegistryList();
}

TQzClass* FindScriptClass(const TQzMetaClass* AClass) {
    for (const auto& e : RegistryList())
        if (e->FClass() == AClass)
            return e.get();
    return nullptr;
}

TQzClass* FindScriptClassByHash(int32_t AHash) {
    for (const auto& e : RegistryList())
        if (e->FHash == AHash)
            return e.get();
    return nullptr;
}

const TQzMetaClass* FindMetaClass(const QString& AName) {
    // TObject matches by name even when it has not been registered.
    if (AName.compare(QzTObjectClass()->Name, Qt::CaseInsensitive) == 0)
        return QzTObjectClass();
    for (const auto& e : RegistryList())
        if (e->FClass() && e->FClass()->Name.compare(AName, Qt::CaseInsensitive) == 0)
            return e->FClass();
    return nullptr;
}

TClassInfo* FindClassInfo(const TQzMetaClass* AClass) {
    for (const auto& [c, info] : Cache())
        if (c == AClass)
            return info.get();
    return nullptr;
}

TClassInfo* BuildClassInfo(const TQzMetaClass* AClass, bool AGlobal) {
    if (!AClass)
        return nullptr;
    // An already registered class keeps its own global flag, which overrides AGlobal. A new class
    // is registered with AGlobal.
    if (TQzClass* entry = FindScriptClass(AClass))
        AGlobal = entry->GlobalClass;
    else
        RegisterScriptClasses({AClass}, AGlobal);
    if (TClassInfo* cached = FindClassInfo(AClass))
        return cached;
    // A class without type information returns null but stays registered.
    const bool component = AClass->InheritsFrom(QzTComponentClass());
    if (!AClass->HasTypeInfo)
        return nullptr;
    // The import happens lazily here, because the class reference is shared as const.
    const_cast<TQzMetaClass*>(AClass)->ImportMeta();

    auto owned = std::make_unique<TClassInfo>();
    // info stays valid after the cache takes ownership, since the cache moves the pointer and not
    // the object.
    TClassInfo& info = *owned;
    info.FClass = AClass;
    info.GlobalClass = AGlobal;
    info.IsComponent = component;
    // in the cache before the members are read, so that a member of the class's own type ends the walk
    Cache().emplace_back(AClass, std::move(owned));

    // Added methods are read before type-information methods, so they come first in Methods.
    // Overloads with equal parameter counts keep that order after the stable sort.
    ReadFields(AClass, info, AGlobal);
    ReadProperties(AClass, info, AGlobal);
    AddOpenArrayMethods(AClass, info);
    ReadMethods(AClass, info, AGlobal);
    RenameOverloads(info);
    return &info;
}

std::vector<TMethodSimilars> GroupOverloads(const std::vector<std::unique_ptr<TMethods>>& AMethods) {
    std::vector<TMethodSimilars> groups;
    QStringList seen;
    for (size_t i = 0; i < AMethods.size(); ++i) {
        // Names are compared in upper case, so Add and ADD form one group; each name is grouped
        // once, at its first occurrence.
        const QString name = AMethods[i]->MethodName.toUpper();
        if (seen.contains(name))
            continue;
        seen << name;
        TMethodSimilars group{AMethods[i].get()};
        for (size_t j = i + 1; j < AMethods.size(); ++j)
            if (AMethods[j]->MethodName.toUpper() == name)
                group.push_back(AMethods[j].get());
        // A method with a single name is not an overload and is left out of the result.
        if (group.size() < 2)
            continue;
        // parameter counts compared as text, so 10 sorts before 2
        std::stable_sort(group.begin(), group.end(), [](const TMethods* a, const TMethods* b) {
            return QString::number(a->ParamsCount)
                       .compare(QString::number(b->ParamsCount), Qt::CaseInsensitive) < 0;
        });
        groups.push_back(group);
    }
    return groups;
}

// Returns the recorded type's name, or an empty string when it cannot be described.
QString DescribeOrdinalType(const TQzTypeRef& AType, TClassInfo& AInfo) {
    const TQzOrdinalType* t = AType.Ordinal.get();
    if (!t)
        return {};
    auto addEnum = [&AInfo](const QString& AName, const QStringList& ANames) {
        // An enumeration already listed under the same name, compared case-insensitively, is not
        // added again.
        if (!AInfo.FindEnum(AName)) {
            auto e = std::make_unique<TEnumList>();
            e->EnumName = AName;
            e->EnumList = ANames.join(u',');
            AInfo.Enums.push_back(std::move(e));
        }
    };
    if (t->Kind == tkEnumeration) {
        // Enumerations whose lowest ordinal is not zero are rejected.
        if (t->Low != 0)
            return {};
        addEnum(t->Name, t->Names);
        return t->Name;
    }
    if (!t->Elem)
        return {};
    if (t->Elem->Name.contains(u':')) {
        // an anonymous element type: the set is declared as an enumeration of its values
        addEnum(t->Name, t->Elem->Names);
        return t->Name;
    }
    // A named element is recorded as its own enumeration, under the same zero-start rule, before
    // the set is listed.
    TQzTypeRef elem = TQzTypeRef::Of(t->Elem->Name, tkEnumeration);
    elem.Ordinal = t->Elem;
    if (DescribeOrdinalType(elem, AInfo).isEmpty())
        return {};
    auto s = std::make_unique<TSetofList>();
    s->SetOfClassName = t->Name;
    s->SetOfBaseClassName = t->Elem->Name;
    AInfo.SetOfs.push_back(std::move(s));
    return t->Name;
}

std::vector<TExtraType>& ExtraTypes() {
    // The static list is built on first use and filled by callers.
    static std::vector<TExtraType> list;
    return list;
}

TMemberAccessHook& MemberAccessHook() {
    // The hook is default-constructed, so it stays empty until a caller assigns it.
    static TMemberAccessHook hook;
    return hook;
}

} // namespace QzPsClasses
