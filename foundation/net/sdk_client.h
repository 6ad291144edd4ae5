#pragma once

// Sends one request of the suite server's SDK web API (foundation/core/sdk_requests.h): the query in
// Base64, posted as the form field DATA or appended to the GET page, both percent-encoded; the reply
// decoded from Base64. A failed request raises nothing and gives an empty reply.

#include "foundation/core/sdk_requests.h"
#include "platform/net/http_settings.h"

#include <QString>

namespace TQzGenel {

// ABaseAddress is SdkBaseAddress of the message kind; the read time-out is the settings' low-speed time.
QString SdkHttpMessage(const QString& ABaseAddress, const QString& AQuery, TMessageType AMessageType,
                       const THttpSettings& ASettings);

} // namespace TQzGenel
