#pragma once

#include "platform/exception.h"

#include <QString>

#include <functional>

// No exception may cross Qt's event loop. Every slot, timer and event handler that runs system code
// goes through SafeCall: the silent abort is swallowed, any other error reaches the application's error
// handler (a message box once the main window exists, stderr before).
using TApplicationErrorHandler = std::function<void(const QString& message)>;

void SetApplicationErrorHandler(TApplicationErrorHandler handler);
void ShowApplicationError(const QString& message);

template <typename F> void SafeCall(F&& body) noexcept {
    try {
        body();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowApplicationError(ExceptionMessage(e));
    } catch (...) {
        ShowApplicationError(QStringLiteral("Unknown error"));
    }
}
