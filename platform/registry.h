#pragma once

#include "platform/exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Read-only registry over the text registry files of a Wine prefix: system.reg is HKEY_LOCAL_MACHINE,
// user.reg is HKEY_CURRENT_USER, userdef.reg is HKEY_USERS\.Default, and HKEY_CLASSES_ROOT is
// Software\Classes of the user's file over the machine's. Nothing is ever written.
enum class TRootKey { ClassesRoot, CurrentUser, LocalMachine, Users };

inline constexpr TRootKey HKEY_CLASSES_ROOT = TRootKey::ClassesRoot;
inline constexpr TRootKey HKEY_CURRENT_USER = TRootKey::CurrentUser;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = TRootKey::LocalMachine;
inline constexpr TRootKey HKEY_USERS = TRootKey::Users;

// Default: the key as named. Wow32: what a 32-bit program sees on 64-bit Windows (HKLM\Software\X is
// read from HKLM\Software\Wow6432Node\X in a 64-bit prefix; the same key in a 32-bit prefix).
enum class TRegistryView { Default, Wow32 };

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdMultiString, rdInt64 };

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    explicit TRegistry(TRootKey root = HKEY_CURRENT_USER, TRegistryView view = TRegistryView::Default);

    TRootKey RootKey() const { return FRootKey; }
    void SetRootKey(TRootKey root);
    TRegistryView View() const { return FView; }

    // Both open only a key that exists: this layer never creates one. A key starting with "\" is taken
    // from the root, any other from the open key.
    bool OpenKeyReadOnly(const QString& key);
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    // The open key below the root, without a leading "\"; "" when none is open.
    QString CurrentPath() const { return FCurrentPath; }

    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& name) const;
    // rdUnknown when the value does not exist.
    TRegDataType GetDataType(const QString& name) const;

    // ReadString gives "" for a missing value and reads string and expandable string values; any other
    // type raises ERegistryException. ReadInteger raises for a missing value as well as for one that is
    // not a DWORD, as there is no empty integer. Expandable strings are returned unexpanded.
    QString ReadString(const QString& name) const;
    int ReadInteger(const QString& name) const;
    QStringList ReadMultiString(const QString& name) const;
    QByteArray ReadBinaryData(const QString& name) const;

    // Names as stored, in file order.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

private:
    QString AbsolutePath(const QString& key) const;

    TRootKey FRootKey;
    TRegistryView FView;
    QString FCurrentPath;
};
