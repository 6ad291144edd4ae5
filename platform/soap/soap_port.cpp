#include "platform/soap/soap_port.h"

#include "platform/soap/soap_curl_transport.h"
#include "platform/soap/soap_reply.h"
#include "platform/soap/soap_text.h"
#include "platform/soap/soap_trace.h"
#include "platform/soap/soap_writer.h"
#include "platform/soap/xs_value.h"

#include <algorithm>
#include <atomic>

namespace {

using SoapText::Utf8;

// Whether an object parameter is a literal parameter: its object, or (when it is missing) its class or a
// base registered so, carries xoLiteralParam.
bool IsLiteralParam(const TRemotableTypeRegistry& ATypes, const TTypeDesc& AType, const void* AArg) {
    if (AArg)
        return static_cast<const TRemotable*>(AArg)->SerializationOptions() & xoLiteralParam;
    for (const TTypeDesc* type = &AType; type; type = type->Base ? &type->Base() : nullptr)
        if (ATypes.Info(*type).Options & xoLiteralParam)
            return true;
    return false;
}

// The envelope's start tag, the same for every call of a SOAP version: made once, not per call.
std::string_view EnvelopeStart(bool ASoap12) {
    static const auto make = [](const char* ANamespace) {
        return std::string("soap:Envelope xmlns:soap=\"") + ANamespace +
               "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
               " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    };
    static const std::string soap11 = make(Soap11Namespace), soap12 = make(Soap12Namespace);
    return ASoap12 ? soap12 : soap11;
}

// The calling thread: a serial no other thread gets, and a token that expires when the thread ends.
// A thread's number and the flag its end sets. Set with release and read with acquire, so that what the
// thread last did with its received headers comes before another thread lets them go.
struct TThreadMark {
    uint64_t Serial;
    std::shared_ptr<std::atomic<bool>> Ended = std::make_shared<std::atomic<bool>>(false);
    ~TThreadMark() { Ended->store(true, std::memory_order_release); }
};

const TThreadMark& ThisThread() {
    static std::atomic<uint64_t> next{0};
    thread_local const TThreadMark mark{++next};
    return mark;
}

} // namespace

TSoapPort::TSoapPort(const TPortDesc& ADesc, TSoapSettings ASettings)
    : FDesc(ADesc), FSettings(std::move(ASettings)), FTransport(std::make_shared<TSoapCurlTransport>()) {}

TSoapPort::~TSoapPort() = default;

const TPortInfo& TSoapPort::Info() const {
    const TSoapModule& module = FDesc.Module();
    if (!module.IsRegistered())
        throw ESOAPError(QStringLiteral("The SOAP module %1 is not registered yet").arg(module.Name()));
    return module.InvRegistry().Info(FDesc);
}

TSoapSettingsView<TSoapSettings> TSoapPort::Settings() {
    return {FSettingsLock, FSettings, &FShared, &FOpenViews}; // calls running keep their copy
}

std::shared_ptr<const TSoapSettings> TSoapPort::CallSettings() const {
    std::lock_guard lock(FSettingsLock);
    if (FOpenViews > 0) // a view of this thread may change them after this call: a copy of its own
        return std::make_shared<const TSoapSettings>(FSettings);
    if (!FShared)
        FShared = std::make_shared<const TSoapSettings>(FSettings);
    return FShared;
}

void TSoapPort::SetTransport(std::shared_ptr<ISoapTransport> ATransport) {
    std::lock_guard lock(FLock);
    FTransport = std::move(ATransport);
}

void TSoapPort::AddHeader(std::unique_ptr<TSOAPHeader> AHeader) {
    if (!AHeader || !Info().FindHeader(AHeader->TypeDesc()))
        throw ESOAPError(QStringLiteral("The header is not registered on port %1").arg(Utf8(FDesc.Name)));
    std::lock_guard lock(FLock);
    FHeaders.push_back(std::move(AHeader));
}

void TSoapPort::ClearHeaders() {
    std::vector<std::unique_ptr<TSOAPHeader>> gone;
    std::lock_guard lock(FLock);
    gone.swap(FHeaders);
}

// Only the thread itself replaces its entry, so the reference stays valid until its next call.
const std::vector<std::unique_ptr<TSOAPHeader>>& TSoapPort::ReceivedHeaders() const {
    static const std::vector<std::unique_ptr<TSOAPHeader>> none;
    std::lock_guard lock(FLock);
    const auto entry = FReceived.find(ThisThread().Serial);
    return entry == FReceived.end() ? none : entry->second.Headers;
}

// The headers this thread had before, and those of threads that have ended, go once the lock is left.
void TSoapPort::KeepReceived(std::vector<std::unique_ptr<TSOAPHeader>> AHeaders) {
    const TThreadMark& thread = ThisThread();
    std::vector<TReceived> gone;
    std::lock_guard lock(FLock);
    for (auto entry = FReceived.begin(); entry != FReceived.end();)
        if (entry->second.Ended && entry->second.Ended->load(std::memory_order_acquire)) {
            gone.push_back(std::move(entry->second));
            entry = FReceived.erase(entry);
        } else {
            ++entry;
        }
    TReceived& mine = FReceived[thread.Serial];
    if (!mine.Ended)
        mine.Ended = thread.Ended;
    AHeaders.swap(mine.Headers);
    if (!AHeaders.empty()) // a call without headers after one without: nothing to let go
        gone.push_back({{}, std::move(AHeaders)});
}

void TSoapPort::WriteParam(TSoapWriter& AWriter, const TParamDesc& AParam, const void* AArg,
                           const QString& AName, const QString& ANamespace) const {
    const TValueKind kind = AParam.Value.Kind;
    if (kind == TValueKind::Object) {
        AWriter.WriteObject(static_cast<const TRemotable*>(AArg), AParam.Value.Type(), AName, ANamespace,
                            true);
    } else if (IsXSKind(kind)) {
        AWriter.StartElement(AName, ANamespace);
        if (const auto* value = static_cast<const TXSValue*>(AArg))
            AWriter.Text(value->Text());
        else
            AWriter.Nil();
        AWriter.EndElement();
    } else {
        AWriter.WriteValue(AParam.Value, AArg, AName, ANamespace, 0);
    }
}

TSoapHttpRequest TSoapPort::BuildRequest(int AOperation, const void* const* AArgs) const {
    return BuildRequest(AOperation, AArgs, *CallSettings());
}

TSoapHttpRequest TSoapPort::BuildRequest(int AOperation, const void* const* AArgs,
                                         const TSoapSettings& ASettings) const {
    const TPortInfo& port = Info();
    const TRemotableTypeRegistry& types = FDesc.Module().RemClassRegistry();
    const TOperationDesc& op = FDesc.Operations[AOperation];
    TSoapWriter writer(types);
    writer.XmlDeclaration();
    writer.StartWritten(EnvelopeStart(port.Soap12), std::string_view("soap:Envelope").size());
    std::unique_lock lock(FLock);
    if (!FHeaders.empty()) {
        writer.StartPrefixed("soap:Header");
        for (const auto& header : FHeaders) {
            const THeaderInfo* info = port.FindHeader(header->TypeDesc());
            writer.WriteObject(header.get(), header->TypeDesc(), info->Name, info->Namespace, false);
        }
        writer.EndElement();
    }
    lock.unlock();
    writer.StartPrefixed("soap:Body");
    if (port.Wrapped())
        writer.StartElement(Utf8(op.Name), port.Namespace);
    for (int i = 0; i < op.ParamCount; ++i) {
        const TParamDesc& param = op.Params[i];
        // A bare part is in its type's namespace (a named simple type's, the request class's); the parts of
        // a wrapped call are in the port's.
        const QString ns =
            !port.Wrapped() && param.Value.Type ? types.Info(param.Value.Type()).Namespace : port.Namespace;
        // A literal parameter of a bare call is its type's element, whatever the parameter is called.
        const bool literal = !port.Wrapped() && param.Value.Kind == TValueKind::Object &&
                             IsLiteralParam(types, param.Value.Type(), AArgs[i]);
        const QString name =
            literal ? types.Info(param.Value.Type()).WireName() : port.ParamWireName(AOperation, i);
        WriteParam(writer, param, AArgs[i], name, ns);
    }
    if (port.Wrapped())
        writer.EndElement();
    writer.EndElement();
    writer.EndElement();

    TSoapHttpRequest request;
    request.Url = ASettings.Url;
    request.Body = writer.Take();
    const QByteArray action = port.ActionUtf8(AOperation);
    if (port.Soap12) {
        request.ContentType = QByteArrayLiteral("application/soap+xml; charset=utf-8");
        if (!action.isEmpty())
            request.ContentType += "; action=\"" + action + '"';
    } else {
        request.ContentType = QByteArrayLiteral("text/xml; charset=utf-8");
        request.HasSoapAction = true;
        request.SoapAction.reserve(action.size() + 2);
        request.SoapAction.append('"').append(action).append('"');
    }
    return request;
}

void TSoapPort::Trace(const TSoapSettings& ASettings, TSoapTraceKind AKind, std::string_view AText) {
    if (ASettings.OnTrace)
        ASettings.OnTrace(AKind,
                          TSoapTrace::RedactText(QString::fromUtf8(AText.data(), qsizetype(AText.size()))));
}

void TSoapPort::Invoke(int AOperation, const void* const* AArgs, void* AResult) {
    const std::shared_ptr<const TSoapSettings> settings = CallSettings();
    const TSoapHttpRequest request = BuildRequest(AOperation, AArgs, *settings);
    Trace(*settings, TSoapTraceKind::Request, request.Body);
    // Its bytes go back to the page store when it goes, read or not (see TSoapBody).
    std::unique_lock lock(FLock);
    const std::shared_ptr<ISoapTransport> transport = FTransport;
    lock.unlock();
    TSoapHttpReply reply;
    try {
        transport->Post(request, *settings, reply);
    } catch (...) {
        KeepReceived({}); // no reply
        throw;
    }
    Trace(*settings, TSoapTraceKind::Reply, reply.Body);
    ReadReply(AOperation, *settings, reply, AArgs, AResult);
}

void TSoapPort::ReadReply(int AOperation, const TSoapSettings& ASettings, TSoapHttpReply& AReply,
                          const void* const* AArgs, void* AResult) {
    TSoapReplyReader reader(FDesc, Info(), ASettings);
    try {
        reader.Read(AOperation, AReply, AArgs, AResult);
    } catch (const ESOAPFault&) {
        KeepReceived(std::move(reader.Received())); // a Fault is a reply read too
        throw;
    } catch (...) {
        KeepReceived({});
        throw;
    }
    KeepReceived(std::move(reader.Received()));
}
