#include "platform/soap/soap_reply.h"

#include "platform/soap/soap_module.h"
#include "platform/soap/soap_text.h"
#include "platform/soap/soap_trace.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

using SoapText::Utf8;
using SoapText::View;

bool IsSuccess(long AStatus) {
    return AStatus >= 200 && AStatus < 300;
}

// A short, tag-free excerpt of an error page for the message, its secrets masked while its lines are
// still there to tell where a header's value ends (a page may echo the request, Authorization and all).
QString Excerpt(std::string_view ABody) {
    QString text = TSoapTrace::RedactText(
        QString::fromUtf8(ABody.data(), qsizetype(std::min<size_t>(ABody.size(), 4096))));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified();
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
}

QString EnvelopeKind(const std::optional<std::string>& ANamespace) {
    if (!ANamespace)
        return QStringLiteral("an envelope without a namespace");
    if (*ANamespace == Soap11Namespace)
        return QStringLiteral("a SOAP 1.1 envelope");
    if (*ANamespace == Soap12Namespace)
        return QStringLiteral("a SOAP 1.2 envelope");
    return QStringLiteral("an envelope of the namespace \"%1\"").arg(QString::fromStdString(*ANamespace));
}

} // namespace

TSoapReplyReader::TSoapReplyReader(const TPortDesc& ADesc, const TPortInfo& APort,
                                   const TSoapSettings& ASettings)
    : FDesc(ADesc), FPort(APort),
      FReader(ADesc.Module().RemClassRegistry(), {ASettings.MaxDepth, ASettings.MaxReplySize},
              ADesc.Module().MatchesLocalNames()) {
    FReader.RefuseFaults(FPort.Soap12 ? Soap12Namespace : Soap11Namespace);
}

bool TSoapReplyReader::IsEnvelopeElement(const TXmlElement& AElement, std::string_view ALocalName) const {
    return AElement.LocalName() == ALocalName &&
           AElement.Namespace == (FPort.Soap12 ? Soap12Namespace : Soap11Namespace);
}

// A part is also taken in no namespace: a server that writes its elements unqualified, contract or not,
// still means the part.
bool TSoapReplyReader::IsPart(const TXmlElement& AElement, const TPartName& AName) const {
    return !AName.Name.isEmpty() && FReader.Matches(AElement, View(AName.Name), View(AName.Namespace),
                                                    AName.Known && !AElement.Namespace.empty());
}

// A part's element: in a wrapped call in the port's namespace, else in its type's (where the type's
// registration names one).
TSoapReplyReader::TPartName TSoapReplyReader::PartName(const QByteArray& AName,
                                                       const TValueDesc& AValue) const {
    TPartName part{AName, {}, true};
    if (!FPort.Wrapped() && AValue.Type) {
        const TTypeInfo& info = FDesc.Module().RemClassRegistry().Info(AValue.Type());
        part.Namespace = info.NamespaceUtf8;
        part.Known = info.NamespaceGiven;
    } else {
        part.Namespace = FPort.NamespaceUtf8;
    }
    return part;
}

QString TSoapReplyReader::VersionName() const {
    return FPort.Soap12 ? QStringLiteral("1.2") : QStringLiteral("1.1");
}

void TSoapReplyReader::RaiseHttpError() const {
    RaiseHttpError(QStringLiteral("without a SOAP envelope"));
}

// A redirect is not followed (the request would go where the caller did not send it): the message says
// where it points, for the caller to change the URL.
void TSoapReplyReader::RaiseHttpError(const QString& AWhat) const {
    const QString moved = FStatus >= 300 && FStatus < 400 && !FLocation.isEmpty()
                              ? QStringLiteral(", moving the service to %1 (SOAP calls are not redirected)")
                                    .arg(TSoapTrace::RedactUrl(FLocation))
                              : QString();
    throw ESOAPHttpError(FStatus, FContentType,
                         QStringLiteral("The server answered HTTP %1 (%2) %3%4: %5")
                             .arg(FStatus)
                             .arg(FContentType, AWhat, moved, FExcerpt));
}

void TSoapReplyReader::Read(int AOperation, TSoapHttpReply& AReply, const void* const* AArgs, void* AResult) {
    FOperationIndex = AOperation;
    FOperation = &FDesc.Operations[AOperation];
    FArgs = AArgs;
    FResult = AResult;
    FStatus = AReply.Status;
    FContentType = AReply.ContentType;
    FLocation = AReply.Location;
    Envelope(AReply);
    TXmlElement child;
    while (FReader.Xml().Next(child)) {
        if (IsEnvelopeElement(child, "Header") && !FBodySeen)
            ReadHeaders();
        else if (IsEnvelopeElement(child, "Body") && FBodySeen)
            throw ESOAPError(QStringLiteral("The reply envelope has a second body"));
        else if (IsEnvelopeElement(child, "Body"))
            ReadBody(child);
        else
            FReader.Xml().Skip();
    }
    FReader.Xml().Finish();
    if (FFault)
        RaiseFault();
    if (!IsSuccess(FStatus))
        RaiseHttpError(QStringLiteral("with a SOAP %1 envelope that holds no Fault").arg(VersionName()));
    if (!FBodySeen)
        throw ESOAPError(QStringLiteral("The reply envelope has no body"));
    if (FResultRead)
        return;
    if (FFallback)
        return FReader.At(FFallback, [&] { ReadResult(FFallback); });
    if (FStray)
        throw ESOAPError(QStringLiteral("The reply to %1 carries no result, only %2 in the namespace \"%3\"")
                             .arg(Utf8(FOperation->Name), Utf8(FStray.LocalName()), Utf8(FStray.Namespace)));
    // A wrapped reply leaves out a null result (as .NET services do): no object, an empty array or text.
    if (!FPort.Wrapped() || !FHasParts)
        throw ESOAPError(QStringLiteral("The reply to %1 carries no result").arg(Utf8(FOperation->Name)));
}

// The document element, checked to be the port's envelope. A reply with an error status is checked
// whole first: when it is no SOAP message, the HTTP error is what counts.
TXmlElement TSoapReplyReader::Envelope(TSoapHttpReply& AReply) {
    const bool success = IsSuccess(FStatus);
    if (!success) // taken before the reader converts the body
        FExcerpt = Excerpt(AReply.Body);
    if (!success && AReply.Body.empty())
        RaiseHttpError();
    TXmlElement envelope;
    try {
        envelope = FReader.Start(AReply.Body, FContentType);
        if (!success)
            FReader.CheckWellFormed();
    } catch (const ESOAPError&) {
        if (!success)
            RaiseHttpError();
        throw;
    }
    if (envelope.LocalName() != "Envelope") {
        if (!success)
            RaiseHttpError();
        throw ESOAPError(QStringLiteral("The reply is not a SOAP envelope"));
    }
    CheckNamespace(envelope, success);
    return envelope;
}

// An error status with an envelope of another version is an HTTP error all the same, said as such.
void TSoapReplyReader::CheckNamespace(const TXmlElement& AEnvelope, bool ASuccess) {
    if (!AEnvelope.Namespace.empty() &&
        AEnvelope.Namespace == (FPort.Soap12 ? Soap12Namespace : Soap11Namespace))
        return;
    const std::optional<std::string> ns =
        AEnvelope.Namespace.empty() ? std::nullopt : std::optional<std::string>(AEnvelope.Namespace);
    if (ns && *ns == (FPort.Soap12 ? Soap12Namespace : Soap11Namespace))
        return;
    const QString what = QStringLiteral("%1, but port %2 speaks SOAP %3")
                             .arg(EnvelopeKind(ns), Utf8(FDesc.Name), VersionName());
    if (!ASuccess)
        RaiseHttpError(QStringLiteral("with ") + what);
    throw ESOAPError(QStringLiteral("The reply is ") + what);
}

void TSoapReplyReader::ReadHeaders() {
    TXmlElement header;
    while (FReader.Xml().Next(header)) {
        const THeaderInfo* found = nullptr;
        for (const THeaderInfo& info : FPort.Headers)
            if (FReader.Matches(header, View(info.Name.toUtf8()), View(info.Namespace.toUtf8())))
                found = &info;
        if (!found) {
            FReader.Xml().Skip();
            continue;
        }
        if (auto object = FReader.ReadObject(*found->Type, header))
            FReceived.emplace_back(static_cast<TSOAPHeader*>(object.release()));
    }
}

// A Fault is looked for among all the body's entries, not only first: a server that fails after it began
// writing its answer puts the Fault after the result, and the call has then failed. An unqualified Fault
// is one too.
bool TSoapReplyReader::IsFault(const TXmlElement& AEntry) const {
    return AEntry.LocalName() == "Fault" && (AEntry.Namespace.empty() || IsEnvelopeElement(AEntry, "Fault"));
}

void TSoapReplyReader::ReadBody(const TXmlElement& ABody) {
    FBodySeen = true;
    NameParts();
    try {
        ReadEntries();
    } catch (const ESOAPError&) {
        // A result cut short by the server's failure: the Fault after it tells why.
        if (!FFault && FindFault(ABody))
            RaiseFault();
        throw;
    }
}

void TSoapReplyReader::ReadEntries() {
    TXmlElement entry;
    bool first = true;
    while (FReader.Xml().Next(entry)) {
        if (IsFault(entry) && !FFault) {
            ReadFault();
        } else if (IsFault(entry) || !IsSuccess(FStatus) || FFault) {
            FReader.Xml().Skip();
        } else if (FPort.Wrapped()) {
            if (first)
                ReadWrapper(entry);
            else
                FReader.Xml().Skip();
            first = false;
        } else {
            FHasParts = true;
            ReadPart(entry);
        }
    }
}

// Reads the body again for a Fault alone; whether one was read.
bool TSoapReplyReader::FindFault(const TXmlElement& ABody) {
    try {
        FReader.At(ABody, [&] {
            TXmlElement entry;
            while (!FFault && FReader.Xml().Next(entry))
                if (IsFault(entry))
                    ReadFault();
                else
                    FReader.Xml().Skip();
        });
    } catch (const ESOAPError&) {
        // what is not well-formed after the Fault does not hide it
    }
    return FFault != nullptr;
}

// The names of the parts looked for: the in-out parameters and the result.
void TSoapReplyReader::NameParts() {
    const TSoapModule& module = FDesc.Module();
    const TParamDesc* const params = FOperation->Params;
    const bool inOut = std::any_of(params, params + FOperation->ParamCount, [](const TParamDesc& AParam) {
        return AParam.Direction == TParamDirection::InOut;
    });
    for (int i = 0; inOut && i < FOperation->ParamCount; ++i) {
        const TParamDesc& param = FOperation->Params[i];
        FInOutNames.push_back(param.Direction == TParamDirection::InOut
                                  ? PartName(FPort.ParamWireName(FOperationIndex, i).toUtf8(), param.Value)
                                  : TPartName());
    }
    // The result of a wrapped call is named after the operation, as the services generated from their
    // contracts name it ("GetInvoiceResult").
    QByteArray name = FPort.ReturnNameUtf8(FOperationIndex);
    if (name.isEmpty() && FPort.Wrapped())
        name = QByteArray(FOperation->Name) + "Result";
    else if (name.isEmpty() && FOperation->Result.Type)
        name = module.RemClassRegistry().Info(FOperation->Result.Type()).WireUtf8;
    FResultName = PartName(name, FOperation->Result);
}

// A wrapped call's parts are the children of the operation's response element, in the port's namespace
// (or none). Another element there is not this call's answer: its children are not read as parts.
void TSoapReplyReader::ReadWrapper(const TXmlElement& AWrapper) {
    FHasParts = true;
    // Named "<operation>Response", compared in its two pieces rather than made for each reply.
    const std::string_view local = AWrapper.LocalName(), operation = FOperation->Name;
    const bool named = local.size() > operation.size() && local.substr(0, operation.size()) == operation &&
                       local.substr(operation.size()) == "Response";
    if (!named || !FReader.Matches(AWrapper, local, View(FPort.NamespaceUtf8), !AWrapper.Namespace.empty())) {
        FStray = AWrapper;
        return FReader.Xml().Skip();
    }
    FWrapper = AWrapper;
    TXmlElement part;
    while (FReader.Xml().Next(part))
        ReadPart(part);
}

void TSoapReplyReader::ReadPart(const TXmlElement& APart) {
    for (size_t i = 0; i < FInOutNames.size(); ++i)
        if (IsPart(APart, FInOutNames[i])) {
            FReader.ReadValue(FOperation->Params[i].Value, const_cast<void*>(FArgs[i]), APart);
            FInOutNames[i].Name.clear();
            return;
        }
    if (!FResultRead && IsPart(APart, FResultName)) {
        FResultRead = true;
        return ReadResult(APart);
    }
    // A Fault among a wrapped call's parts.
    if (IsEnvelopeElement(APart, "Fault"))
        return FReader.SkipUnread(APart, FWrapper);
    // The result's name in another namespace: not the result, and the reason it is missing.
    if (!FStray && !FResultName.Name.isEmpty() && APart.LocalName() == View(FResultName.Name))
        FStray = APart;
    // Without a name to look for, the result is the first other part.
    if (!FFallback && FResultName.Name.isEmpty())
        FFallback = APart;
    FReader.Xml().Skip();
}

void TSoapReplyReader::ReadResult(const TXmlElement& AResult) {
    if (FReader.IsNil()) {
        FReader.Xml().Skip();
        const TValueKind kind = FOperation->Result.Kind;
        // A nil text reads as an empty one, as a left-out null result does.
        if (kind != TValueKind::Object && kind != TValueKind::String && !IsXSKind(kind))
            throw ESOAPError(QStringLiteral("The result of %1 is nil").arg(Utf8(FOperation->Name)));
        return;
    }
    FReader.ReadValue(FOperation->Result, FResult, AResult);
}

// SOAP 1.1: faultcode, faultstring, faultactor, detail. SOAP 1.2: Code/Value (+Subcode), Reason/Text,
// Role, Detail.
void TSoapReplyReader::ReadFault() {
    FFault = std::make_unique<TFault>();
    TXmlElement child, detail;
    while (FReader.Xml().Next(child)) {
        const std::string_view name = child.LocalName();
        if (name == "faultcode") {
            FFault->Code = FReader.Text().trimmed();
        } else if (name == "faultstring" || name == "faultactor" || name == "Role") {
            (name == "faultstring" ? FFault->Reason : FFault->Actor) = FReader.Text();
        } else if (name == "Code") {
            QStringList codes;
            ReadCode(codes);
            FFault->Code = codes.join(QStringLiteral(" / "));
        } else if (name == "Reason") {
            TXmlElement text;
            while (FReader.Xml().Next(text))
                if (text.LocalName() == "Text" && FFault->Reason.isEmpty())
                    FFault->Reason = FReader.Text();
                else
                    FReader.Xml().Skip();
        } else if (name == "detail" || name == "Detail") {
            detail = child;
            FReader.Xml().Skip();
            if (!child.Empty)
                FFault->Detail = Utf8(
                    FReader.Xml().Source().substr(child.Content, FReader.Xml().LastEndTag() - child.Content));
        } else {
            FReader.Xml().Skip();
        }
    }
    FFault->Reason = FFault->Reason.trimmed();
    if (FFault->Reason.isEmpty())
        FFault->Reason = QStringLiteral("SOAP fault ") + FFault->Code;
    if (detail && !detail.Empty)
        FReader.At(detail, [&] { ReadDetail(detail); });
}

void TSoapReplyReader::ReadCode(QStringList& ACodes) {
    TXmlElement child;
    while (FReader.Xml().Next(child))
        if (child.LocalName() == "Value")
            ACodes << FReader.Text().trimmed();
        else if (child.LocalName() == "Subcode")
            ReadCode(ACodes);
        else
            FReader.Xml().Skip();
}

// A fault the module declares is read from the detail's first child; a field of it that does not read
// is reported beside the fault instead of hiding it.
void TSoapReplyReader::ReadDetail(const TXmlElement&) {
    TXmlElement item;
    if (!FReader.Xml().Next(item))
        return;
    for (const TTypeInfo* info : FDesc.Module().RemClassRegistry().ExceptionTypes()) {
        if (!FReader.Matches(item, View(info->WireUtf8), View(info->NamespaceUtf8), info->NamespaceGiven))
            continue;
        FReader.CollectErrors();
        FFault->Object = FReader.ReadObject(*info->Desc, item);
        if (!FFault->Object)
            FFault->Object = info->Desc->Create();
        FFault->DetailErrors = FReader.Errors();
        return;
    }
}

void TSoapReplyReader::RaiseFault() {
    TFault& f = *FFault;
    const QString detailError = f.DetailErrors.join(QStringLiteral("; "));
    if (auto* fault = dynamic_cast<ERemotableException*>(f.Object.get())) {
        fault->SetMessage(f.Reason);
        fault->SetFaultInfo(f.Code, f.Actor, f.Detail);
        fault->SetDetailError(detailError);
        fault->Raise();
    }
    ESOAPFault fault(f.Reason, f.Code, f.Actor, f.Detail);
    fault.SetDetailError(detailError);
    throw fault;
}
