/*
 * Keeps admin-editable values in an enciphered store file and opens their editor after a keyboard
 * shortcut and a password. Construction posts an install message to itself, so the
 * application-wide event filter goes in only once the event loop delivers it. The filter turns
 * each Shift+Ctrl+Alt+A press into a posted shortcut message, whose handler asks for the password.
 * A shared prompt state lets every component that hears the same press join one prompt, and each
 * one whose password matches opens its editor. The store is read when a file name is set or an
 * item is added, and written by SaveStore.
 */
#include "foundation/widgets/qz_admin_user.h"

#include "foundation/core/cipher_keys.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/widgets/k_admin_user_store_list.h"
#include "foundation/widgets/message_presenter.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/message_event.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

// Private message numbers, made into event types by MessageEventType; customEvent tells the two
// apart.
constexpr int MsgInstall = 5120;
constexpr int MsgShortCut = 5121;

// The components that heard the shortcut while one prompt is open.
struct TPromptState {
    // QPointer, so a component destroyed while the prompt is open reads as null and is skipped.
    QList<QPointer<TQzAdminUser>> Answered;
    bool PromptOpen = false;
};

// A function-local static, so one state is shared by all TQzAdminUser instances.
TPromptState& Prompt() {
    static TPromptState state;
    return state;
}

const QString SettingsSection = QStringLiteral("AdminUser");

// Reads the settings file anew on each call; an absent or empty value gives ADefault, so an empty
// setting cannot blank the password or the key.
QString Setting(const QString& AIdent, const QString& ADefault) {
    const TMemIniFile ini(TCipherKeys::SettingsFile());
    const QString value = ini.ReadString(SettingsSection, AIdent, QString());
    return value.isEmpty() ? ADefault : value;
}

} // namespace

// ShortCutPass is read only here, so later edits of the settings file do not reach an existing
// component; the install is posted so that it runs from the event loop after construction.
TQzAdminUser::TQzAdminUser(TComponent* AOwner) : TComponent(AOwner), ShortCutPass(SettingPassword()) {
    QApplication::postEvent(this, new QEvent(MessageEventType(MsgInstall)));
}

TQzAdminUser::~TQzAdminUser() {
    WipeSecret(ShortCutPass);
}

QString TQzAdminUser::SettingPassword() {
    return Setting(QStringLiteral("Password"), QStringLiteral("kovratelp"));
}

QString TQzAdminUser::SettingStoreKey() {
    return Setting(QStringLiteral("StoreKey"), QStringLiteral("{5F17C3E6-8B0D-4E92-A7F5-1C06E8D39B24}"));
}

// The same name again neither reloads nor rereads the file.
void TQzAdminUser::SetFileName(const QString& Value) {
    if (Value == FFileName)
        return;
    FFileName = Value;
    LoadStore();
}

TQzStoreCollectionItem* TQzAdminUser::Add(const QString& AName, const QString& AAciklama, TQzStoreVar AVar,
                                          bool AIniSave) {
    // A duplicate name leaves the store unchanged.
    if (FStore.DoesNameExist(AName))
        return nullptr;
    TQzStoreCollectionItem& item = FStore.Add();
    item.SetName(AName);
    item.Aciklama = AAciklama;
    item.PVar = AVar;
    item.IniSave = AIniSave;
    // Reloads the whole file so the new item gets its saved value; items already registered get
    // theirs again too, through OnStoreChangeValue.
    LoadStore();
    return &item;
}

// ---- the store file

QString TQzAdminUser::StoreText() const {
    QStringList lines;
    for (int i = 0; i < FStore.Count(); ++i) {
        const TQzStoreCollectionItem& item = FStore.Items(i);
        if (!item.IniSave)
            continue;
        QString value = item.ValueText();
        // "\r\n" is replaced first so a pair becomes one "^M": "a\r\nb" gives "a^Mb", not
        // "a^M^Mb".
        value.replace(QStringLiteral("\r\n"), QStringLiteral("^M"));
        value.replace(QLatin1Char('\r'), QStringLiteral("^M"));
        value.replace(QLatin1Char('\n'), QStringLiteral("^M"));
        lines << item.Name() + QLatin1Char('=') + value;
    }
    return TrimControls(lines.join(QStringLiteral("\r\n")));
}

QByteArray TQzAdminUser::EncodeStore(const QString& PlainText, const QString& Key) {
    return TUtils::MadSifrele(UnicodeToAnsi(PlainText), UnicodeToAnsi(Key)).toLatin1();
}

QString TQzAdminUser::DecodeStore(const QByteArray& FileBytes, const QString& Key) {
    // Line breaks anywhere are dropped, so the trailing "\r\n" that SaveStore writes does not
    // reach the base64 decoder.
    const QByteArray base64 = QByteArray(FileBytes).replace('\r', "").replace('\n', "").trimmed();
    return TUtils::MadSifreCoz(base64, UnicodeToAnsi(Key));
}

void TQzAdminUser::LoadStore() {
    // No file name, Designing, a missing or unopenable file: nothing happens and item values stay
    // as they are.
    if (FFileName.isEmpty() || Designing)
        return;
    QFile file(FFileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    TStringList lines;
    lines.SetText(DecodeStore(file.readAll(), SettingStoreKey()));
    for (int i = 0; i < FStore.Count(); ++i) {
        TQzStoreCollectionItem& item = FStore.Items(i);
        if (!item.IniSave || item.Name().isEmpty())
            continue;
        const QString value = lines.Values(item.Name()).replace(QStringLiteral("^M"), QStringLiteral("\r\n"));
        // A blank or whitespace-only stored value is skipped, so the item keeps its current value.
        if (!value.trimmed().isEmpty())
            ApplyValue(item, value);
    }
}

void TQzAdminUser::ApplyValue(TQzStoreCollectionItem& Item, const QVariant& Value) {
    // A copy, so the handler can change the new value through its reference before it is stored.
    QVariant value = Value;
    OnStoreChangeValue(&Item, Item.GetValue(), value);
    Item.SetValue(value);
}

void TQzAdminUser::SaveStore() {
    if (FFileName.isEmpty() || Designing)
        return;
    SaveFileAtomic(FFileName, EncodeStore(StoreText(), SettingStoreKey()) + "\r\n");
}

void TQzAdminUser::Sifirla() {
    // Only the file goes; the values in memory stay.
    if (!FFileName.isEmpty() && QFile::exists(FFileName))
        QFile::remove(FFileName);
}

// ---- the shortcut and the password

void TQzAdminUser::InstallHook() {
    if (FHookInstalled)
        return;
    FHookInstalled = true;
    QApplication::instance()->installEventFilter(this);
}

// The same key event object can pass the filter once for each widget it climbs to; FLastKey lets
// it be heard once. False is always returned, so keys still reach their targets.
bool TQzAdminUser::eventFilter(QObject* Watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || e == FLastKey)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers wanted = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Shift, Ctrl and Alt must all be down and Meta up; Shift+Ctrl+Alt+Meta+A does nothing.
    if (key->key() == Qt::Key_A && (key->modifiers() & (wanted | Qt::MetaModifier)) == wanted) {
        FLastKey = e; // a key that climbs the parents is heard once
        QApplication::postEvent(this, new QEvent(MessageEventType(MsgShortCut)));
    }
    return false;
}

void TQzAdminUser::customEvent(QEvent* e) {
    if (e->type() == MessageEventType(MsgInstall))
        InstallHook();
    else if (e->type() == MessageEventType(MsgShortCut)) {
        // The key has climbed all its receivers by now; the next key may reuse its address.
        FLastKey = nullptr;
        SafeCall([this] { ShortCutPressed(); });
    }
}

void TQzAdminUser::ShortCutPressed() {
    TPromptState& state = Prompt();
    // While the first prompt runs its modal loop, other components' shortcut messages arrive here
    // and only join the list.
    if (state.PromptOpen) {
        state.Answered << this;
        return;
    }
    state.Answered = {this};
    QString typed;
    {
        QInputDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Admin Girişi"));
        dialog.setLabelText(QStringLiteral("Giriş Şifresi"));
        dialog.setTextEchoMode(QLineEdit::Password);
        state.PromptOpen = true;
        const int result = MessagePresenter().Execute(dialog);
        state.PromptOpen = false;
        if (result == QDialog::Accepted)
            typed = dialog.textValue();
        dialog.setTextValue(QString());
    }
    // Copied and cleared so that the next prompt starts with an empty list.
    const QList<QPointer<TQzAdminUser>> answered = state.Answered;
    state.Answered.clear();
    // Cancel or a blank password opens no editor.
    if (typed.trimmed().isEmpty())
        return;
    QList<QPointer<TQzAdminUser>> matching;
    for (const QPointer<TQzAdminUser>& user : answered)
        if (user && user->PasswordMatches(typed) && !matching.contains(user))
            matching << user;
    WipeSecret(typed);
    // Checked again, since an editor opened earlier may have destroyed a later component.
    for (const QPointer<TQzAdminUser>& user : matching)
        if (user)
            user->OpenEditor();
}

bool TQzAdminUser::PasswordMatches(const QString& Typed) const {
    return !ShortCutPass.isEmpty() && SecretEquals(Typed.toUtf8(), ShortCutPass.toUtf8());
}

void TQzAdminUser::OpenEditor() {
    // OnLogin fires only on the first opening; FLoggedIn never goes back to false.
    if (!FLoggedIn)
        OnLogin(this);
    FLoggedIn = true;
    TK_AdminUserStoreListF editor(this, this);
    MessagePresenter().Execute(editor);
}
