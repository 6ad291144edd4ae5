#include "platform/soap/soap_reply.h"

#include "platform/soap/soap_module.h"
#include "platform/soap/soap_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

using SoapText::Utf8;
using SoapText::View;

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
      FReader(ADesc.Module().RemClassRegistry(), {ASettings.MaxDepth, ASettings.MaxReplySize}) {}

void TSoapReplyReader::RaiseHttpError() const {
    throw ESOAPHttpError(FStatus, FContentType,
                         QStringLiteral("The server answered HTTP %1 (%2) without a SOAP envelope: %3")
                             .arg(FStatus)
                             .arg(FContentType, FExcerpt));
}

void TSoapReplyReader::Read(int AOperation, TSoapHttpReply& AReply, const void* const* AArgs, void* AResult) {
    FOperationIndex = AOperation;
    FOperation = &FDesc.Operations[AOperation];
    FArgs = AArgs;
    FResult = AResult;
    FStatus = AReply.Status;
    FContentType = AReply.ContentType;
    Envelope(AReply);
    TXmlElement child;
    while (FReader.Xml().Next(child)) {
        if (child.LocalName() == "Header" && !FBodySeen)
            ReadHeaders();
        else if (child.LocalName() == "Body" && !FBodySeen)
            ReadBody();
        else
            FReader.Xml().Skip();
    }
    FReader.Xml().Finish();
    if (FFault)
        RaiseFault();
    if (!IsSuccess(FStatus))
        RaiseHttpError();
    if (!FBodySeen)
        throw ESOAPError(QStringLiteral("The reply envelope has no body"));
    if (FResultRead)
        return;
    if (FFallback)
        return FReader.At(FFallback, [&] { ReadResult(FFallback); });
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
    CheckNamespace(envelope);
    return envelope;
}

void TSoapReplyReader::CheckNamespace(const TXmlElement& AEnvelope) {
    const std::optional<std::string> ns = FReader.OwnNamespace(AEnvelope);
    if (ns && *ns == (FPort.Soap12 ? Soap12Namespace : Soap11Namespace))
        return;
    throw ESOAPError(QStringLiteral("The reply is %1, but port %2 speaks SOAP %3")
                         .arg(EnvelopeKind(ns), Utf8(FDesc.Name),
                              FPort.Soap12 ? QStringLiteral("1.2") : QStringLiteral("1.1")));
}

void TSoapReplyReader::ReadHeaders() {
    TXmlElement header;
    while (FReader.Xml().Next(header)) {
        const THeaderInfo* found = nullptr;
        for (const THeaderInfo& info : FPort.Headers)
            if (header.LocalName() == View(info.Name.toUtf8()))
                found = &info;
        if (!found) {
            FReader.Xml().Skip();
            continue;
        }
        if (auto object = FReader.ReadObject(*found->Type, header))
            FReceived.emplace_back(static_cast<TSOAPHeader*>(object.release()));
    }
}

void TSoapReplyReader::ReadBody() {
    FBodySeen = true;
    TXmlElement first;
    if (!FReader.Xml().Next(first))
        return ReadParts(nullptr);
    if (first.LocalName() == "Fault") {
        ReadFault();
        FReader.Xml().Skip(); // the rest of the body
        return;
    }
    if (!IsSuccess(FStatus))
        RaiseHttpError();
    ReadParts(&first);
}

// The parts: the body's children, or in a wrapped call the children of the reply's wrapper.
void TSoapReplyReader::ReadParts(const TXmlElement* AFirst) {
    const TSoapModule& module = FDesc.Module();
    for (int i = 0; i < FOperation->ParamCount; ++i)
        FInOutNames.push_back(FOperation->Params[i].Direction == TParamDirection::InOut
                                  ? FPort.ParamWireName(FOperationIndex, i).toUtf8()
                                  : QByteArray());
    QString name = FPort.ReturnName(FOperationIndex);
    if (name.isEmpty() && FOperation->Result.Type && !FPort.Wrapped())
        name = module.RemClassRegistry().Info(FOperation->Result.Type()).WireName();
    FResultName = name.toUtf8();
    if (!AFirst) // an empty body
        return;
    FHasParts = true;
    TXmlElement part = *AFirst;
    if (FPort.Wrapped()) {
        while (FReader.Xml().Next(part))
            ReadPart(part);
        FReader.Xml().Skip(); // the rest of the body
        return;
    }
    do
        ReadPart(part);
    while (FReader.Xml().Next(part));
}

void TSoapReplyReader::ReadPart(const TXmlElement& APart) {
    const std::string_view name = APart.LocalName();
    for (size_t i = 0; i < FInOutNames.size(); ++i)
        if (!FInOutNames[i].isEmpty() && name == View(FInOutNames[i])) {
            FReader.ReadValue(FOperation->Params[i].Value, const_cast<void*>(FArgs[i]), APart);
            FInOutNames[i].clear();
            return;
        }
    if (!FResultRead && !FResultName.isEmpty() && name == View(FResultName)) {
        FResultRead = true;
        return ReadResult(APart);
    }
    if (!FFallback)
        FFallback = APart;
    FReader.Xml().Skip();
}

void TSoapReplyReader::ReadResult(const TXmlElement& AResult) {
    if (FReader.IsNil()) {
        FReader.Xml().Skip();
        if (FOperation->Result.Kind != TValueKind::Object && !IsXSKind(FOperation->Result.Kind))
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
        if (item.LocalName() != View(info->WireUtf8))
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
