#pragma once

// TUtils' object references in Variants, and the application and GUID helpers.

#include "platform/event.h"
#include "platform/exception.h"

#include <QString>
#include <QUuid>
#include <QVariant>

namespace TUtils {

template <typename T> void FreeSafe(T*& AObject) {
    T* object = AObject;
    AObject = nullptr;
    delete object;
}
QVariant ObjectToVariant(TObject* AObject);
// Raises EVariantTypeCastError unless the Variant holds an object reference.
TObject* ObjectAsVariant(const QVariant& AValue);

} // namespace TUtils

// Raised when a Variant holds another type than the one asked for.
class EVariantTypeCastError : public Exception {
public:
    EVariantTypeCastError() : Exception(QStringLiteral("Invalid variant type cast")) {}
};

// Small helpers of the application object and GUIDs.
struct TApplicationHelper {
    // Kind 0: the running program's "ProductVersion"; other kinds ''.
    static QString GetInfo(int AKind);
};

struct TGuidHelper {
    static QUuid NewGuid();
    // Registry form: 38 characters, upper-case hex in braces with hyphens.
    static QString ToString(const QUuid& AGuid);
};

Q_DECLARE_METATYPE(TObject*)
