/*
 * Records one real UserAliases reply from a local peer process (FetchAliasesReply) and replays it
 * from a file (PrepareAliasesCall), both through TSavedReply, which answers from Body when set and
 * otherwise posts for real and keeps the reply text in Received.
 */
#include "leftover/leftover_soap.h"

#include "edocument/edocument_modules.h"
#include "edocument/super/GibUserListServis_SUPER.h"
#include "platform/soap/soap_curl_transport.h"
#include "support/peer_process.h"

#include <QFile>
#include <memory>

namespace Leftover {

namespace {

using namespace GibUserListServis_SUPER;

// Answers every call with the saved reply, and keeps what a real call received.
struct TSavedReply : ISoapTransport {
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
              TSoapHttpReply& AReply) override {
        // A non-empty Body short-circuits the network: the reply is built as a 200 XML response,
        // so the port parses the saved bytes.
        if (!Body.empty()) {
            AReply.Status = 200;
            AReply.ContentType = "text/xml; charset=utf-8";
            AReply.Body.assign(Body);
            return;
        }
        TSoapCurlTransport().Post(ARequest, ASettings, AReply);
        Received = AReply.Body.str();
    }
    std::string Body, Received;
};

long CallAliases(IGibUserListServicePortType& APort) {
    UserAliasesRequest request;
    request.SetIdentifier(QStringLiteral("count:10000"));
    return APort.UserAliases(QStringLiteral("tok-77777777"), &request)->Aliases().Count();
}

} // namespace

std::string FetchAliasesReply() {
    RegisterEDocumentModules();
    PeerProcess peer(QStringLiteral("super_spyne_peer.py"),
                     {QStringLiteral("--lifetime"), QStringLiteral("600")}, 30000);
    IGibUserListServicePortType port;
    port.Settings().Url = peer.Url(QStringLiteral("userlist"));
    auto transport = std::make_shared<TSavedReply>();
    port.SetTransport(transport);
    CallAliases(port);
    return transport->Received;
}

std::function<long()> PrepareAliasesCall(const QString& APath) {
    RegisterEDocumentModules();
    auto transport = std::make_shared<TSavedReply>();
    QFile file(APath);
    // If the file cannot be opened, Body stays empty, so the call falls through to a real post.
    if (file.open(QIODevice::ReadOnly))
        transport->Body = file.readAll().toStdString();
    auto port = std::make_shared<IGibUserListServicePortType>();
    port->SetTransport(transport);
    // The lambda keeps the port alive; each call builds a fresh request and parses the reply anew.
    return [port] { return CallAliases(*port); };
}

} // namespace Leftover
