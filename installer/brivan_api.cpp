/*
 * Sends commands to a JSON web service. Each command gets a fresh request id and an optional
 * parameter object, is encrypted with a cipher key and posted over HTTP. The reply is decrypted,
 * parsed and checked for a success flag and a matching request id. The host and timeout come from
 * the settings file's BrivanApi section unless SetSettings has fixed them for the process;
 * ResetSettings goes back to the file. CancelCalls ends running transfers through a shared
 * counter, and every failure is written to the error log with its secrets masked.
 */
#include "installer/brivan_api.h"

#include "foundation/core/cipher_keys.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/qz_task.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/core/utils_environment.h"
#include "foundation/core/utils_log.h"
#include "foundation/core/utils_text.h"
#include "foundation/net/download_thread.h"
#include "foundation/net/utils_http.h"
#include "platform/gui_thread.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"
#include "platform/soap/soap_trace.h"

#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace {

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

// Filled by SetSettings and emptied by ResetSettings, always under SettingsLock; while it holds a
// value, Settings() never reads the file.
std::optional<TBrivanApiSettings>& FixedSettings() {
    static std::optional<TBrivanApiSettings> settings;
    return settings;
}

// A missing file gives the struct's defaults, and each absent key keeps its default. The timeout
// is taken only when it parses as a positive integer, so "0", "-5" or "abc" leave the default.
TBrivanApiSettings ReadSettings(const QString& AFileName) {
    TBrivanApiSettings settings;
    if (!QFileInfo::exists(AFileName))
        return settings;
    const TMemIniFile ini(AFileName);
    const QString section = QStringLiteral("BrivanApi");
    settings.LiveHost = ini.ReadString(section, QStringLiteral("LiveHost"), settings.LiveHost);
    settings.TestHost = ini.ReadString(section, QStringLiteral("TestHost"), settings.TestHost);
    settings.AuthHost = ini.ReadString(section, QStringLiteral("AuthHost"), settings.AuthHost);
    bool ok = false;
    const long timeout = ini.ReadString(section, QStringLiteral("RequestTimeoutSec"), QString()).toLong(&ok);
    if (ok && timeout > 0)
        settings.RequestTimeoutSec = timeout;
    return settings;
}

// Converts a parameter value to JSON: an invalid QVariant becomes null, every integer type is
// widened to a 64-bit integer, and any other type (a date or a float, for example) is sent as its
// string form.
TBrivanApi::TJson ToJson(const QVariant& AValue) {
    switch (AValue.typeId()) {
    case QMetaType::UnknownType:
        return nullptr;
    case QMetaType::Bool:
        return AValue.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return AValue.toLongLong();
    case QMetaType::Double:
        return AValue.toDouble();
    default:
        return AValue.toString().toStdString();
    }
}

// Reads the list as key/value pairs. For example, {"A", 1, "B"} gives {"A":1,"B":null}, because a
// trailing key without a value maps to null. A repeated key keeps its later value.
TBrivanApi::TJson ParamsObject(const QVariantList& AParams) {
    TBrivanApi::TJson params = TBrivanApi::TJson::object();
    for (qsizetype i = 0; i < AParams.size(); i += 2)
        params[AParams[i].toString().toStdString()] =
            i + 1 < AParams.size() ? ToJson(AParams[i + 1]) : nullptr;
    return params;
}

struct TPostResult {
    long Status = 0;
    QString Body;
};

// Counts TBrivanApi::CancelCalls; a call ends when it changes.
std::atomic<unsigned> CancelledCalls{0};

// Captures the cancel hook at the start of the call, so only a CancelCalls made after this point
// ends it. An empty cookie file turns on the cookie engine without loading any file.
TPostResult PostJson(const QString& AUrl, const std::string& ABody, long ATimeoutSec) {
    TCurlEasy curl(AUrl);
    curl.SetCancel(TBrivanApi::CancelHook());
    CURL* c = curl.Handle();
    std::string response;
    curl.AddHeader(QStringLiteral("Content-Type: application/json"));
    curl.AddHeader(QStringLiteral("Content-Encoding: UTF-8"));
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, ATimeoutSec);
    // libcurl does not copy POSTFIELDS, so ABody must live until Perform returns; here it is the
    // caller's string, which it does.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, ABody.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ABody.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TCurlEasy::AppendToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
    curl.Perform();
    return {curl.ResponseCode(), QString::fromUtf8(response)};
}

// A reply for the error log: on one line, its secrets masked, and only its start when it is long.
QString Excerpt(const QString& AText) {
    // The count appended is the raw reply's length, taken before masking and joining. For example,
    // a 1000-character reply logs its first 300 cleaned characters followed by "... (1000
    // characters)".
    constexpr qsizetype Most = 300;
    const QString line = TSoapTrace::RedactText(AText).simplified();
    if (line.isEmpty())
        return QStringLiteral("(empty)");
    return line.size() <= Most ? line
                               : line.left(Most) + QStringLiteral("... (%1 characters)").arg(AText.size());
}

// The replace handler keeps invalid UTF-8 in a reply from throwing while it is dumped for the log.
QString Excerpt(const TBrivanApi::TJson& AReply) {
    return Excerpt(
        QString::fromStdString(AReply.dump(-1, ' ', false, TBrivanApi::TJson::error_handler_t::replace)));
}

// What the service answered when it was not the answer the command needed: the callers show one box
// for every such failure, so the error log is where the service's own words stay, their secrets masked
// (the service's message and the transport's error included).
void LogAnswer(const TBrivanApi::TJson& ACommand, const QString& AEndpoint, const QString& AWhat) {
    // A command without KOMUT is logged with an empty name.
    TUtils::LogError(QStringLiteral("Web service %1 (%2): %3")
                         .arg(QString::fromStdString(ACommand.value("KOMUT", std::string())),
                              TSoapTrace::RedactUrl(AEndpoint), TSoapTrace::RedactText(AWhat)));
}

// A reply that does not parse becomes null instead of an exception, and callers test for that with
// is_object or is_null.
TBrivanApi::TJson ParseReply(const QString& AText) {
    try {
        return TBrivanApi::TJson::parse(AText.toStdString());
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

const QString TBrivanApi::ApiPath = QStringLiteral("/api/BrivanApi/v1");

// The lock is held only while checking for fixed settings, so without them every call reads the
// file again.
TBrivanApiSettings TBrivanApi::Settings() {
    {
        std::lock_guard lock(SettingsLock());
        if (FixedSettings())
            return *FixedSettings();
    }
    return ReadSettings(TCipherKeys::SettingsFile());
}

void TBrivanApi::SetSettings(const TBrivanApiSettings& ASettings) {
    std::lock_guard lock(SettingsLock());
    FixedSettings() = ASettings;
}

void TBrivanApi::ResetSettings() {
    std::lock_guard lock(SettingsLock());
    FixedSettings().reset();
}

QString TBrivanApi::Endpoint() {
    return EndpointOf(Settings());
}

QString TBrivanApi::EndpointOf(const TBrivanApiSettings& ASettings) {
    // The host is picked on each call, so a change of test mode takes effect at once. The result
    // is the host followed by ApiPath.
    return (TUtils::IsTestServer() ? ASettings.TestHost : ASettings.LiveHost) + ApiPath;
}

void TBrivanApi::CancelCalls() {
    ++CancelledCalls;
}

std::function<bool()> TBrivanApi::CancelHook() {
    // The lambda captures the counter's value at creation; any later CancelCalls makes it return
    // true.
    return [started = CancelledCalls.load()] { return CancelledCalls.load() != started; };
}

bool TBrivanApi::BrivanApiV1(TJson ACommand, TJson& AReply, const QVariantList& AParams) {
    // Clears the last error and the reply first, so an early return leaves neither one stale.
    TUtils::MakeError({}, 0, false);
    AReply = nullptr;
    const auto komut = ACommand.find("KOMUT");
    if (!ACommand.is_object() || komut == ACommand.end() || !komut->is_string() ||
        komut->get<std::string>().empty()) {
        // The call usually runs on a task's worker; a message box belongs to the GUI thread.
        RunOnGuiThread([] { ShowApplicationError(QStringLiteral("Komut Bulunamadı.")); });
        return false;
    }
    const std::string requestId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
    // Overwrites any REQUEST_ID the caller set. The reply must echo this id before it counts as a
    // success.
    ACommand["REQUEST_ID"] = requestId;
    // PARAMS is replaced only when parameters are given; otherwise the caller's own PARAMS stays
    // in the command.
    if (!AParams.isEmpty())
        ACommand["PARAMS"] = ParamsObject(AParams);

    // The same key encrypts the request and decrypts the reply.
    const QString key = GetCipherKey(-1);
    // Compact, with every non-ASCII character escaped, as the service reads it.
    const QString plain = QString::fromStdString(ACommand.dump(-1, ' ', true));
    const std::string body = "{\"reqdata\":\"" + TUtils::AES128_Encrypt(plain, key).toStdString() + "\"}";
    const TBrivanApiSettings settings = Settings();
    const QString endpoint = EndpointOf(settings);
    TPostResult result;
    try {
        // A transport failure is logged and then rethrown, so callers see the exception rather
        // than a false return.
        result = PostJson(endpoint, body, settings.RequestTimeoutSec);
    } catch (const Exception& e) {
        LogAnswer(ACommand, endpoint, QStringLiteral("no answer: ") + e.Message());
        throw;
    }

    const QString text = TrimControls(result.Body);
    // Any status other than 200 fails without decrypting the reply.
    if (result.Status != 200) {
        LogAnswer(ACommand, endpoint,
                  QStringLiteral("HTTP status %1; the reply: %2").arg(result.Status).arg(Excerpt(text)));
        return false;
    }
    // An HTML page instead of cipher text is logged as such rather than being reported as a
    // decryption error.
    if (text.startsWith(QLatin1String("<!DOCTYPE"))) {
        LogAnswer(ACommand, endpoint, QStringLiteral("the reply is an HTML page: ") + Excerpt(text));
        return false;
    }
    // The reply must decrypt to a JSON object; anything else is logged and recorded with error
    // code -100.
    TJson reply = ParseReply(TUtils::AES128_Decrypt(text, key));
    if (!reply.is_object()) {
        LogAnswer(
            ACommand, endpoint,
            QStringLiteral("the reply does not decipher to a JSON object (Çözümleme Hatası); the reply: ") +
                Excerpt(text));
        TUtils::MakeError(QStringLiteral("Çözümleme Hatası"), -100, true);
    }
    const auto success = reply.find("success");
    // Success needs a boolean success that is true. A missing or non-boolean flag falls through to
    // the failure path below.
    if (success != reply.end() && success->is_boolean() && success->get<bool>()) {
        const auto answered = reply.find("request_id");
        // A reply whose request_id is missing, not a string or different from the one sent is
        // marked failed with its own error message, and the error is recorded with code -101.
        if (answered == reply.end() || !answered->is_string() || answered->get<std::string>() != requestId) {
            const QString message = QStringLiteral("Yetkisiz istek !");
            LogAnswer(ACommand, endpoint,
                      QStringLiteral("the reply answers another request (Yetkisiz istek !): request_id %1 "
                                     "instead of %2")
                          .arg(answered == reply.end() ? QStringLiteral("missing")
                                                       : QString::fromStdString(answered->dump()),
                               QString::fromStdString(requestId)));
            reply["success"] = false;
            reply["error_message"] = message.toStdString();
            AReply = std::move(reply);
            TUtils::MakeError(message, -101, true);
        }
        AReply = std::move(reply);
        return true;
    }
    // The whole reply is kept in AReply, so the caller can still read its fields. The service's
    // error_message, or an empty string, is recorded with code -102.
    const auto message = reply.find("error_message");
    const QString error = message != reply.end() && message->is_string()
                              ? QString::fromStdString(message->get<std::string>())
                              : QString();
    LogAnswer(
        ACommand, endpoint,
        QStringLiteral("the service reports failure: \"%1\"; the reply: %2").arg(error, Excerpt(reply)));
    AReply = std::move(reply);
    TUtils::MakeError(error, -102, true);
    return false;
}

bool TBrivanApi::BrivanApiAppVersiyonlar(TJson& AReply) {
    return BrivanApiV1(TJson{{"KOMUT", "VERSIYON_LISTESI"}}, AReply);
}

bool TBrivanApi::BrivanApiKontor(const QString& VergiNo, const QString& AProgramKod, TJson& AReply,
                                 bool ACacheTemizle, const QString& ASurumNo) {
    TJson command{{"KOMUT", "KONTOR_KONTROL"},
                  {"VERGI_NO", VergiNo.toStdString()},
                  {"PROGRAM_KODU", AProgramKod.toStdString()},
                  {"SURUM_NO", ASurumNo.toStdString()}};
    // The flag travels in PARAMS as a JSON boolean, for example {"CACHE_TEMIZLE":true}.
    return BrivanApiV1(std::move(command), AReply, {QStringLiteral("CACHE_TEMIZLE"), ACacheTemizle});
}

// Does not use the encrypted channel: it sends a plain GET to AuthHost with the trimmed user name
// percent-encoded and the MD5 of the trimmed password.
bool TBrivanApi::BrivanApiUserInfo(const QString& AUserName, const QString& APasss, TJson& AReply) {
    AReply = nullptr;
    const QString url = Settings().AuthHost + QStringLiteral("/module/api/authapi/userinfo?username=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(AUserName.trimmed())) +
                        QStringLiteral("&md5password=") + TUtils::MD5(APasss.trimmed());
    // The body is shared with the task's lambda, so the text the task writes is still reachable
    // here after the wait.
    auto body = std::make_shared<QString>();
    // StartWait blocks until the task ends. The hook captured here lets a CancelCalls during that
    // wait stop the GET.
    TQzTask::Run([url, body, cancelled = CancelHook()](TQzTask&) { *body = TUtils::HttpGet(url, cancelled); })
        ->SetName(QStringLiteral("BrivanApiUserInfo"))
        .StartWait(true, TQzTask::INFINITE);
    // An empty body counts as failure, and so does a body that does not parse, because AReply then
    // stays null.
    if (body->isEmpty())
        return false;
    AReply = ParseReply(*body);
    return !AReply.is_null();
}
