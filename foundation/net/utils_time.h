#pragma once

// TUtils' time servers.

#include "platform/date_time.h"

#include <QStringList>

namespace TUtils {

TDateTime GetInternetDate();
// The SNTP servers asked in order ("host" or "host:port"), for tests and sites with their own clock.
QStringList TimeServers();
void SetTimeServers(const QStringList& AServers, int AReceiveTimeoutMs = 5000);

} // namespace TUtils
