#pragma once

#include <QByteArray>
#include <QString>

// The four cipher keys: 0 the socket line's password, 1 and 2 the web service's AES passwords of the
// live and the test server, 3 the file cipher's key. They come from the settings file (section
// "CipherKeys", idents "Key0" .. "Key3"), never from source code, and are held in memory only
// enciphered under a per-run password. Key 3 is generated at first use and written to the settings
// file so that enciphered files stay readable; a missing key 0, 1 or 2 raises Exception.
class TCipherKeys {
public:
    TCipherKeys() = delete;

    // Key -1 stands for 2 on the test server (TUtils::IsTestServer), else 1. Key 3 ends with 0x1A.
    static QString GetCipherKey(int ANumber);

    // The per-run key text: a new GUID in registry form, as UTF-8; never stored.
    static QByteArray RunKey();

    // The settings file the keys come from; by default "settings.ini" next to the executable.
    // Changing it forgets the keys read so far.
    static void SetSettingsFile(const QString& AFileName);
    static QString SettingsFile();

    static const QString SectionName;
};

inline QString GetCipherKey(int ANumber) {
    return TCipherKeys::GetCipherKey(ANumber);
}
