#pragma once

// TUtils' socket message line.

#include <QString>

namespace TUtils {

// One request line enciphered under key 0 over TCP and its enciphered answer; '' when the connection
// fails, AWait is 0 or no answer comes. Pumps the application's messages.
QString SocketMsg(const QString& AMsg, int AWait, int APort, const QString& AIPAdr);

} // namespace TUtils
