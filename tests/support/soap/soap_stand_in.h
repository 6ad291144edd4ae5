#pragma once

#include "support/peer_process.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <pugixml.hpp>

// tests/peers/soap_stand_in.py on loopback: answers from a table the test sets, records each request.
class SoapStandIn {
public:
    explicit SoapStandIn(bool AHttps = false);

    QString Url(const QString& APath = QStringLiteral("service")) const;
    QString CAFile() const { return FCert.Cert; }
    // One rule: the reply for requests whose SOAPAction (or content type) contains AAction ("" = any).
    void Answer(const QString& ABody, int AStatus = 200,
                const QString& AContentType = QStringLiteral("text/xml; charset=utf-8"),
                const QString& AAction = {}, double ADelay = 0);
    // The same with the reply's bytes as they are (another encoding than UTF-8, invalid bytes).
    void AnswerBytes(const QByteArray& ABody, const QString& AContentType);
    void SetRules(const QJsonArray& ARules);
    int RequestCount() const;
    // The recorded request (counting from 1; 0 = the last): "path", "headers" (lower-case names), "body".
    QJsonObject Request(int ANumber = 0) const;

private:
    QTemporaryDir FDir;
    TestCertificate FCert;
    std::unique_ptr<PeerProcess> FPeer;
    bool FHttps;
};

// A SOAP 1.1 envelope around ABody.
QString Envelope11(const QString& ABody, const QString& AHeader = {});
QString Envelope12(const QString& ABody);
// ABody with its first element put in ANamespace through a prefix, its children left unqualified (as a
// service whose elements are unqualified writes them).
QString Qualified(const QString& ABody, const QString& ANamespace);

// A parsed request body, and its elements by a "/"-separated path of local names from the envelope.
struct TXml {
    explicit TXml(const QString& AText);
    pugi::xml_node At(const QString& APath) const;
    std::string Body; // keeps the parsed text alive
    pugi::xml_document Document;
};
// The local names of an element's child elements, in order.
QStringList ChildNames(pugi::xml_node AElement);
QString Attr(pugi::xml_node AElement, const char* AName);
