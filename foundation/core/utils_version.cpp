/*
 * Reads program versions from a file's version resource or from the Windows uninstall entries, and
 * tells whether either of two named uninstall entries exists. ExeVersionRegistry tries four
 * registry places in order and then falls back to GetRegistry, which opens a key read-only and
 * hands it to a callback only when the key opened.
 */
#include "foundation/core/utils_version.h"

#include "foundation/core/rec_folder.h"
#include "platform/version.h"

namespace {

const QString kUninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kUninstallKey32 = QStringLiteral("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kDisplayVersion = QStringLiteral("DisplayVersion");

// Returns empty when the key cannot be opened, and ReadString's result otherwise.
QString DisplayVersion(TRootKey root, const QString& key) {
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(key))
        return QString();
    return reg.ReadString(kDisplayVersion);
}

// The key as named, or as a 32-bit program on 64-bit Windows sees it.
bool KeyExistsInAnyView(const QString& key) {
    for (TRegistryView view : {TRegistryView::Default, TRegistryView::Wow32}) {
        // A fresh TRegistry is made for each view, and the first view that holds the key ends the
        // search.
        TRegistry reg(HKEY_LOCAL_MACHINE, view);
        if (reg.KeyExists(key))
            return true;
    }
    return false;
}

} // namespace

QString TUtils::ExeVersion(const QString& FileName, const QString& AValue) {
    // Blanks around the resource text are dropped, so "1.2.3 " gives "1.2.3".
    return ReadVersionString(FileName, AValue).trimmed();
}

QString TUtils::ExeVersionRegistry(const QString& AInstallerName) {
    // Order matters here: machine-wide before per-user, and within each the 32-bit view's path
    // first. The first non-empty DisplayVersion wins.
    const struct {
        TRootKey root;
        QString key;
    } lookups[] = {
        {HKEY_LOCAL_MACHINE, kUninstallKey32 + AInstallerName},
        {HKEY_LOCAL_MACHINE, kUninstallKey + AInstallerName},
        {HKEY_CURRENT_USER, kUninstallKey32 + AInstallerName},
        {HKEY_CURRENT_USER, kUninstallKey + AInstallerName},
    };
    QString result;
    for (const auto& lookup : lookups) {
        result = DisplayVersion(lookup.root, lookup.key);
        if (!result.isEmpty())
            return result;
    }
    GetRegistry(HKEY_LOCAL_MACHINE, kUninstallKey + AInstallerName, [&](TRegistry& reg) {
        if (reg.ValueExists(kDisplayVersion))
            result = reg.ReadString(kDisplayVersion);
    });
    return result;
}

bool TUtils::FireBirdIsInstall() {
    return KeyExistsInAnyView(kUninstallKey + QStringLiteral("FBDBServer_2_1_is1")) ||
           KeyExistsInAnyView(kUninstallKey + QStringLiteral("FBDBServer_2_5_is1"));
}

bool TUtils::GetRegistry(TRootKey ARootKey, const QString& AKey, const std::function<void(TRegistry&)>& AProc) {
    TRegistry reg(ARootKey);
    if (!reg.OpenKeyReadOnly(AKey))
        return false;
    // AProc runs only on a key that opened; false tells the caller that nothing was read.
    AProc(reg);
    return true;
}

TRecFolder TUtils::Folder() { return TRecFolder(); }
