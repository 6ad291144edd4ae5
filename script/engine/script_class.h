#pragma once

#include "script/engine/script_nodes.h"

#include <QString>
#include <functional>
#include <typeindex>
#include <vector>

enum class TScriptAccess : uint8_t { ReadWrite, Read, Write };

// Property accessors; `index` holds the values of an indexed property's parameters.
using TScriptGetter = std::function<TScriptValue(TObject* self, const std::vector<TScriptValue>& index)>;
using TScriptSetter =
    std::function<void(TObject* self, const std::vector<TScriptValue>& index, const TScriptValue& value)>;
// Generic member hooks: learn which member is read or written.
using TScriptMemberRead = std::function<TScriptValue(TObject* self, const QString& member)>;
using TScriptMemberWrite =
    std::function<void(TObject* self, const QString& member, const TScriptValue& value)>;

// A host class as scripts see it: methods by declaration text, properties by name and type text.
class TScriptClass {
public:
    struct MethodDef {
        QString Decl;
        TScriptNative Fn;
    };
    struct PropertyDef {
        QString Name;
        QString IndexText; // "Index: Integer" for an indexed property
        QString TypeText;
        TScriptAccess Access = TScriptAccess::ReadWrite;
        TScriptGetter Get;
        TScriptSetter Set;
        bool Default = false;
    };

    TScriptClass(QString name, TScriptClass* parent) : FName(std::move(name)), FParent(parent) {}

    const QString& Name() const { return FName; }
    TScriptClass* Parent() const { return FParent; }
    bool InheritsFrom(const TScriptClass* other) const;

    // "function Add(const S: string): Integer;" or "constructor Create;" (the callable returns the
    // new object for a constructor).
    TScriptClass& Method(const QString& decl, TScriptNative fn);
    // Name may carry an index list: "Strings[Index: Integer]".
    TScriptClass& Property(const QString& name, const QString& typeText, TScriptAccess access,
                           TScriptGetter get = {}, TScriptSetter set = {});
    // The indexed property a script reaches as obj[i].
    TScriptClass& DefaultProperty(const QString& name, const QString& indexText, const QString& typeText,
                                  TScriptAccess access, TScriptGetter get, TScriptSetter set = {});
    // Hooks for properties registered without accessors of their own.
    TScriptClass& MemberHooks(TScriptMemberRead read, TScriptMemberWrite write);

    const std::vector<MethodDef>& Methods() const { return FMethods; }
    const std::vector<PropertyDef>& Properties() const { return FProperties; }
    const TScriptMemberRead& ReadHook() const { return FRead; }
    const TScriptMemberWrite& WriteHook() const { return FWrite; }

private:
    QString FName;
    TScriptClass* FParent;
    std::vector<MethodDef> FMethods;
    std::vector<PropertyDef> FProperties;
    TScriptMemberRead FRead;
    TScriptMemberWrite FWrite;
};

// The object as a T, else the script error "Invalid class typecast".
template <typename T> T* ScriptCast(TObject* AObject) {
    T* p = dynamic_cast<T*>(AObject);
    if (!p)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return p;
}

template <typename T> T* TScriptCall::SelfAs() const {
    return ScriptCast<T>(Self);
}

// The object behind a script exception (Exception and its descendants).
class TScriptExceptionObject : public TObject {
public:
    TScriptExceptionObject(QString className, QString message)
        : ClassName(std::move(className)), Message(std::move(message)) {}
    QString ClassName;
    QString Message;
};
