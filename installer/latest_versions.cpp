// The offered versions of the catalogue records: the control-panel server's setupfiles.json and the
// customer web service's version list.
#include "foundation/core/qz_task.h"
#include "foundation/core/utils_log.h"
#include "foundation/net/utils_http.h"
#include "installer/app_info.h"
#include "installer/brivan_api.h"
#include "platform/safe_call.h"
#include "platform/secret_redaction.h"

#include <nlohmann/json.hpp>

namespace {

// A member name is a file name on the server: only its last path component counts, and "", "." and
// ".." name nothing.
QString BaseFileName(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// What a control-panel server answered instead of its list (an HTML page of another server on that port,
// an error text), its secrets masked while its lines are whole, shortened to one line for the error log.
void LogUnreadableAnswer(const QString& AAddress, const QString& ABody) {
    constexpr int Shown = 300;
    QString text = RedactSecrets(ABody).simplified();
    if (text.size() > Shown)
        text = text.left(Shown) + QStringLiteral("... (%1 characters in all)").arg(ABody.size());
    TUtils::LogError(QStringLiteral("%1 is not a JSON object; the server answered: %2").arg(AAddress, text));
}

// The control panel's version file, fetched on a worker while the window keeps answering; the window's
// close (or its "İptal") ends the request as it ends the web service's calls. Empty when the request
// failed, which is told unless it was cancelled.
QString FetchKPFile(const QString& AAddress) {
    struct TFetched {
        QString Body;
        QString Error;
    };
    auto fetched = std::make_shared<TFetched>();
    const std::function<bool()> cancelled = TBrivanApi::CancelHook();
    TQzTask::Create([AAddress, fetched, cancelled](TQzTask&) {
        try {
            fetched->Body = TUtils::HttpGet(AAddress, cancelled);
        } catch (const Exception& e) {
            fetched->Error = e.Message();
        }
    })
        ->SetName(QStringLiteral("TAppList.LoadKPVersiyon"))
        .StartWait(true, TQzTask::INFINITE);
    if (!fetched->Error.isEmpty() && !cancelled())
        ShowApplicationError(TUtils::HttpFailureText(AAddress, fetched->Error));
    return fetched->Error.isEmpty() ? fetched->Body : QString();
}

} // namespace

bool TAppInfoList::LoadKPVersiyon(const QString& KPAdres) {
    const QString address = KPAdres + QStringLiteral("/setupfiles.json");
    const QString body = FetchKPFile(address);
    if (body.isEmpty()) // a failed request has been told already
        return false;
    nlohmann::ordered_json document;
    try {
        if (body[0] == QLatin1Char('{'))
            document = nlohmann::ordered_json::parse(body.toStdString());
    } catch (const nlohmann::json::exception&) {
    }
    if (!document.is_object()) {
        LogUnreadableAnswer(address, body);
        return false;
    }
    // Stale offers of an earlier load must not survive a server that no longer lists them.
    for (const TAppInfoRef& record : Global().List)
        record->FvKP.Clear();
    // Members are visited in document order; the panels follow it.
    for (const auto& [key, value] : document.items()) {
        const QString name = BaseFileName(QString::fromStdString(key));
        if (name.isEmpty())
            continue;
        TAppInfoRef record = Global().FindSetup(name + QStringLiteral(".exe"));
        if (!record || !value.is_string())
            continue;
        record->FvKP.Create(QString::fromStdString(value.get<std::string>()),
                            KPAdres + QLatin1Char('/') + name + QStringLiteral(".exe"));
        List.push_back(record);
    }
    return true;
}

bool TAppInfoList::LoadWebLastVersiyon() {
    TAppInfoList& global = Global();
    if (global.FIsLoadLastVersions)
        return true;
    auto reply = std::make_shared<TBrivanApi::TJson>();
    TQzTask::Create([reply](TQzTask&) { TBrivanApi::BrivanApiAppVersiyonlar(*reply); })
        ->SetName(QStringLiteral("TAppList.LoadWebLastVersiyon"))
        .OnSuccess([reply, &global](TQzTask&) {
            if (!reply->is_object() || reply->value("success", false) != true)
                return;
            const auto& rows = (*reply)["data"];
            if (rows.is_array()) {
                for (const auto& row : rows) {
                    if (!row.is_object())
                        continue;
                    auto text = [&row](const char* name) {
                        auto it = row.find(name);
                        return it != row.end() && it->is_string()
                                   ? QString::fromStdString(it->get<std::string>())
                                   : QString();
                    };
                    if (TAppInfoRef record = global.AddOrGet(text("PROG_KODU")))
                        record->FvWeb.Create(text("VERSIYON"), text("DOWNLOAD_URL"));
                }
            }
            global.FIsLoadLastVersions = true;
        })
        .OnException([&global](TQzTask&, const Exception&) { global.FIsLoadLastVersions = false; })
        .StartWait(true, TQzTask::INFINITE);
    return global.FIsLoadLastVersions;
}
