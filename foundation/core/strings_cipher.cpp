/*
 * Moves a string list between bytes and text, applying TUtils::StreamCipher when FCipher is set.
 * Loading deciphers, decodes, sets the text and then fires DOEvent(true); saving fires
 * DOEvent(false) before encoding and enciphering. The file last loaded is remembered so Save can
 * write back to it.
 */
#include "foundation/core/strings_cipher.h"

#include "foundation/core/utils_ciphers.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

// FCipher is set by the initializer before the body loads, so the file is read in the requested
// mode; a missing file leaves the list as constructed.
TStringsCipher::TStringsCipher(const QString& AFile, bool ACipher) : FCipher(ACipher) {
    LoadFromFile(AFile);
}

bool TStringsCipher::LoadFile(const QString& AFileName) {
    if (!QFileInfo::exists(AFileName))
        return false;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        LoadFromStream(file.readAll());
        // Recorded only after LoadFromStream returns, so a load that throws keeps the earlier name
        // for Save.
        FLastLoadFile = AFileName;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TStringsCipher::LoadFromFile(const QString& AFileName, TTextEncoding Encoding) {
    if (!QFileInfo::exists(AFileName))
        return;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        LoadFromStream(file.readAll(), Encoding);
        FLastLoadFile = AFileName;
    } catch (const std::exception&) {
    }
}

void TStringsCipher::LoadFromStream(const QByteArray& Stream, TTextEncoding Encoding) {
    QByteArray bytes = Stream;
    // Deciphering precedes decoding because the cipher covers the raw bytes, byte-order mark
    // included.
    if (FCipher)
        TUtils::StreamCipher(bytes, false);
    SetText(DecodeText(bytes, Encoding));
    DOEvent(true);
}

QByteArray TStringsCipher::SaveToStream(TTextEncoding Encoding) {
    DOEvent(false);
    QByteArray bytes = EncodeText(Text(), Encoding, true);
    if (FCipher)
        TUtils::StreamCipher(bytes, true);
    return bytes;
}

void TStringsCipher::SaveToFile(const QString& AFileName, TTextEncoding Encoding) {
    ForceDirectories(QFileInfo(AFileName).absolutePath());
    SaveFileAtomic(AFileName, SaveToStream(Encoding));
}

bool TStringsCipher::Save(bool ACreate) {
    if (FLastLoadFile.isEmpty())
        return false;
    // Without ACreate, a missing file or text that is blank after trimming blocks the save: text "
    // \r\n" trims to empty and returns false.
    if (!ACreate && (!QFileInfo::exists(FLastLoadFile) || Text().trimmed().isEmpty()))
        return false;
    try {
        SaveToFile(FLastLoadFile);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
