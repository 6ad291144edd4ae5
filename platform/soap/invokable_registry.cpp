/*
 * Keeps what a module registers about each of its SOAP ports, one TPortInfo per port, in FPorts at
 * the port's Index. Each Register call first records itself in FLog, then fills the port's slot
 * and rebuilds the UTF-8 and wire-name caches that its change affects, so the calls may come in
 * any order. TPortInfo answers a port's SOAP actions, parameter wire names, return names and
 * header classes from those caches, falling back to the port's description. Info hands the slot
 * out only after RegisterInterface has marked it registered.
 */
#include "platform/soap/invokable_registry.h"

#include "platform/soap/soap_error.h"
#include "platform/soap/soap_text.h"

namespace {

using SoapText::Utf8;

// Indexed by the option's value in RegisterInvokeOptions, so the order must follow
// TInvokeOption's.
const char* const OptionNames[] = {"ioDocument", "ioLiteral", "ioSOAP12"};

} // namespace

// With all actions registered, the action is looked up by index, and is empty past the list's end.
// Otherwise it is the default action with %operationName% replaced: "urn:Svc#%operationName%" for
// operation "GetRate" gives "urn:Svc#GetRate".
QString TPortInfo::Action(int AIndex) const {
    if (HasAllActions)
        return AIndex < AllActions.size() ? AllActions[AIndex] : QString();
    const QLatin1String placeholder("%operationName%");
    if (!DefaultAction.contains(placeholder))
        return DefaultAction;
    // The method is const and replace works in place, so the copy takes the change.
    QString action = DefaultAction;
    return action.replace(placeholder, Utf8(Desc->Operations[AIndex].Name));
}

QByteArray TPortInfo::ActionUtf8(int AIndex) const {
    // Reads from the cache once KeepActionsUtf8 has filled it; before that, the action is built
    // and converted on each call.
    return size_t(AIndex) < ActionsUtf8.size() ? ActionsUtf8[size_t(AIndex)] : Action(AIndex).toUtf8();
}

void TPortInfo::KeepActionsUtf8() {
    ActionsUtf8.clear();
    for (int i = 0; i < Desc->OperationCount; ++i)
        ActionsUtf8.push_back(Action(i).toUtf8());
}

QString TPortInfo::ParamWireName(int AOperation, int AParam) const {
    // Cached names come first; otherwise the declared name is renamed through the operation's
    // entry in ExternalParamNames, and stays as it is without one.
    if (size_t(AOperation) < ParamNames.size() && AParam < ParamNames[size_t(AOperation)].size())
        return ParamNames[size_t(AOperation)][AParam];
    const TOperationDesc& op = Desc->Operations[AOperation];
    const QString name = Utf8(op.Params[AParam].Name);
    if (ExternalParamNames.isEmpty())
        return name;
    const auto renames = ExternalParamNames.constFind(Utf8(op.Name));
    return renames == ExternalParamNames.cend() ? name : renames->value(name, name);
}

void TPortInfo::KeepParamNames() {
    // The cache is cleared first, so that ParamWireName below builds from the current renames and
    // not from the old names.
    ParamNames.clear();
    std::vector<QStringList> names;
    for (int o = 0; o < Desc->OperationCount; ++o) {
        QStringList params;
        for (int p = 0; p < Desc->Operations[o].ParamCount; ++p)
            params << ParamWireName(o, p);
        names.push_back(std::move(params));
    }
    ParamNames = std::move(names);
}

QString TPortInfo::ReturnName(int AOperation) const {
    return AOperation < ReturnNames.size() ? ReturnNames[AOperation] : QString();
}

QByteArray TPortInfo::ReturnNameUtf8(int AOperation) const {
    return size_t(AOperation) < ReturnNamesUtf8.size() ? ReturnNamesUtf8[size_t(AOperation)] : QByteArray();
}

const THeaderInfo* TPortInfo::FindHeader(const TTypeDesc& AType) const {
    for (const THeaderInfo& header : Headers)
        if (header.Type == &AType)
            return &header;
    return nullptr;
}

// Grows FPorts up to the port's Index and sets Desc on every call. A slot made here by any
// Register call other than RegisterInterface stays unregistered.
TPortInfo& TInvokableClassRegistry::Slot(const TPortDesc& APort) {
    if (size_t(APort.Index) >= FPorts.size())
        FPorts.resize(size_t(APort.Index) + 1);
    TPortInfo& info = FPorts[size_t(APort.Index)];
    info.Desc = &APort;
    return info;
}

void TInvokableClassRegistry::RegisterInterface(const TPortDesc& APort, const QString& ANamespace,
                                                const QString& AWSDLEncoding, const QString& ADoc,
                                                const QString& AExtName) {
    FLog.Record(QStringLiteral("RegisterInterface"),
                {Utf8(APort.Name), TRegistrationLog::Quote(ANamespace),
                 TRegistrationLog::Quote(AWSDLEncoding), TRegistrationLog::Quote(ADoc),
                 TRegistrationLog::Quote(AExtName)});
    TPortInfo& info = Slot(APort);
    info.Registered = true;
    // Without a namespace the registry records "urn:", the module, "-" and the port.
    info.Namespace = ANamespace.isEmpty()
                         ? QStringLiteral("urn:%1-%2").arg(FLog.ModuleName(), Utf8(APort.Name))
                         : ANamespace;
    info.NamespaceUtf8 = info.Namespace.toUtf8();
    info.Encoding = AWSDLEncoding;
    info.KeepParamNames();
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TPortDesc& APort, const QString& AAction) {
    FLog.Record(QStringLiteral("RegisterDefaultSOAPAction"),
                {Utf8(APort.Name), TRegistrationLog::Quote(AAction)});
    TPortInfo& info = Slot(APort);
    info.DefaultAction = AAction;
    info.KeepActionsUtf8();
}

void TInvokableClassRegistry::RegisterAllSOAPActions(const TPortDesc& APort, const QString& AActions) {
    FLog.Record(QStringLiteral("RegisterAllSOAPActions"),
                {Utf8(APort.Name), TRegistrationLog::Quote(AActions)});
    TPortInfo& info = Slot(APort);
    info.HasAllActions = true;
    // For example, "|Get|Set" splits into "", "Get" and "Set", and after removeFirst the list is
    // "Get" and "Set", one per operation index.
    info.AllActions = AActions.split(QLatin1Char('|'));
    info.AllActions.removeFirst(); // the text before the first "|" belongs to no operation
    info.KeepActionsUtf8();
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TPortDesc& APort, TInvokeOption AOption) {
    FLog.Record(QStringLiteral("RegisterInvokeOptions"),
                {Utf8(APort.Name), QLatin1String(OptionNames[AOption])});
    TPortInfo& info = Slot(APort);
    (AOption == ioDocument ? info.Document : AOption == ioLiteral ? info.Literal : info.Soap12) = true;
}

void TInvokableClassRegistry::RegisterExternalParamName(const TPortDesc& APort, const QString& AMethod,
                                                        const QString& AInternalName,
                                                        const QString& AExternalName) {
    FLog.Record(QStringLiteral("RegisterExternalParamName"),
                {Utf8(APort.Name), TRegistrationLog::Quote(AMethod), TRegistrationLog::Quote(AInternalName),
                 TRegistrationLog::Quote(AExternalName)});
    TPortInfo& info = Slot(APort);
    info.ExternalParamNames[AMethod][AInternalName] = AExternalName;
    info.KeepParamNames();
}

void TInvokableClassRegistry::RegisterReturnParamNames(const TPortDesc& APort, const QString& ANames) {
    FLog.Record(QStringLiteral("RegisterReturnParamNames"),
                {Utf8(APort.Name), TRegistrationLog::Quote(ANames)});
    TPortInfo& info = Slot(APort);
    // Split on ";", one name per operation index; an operation past the list gets an empty name
    // from ReturnName.
    info.ReturnNames = ANames.split(QLatin1Char(';'));
    info.ReturnNamesUtf8.clear();
    for (const QString& name : info.ReturnNames)
        info.ReturnNamesUtf8.push_back(name.toUtf8());
}

void TInvokableClassRegistry::RegisterHeaderClass(const TPortDesc& APort, const TTypeDesc& AHeader,
                                                  const QString& AName, const QString& ANamespace) {
    FLog.Record(QStringLiteral("RegisterHeaderClass"),
                {Utf8(APort.Name), Utf8(AHeader.Name), TRegistrationLog::Quote(AName),
                 TRegistrationLog::Quote(ANamespace)});
    // A header registered twice is appended again; FindHeader returns the first entry of a type.
    Slot(APort).Headers.push_back({&AHeader, AName, ANamespace});
}

const TPortInfo& TInvokableClassRegistry::Info(const TPortDesc& APort) const {
    // Throws for a port of another module, one never given a slot, or one whose slot no
    // RegisterInterface call has marked registered.
    if (&APort.Module() != &FModule || size_t(APort.Index) >= FPorts.size() ||
        !FPorts[size_t(APort.Index)].Registered)
        throw ESOAPError(QStringLiteral("Port %1 is not registered in module %2")
                             .arg(Utf8(APort.Name), FLog.ModuleName()));
    return FPorts[size_t(APort.Index)];
}
