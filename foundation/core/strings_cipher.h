#pragma once

#include "platform/string_list.h"

#include <QByteArray>
#include <QString>

// A string list kept in a text file that may be enciphered: UTF-8 with its byte-order mark, each line
// ended by CR LF, and with the cipher flag every byte (the mark included) run through the Vigenère
// cipher of TUtils::StreamCipher.
class TStringsCipher : public TStringList {
public:
    TStringsCipher() = default;
    TStringsCipher(const QString& AFile, bool ACipher);

    bool Cipher() const { return FCipher; }
    void SetCipher(bool Value) { FCipher = Value; }
    const QString& LastLoadFile() const { return FLastLoadFile; }

    // False when the file is missing or could not be read.
    bool LoadFile(const QString& AFileName);
    // Only when the file exists; errors are swallowed and the list keeps what the load left.
    void LoadFromFile(const QString& AFileName, TTextEncoding Encoding = TTextEncoding::UTF8);
    // Raises on a bad stream.
    void LoadFromStream(const QByteArray& Stream, TTextEncoding Encoding = TTextEncoding::UTF8);
    QByteArray SaveToStream(TTextEncoding Encoding = TTextEncoding::UTF8);
    // Written atomically; raises Exception on failure.
    void SaveToFile(const QString& AFileName, TTextEncoding Encoding = TTextEncoding::UTF8);
    // Writes back to the file last loaded: with ACreate whenever it is known, otherwise only when it
    // exists and the text is not blank. True when saved.
    bool Save(bool ACreate);

protected:
    // Called with true after a load and with false before a save.
    virtual void DOEvent(bool AfterLoad) {}

private:
    bool FCipher = true;
    QString FLastLoadFile;
};
