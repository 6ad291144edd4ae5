#pragma once

// TUtils' HTTP, over the one HTTP set-up of platform/net.

#include "platform/net/http_settings.h"

#include <QString>
#include <functional>

namespace TUtils {

QString StrGetHttp(const QString& AUrl);
// The message for a request to AUrl that failed with the transport's error text.
QString HttpFailureText(const QString& AUrl, const QString& AError);
// Like StrGetHttp, but raises Exception instead of showing the error. ACancelled, when given, ends the
// request as soon as it answers true (asked at least once a second, also while the server is silent),
// which raises Exception too.
QString HttpGet(const QString& AUrl, const std::function<bool()>& ACancelled = {});
// The process's transport settings (THttpSettings::Current).
THttpSettings HttpSettings();
void SetHttpSettings(const THttpSettings& ASettings);

} // namespace TUtils
