// Certificates are always verified; a CA file is the only way to trust a test server's own certificate.
#include "support/soap/soap_stand_in.h"
#include "tables/SoapTestLiteral.h"

#include <gtest/gtest.h>

using namespace SoapTestLiteral;

TEST(SoapHttps, SelfSignedCertificateNeedsTheCAFile) {
    SoapTestLiteral::Initialize();
    SoapStandIn server(true);
    server.Answer(
        Envelope11(QStringLiteral("<EchoResponse xmlns='urn:test-types'><Count>3</Count></EchoResponse>")));
    ITestPort port;
    port.Settings().Url = server.Url();
    EchoRequest request;
    try {
        port.Echo(QStringLiteral("t"), &request);
        FAIL() << "a self-signed certificate was accepted";
    } catch (const ESOAPError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << e.what();
    }
    port.Settings().CAFile = server.CAFile();
    EXPECT_EQ(port.Echo(QStringLiteral("t"), &request)->Count(), 3);
}
