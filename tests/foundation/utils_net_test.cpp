/*
 * Runs the TUtils network helpers against local peer processes started by each test: an HTTP(S)
 * server script, SNTP server scripts and a download panel. StrGetHttp reports a failure through
 * the application error handler and returns empty text, while HttpGet throws. The fixture collects
 * shown messages in FShown and resets the HTTP settings before and after each test, so one test's
 * settings do not carry into the next. The time test checks that servers are tried in order,
 * passing over silent ones and implausible clocks. The download test covers both a waiting call
 * and one that completes in the background.
 */
#include "foundation/net/utils_download.h"
#include "foundation/net/utils_http.h"
#include "foundation/net/utils_time.h"
#include "platform/rtl.h"
#include "platform/safe_call.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

class UtilsHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages that would be shown to the user are collected instead, so tests can count and
        // inspect them.
        SetApplicationErrorHandler([this](const QString& message) { FShown << message; });
        TUtils::SetHttpSettings({});
    }
    void TearDown() override {
        SetApplicationErrorHandler(nullptr);
        TUtils::SetHttpSettings({});
    }
    QStringList FShown;
};

const QString kBody = QStringLiteral("Merhaba Dünya: şğüıöç");

} // namespace

TEST_F(UtilsHttpTest, GetDecodesUtf8AndFollowsRedirects) {
    PeerProcess server(QStringLiteral("http_server.py"), {});
    ASSERT_GT(server.Port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    EXPECT_EQ(TUtils::StrGetHttp(base + "/text"), kBody); // the server names iso-8859-9
    // The redirect is followed and gives the same body.
    EXPECT_EQ(TUtils::StrGetHttp(base + "/redirect"), kBody);
    EXPECT_TRUE(FShown.isEmpty());
}

TEST_F(UtilsHttpTest, FailuresShowTheErrorAndGiveEmptyText) {
    PeerProcess server(QStringLiteral("http_server.py"), {QStringLiteral("--slow"), QStringLiteral("4")});
    ASSERT_GT(server.Port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    EXPECT_EQ(TUtils::StrGetHttp(base + "/status/404"), QString());
    EXPECT_EQ(TUtils::StrGetHttp(base + "/status/500"), QString());
    // An unsupported scheme fails the same way and shows its own message.
    EXPECT_EQ(TUtils::StrGetHttp(QStringLiteral("ftp://127.0.0.1/file")), QString());
    // One message is shown per failed call, three in all.
    ASSERT_EQ(FShown.size(), 3);
    EXPECT_TRUE(FShown[0].contains(QStringLiteral("404"))) << FShown[0].toStdString();
    EXPECT_TRUE(
        FShown[0].startsWith(base + QStringLiteral("/status/404 adresinden bilgi alınamadı.\nHata: ")))
        << FShown[0].toStdString();
    // A server that stops sending is given up after the low-speed time.
    THttpSettings settings;
    settings.LowSpeedTimeSec = 1;
    TUtils::SetHttpSettings(settings);
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(TUtils::HttpGet(base + "/slow"), Exception);
    // With a one-second low-speed limit the request must fail in under 3.5 s.
    EXPECT_LT(timer.elapsed(), 3500);
}

TEST_F(UtilsHttpTest, HttpsVerifiesTheCertificate) {
    TempFolder folder;
    const TestCertificate certificate = MakeTestCertificate(folder.Path());
    PeerProcess server(QStringLiteral("http_server.py"),
                       {"--cert", certificate.Cert, "--key", certificate.Key});
    ASSERT_GT(server.Port(), 0);
    const QString url = QStringLiteral("https://127.0.0.1:%1/text").arg(server.Port());
    // The test certificate is not trusted by default, so the call fails and shows exactly one
    // message.
    EXPECT_EQ(TUtils::StrGetHttp(url), QString()); // not trusted
    EXPECT_EQ(FShown.size(), 1);
    THttpSettings settings;
    // Naming the certificate as the CA file makes the same server trusted.
    settings.CAFile = certificate.Cert;
    TUtils::SetHttpSettings(settings);
    EXPECT_EQ(TUtils::StrGetHttp(url), kBody);
    // The host name must match the certificate as well.
    EXPECT_THROW(TUtils::HttpGet(QStringLiteral("https://localhost:%1/text").arg(server.Port())), Exception);
}

TEST(UtilsTimeTest, AcceptsOnlyAPlausibleClock) {
    const qint64 good = QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9), Qt::UTC).toSecsSinceEpoch();
    // Noon UTC: 1 January 2024 in the local time of every zone from UTC-11 to UTC+11, which the day is
    // judged in.
    const qint64 old = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    PeerProcess silent(QStringLiteral("sntp_server.py"), {QStringLiteral("--silent")});
    PeerProcess stale(QStringLiteral("sntp_server.py"), {QStringLiteral("--time"), QString::number(old)});
    PeerProcess right(QStringLiteral("sntp_server.py"), {QStringLiteral("--time"), QString::number(good)});
    ASSERT_TRUE(silent.Port() && stale.Port() && right.Port());
    auto addr = [](const PeerProcess& p) { return QStringLiteral("127.0.0.1:%1").arg(p.Port()); };

    // A silent server times out and the next one is asked; a clock of 1 January 2024 is skipped.
    TUtils::SetTimeServers({addr(silent), addr(stale), addr(right)}, 300);
    // The answer comes from the third server, and converted to UTC it matches the time that server
    // was given to send.
    const TDateTime answer = TUtils::GetInternetDate();
    EXPECT_EQ(DateTimeToQDateTime(answer).toUTC(), QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9), Qt::UTC));

    TUtils::SetTimeServers({addr(stale)}, 300);
    // With only the stale clock to ask, the result is 0.
    EXPECT_EQ(TUtils::GetInternetDate(), 0);
    // A name that cannot be resolved ends the search at once.
    TUtils::SetTimeServers({QStringLiteral("no-such-host.invalid"), addr(right)}, 300);
    EXPECT_EQ(TUtils::GetInternetDate(), 0);
}

TEST(UtilsDownloadTest, DownloadFileWaitsOrGoesOnByItself) {
    TempFolder root;
    const QByteArray content(100000, 'k');
    root.Write("files/pkg.exe", content);
    PeerProcess server({"panel", "--root", root.Path()});
    TempFolder target;

    int64_t lastRead = 0;
    EXPECT_TRUE(TUtils::DownloadFile(server.Url("files/pkg.exe"), target.File("a.exe"),
                                     [&](int64_t ARead, int64_t, int32_t) { lastRead = ARead; }));
    EXPECT_EQ(target.Read("a.exe"), content);
    EXPECT_EQ(lastRead, content.size());

    // A true last argument makes the call wait until the download has finished.
    EXPECT_TRUE(TUtils::DownloadFile(server.Url("files/pkg.exe"), target.File("b.exe"), true));
    EXPECT_EQ(target.Read("b.exe"), content);

    // Without waiting the call returns at once and the file comes by itself, once the peer sends the rest.
    EXPECT_TRUE(TUtils::DownloadFile(server.Url("files/pkg.exe?hold=1000&release=go"), target.File("c.exe"), false));
    // The target file does not exist while the peer holds back the rest.
    EXPECT_FALSE(QFileInfo::exists(target.File("c.exe")));
    root.Write("go", "");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && !QFileInfo::exists(target.File("c.exe"))) {
        // Events are processed so the background download can complete and write the file.
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
    EXPECT_EQ(target.Read("c.exe"), content);
}
