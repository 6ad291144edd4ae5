#include "platform/soap/soap_port.h"

#include "platform/soap/soap_curl_transport.h"
#include "platform/soap/soap_trace.h"
#include "platform/soap/soap_writer.h"
#include "platform/soap/xs_value.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const char* const Soap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
const char* const Soap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

QString Utf8(const char* AText) {
    return QString::fromUtf8(AText);
}

bool IsXSKind(TValueKind AKind) {
    return AKind == TValueKind::DateTime || AKind == TValueKind::Date || AKind == TValueKind::Time ||
           AKind == TValueKind::Decimal;
}

pugi::xml_node Child(pugi::xml_node AParent, std::string_view ALocalName) {
    for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && TSoapReader::LocalName(child) == ALocalName)
            return child;
    return {};
}

pugi::xml_node FirstElement(pugi::xml_node AParent) {
    for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return child;
    return {};
}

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

bool IsSuccess(long AStatus) {
    return AStatus >= 200 && AStatus < 300;
}

// A short, tag-free excerpt of an error page for the message.
QString Excerpt(const std::string& ABody) {
    QString text = QString::fromUtf8(ABody.data(), qsizetype(std::min<size_t>(ABody.size(), 4096)));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified();
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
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

void TSoapPort::AddHeader(std::unique_ptr<TSOAPHeader> AHeader) {
    if (!AHeader || !Info().FindHeader(AHeader->TypeDesc()))
        throw ESOAPError(QStringLiteral("The header is not registered on port %1").arg(Utf8(FDesc.Name)));
    FHeaders.push_back(std::move(AHeader));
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
    const TPortInfo& port = Info();
    const TRemotableTypeRegistry& types = FDesc.Module().RemClassRegistry();
    const TOperationDesc& op = FDesc.Operations[AOperation];
    TSoapWriter writer(types);
    writer.StartPrefixed("soap:Envelope");
    writer.Attribute("xmlns:soap", QLatin1String(port.Soap12 ? Soap12Namespace : Soap11Namespace));
    writer.Attribute("xmlns:xsi", QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    writer.Attribute("xmlns:xsd", QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    if (!FHeaders.empty()) {
        writer.StartPrefixed("soap:Header");
        for (const auto& header : FHeaders) {
            const THeaderInfo* info = port.FindHeader(header->TypeDesc());
            writer.WriteObject(header.get(), header->TypeDesc(), info->Name, info->Namespace, false);
        }
        writer.EndElement();
    }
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
    request.Url = FSettings.Url;
    request.Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + writer.Take();
    const QByteArray action = port.Action(AOperation).toUtf8();
    if (port.Soap12) {
        request.ContentType = "application/soap+xml; charset=utf-8";
        if (!action.isEmpty())
            request.ContentType += "; action=\"" + action + '"';
    } else {
        request.ContentType = "text/xml; charset=utf-8";
        request.HasSoapAction = true;
        request.SoapAction = '"' + action + '"';
    }
    return request;
}

void TSoapPort::Trace(TSoapTraceKind AKind, const std::string& AText) const {
    if (FSettings.OnTrace)
        FSettings.OnTrace(AKind, TSoapTrace::Redact(QString::fromStdString(AText)));
}

void TSoapPort::Invoke(int AOperation, const void* const* AArgs, void* AResult) {
    const TSoapHttpRequest request = BuildRequest(AOperation, AArgs);
    Trace(TSoapTraceKind::Request, request.Body);
    TSoapHttpReply reply = FTransport->Post(request, FSettings);
    Trace(TSoapTraceKind::Reply, reply.Body);
    ReadReply(AOperation, reply, AArgs, AResult);
}

void TSoapPort::ReadReply(int AOperation, TSoapHttpReply& AReply, const void* const* AArgs, void* AResult) {
    const TPortInfo& port = Info();
    const TOperationDesc& op = FDesc.Operations[AOperation];
    // The excerpt is taken before the reader parses the reply in place.
    const QString excerpt = IsSuccess(AReply.Status) ? QString() : Excerpt(AReply.Body);
    const auto httpError = [&] {
        return ESOAPHttpError(AReply.Status, AReply.ContentType,
                              QStringLiteral("The server answered HTTP %1 (%2) without a SOAP envelope: %3")
                                  .arg(AReply.Status)
                                  .arg(AReply.ContentType, excerpt));
    };
    if (!IsSuccess(AReply.Status) && AReply.Body.empty())
        throw httpError();
    TSoapReader reader(FDesc.Module().RemClassRegistry(), {FSettings.MaxDepth, FSettings.MaxReplySize});
    try {
        reader.Parse(AReply.Body);
    } catch (const ESOAPError&) {
        if (!IsSuccess(AReply.Status))
            throw httpError();
        throw;
    }
    const pugi::xml_node envelope = reader.Root();
    if (TSoapReader::LocalName(envelope) != "Envelope") {
        if (!IsSuccess(AReply.Status))
            throw httpError();
        throw ESOAPError(QStringLiteral("The reply is not a SOAP envelope"));
    }
    const pugi::xml_node body = Child(envelope, "Body");
    const pugi::xml_node first = FirstElement(body);
    if (first && TSoapReader::LocalName(first) == "Fault")
        RaiseFault(reader, first);
    if (!IsSuccess(AReply.Status))
        throw httpError();
    if (!body)
        throw ESOAPError(QStringLiteral("The reply envelope has no body"));

    FReceived.clear();
    for (pugi::xml_node h = FirstElement(Child(envelope, "Header")); h; h = h.next_sibling())
        for (const THeaderInfo& info : port.Headers)
            if (h.type() == pugi::node_element && TSoapReader::LocalName(h) == info.Name.toUtf8().constData())
                if (auto object = reader.ReadObject(*info.Type, h))
                    FReceived.emplace_back(static_cast<TSOAPHeader*>(object.release()));

    // The parts: the body's children, or in a wrapped call the children of the reply's wrapper.
    const pugi::xml_node parts = port.Wrapped() ? first : body;
    std::vector<pugi::xml_node> used;
    const auto find = [&](const QString& AName) -> pugi::xml_node {
        const QByteArray name = AName.toUtf8();
        const pugi::xml_node node = Child(parts, std::string_view(name.constData(), size_t(name.size())));
        if (node)
            used.push_back(node);
        return node;
    };
    for (int i = 0; i < op.ParamCount; ++i) {
        if (op.Params[i].Direction != TParamDirection::InOut)
            continue;
        if (const pugi::xml_node node = find(port.ParamWireName(AOperation, i)))
            reader.ReadValue(op.Params[i].Value, const_cast<void*>(AArgs[i]), node);
    }
    QString name = port.ReturnName(AOperation);
    if (name.isEmpty() && op.Result.Type && !port.Wrapped())
        name = FDesc.Module().RemClassRegistry().Info(op.Result.Type()).WireName();
    pugi::xml_node result = name.isEmpty() ? pugi::xml_node() : find(name);
    if (!result) // an element named otherwise: the first part that is not an in-out parameter
        for (pugi::xml_node node = FirstElement(parts); node && !result; node = node.next_sibling())
            if (node.type() == pugi::node_element && std::find(used.begin(), used.end(), node) == used.end())
                result = node;
    if (!result) {
        // A wrapped reply leaves out a null result (as .NET services do): no object, an empty array or text.
        if (port.Wrapped() && first)
            return;
        throw ESOAPError(QStringLiteral("The reply to %1 carries no result").arg(Utf8(op.Name)));
    }
    if (TSoapReader::IsNil(result)) {
        if (op.Result.Kind != TValueKind::Object && !IsXSKind(op.Result.Kind))
            throw ESOAPError(QStringLiteral("The result of %1 is nil").arg(Utf8(op.Name)));
        return;
    }
    reader.ReadValue(op.Result, AResult, result);
}

void TSoapPort::RaiseFault(TSoapReader& AReader, pugi::xml_node AFault) const {
    // SOAP 1.1: faultcode, faultstring, faultactor, detail. SOAP 1.2: Code/Value (+Subcode), Reason/Text,
    // Role, Detail.
    QString code = TSoapReader::TextOf(Child(AFault, "faultcode")).trimmed();
    QString reason = TSoapReader::TextOf(Child(AFault, "faultstring"));
    QString actor = TSoapReader::TextOf(Child(AFault, "faultactor"));
    pugi::xml_node detail = Child(AFault, "detail");
    if (const pugi::xml_node code12 = Child(AFault, "Code")) {
        QStringList codes;
        for (pugi::xml_node c = code12; c; c = Child(c, "Subcode"))
            codes << TSoapReader::TextOf(Child(c, "Value")).trimmed();
        code = codes.join(QStringLiteral(" / "));
        reason = TSoapReader::TextOf(Child(Child(AFault, "Reason"), "Text"));
        actor = TSoapReader::TextOf(Child(AFault, "Role"));
        detail = Child(AFault, "Detail");
    }
    reason = reason.trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("SOAP fault ") + code;
    QString detailText;
    for (pugi::xml_node d = detail.first_child(); d; d = d.next_sibling())
        detailText += TSoapReader::Markup(d);

    if (const pugi::xml_node item = FirstElement(detail)) {
        const std::string_view name = TSoapReader::LocalName(item);
        for (const TTypeInfo* info : FDesc.Module().RemClassRegistry().ExceptionTypes()) {
            if (std::string_view(info->WireUtf8.constData(), size_t(info->WireUtf8.size())) != name)
                continue;
            std::unique_ptr<TRemotable> object = AReader.ReadObject(*info->Desc, item);
            if (!object)
                object = info->Desc->Create();
            auto* fault = dynamic_cast<ERemotableException*>(object.get());
            fault->SetMessage(reason);
            fault->SetFaultInfo(code, actor, detailText);
            fault->Raise();
        }
    }
    throw ESOAPFault(reason, code, actor, detailText);
}
