// A proxy carries SOAP calls only when the settings name one; the environment's proxy is never taken.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace SoapTestLiteral;

namespace {

QString Path(const SoapStandIn& AServer) {
    return AServer.Request().value(QStringLiteral("path")).toString();
}

TEST(SoapProxy, OnlyTheOneSet) {
    SoapTestLiteral::Initialize();
    SoapStandIn server;
    server.Answer(
        Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Count>3</Count></EchoResponse>")));
    ITestPort port;
    EchoRequest request;
    {
        // Were this proxy taken, the stand-in would see the absolute URL that a proxy is sent.
        const QByteArray oldProxy = qgetenv("http_proxy"), oldNoProxy = qgetenv("no_proxy");
        const auto restore = qScopeGuard([&] {
            oldProxy.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", oldProxy);
            oldNoProxy.isNull() ? qunsetenv("no_proxy") : qputenv("no_proxy", oldNoProxy);
        });
        qputenv("http_proxy", server.Url({}).toUtf8());
        qunsetenv("no_proxy");
        port.Settings().Url = server.Url();
        EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Count(), 3);
        EXPECT_EQ(Path(server), QStringLiteral("/service"));
    }
    // The stand-in as the proxy: the host is never looked up here, the proxy gets the whole URL.
    port.Settings().Url = QStringLiteral("http://soap.example.invalid/service");
    port.Settings().Proxy = server.Url({});
    EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Count(), 3);
    EXPECT_EQ(Path(server), QStringLiteral("http://soap.example.invalid/service"));
    EXPECT_EQ(server.RequestCount(), 2);
}

} // namespace
