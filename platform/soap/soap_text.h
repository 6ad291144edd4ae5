#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// Text conversions the SOAP runtime's units share.
namespace SoapText {

inline QString Utf8(const char* AText) {
    return QString::fromUtf8(AText);
}
inline QString Utf8(std::string_view AText) {
    return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}
inline std::string_view View(const QByteArray& AText) {
    return {AText.constData(), size_t(AText.size())};
}

} // namespace SoapText
