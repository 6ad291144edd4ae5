/*
 * Tests the TBrivanApi client against a WebServicePeer running in the same process. Each test
 * calls a command function and then checks one or more of these: the reply, the requests the peer
 * recorded (raw body and deciphered "plain" text), the error number and text kept by TUtils, or
 * the error log file. The peer's fault mode picks how it answers the next calls. The log file, the
 * API and HTTP settings and the application error handler are process-wide, so where a test
 * restores one it uses qScopeGuard or clears it before its checks.
 */
#include "foundation/core/utils_log.h"
#include "foundation/core/utils_text.h"
#include "foundation/net/utils_http.h"
#include "installer/brivan_api.h"
#include "platform/codepage.h"
#include "platform/safe_call.h"
#include "support/peer_process.h"
#include "support/silent_server.h"
#include "support/temp_folder.h"
#include "tests/foundation/test_keys.h"
#include "web_service_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

// Every test reaches the peer through these helpers. Requests yields one JSON object per recorded
// request, with the fields "path", "content_type", "body" and "plain" that the tests read.
class BrivanApiTest : public ::testing::Test {
protected:
    void SetFault(const QString& fault) const { service.SetFault(fault); }
    std::vector<json> Requests() const { return service.Requests(); }

    // gtest builds a new fixture for each test, so each test gets a new peer.
    WebServicePeer service;
};

// Calls twice, so the test can check that each request has its own ID. The "extra" member shows
// the reply is handed back as delivered, including members the client does not read.
TEST_F(BrivanApiTest, VersionListIsPostedInTheServicesFormatAndTheReplyReturnedAsItCame) {
    json first, second;
    ASSERT_TRUE(TBrivanApi::BrivanApiAppVersiyonlar(first));
    ASSERT_TRUE(TBrivanApi::BrivanApiAppVersiyonlar(second));

    EXPECT_EQ(first["data"][0]["PROG_KODU"], "QVX");
    EXPECT_EQ(first["data"][0]["VERSIYON"], "26.02.03");
    EXPECT_EQ(first["extra"]["kept"], "as is");
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> ids;
    for (const json& r : requests) {
        EXPECT_EQ(r["path"], "/api/BrivanApi/v1");
        EXPECT_EQ(r["content_type"], "application/json");
        // The body must be exactly {"reqdata":"<base64>"}. Any other member or any whitespace
        // makes the anchored pattern fail.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"reqdata":"[A-Za-z0-9+/]+=*"\}$)"))
                        .match(QString::fromStdString(r["body"].get<std::string>()))
                        .hasMatch())
            << r["body"];
        const std::string plain = r["plain"];
        const json command = json::parse(plain);
        // dump() with no indent writes no spaces, and ordered_json keeps insertion order. So a
        // re-dump equals the plain text only if it was sent compact and in the same member order.
        EXPECT_EQ(plain, command.dump()) << "compact, in the order the members were set";
        EXPECT_EQ(command["KOMUT"], "VERSIYON_LISTESI");
        EXPECT_FALSE(command.contains("PARAMS"));
        const QString id = QString::fromStdString(command["REQUEST_ID"].get<std::string>());
        // The ID must be an uppercase GUID in braces, such as
        // {01234567-89AB-CDEF-0123-456789ABCDEF}.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                        .match(id)
                        .hasMatch())
            << id.toStdString();
        ids.push_back(id.toStdString());
        // The pointer comparison pairs requests[0] with the first reply and requests[1] with the
        // second. Each reply's request_id must echo the ID its request sent.
        EXPECT_EQ(json::parse(plain)["REQUEST_ID"], (&r == &requests[0] ? first : second)["request_id"]);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(BrivanApiTest, ParametersGoIntoParamsAndNonAsciiTextIsEscaped) {
    json reply;
    ASSERT_TRUE(TBrivanApi::BrivanApiKontor(QStringLiteral("1234567890"), QStringLiteral("QVX"), reply, true,
                                            QStringLiteral("26.02.03")));
    ASSERT_TRUE(TBrivanApi::BrivanApiV1(json{{"KOMUT", "ISIM"}, {"ADI", "Çağrı İş"}}, reply));

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    const json kontor = json::parse(requests[0]["plain"].get<std::string>());
    EXPECT_EQ(kontor["KOMUT"], "KONTOR_KONTROL");
    EXPECT_EQ(kontor["VERGI_NO"], "1234567890");
    EXPECT_EQ(kontor["PROGRAM_KODU"], "QVX");
    EXPECT_EQ(kontor["SURUM_NO"], "26.02.03");
    // The true passed to BrivanApiKontor arrives as CACHE_TEMIZLE inside PARAMS, while the
    // identifying fields stay at the top level.
    EXPECT_EQ(kontor["PARAMS"], (json{{"CACHE_TEMIZLE", true}}));
    const std::string plain = requests[1]["plain"];
    EXPECT_NE(plain.find(R"("ADI":"\u00c7a\u011fr\u0131 \u0130\u015f")"), std::string::npos) << plain;
    EXPECT_EQ(json::parse(plain)["ADI"], "Çağrı İş");
}

// Every answer that is not what the command needed is logged with what the service said, since the
// callers show one box for all of them; a good answer logs nothing.
TEST_F(BrivanApiTest, ServiceOutcomesGiveTheirErrorNumbersOrNoResult) {
    // Each entry names a fault mode the peer understands and the outcome it must produce.
    struct Case {
        const char* fault;
        int code; // 0: no exception
        QString message;
        const char* logged; // what the error log says after the command and its address; "": nothing
    } cases[] = {
        {"ok", 0, {}, ""},
        {"fail", -102, QStringLiteral("Vergi numarası bulunamadı"),
         R"(the service reports failure: "Vergi numarası bulunamadı"; the reply: {"success":false,)"},
        // The service's message keeps its words in the log, its secrets masked.
        {"failsecret", -102,
         QStringLiteral("Oturum reddedildi token=t0k3n password=pa55 https://usr:pa55@h/x?access_token=t0k3n "
                        "refresh_token=t0k3n client_secret=s3cr3t Authorization: Bearer t0k3nb3arer"),
         // An unquoted value runs to the end of its line: a blank does not end it.
         R"(the service reports failure: "Oturum reddedildi token=***"; the reply: {)"},
        {"otherid", -101, QStringLiteral("Yetkisiz istek !"),
         R"(the reply answers another request (Yetkisiz istek !): request_id "{00000000-0000-0000-0000-000000000000}" instead of {)"},
        {"garbage", -100, QStringLiteral("Çözümleme Hatası"),
         "the reply does not decipher to a JSON object (Çözümleme Hatası); the reply: this is not a cipher "
         "text"},
        {"notobject", -100, QStringLiteral("Çözümleme Hatası"),
         "the reply does not decipher to a JSON object (Çözümleme Hatası); the reply: "},
        {"html",
         0,
         {},
         "the reply is an HTML page: <!DOCTYPE html><html><body>Service Unavailable</body></html>"},
        {"status500", 0, {}, "HTTP status 500; the reply: "},
    };
    TempFolder logFolder;
    const QString errorLog = logFolder.File(QStringLiteral("Error.Log"));
    TUtils::SetErrorLogFile(errorLog);
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QString where = QStringLiteral("Web service VERSIYON_LISTESI (%1): ").arg(TBrivanApi::Endpoint());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        QFile::remove(errorLog);
        SetFault(QString::fromLatin1(c.fault));
        // An empty "logged" marks the good answer. The call returns true and no log file may
        // appear, since it was removed just above.
        if (c.logged[0] == 0) {
            json reply;
            EXPECT_TRUE(TBrivanApi::BrivanApiAppVersiyonlar(reply));
            EXPECT_FALSE(QFileInfo::exists(errorLog));
            continue;
        }
        // The older error, code 7, must be replaced by the failing call, even by code 0. Because
        // the log must end with a single line, this call itself writes nothing there.
        TUtils::MakeError(QStringLiteral("an older error"), 7, false);
        json reply = "not touched";
        // HTML and HTTP-status failures return false and reset the reply to null. The others throw
        // EQzException carrying the same code and message that TUtils keeps.
        if (c.code == 0) {
            EXPECT_FALSE(TBrivanApi::BrivanApiAppVersiyonlar(reply));
            EXPECT_TRUE(reply.is_null());
        } else {
            try {
                TBrivanApi::BrivanApiAppVersiyonlar(reply);
                ADD_FAILURE() << "no EQzException";
            } catch (const EQzException& e) {
                EXPECT_EQ(e.ErrorCode, c.code);
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        EXPECT_EQ(TUtils::LastErrorNo(), c.code);
        EXPECT_EQ(TUtils::LastErrorText(), c.message);
        // A reply to another request still reaches the caller before the throw, so it can show the
        // service's message.
        if (c.code == -101) {
            EXPECT_EQ(reply["success"], false);
            EXPECT_EQ(reply["error_message"], "Yetkisiz istek !");
        }
        // The log is stored in the ANSI code page with CRLF line ends. Each failed call must add
        // exactly one line.
        const QStringList lines = AnsiToUnicode(logFolder.Read(QStringLiteral("Error.Log")))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].contains(where + QString::fromUtf8(c.logged))) << lines[0].toStdString();
        // None of the secret values from the failsecret case may appear anywhere in the line, not
        // even outside the masked part.
        for (const char* secret : {"t0k3n", "pa55", "s3cr3t"})
            EXPECT_FALSE(lines[0].contains(QLatin1String(secret))) << lines[0].toStdString();
    }
}

// With a 2-second request time-out and a peer that stalls, the call must throw a plain Exception
// rather than EQzException, finish in under 6 s and log "no answer".
TEST_F(BrivanApiTest, StalledServiceEndsWithATransportErrorAfterTheRequestTimeOut) {
    TempFolder logFolder;
    TUtils::SetErrorLogFile(logFolder.File(QStringLiteral("Error.Log")));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    TBrivanApiSettings settings = TBrivanApi::Settings();
    settings.RequestTimeoutSec = 2;
    TBrivanApi::SetSettings(settings);
    SetFault(QStringLiteral("stall"));
    json reply;
    QElapsedTimer timer;
    timer.start();
    try {
        TBrivanApi::BrivanApiAppVersiyonlar(reply);
        ADD_FAILURE() << "no time-out";
    } catch (const EQzException&) {
        ADD_FAILURE() << "a time-out is a transport error";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(
        AnsiToUnicode(logFolder.Read(QStringLiteral("Error.Log")))
            .contains(QStringLiteral("VERSIYON_LISTESI (%1): no answer: ").arg(TBrivanApi::Endpoint())));
}

// With the HTTP settings cleared, the call must throw and the peer must record no request.
TEST_F(BrivanApiTest, CertificateOutsideTheTrustedFileIsRefused) {
    TUtils::SetHttpSettings({});
    json reply;
    EXPECT_THROW(TBrivanApi::BrivanApiAppVersiyonlar(reply), Exception);
    EXPECT_TRUE(Requests().empty());
}

// A missing KOMUT and an empty KOMUT are both refused. Each call shows the message once, returns
// false, nulls the reply even though it held a string, and sends nothing.
TEST_F(BrivanApiTest, CommandWithoutKomutShowsAMessageAndSendsNothing) {
    QStringList shown;
    SetApplicationErrorHandler([&](const QString& message) { shown << message; });
    json reply = "not touched";
    EXPECT_FALSE(TBrivanApi::BrivanApiV1(json{{"VERGI_NO", "1"}}, reply));
    EXPECT_FALSE(TBrivanApi::BrivanApiV1(json{{"KOMUT", ""}}, reply));
    SetApplicationErrorHandler({});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Komut Bulunamadı."), QStringLiteral("Komut Bulunamadı.")}));
    EXPECT_TRUE(reply.is_null());
    EXPECT_TRUE(Requests().empty());
}

// The main thread keeps pumping events in 10 ms slices, for at most 10 s, until the worker
// finishes. A message handed to the GUI thread is only delivered while its event loop runs.
TEST_F(BrivanApiTest, MessageFromAWorkerThreadIsShownOnTheGuiThread) {
    std::vector<bool> onGui;
    SetApplicationErrorHandler([&](const QString&) {
        onGui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        json reply;
        TBrivanApi::BrivanApiV1(json{{"VERGI_NO", "1"}}, reply);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    SetApplicationErrorHandler({});
    // Exactly one message, and it was handled on the GUI thread.
    EXPECT_EQ(onGui, std::vector<bool>{true});
}

// The peer answers with what it received. Both fields must be trimmed, and the "&" and "=" in the
// name must arrive unchanged.
TEST_F(BrivanApiTest, UserInfoSendsTheTrimmedNameAndThePasswordDigest) {
    json reply;
    ASSERT_TRUE(
        TBrivanApi::BrivanApiUserInfo(QStringLiteral(" ayşe&x=1 "), QStringLiteral(" gizli "), reply));
    EXPECT_EQ(reply["username"], "ayşe&x=1");
    // The password travels only as the MD5 digest of its trimmed text.
    EXPECT_EQ(reply["md5password"], TUtils::MD5(QStringLiteral("gizli")).toStdString());
    EXPECT_EQ(reply["adsoyad"], "Ayşe Yılmaz");
}

// The window that waits for the user's details goes: the request to a server that never answers ends.
TEST_F(BrivanApiTest, UserInfoEndsWhenTheCallsAreCancelled) {
    // The settings are restored on exit, because AuthHost is pointed at a local server below.
    const TBrivanApiSettings before = TBrivanApi::Settings();
    const auto restore = qScopeGuard([&] { TBrivanApi::SetSettings(before); });
    TSilentServer silent;
    TBrivanApiSettings settings = before;
    // The silent server accepts connections but never answers, so only cancellation can end the
    // call.
    settings.AuthHost = QStringLiteral("http://127.0.0.1:%1").arg(silent.Port());
    TBrivanApi::SetSettings(settings);
    const THttpSettings http = TUtils::HttpSettings();
    const auto restoreHttp = qScopeGuard([http] { TUtils::SetHttpSettings(http); });
    THttpSettings patient = http;
    patient.LowSpeedTimeSec = 600; // the transport's own time-out far off
    TUtils::SetHttpSettings(patient);
    // Cancels only once the connection has been accepted, so the cancel reaches a request already
    // in flight. If nothing connects within 60 s, nothing cancels.
    std::thread canceller([&] {
        if (silent.Accept(60000))
            TBrivanApi::CancelCalls();
    });
    json reply;
    EXPECT_FALSE(TBrivanApi::BrivanApiUserInfo(QStringLiteral("ayşe"), QStringLiteral("gizli"), reply));
    canceller.join();
    // One accepted connection: the cancelled call must not connect again.
    EXPECT_EQ(silent.Accepted(), 1);
    EXPECT_TRUE(reply.is_null());
}

} // namespace
