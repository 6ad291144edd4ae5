/*
 * A process-wide atomic switch, readable and settable from any thread, decides whether Record
 * appends a call to this log or drops it.
 */
#include "platform/soap/registration_log.h"

#include <atomic>

namespace {

std::atomic<bool> GRecording{false};

} // namespace

void TRegistrationLog::SetRecording(bool AOn) {
    GRecording = AOn;
}

bool TRegistrationLog::Recording() {
    return GRecording;
}

void TRegistrationLog::Record(const QString& AOperation, const QStringList& AArgs) {
    if (GRecording)
        FCalls.append({AOperation, AArgs});
}
