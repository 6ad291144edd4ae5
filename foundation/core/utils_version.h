#pragma once

// TUtils: the system's toolbox of stateless helpers, one header per family; this one reads program
// versions, uninstall entries and the standard folders.

#include "foundation/core/rec_folder.h"
#include "platform/registry.h"

#include <QString>
#include <functional>

namespace TUtils {

QString ExeVersion(const QString& FileName, const QString& AValue = QStringLiteral("ProductVersion"));
QString ExeVersionRegistry(const QString& AInstallerName);
bool FireBirdIsInstall();
bool GetRegistry(TRootKey ARootKey, const QString& AKey, const std::function<void(TRegistry&)>& AProc);
TRecFolder Folder();

} // namespace TUtils
