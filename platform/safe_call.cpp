/*
 * Holds one process-wide error handler behind a mutex. ShowApplicationError copies it under the
 * lock and calls the copy after releasing it, so a handler that sets a new handler does not
 * deadlock.
 */
#include "platform/safe_call.h"

#include <QMutex>

#include <cstdio>

namespace {
QMutex handlerLock;
TApplicationErrorHandler& handlerSlot() {
    static TApplicationErrorHandler handler;
    return handler;
}
} // namespace

void SetApplicationErrorHandler(TApplicationErrorHandler handler) {
    QMutexLocker lock(&handlerLock);
    handlerSlot() = std::move(handler);
}

void ShowApplicationError(const QString& message) {
    TApplicationErrorHandler handler;
    {
        QMutexLocker lock(&handlerLock);
        handler = handlerSlot();
    }
    if (handler) {
        try {
            handler(message);
            return;
        } catch (...) {
            // A failing error handler must not hide the original error.
        }
    }
    // Reached when no handler is set or the handler throws.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
