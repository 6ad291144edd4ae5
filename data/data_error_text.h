#pragma once

#include <QString>
#include <functional>

// The Turkish text of a value-conversion or field error the data layer raises in English ("'abc' is not a
// valid integer value" → "'abc' geçerli bir tam sayı değil."), the Turkish text passed through the
// translator before the value goes in; any other text is returned as it is.
QString DataErrorText(const QString& Message, const std::function<QString(const QString&)>& Translate = {});
