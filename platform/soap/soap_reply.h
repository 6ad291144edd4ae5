#pragma once

// Reads the reply to one call of a port, in one pass: the envelope (of the port's SOAP version), the
// registered headers, a fault (raised as the module's fault class or as ESOAPFault), the in-out
// parameters and the result. An HTTP error status without a SOAP fault is raised as ESOAPHttpError.

#include "platform/soap/invokable_registry.h"
#include "platform/soap/soap_reader.h"
#include "platform/soap/soap_transport.h"

#include <memory>
#include <vector>

class TSoapReplyReader {
public:
    TSoapReplyReader(const TPortDesc& ADesc, const TPortInfo& APort, const TSoapSettings& ASettings);

    // Reads AReply (its body is converted in place) into AResult and the in-out parameters of AArgs.
    void Read(int AOperation, TSoapHttpReply& AReply, const void* const* AArgs, void* AResult);
    // The registered headers the reply carried.
    std::vector<std::unique_ptr<TSOAPHeader>>& Received() { return FReceived; }

private:
    struct TFault {
        QString Code, Reason, Actor, Detail;
        std::unique_ptr<TRemotable> Object; // the module's fault class, when the detail names one
        QStringList DetailErrors;
    };

    TXmlElement Envelope(TSoapHttpReply& AReply);
    void CheckNamespace(const TXmlElement& AEnvelope, bool ASuccess);
    void ReadHeaders();
    // Reads the body's content; a fault is kept in FFault.
    void ReadBody(const TXmlElement& ABody);
    void ReadEntries();
    bool FindFault(const TXmlElement& ABody);
    bool IsFault(const TXmlElement& AEntry) const;
    void NameParts();
    void ReadWrapper(const TXmlElement& AWrapper);
    void ReadPart(const TXmlElement& APart);
    void ReadResult(const TXmlElement& AResult);
    void ReadFault();
    void ReadCode(QStringList& ACodes);
    void ReadDetail(const TXmlElement& ADetail);
    [[noreturn]] void RaiseFault();
    // AWhat: what the body is ("without a SOAP envelope").
    [[noreturn]] void RaiseHttpError(const QString& AWhat) const;
    [[noreturn]] void RaiseHttpError() const;
    QString VersionName() const;

    const TPortDesc& FDesc;
    const TPortInfo& FPort;
    TSoapReader FReader;
    std::vector<std::unique_ptr<TSOAPHeader>> FReceived;
    // The call being read.
    const TOperationDesc* FOperation = nullptr;
    int FOperationIndex = 0;
    const void* const* FArgs = nullptr;
    void* FResult = nullptr;
    long FStatus = 0;
    QString FContentType;
    QString FLocation;
    QString FExcerpt;
    struct TPartName {
        QByteArray Name; // empty where a parameter is not in-out or was read
        QByteArray Namespace;
        bool Known = false; // whether the namespace counts
    };
    TPartName PartName(const QByteArray& AName, const TValueDesc& AValue) const;
    bool IsPart(const TXmlElement& AElement, const TPartName& AName) const;
    bool IsEnvelopeElement(const TXmlElement& AElement, std::string_view ALocalName) const;

    std::vector<TPartName> FInOutNames;
    TPartName FResultName;
    bool FResultRead = false;
    TXmlElement FFallback; // the first part that is neither a named result nor an in-out parameter
    TXmlElement FStray;    // the result, or a wrapped call's wrapper, in another namespace
    TXmlElement FWrapper;  // a wrapped call's response element, once read
    std::unique_ptr<TFault> FFault;
    bool FBodySeen = false;
    bool FHasParts = false; // the body has an element (in a wrapped call: the wrapper)
};
