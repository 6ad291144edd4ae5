#pragma once

#include "foundation/core/abstract_lockable.h"
#include "installer/app_info.h"
#include "platform/exception.h"
#include "platform/rtl.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class TObject;

// Raised by the build check when the executable's product version is not the catalogue's release
// version of the running program; its message is the one shown to the user.
class EBuildMismatch : public Exception {
public:
    EBuildMismatch() : Exception(QStringLiteral("Exe versiyonunu kontrol et")) {}
};

// The process-wide application object: binds the running program to its catalogue record.
class TBrivanApp : public TAbstractLockable {
public:
    TBrivanApp(const QString& ACode, uint8_t ABrivanVersion);

    // Creates the application object, marks its record as the running program and checks the build
    // (raises EBuildMismatch). ASurum, when given, receives the release version as text (s26.02.03).
    static std::shared_ptr<TBrivanApp> SetDefaultApp(const QString& ACode, QString* ASurum, uint8_t ABrivanVersion);
    static std::shared_ptr<TBrivanApp> Instance();
    // True when the executable's version equals the record's release version on the three-part number.
    static bool BuildMatches(const TAppInfo& ASelf, const QString& AExeFile);

    uint8_t FBrivanVersion = 0;
    TDateTime FServerTimeOffset = 0;
    TDateTime FServerTimeLastUpdate = 0;

    TAppInfoRef Self() const { return FSelf; }

    // The application-services interface.
    void GetValue(int AIndex, QVariant& AValue);
    void SetValue(int AIndex, const QVariant& AValue);
    TObject* GetObject(int AIndex) const;
    void SetObject(int AIndex, TObject* AObject);
    void SetObjectAt(TObject* AObject, int AIndex) { SetObject(AIndex, AObject); }
    static QString Translate(const QString& AText);

private:
    TAppInfoRef FSelf;
};
