#pragma once

#include "foundation/core/cipher_keys.h"
#include "support/temp_folder.h"

// Points the cipher-key registry at a settings file with known keys (key 3 left out when asked).
inline QString UseTestKeys(const TempFolder& folder, bool withFileKey = true) {
    QByteArray ini = "[CipherKeys]\r\n"
                     "Key0={0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\r\n"
                     "Key1=5C1D0E3A-8B7F-4F7A-9E61-2D4B6A8C0F13\r\n"
                     "Key2=9A8B7C6D-5E4F-4031-8291-A0B1C2D3E4F5\r\n";
    if (withFileKey)
        ini += "Key3=ABCDEFGHIJKLMNOPQR\r\n";
    const QString file = folder.Write(QStringLiteral("settings.ini"), ini);
    TCipherKeys::SetSettingsFile(file);
    return file;
}
