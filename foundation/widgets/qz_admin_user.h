#pragma once

#include "foundation/widgets/qz_store_collection.h"
#include "platform/component.h"
#include "platform/event.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QEvent;

// Values of the program an administrator may change without a settings window of their own: each is
// registered with a name and a description, kept in an enciphered store file and edited in the editor
// window after Shift+Ctrl+Alt+A and the administrator password. The password and the store's key are
// settings (section "AdminUser" of the settings file, keys "Password" and "StoreKey").
class TQzAdminUser : public QObject, public TComponent, public IQzStoreOwner {
public:
    explicit TQzAdminUser(TComponent* AOwner = nullptr);
    ~TQzAdminUser() override;

    QString About() const { return QStringLiteral("s1.01"); }
    const QString& FileName() const { return FFileName; }
    // A new name loads the store.
    void SetFileName(const QString& Value);
    TEvent<void(TQzStoreCollectionItem* AStoreItem, const QVariant& AOldValue, QVariant& ANewValue)>
        OnStoreChangeValue;
    TNotifyEvent OnLogin;
    static QString ShortCut() { return QStringLiteral("Shift+Ctrl+Alt+A"); }
    // The administrator password; the setting's value after construction.
    QString ShortCutPass;
    TQzStoreCollection& QzStore() override { return FStore; }
    void SetQzStore(const TQzStoreCollection& Value) { FStore.Assign(Value); }
    bool Designing = false;
    bool LoggedIn() const { return FLoggedIn; }

    // Registers a variable; null when an item of that name exists. The stored value applies at once.
    TQzStoreCollectionItem* Add(const QString& AName, const QString& AAciklama, TQzStoreVar AVar,
                                bool AIniSave = true);
    void LoadStore();
    // Writes the store file (atomically); nothing before a file name was set.
    void SaveStore() override;
    // Deletes the store file.
    void Sifirla() override;

    // The plain store: "NAME=value" per saved item, line breaks in values written "^M".
    QString StoreText() const;
    // The file's bytes for a plain store and back: ANSI text, the string cipher under the key, base64.
    static QByteArray EncodeStore(const QString& PlainText, const QString& Key);
    static QString DecodeStore(const QByteArray& FileBytes, const QString& Key);
    // The settings: the password and the store's key, with their defaults.
    static QString SettingPassword();
    static QString SettingStoreKey();

    // The shortcut was pressed: the password prompt (once for every component that heard it).
    void ShortCutPressed();
    // Whether the typed text is the password, compared exactly in constant time.
    bool PasswordMatches(const QString& Typed) const;
    void OpenEditor();
    // Puts a value into an item, through OnStoreChangeValue.
    void ApplyValue(TQzStoreCollectionItem& Item, const QVariant& Value) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;
    void customEvent(QEvent* e) override;

private:
    void InstallHook();

    TQzStoreCollection FStore;
    QString FFileName;
    bool FLoggedIn = false;
    bool FHookInstalled = false;
    const QEvent* FLastKey = nullptr;
};
