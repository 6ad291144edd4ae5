// Feeds arbitrary bytes to a port as the reply of a call: any input must end in a result or an error of
// the runtime, never in a crash, a leak or undefined behaviour.
#include "edocument/dtp/EFaturaServis_DTP.h"
#include "edocument/super/GibUserListServis_SUPER.h"

#include <cstddef>
#include <cstdint>

using namespace GibUserListServis_SUPER;

namespace {

struct TFuzzTransport : ISoapTransport {
    void Post(const TSoapHttpRequest&, const TSoapSettings&, TSoapHttpReply& AReply) override {
        AReply = Reply;
    }
    TSoapHttpReply Reply;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool registered = Initialize() && EFaturaServis_DTP::Initialize();
    (void)registered;
    auto transport = std::make_shared<TFuzzTransport>();
    transport->Reply.Status = ASize && (AData[0] & 1) ? 500 : 200;
    transport->Reply.Body.assign(reinterpret_cast<const char*>(AData), ASize);
    IGibUserListServicePortType port;
    port.Settings().Url = QStringLiteral("http://127.0.0.1:1/");
    port.SetTransport(transport);
    try {
        UserAliasesRequest aliases;
        port.UserAliases(QStringLiteral("t"), &aliases);
    } catch (const Exception&) {
    }
    try {
        QString token = QStringLiteral("t");
        IsEDespatchUserRequest user;
        port.IsEDespatchUser(token, &user);
    } catch (const Exception&) {
    }
    // The same bytes as the reply of a port whose replies are matched by namespace and name.
    EFaturaServis_DTP::IntegrationServiceSoap dtp;
    dtp.Settings().Url = port.Settings().Url;
    dtp.SetTransport(transport);
    try {
        dtp.GetInvoice(QStringLiteral("t"), QStringLiteral("u"));
    } catch (const Exception&) {
    }
    try {
        dtp.GetFormsAuthenticationTicket(QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("p"));
    } catch (const Exception&) {
    }
    return 0;
}
