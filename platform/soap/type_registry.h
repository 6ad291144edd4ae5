#pragma once

// The remotable type registry of one proxy module: what each type's registration says (namespace, XML
// and external names, renames of members and enumeration values, serialization options), with the
// wire names of the members resolved once registration is complete.

#include "platform/soap/registration_log.h"
#include "platform/soap/remotable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <string_view>
#include <vector>

class TSoapModule;

struct TResolvedMember {
    const TMemberDesc* Desc = nullptr;
    int Index = 0;
    QString WireName;
    QByteArray WireUtf8;
    QString ItemName;  // arrays: the name of each item's element
    QString Namespace; // empty when the element is unqualified
    QByteArray NamespaceUtf8;
    bool NamespaceKnown = false; // unqualified, or its type's registration named the namespace
    // Elements: the namespace of the type that declares the member, where a server that qualifies
    // every element puts it whatever the contract's element form says.
    QByteArray ContractNamespaceUtf8;
};

class TTypeInfo {
public:
    const TTypeDesc* Desc = nullptr;
    bool Registered = false;
    bool IsClass = false;        // registered with RegisterXSClass
    QString Namespace;           // the default one when the registration passed none
    bool NamespaceGiven = false; // the registration passed one: elements are matched by it
    QString XmlName;
    QString ExternalName;
    TSerializationOptions Options = 0;
    QList<QPair<QString, QString>> ExternalPropNames; // system name, wire name

    // The name the type's elements and values carry in XML.
    const QString& WireName() const { return ExternalName.isEmpty() ? XmlName : ExternalName; }

    // Filled when the module's registration is complete.
    std::vector<TResolvedMember> Members;
    QStringList EnumWire;
    std::vector<QByteArray> EnumWireUtf8;
    QByteArray WireUtf8;
    QByteArray NamespaceUtf8;
    QString ItemName; // arrays: the name of each item's element
    QByteArray ItemUtf8;
    std::vector<int> Required;    // the members a reply must carry
    std::vector<int> EnumMembers; // members that hold an enumeration

    // The member whose wire name is ALocalName, trying AHint first; -1 when none.
    int FindMember(std::string_view ALocalName, int AHint) const;
    // The enumeration value written as AText; -1 when none.
    int FindEnumValue(std::string_view AText) const;
};

class TRemotableTypeRegistry {
public:
    // AModule only tells the module's own types from others; ALog is the module's.
    TRemotableTypeRegistry(const TSoapModule& AModule, TRegistrationLog& ALog)
        : FModule(AModule), FLog(ALog) {}

    void RegisterXSClass(const TTypeDesc& AType, const QString& ANamespace, const QString& AXmlName,
                         const QString& AExternalName = {});
    void RegisterXSInfo(const TTypeDesc& AType, const QString& ANamespace, const QString& AXmlName,
                        const QString& AExternalName = {});
    void RegisterExternalPropName(const TTypeDesc& AType, const QString& AInternalName,
                                  const QString& AExternalName);
    void RegisterSerializeOptions(const TTypeDesc& AType, TSerializationOptions AOptions);

    // The registration of a type of this module; raises ESOAPError for a type that was not registered.
    const TTypeInfo& Info(const TTypeDesc& AType) const;
    const TTypeInfo* Find(const TTypeDesc& AType) const;
    // The registered types, and the fault classes among them, in registration order.
    std::vector<const TTypeInfo*> Types() const;
    std::vector<const TTypeInfo*> ExceptionTypes() const;
    int Count() const;

    void Resolve(); // resolves member and value wire names once every registration is in

private:
    TTypeInfo& Slot(const TTypeDesc& AType);
    void Register(const char* AOperation, bool AClass, const TTypeDesc& AType, const QString& ANamespace,
                  const QString& AXmlName, const QString& AExternalName);
    QString WireMemberName(const TTypeDesc& AType, const TMemberDesc& AMember) const;
    QString ItemName(const TTypeDesc& AArray) const;

    const TSoapModule& FModule;
    TRegistrationLog& FLog;
    std::vector<TTypeInfo> FTypes; // by the type's index in its module
    std::vector<int> FOrder;       // registration order
};
