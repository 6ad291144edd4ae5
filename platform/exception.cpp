#include "platform/exception.h"

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

void Exception::SetMessage(const QString& message) {
    FMessage = message;
    FUtf8 = message.toStdString();
}

void Abort() { throw EAbort(); }

QString ExceptionMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
