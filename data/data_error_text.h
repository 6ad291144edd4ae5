#pragma once

#include "platform/safe_call.h"

#include <QString>
#include <functional>

// The Turkish text of a value-conversion or field error the data layer raises in English ("'abc' is not a
// valid integer value" → "'abc' geçerli bir tam sayı değil."), the Turkish text passed through the
// translator before the value goes in; any other text is returned as it is.
QString DataErrorText(const QString& Message, const std::function<QString(const QString&)>& Translate = {});

// Runs Body as SafeCall does, for the controls that write fields: what the data layer refuses there is
// shown in Turkish, as the grid's text editor shows it.
template <typename F>
void SafeDataCall(F&& Body, const std::function<QString(const QString&)>& Translate = {}) noexcept {
    SafeCall([&] {
        try {
            Body();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            throw Exception(DataErrorText(ExceptionMessage(e), Translate));
        }
    });
}
