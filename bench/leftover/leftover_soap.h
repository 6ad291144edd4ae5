#pragma once

// The SOAP piece of bench_memory_leftover_bench, in a unit of its own: the SOAP runtime and the workbook
// library both name a TValueKind.

#include <QString>
#include <functional>
#include <string>

namespace Leftover {

// The reply of a UserAliases call for 10,000 aliases, from the spyne peer.
std::string FetchAliasesReply();
// Makes a port answered with the reply saved at APath; the call returned reads the reply, frees it and
// gives the number of aliases.
std::function<long()> PrepareAliasesCall(const QString& APath);

} // namespace Leftover
