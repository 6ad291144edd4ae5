/*
 * Keeps the cipher keys from the settings INI in the cipher-key cache, each enciphered under a
 * password made of the per-run key and its number. GetCipherKey loads all keys once per settings
 * file while holding the state mutex, generates and saves the file key when it is absent, and
 * deciphers the requested entry after the lock is released. SetSettingsFile clears the loaded flag
 * and the cached entries so the next request reads the new file.
 */
#include "foundation/core/cipher_keys.h"

#include "foundation/core/cache.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/utils_environment.h"
#include "platform/exception.h"
#include "platform/ini_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>
#include <mutex>

const QString TCipherKeys::SectionName = QStringLiteral("CipherKeys");

namespace {

constexpr int kKeyCount = 4;
constexpr int kFileKey = 3;
constexpr int kFileKeyLength = 18;

struct TKeyState {
    std::mutex Lock;
    QString SettingsFile;
    bool Loaded = false;
};

TKeyState& State() {
    static TKeyState state;
    return state;
}

// RunKey is fixed for the process, so entry names and passwords stay the same throughout a run.
QString RunKeyText() {
    return QString::fromUtf8(TCipherKeys::RunKey());
}
// Key 1 is stored under the run key plus "001" and enciphered with the run key plus "*001", so
// name and password differ.
QString EntryName(int n) {
    return RunKeyText() + QString::asprintf("%03d", n);
}
QString EntryPassword(int n) {
    return RunKeyText() + QString::asprintf("*%03d", n);
}
QString Ident(int n) {
    return QStringLiteral("Key%1").arg(n);
}

QString DefaultSettingsFile() {
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    return dir + QStringLiteral("/settings.ini");
}

// Callers hold state.Lock.
QString SettingsFileLocked(const TKeyState& state) {
    return state.SettingsFile.isEmpty() ? DefaultSettingsFile() : state.SettingsFile;
}

void Store(int n, const QString& key) {
    GlobalCipherKeyCache()->AddOrSet(EntryName(n), AES128EncryptHex(key, EntryPassword(n)));
}

// Empty or missing idents are skipped, leaving their entries absent for GetCipherKey to report;
// Loaded is set even when no key was found.
void LoadLocked(TKeyState& state) {
    if (state.Loaded)
        return;
    const TMemIniFile ini(SettingsFileLocked(state), TIniEncoding::Utf8);
    for (int n = 0; n < kKeyCount; ++n) {
        const QString key = ini.ReadString(TCipherKeys::SectionName, Ident(n), {});
        if (!key.isEmpty())
            Store(n, key);
    }
    state.Loaded = true;
}

// The file key protects files written earlier, so once made it is kept with the settings.
void GenerateFileKeyLocked(TKeyState& state) {
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString key;
    for (int i = 0; i < kFileKeyLength; ++i)
        key += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
    const QString file = SettingsFileLocked(state);
    try {
        // The key is kept in memory only after the file was written, so a failed write never
        // leaves a key the settings file lacks.
        TMemIniFile ini(file, TIniEncoding::Utf8);
        ini.WriteString(TCipherKeys::SectionName, Ident(kFileKey), key);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        throw Exception(
            QStringLiteral("The file cipher key could not be kept in %1: %2").arg(file, ExceptionMessage(e)));
    }
    Store(kFileKey, key);
}

} // namespace

QByteArray TCipherKeys::RunKey() {
    // A function-local static: the GUID is made once, on first call, with thread-safe
    // initialisation.
    static const QByteArray key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8();
    return key;
}

void TCipherKeys::SetSettingsFile(const QString& AFileName) {
    TKeyState& state = State();
    std::lock_guard lock(state.Lock);
    state.SettingsFile = AFileName;
    state.Loaded = false;
    // Removing the entries keeps keys of the old file from being served after the switch.
    for (int n = 0; n < kKeyCount; ++n)
        GlobalCipherKeyCache()->Remove(EntryName(n));
}

QString TCipherKeys::SettingsFile() {
    TKeyState& state = State();
    std::lock_guard lock(state.Lock);
    return SettingsFileLocked(state);
}

QString TCipherKeys::GetCipherKey(int ANumber) {
    // -1 is mapped before the range check, while the error reports the number as given.
    const int n = ANumber == -1 ? (TUtils::IsTestServer() ? 2 : 1) : ANumber;
    if (n < 0 || n >= kKeyCount)
        throw Exception(QStringLiteral("There is no cipher key %1").arg(ANumber));
    TKeyState& state = State();
    QString entry;
    {
        std::lock_guard lock(state.Lock);
        LoadLocked(state);
        entry = GlobalCipherKeyCache()->Get(EntryName(n)).toString();
        // Only the file key is generated; keys 0 to 2 must be present in the file.
        if (entry.isEmpty() && n == kFileKey) {
            GenerateFileKeyLocked(state);
            entry = GlobalCipherKeyCache()->Get(EntryName(n)).toString();
        }
        if (entry.isEmpty())
            throw Exception(QStringLiteral("Cipher key %1 is not set: put %2 in section [%3] of %4")
                                .arg(n)
                                .arg(Ident(n), SectionName, SettingsFileLocked(state)));
    }
    // Deciphering happens outside the lock; the plain key exists only in the returned text.
    QString key = AES128DecryptHex(entry, EntryPassword(n));
    if (n == kFileKey)
        key += QChar(0x1A);
    return key;
}
