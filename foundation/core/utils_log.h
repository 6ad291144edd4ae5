#pragma once

// TUtils' errors and logging.

#include "platform/format.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

enum class TLogEventType {
    etException,
    etCritical,
    etError,
    etWarning,
    etDebug,
    etTrace,
    etInfo,
    etSuccess,
    etDone,
    etCustom1,
    etCustom2
};
using TLogEventTypes = std::initializer_list<TLogEventType>;

namespace TUtils {

void MakeError(const QString& AMessage, int32_t AErrorNo, bool AExcept);
QString LastErrorText();
int32_t LastErrorNo();
void xLog(const QString& AMsg, TLogEventType EventType = TLogEventType::etInfo, const QString& FileName = {},
          const QString& Category = {});
void xLog(const QString& AFormat, std::initializer_list<TVarRec> AArgs,
          TLogEventType EventType = TLogEventType::etInfo, const QString& FileName = {},
          const QString& Category = {});
void xLogType(TLogEventTypes ALogTypes);
void xLogSetFileName(const QString& AFileName);
// One line "dd.mm.yyyy hh:nn : text" appended in the ANSI code page to Error.Log, its secrets masked
// (RedactSecrets); never raises.
void LogError(const QString& AText);
QString ErrorLogFile();
void SetErrorLogFile(const QString& AFileName);

} // namespace TUtils
