/*
 * Stores object pointers in QVariants and reads them back with an exact type check, reports the
 * running program's ProductVersion, and creates GUIDs printed in braces in upper case.
 */
#include "foundation/core/utils_objects.h"

#include "foundation/core/utils_version.h"
#include "platform/exe_path.h"

QVariant TUtils::ObjectToVariant(TObject* AObject) {
    return QVariant::fromValue(AObject);
}

TObject* TUtils::ObjectAsVariant(const QVariant& AValue) {
    // Only a variant holding exactly TObject* passes; a null variant or another pointer type
    // throws.
    if (AValue.metaType() != QMetaType::fromType<TObject*>())
        throw EVariantTypeCastError();
    return AValue.value<TObject*>();
}

QString TApplicationHelper::GetInfo(int AKind) {
    return AKind == 0 ? TUtils::ExeVersion(ApplicationExeName(), QStringLiteral("ProductVersion"))
                      : QString();
}

QUuid TGuidHelper::NewGuid() {
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        throw Exception(QStringLiteral("GUID Oluşturalamadı (core\\HelperQz)"));
    return guid;
}

QString TGuidHelper::ToString(const QUuid& AGuid) {
    return AGuid.toString(QUuid::WithBraces).toUpper();
}
