#include "platform/exception.h"

#include <new>

Exception::Exception(QString message) : FMessage(std::move(message)) {
    MakeUtf8();
}

void Exception::SetMessage(const QString& message) {
    FMessage = message;
    MakeUtf8();
}

void Exception::MakeUtf8() noexcept {
    // what() serves logs: a message of any length (a script's) costs a bounded copy, and an error
    // made when memory has run out is still made
    try {
        FUtf8 = FMessage.left(MaxUtf8Length).toStdString();
    } catch (const std::bad_alloc&) {
        FUtf8.clear();
    }
}

void Abort() {
    throw EAbort();
}

QString ExceptionMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
