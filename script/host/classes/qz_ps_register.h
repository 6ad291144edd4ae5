#pragma once

#include "script/host/classes/qz_ps_classes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

// The run-time half of a class registration: which classes the executor knows and which code and
// member helpers are bound to their declared members. A member the compile-time half declared but that
// nothing bound here compiles and fails when it runs.
class TQzClassImporter {
public:
    bool Known(const QString& AClassName) const;
    void Add(const QString& AClassName);
    void BindMethod(const QString& AClassName, const QString& AName, TScriptNative ACode, bool AConstructor);
    void BindRead(const QString& AClassName, const QString& AName);
    void BindWrite(const QString& AClassName, const QString& AName);
    const TScriptNative* Method(const QString& AClassName, const QString& AName) const;
    bool CanRead(const QString& AClassName, const QString& AName) const;
    bool CanWrite(const QString& AClassName, const QString& AName) const;

private:
    static QString Key(const QString& AClassName, const QString& AName);
    QSet<QString> FClasses;
    QHash<QString, TScriptNative> FMethods;
    QSet<QString> FReads;
    QSet<QString> FWrites;
};

// One engine's registration: its compiler (the engine's declarations) and its class importer. The
// declarations look their code up in the importer when they run.
struct TQzClassImport {
    explicit TQzClassImport(TScriptEngine& AEngine)
        : Engine(AEngine), Importer(std::make_shared<TQzClassImporter>()) {}
    TScriptEngine& Engine;
    std::shared_ptr<TQzClassImporter> Importer;
};

namespace QzPsRegister {
void RegisterScriptClassesC(TQzClassImport& AImport, const QStringList& AHashList, bool ADebugMode);
void RegisterScriptClassesR(TQzClassImport& AImport, const QStringList& AHashList, bool ADebugMode);
void RegisterClassC(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal);
void RegisterClassR(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal);
// The default indexed properties of the known classes (only AOnlyClass's when given).
void RegisterDefaultPropertiesC(TQzClassImport& AImport, const QString& AOnlyClass = {});
void RegisterDefaultPropertiesR(TQzClassImport& AImport, const QString& AOnlyClass = {});
void RegisterExtraTypes(TScriptEngine& AEngine);
// Whether the compiler knows a type, class or constant of that name (built-in types included).
bool CompilerKnowsType(const TScriptEngine& AEngine, const QString& AName);
void RegisterRegistryTypes(TScriptEngine& AEngine);
// The generic member helpers: a property of that name, else a field, of the object's class.
TScriptValue ReadMemberValue(TScriptEngine& AEngine, const TQzMetaClass* AClass, TObject* AObject,
                             const QString& AName);
void WriteMemberValue(const TQzMetaClass* AClass, TObject* AObject, const QString& AName,
                      const TScriptValue& AValue);
// The property of that name (inherited ones too) or else the field; the class that declares it.
const TQzMetaClass* FindMember(const TQzMetaClass* AClass, const QString& AName,
                               const TQzPropertyRtti** AProperty, const TQzFieldRtti** AField);
const TQzFieldRtti* FindField(const TQzMetaClass* AClass, const QString& AName);
// The hooks of the script host: the registry's classes (RegisterAllClass) and RegisterClassList.
void InstallHostHooks();
} // namespace QzPsRegister
