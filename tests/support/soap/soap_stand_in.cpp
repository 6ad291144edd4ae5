#include "support/soap/soap_stand_in.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstring>
#include <stdexcept>

SoapStandIn::SoapStandIn(bool AHttps) : FHttps(AHttps) {
    // The records folder must exist before the peer starts, since its path is passed as
    // --record-dir.
    QDir(FDir.path()).mkdir(QStringLiteral("records"));
    // An empty rule array is written first so that the table file the peer is given already
    // exists.
    SetRules({});
    QStringList args{QStringLiteral("--table"), FDir.filePath(QStringLiteral("table.json")),
                     QStringLiteral("--record-dir"), FDir.filePath(QStringLiteral("records"))};
    if (AHttps) {
        // The certificate files are written in the same temporary folder, and CAFile hands their
        // certificate path to clients.
        FCert = MakeTestCertificate(FDir.path());
        args << QStringLiteral("--cert") << FCert.Cert << QStringLiteral("--key") << FCert.Key;
    }
    // The peer is started last, once the table, the records folder and the certificate are on
    // disk; FPeer is declared after FDir, so the peer is destroyed before its folder is removed.
    FPeer = std::make_unique<PeerProcess>(QStringLiteral("soap_stand_in.py"), args);
}

QString SoapStandIn::Url(const QString& APath) const {
    return FPeer->Url(APath, FHttps ? QStringLiteral("https") : QStringLiteral("http"));
}

void SoapStandIn::SetRules(const QJsonArray& ARules) {
    QFile file(FDir.filePath(QStringLiteral("table.json")));
    // Truncating drops every earlier rule, so the table holds only ARules.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the stand-in's table");
    file.write(QJsonDocument(ARules).toJson());
}

void SoapStandIn::Answer(const QString& ABody, int AStatus, const QString& AContentType,
                         const QString& AAction, double ADelay) {
    QJsonObject rule{{QStringLiteral("body"), ABody},
                     {QStringLiteral("status"), AStatus},
                     {QStringLiteral("content_type"), AContentType},
                     {QStringLiteral("delay"), ADelay}};
    // An empty action is left out of the rule, which then matches any request.
    if (!AAction.isEmpty())
        rule.insert(QStringLiteral("action"), AAction);
    SetRules({rule});
}

void SoapStandIn::AnswerBytes(const QByteArray& ABody, const QString& AContentType) {
    // The bytes travel base64-encoded so that JSON keeps them unchanged, even when they are not
    // valid UTF-8; no status or delay is set here.
    SetRules({QJsonObject{{QStringLiteral("body_base64"), QString::fromLatin1(ABody.toBase64())},
                          {QStringLiteral("content_type"), AContentType}}});
}

int SoapStandIn::RequestCount() const {
    // The count is the number of .json files in the records folder.
    return int(QDir(FDir.filePath(QStringLiteral("records"))).entryList({QStringLiteral("*.json")}).size());
}

QJsonObject SoapStandIn::Request(int ANumber) const {
    // Zero or a negative number picks the last record: with three records, Request() reads
    // records/3.json.
    const int number = ANumber > 0 ? ANumber : RequestCount();
    QFile file(FDir.filePath(QStringLiteral("records/%1.json").arg(number)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no such recorded request");
    // A file that does not hold a JSON object yields an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString Envelope11(const QString& ABody, const QString& AHeader) {
    // The Header element is written only when AHeader is not empty.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">") +
           (AHeader.isEmpty() ? QString()
                              : QStringLiteral("<s:Header>") + AHeader + QStringLiteral("</s:Header>")) +
           QStringLiteral("<s:Body>") + ABody + QStringLiteral("</s:Body></s:Envelope>");
}

QString Envelope12(const QString& ABody) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><env:Body>") +
           ABody + QStringLiteral("</env:Body></env:Envelope>");
}

QString Qualified(const QString& ABody, const QString& ANamespace) {
    // The match succeeds only if the body starts directly with the root's start tag, with no
    // leading space or declaration. The lookahead makes the captured name end at a space, '/' or
    // '>'.
    static const QRegularExpression root(QStringLiteral("^<([A-Za-z_][\\w.-]*)(?=[\\s/>])"));
    const QRegularExpressionMatch match = root.match(ABody);
    if (!match.hasMatch())
        return ABody;
    const QString name = match.captured(1);
    QString body = ABody;
    // The last closing tag with the root's name is taken as the root's end. A self-closing root
    // has none, so only its start tag changes.
    const qsizetype end = body.lastIndexOf(QStringLiteral("</") + name + QLatin1Char('>'));
    if (end >= 0)
        body.insert(end + 2, QStringLiteral("r:"));
    // "<Get><a/></Get>" with "urn:x" becomes "<r:Get xmlns:r='urn:x'><a/></r:Get>": the attributes
    // stay, and the children keep their unprefixed names.
    return body.replace(0, match.capturedLength(),
                        QStringLiteral("<r:%1 xmlns:r='%2'").arg(name, ANamespace));
}

TXml::TXml(const QString& AText) : Body(AText.toStdString()) {
    // Body holds the UTF-8 text that is parsed. Text that is not well-formed XML throws.
    if (!Document.load_buffer(Body.data(), Body.size()))
        throw std::runtime_error("the request is not XML");
}

static std::string_view Local(const char* AName) {
    // Everything up to the first colon is dropped, so "s:Body" gives "Body".
    const char* colon = std::strchr(AName, ':');
    return colon ? colon + 1 : AName;
}

pugi::xml_node TXml::At(const QString& APath) const {
    // The path's first part names the root and is not checked. For "Envelope/Body/Get", each later
    // part takes the first element child with that local name. A missing step yields an empty
    // node, and the loop stops there.
    pugi::xml_node node = Document.document_element();
    const QStringList parts = APath.split(QLatin1Char('/'));
    for (int i = 1; i < parts.size() && node; ++i) {
        const std::string part = parts[i].toStdString();
        pugi::xml_node found;
        for (pugi::xml_node c = node.first_child(); c && !found; c = c.next_sibling())
            if (c.type() == pugi::node_element && Local(c.name()) == part)
                found = c;
        node = found;
    }
    return node;
}

QStringList ChildNames(pugi::xml_node AElement) {
    QStringList names;
    for (pugi::xml_node c = AElement.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            names << QString::fromUtf8(Local(c.name()).data(), qsizetype(Local(c.name()).size()));
    return names;
}

QString Attr(pugi::xml_node AElement, const char* AName) {
    // A missing attribute gives an empty string.
    return QString::fromUtf8(AElement.attribute(AName).value());
}
