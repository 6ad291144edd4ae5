#pragma once

#include "platform/exception.h"

// An error of the SOAP runtime itself: a request it refuses to write, a reply it cannot read, a failed
// transfer.
class ESOAPError : public Exception {
public:
    using Exception::Exception;
};

// The server answered with an HTTP status that carries no SOAP envelope (an HTML error page, a
// redirect that is not followed).
class ESOAPHttpError : public ESOAPError {
public:
    ESOAPHttpError(long AStatus, const QString& AContentType, const QString& AMessage)
        : ESOAPError(AMessage), FStatus(AStatus), FContentType(AContentType) {}
    long Status() const { return FStatus; }
    const QString& ContentType() const { return FContentType; }

private:
    long FStatus;
    QString FContentType;
};

// A SOAP fault the server sent. The message is the fault's reason text; the code is the fault code as
// written ("soap:Server", or the SOAP 1.2 code value with its subcodes joined by " / ").
class ESOAPFault : public Exception {
public:
    explicit ESOAPFault(QString AMessage = {}) : Exception(std::move(AMessage)) {}
    ESOAPFault(QString AMessage, QString ACode, QString AActor, QString ADetail)
        : Exception(std::move(AMessage)), FFaultCode(std::move(ACode)), FFaultActor(std::move(AActor)),
          FFaultDetail(std::move(ADetail)) {}

    const QString& FaultCode() const { return FFaultCode; }
    const QString& FaultActor() const { return FFaultActor; }
    // The detail element's content as XML text.
    const QString& FaultDetail() const { return FFaultDetail; }
    // What in the detail could not be read into the fault's fields (a field that does not parse), else
    // empty: the fault is raised all the same.
    const QString& DetailError() const { return FDetailError; }
    void SetDetailError(QString AError) { FDetailError = std::move(AError); }
    void SetFaultInfo(QString ACode, QString AActor, QString ADetail) {
        FFaultCode = std::move(ACode);
        FFaultActor = std::move(AActor);
        FFaultDetail = std::move(ADetail);
    }

private:
    QString FFaultCode;
    QString FFaultActor;
    QString FFaultDetail;
    QString FDetailError;
};
