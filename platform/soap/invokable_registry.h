#pragma once

// The invokable registry of one proxy module: for each port its namespace, encoding, SOAP actions,
// return names, invoke options, renamed parameters and header classes.

#include "platform/soap/registration_log.h"
#include "platform/soap/soap_desc.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TSoapModule;

enum TInvokeOption { ioDocument, ioLiteral, ioSOAP12 };

struct THeaderInfo {
    const TTypeDesc* Type = nullptr;
    QString Name;
    QString Namespace;
};

class TPortInfo {
public:
    const TPortDesc* Desc = nullptr;
    bool Registered = false;
    QString Namespace;
    QString Encoding;
    QString DefaultAction;
    bool HasAllActions = false;
    QStringList AllActions; // one per operation, the empty piece before the first "|" dropped
    QStringList ReturnNames;
    bool Document = false;
    bool Literal = false;
    bool Soap12 = false;
    QHash<QString, QHash<QString, QString>> ExternalParamNames; // operation -> system name -> wire name
    std::vector<THeaderInfo> Headers;

    // Made as the registrations they come from are made, so that a call builds none of them.
    std::vector<QByteArray> ActionsUtf8;     // Action(i) as UTF-8
    std::vector<QStringList> ParamNames;     // ParamWireName(operation, parameter)
    QByteArray NamespaceUtf8;                // Namespace as UTF-8
    std::vector<QByteArray> ReturnNamesUtf8; // ReturnName(i) as UTF-8

    // The SOAP action of the operation at AIndex (counting from 0).
    QString Action(int AIndex) const;
    QByteArray ActionUtf8(int AIndex) const;
    void KeepActionsUtf8();
    QString ParamWireName(int AOperation, int AParam) const;
    void KeepParamNames();
    // The reply element's registered name, or empty.
    QString ReturnName(int AOperation) const;
    QByteArray ReturnNameUtf8(int AOperation) const;
    // Document style without the literal option: the parameters are the children of an element named
    // after the operation, and the result is a child of the reply's wrapper.
    bool Wrapped() const { return Document && !Literal; }
    const THeaderInfo* FindHeader(const TTypeDesc& AType) const;
};

class TInvokableClassRegistry {
public:
    // AModule only tells the module's own ports from others; ALog is the module's.
    TInvokableClassRegistry(const TSoapModule& AModule, TRegistrationLog& ALog)
        : FModule(AModule), FLog(ALog) {}

    void RegisterInterface(const TPortDesc& APort, const QString& ANamespace, const QString& AWSDLEncoding,
                           const QString& ADoc = {}, const QString& AExtName = {});
    void RegisterDefaultSOAPAction(const TPortDesc& APort, const QString& AAction);
    void RegisterAllSOAPActions(const TPortDesc& APort, const QString& AActions);
    void RegisterInvokeOptions(const TPortDesc& APort, TInvokeOption AOption);
    void RegisterExternalParamName(const TPortDesc& APort, const QString& AMethod,
                                   const QString& AInternalName, const QString& AExternalName);
    void RegisterReturnParamNames(const TPortDesc& APort, const QString& ANames);
    void RegisterHeaderClass(const TPortDesc& APort, const TTypeDesc& AHeader, const QString& AName,
                             const QString& ANamespace);

    const TPortInfo& Info(const TPortDesc& APort) const;

private:
    TPortInfo& Slot(const TPortDesc& APort);

    const TSoapModule& FModule;
    TRegistrationLog& FLog;
    std::vector<TPortInfo> FPorts;
};
