/*
 * Builds a module's registries on its log, then runs its registration routine once, resolving the
 * registered types afterwards.
 */
#include "platform/soap/soap_module.h"

TSoapModule::TSoapModule(QString AName, bool ALocalNames)
    : FLog(std::move(AName)), FInvokables(*this, FLog), FTypes(*this, FLog), FLocalNames(ALocalNames) {}

bool TSoapModule::RunOnce(void (*ARoutine)(TSoapModule&)) {
    bool ran = false;
    std::call_once(FOnce, [&] {
        ARoutine(*this);
        // Resolution waits until the routine has registered every type; if either step throws,
        // call_once stays unmarked and the next call retries.
        FTypes.Resolve();
        FRegistered = true;
        ran = true;
    });
    return ran;
}
