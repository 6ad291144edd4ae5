#include "platform/soap/soap_module.h"

#include <atomic>

namespace {

std::atomic<bool> GRecording{false};

} // namespace

TSoapModule::TSoapModule(QString AName) : FName(std::move(AName)), FInvokables(*this), FTypes(*this) {}

bool TSoapModule::RunOnce(void (*ARoutine)(TSoapModule&)) {
    bool ran = false;
    std::call_once(FOnce, [&] {
        ARoutine(*this);
        FTypes.Resolve();
        FRegistered = true;
        ran = true;
    });
    return ran;
}

void TSoapModule::SetRecording(bool AOn) {
    GRecording = AOn;
}

bool TSoapModule::Recording() {
    return GRecording;
}

void TSoapModule::Record(const QString& AOperation, const QStringList& AArgs) {
    if (GRecording)
        FLog.append({AOperation, AArgs});
}
