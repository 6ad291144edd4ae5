#pragma once

#include "foundation/core/qz_exception.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <nlohmann/json.hpp>

// Addresses of the maker's services and the limit of one call. Deployment values: read from the section
// "BrivanApi" of the settings file (idents LiveHost, TestHost, AuthHost, RequestTimeoutSec), these
// defaults otherwise.
struct TBrivanApiSettings {
    QString LiveHost = QStringLiteral("https://api.korventa.com.tr");
    QString TestHost = QStringLiteral("https://test-api.korventa.com.tr");
    QString AuthHost = QStringLiteral("https://auth.korventa.com.tr");
    // A service that accepts the request and then stalls ends the call after this long.
    long RequestTimeoutSec = 60;
};

// Client of the maker's customer web service: a command object is enciphered (AES-128 under the
// web-service key), posted as {"reqdata":"..."} over HTTPS and the enciphered reply checked.
// Errors of the reply are EQzException -100 (reply does not decipher to a JSON object), -101 (the
// reply answers another request) and -102 (the service reports failure); they also stay readable as
// TUtils' last error. Transport errors raise Exception with the transport's text.
class TBrivanApi {
public:
    using TJson = nlohmann::ordered_json;

    TBrivanApi() = delete;

    static const QString ApiPath;

    static TBrivanApiSettings Settings();
    // Replaces the settings read from the settings file (tests, stand-in servers).
    static void SetSettings(const TBrivanApiSettings& ASettings);
    static void ResetSettings();
    // The live or, with the test-server marker, the test service's address.
    static QString Endpoint();
    static QString EndpointOf(const TBrivanApiSettings& ASettings);

    // Ends every call in flight at once (the window that waits for them has gone); calls started later
    // run as usual. A cancelled call raises Exception.
    static void CancelCalls();
    // Answers true once CancelCalls has been called after it was made: the cancel of a call that is no
    // call of the service (the control panel's version file), handed to the transport.
    static std::function<bool()> CancelHook();

    // The generic call. AParams alternate name and value and become "PARAMS" when not empty.
    // True with AReply set when the service answered the command; false (AReply null) when the
    // command has no "KOMUT" (a message is shown), the status is not 200 or the reply is an HTML page.
    static bool BrivanApiV1(TJson ACommand, TJson& AReply, const QVariantList& AParams = {});
    // {"KOMUT": "VERSIYON_LISTESI"}: "data" lists PROG_KODU, VERSIYON and DOWNLOAD_URL per application.
    static bool BrivanApiAppVersiyonlar(TJson& AReply);
    // The service credit balance of a tax number for a program.
    static bool BrivanApiKontor(const QString& VergiNo, const QString& AProgramKod, TJson& AReply,
                                bool ACacheTemizle, const QString& ASurumNo);
    // The user's profile from the authentication service, fetched on a background task while the
    // GUI thread pumps its events; false (AReply null) when nothing came back.
    static bool BrivanApiUserInfo(const QString& AUserName, const QString& APasss, TJson& AReply);
};
