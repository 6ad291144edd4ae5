/*
 * Implements BIFF8 password handling: the 16-bit protection hash, and RC4 encryption keyed through
 * MD5. A password and a 16-byte salt are hashed into a digest. BIFF8BlockKey turns that digest and
 * a block number into a fresh RC4 key, so BIFF8CryptBlock handles each 1024-byte block on its own.
 * BIFF8MakeEncryptionData creates the salt, verifier and verifier hash for a password, and
 * BIFF8CheckPassword tests a password against them, returning the digest the blocks need.
 * GetFileProtectionMethod runs that check with the default password on a file's FILEPASS record.
 */
#include "workbook/biff/xls_protect.h"

#include "workbook/biff/biff_records.h"
#include "workbook/biff/biff_stream.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/xls_error.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace {

// H1 of a password and salt: only its first 5 bytes key the blocks.
TMD5Digest DeriveDigest(const QString& password, const TBytes16& salt) {
    uint8_t block[64];
    BIFF8PasswordBlock(password, block);
    // h0 is the MD5 of only the password's UTF-16LE bytes: a 3-character password hashes 6 bytes,
    // not the padded 64-byte block.
    const TBytes16 h0 = MD5(block, size_t(password.size()) * 2).Bytes();
    uint8_t buffer[16 * 21];
    // Sixteen repetitions of 5 h0 bytes followed by the salt give 16 × 21 = 336 bytes for the
    // second MD5.
    for (int i = 0; i < 16; ++i) {
        std::memcpy(buffer + 21 * i, h0.data(), 5);
        std::memcpy(buffer + 21 * i + 5, salt.data(), 16);
    }
    return MD5(buffer, sizeof buffer);
}

} // namespace

// Little-endian words make Bytes and FromBytes exact inverses on any host, and Bytes gives back
// the digest's bytes in the order MD5 produced them.
TBytes16 TMD5Digest::Bytes() const {
    TBytes16 bytes;
    qToLittleEndian(A, bytes.data());
    qToLittleEndian(B, bytes.data() + 4);
    qToLittleEndian(C, bytes.data() + 8);
    qToLittleEndian(D, bytes.data() + 12);
    return bytes;
}

TMD5Digest TMD5Digest::FromBytes(const uint8_t* bytes) {
    return {qFromLittleEndian<uint32_t>(bytes), qFromLittleEndian<uint32_t>(bytes + 4),
            qFromLittleEndian<uint32_t>(bytes + 8), qFromLittleEndian<uint32_t>(bytes + 12)};
}

TMD5Digest MD5(const void* data, size_t size) {
    const QByteArray out = QCryptographicHash::hash(
        QByteArrayView(static_cast<const char*>(data), qsizetype(size)), QCryptographicHash::Md5);
    return TMD5Digest::FromBytes(reinterpret_cast<const uint8_t*>(out.constData()));
}

// The key bytes repeat every KeyLen bytes, so KeyLen must be at least 1; x and y start at 0 for a
// fresh keystream.
void RC4Init(TRC4Key& Key, const uint8_t* KeyData, int KeyLen) {
    for (int i = 0; i < 256; ++i)
        Key.State[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + Key.State[i] + KeyData[i % KeyLen]);
        std::swap(Key.State[i], Key.State[j]);
    }
    Key.x = 0;
    Key.y = 0;
}

// x and y are saved back into Key, so a second call continues the keystream where the first
// stopped instead of restarting it.
void RC4Crypt(TRC4Key& Key, uint8_t* Data, int Size) {
    uint8_t x = Key.x, y = Key.y;
    for (int i = 0; i < Size; ++i) {
        x = uint8_t(x + 1);
        y = uint8_t(y + Key.State[x]);
        std::swap(Key.State[x], Key.State[y]);
        Data[i] ^= Key.State[uint8_t(Key.State[x] + Key.State[y])];
    }
    Key.x = x;
    Key.y = y;
}

uint16_t XLSPasswordHash(const QByteArray& APassword) {
    if (APassword.size() > MaxPasswordLength)
        throw Exception(QStringLiteral("Sheet protection password must have 0-15 characters."));
    uint16_t hash = 0;
    // Each byte is rotated left within 15 bits by its 1-based position. For "A" (0x41) at position
    // 1 this gives 0x82, and the result is 0x82 ^ 1 ^ 0xCE4B = 0xCEC8.
    for (int i = 1; i <= APassword.size(); ++i) {
        const uint32_t c = uint8_t(APassword[i - 1]);
        hash ^= uint16_t(((c << i) & 0x7FFF) | (c >> (15 - i)));
    }
    return uint16_t(hash ^ APassword.size() ^ 0xCE4B);
}

void BIFF8PasswordBlock(const QString& APassword, uint8_t Block[64]) {
    if (APassword.size() > MaxPasswordLength)
        throw Exception(QStringLiteral("File protection password must have 0-15 characters."));
    // The block is zero-padded, and the password's UTF-16LE units are followed by 0x80, with byte
    // 56 holding the length in bits. Three characters put 0x80 at byte 6 and 48 at byte 56.
    std::memset(Block, 0, 64);
    for (qsizetype i = 0; i < APassword.size(); ++i)
        qToLittleEndian(APassword[i].unicode(), Block + 2 * i);
    Block[2 * APassword.size()] = 0x80;
    Block[56] = uint8_t(16 * APassword.size());
}

bool BIFF8CheckPassword(const QString& APassword, const TBytes16& Salt, const TBytes16& EncryptedVerifier,
                        const TBytes16& EncryptedVerifierHash, TMD5Digest& Digest) {
    Digest = DeriveDigest(APassword, Salt);
    TRC4Key key;
    BIFF8BlockKey(0, key, Digest);
    TBytes16 verifier = EncryptedVerifier;
    TBytes16 hash = EncryptedVerifierHash;
    // Order matters: the verifier takes keystream bytes 0-15 and the hash takes bytes 16-31 of the
    // single block-0 key.
    RC4Crypt(key, verifier.data(), 16);
    RC4Crypt(key, hash.data(), 16);
    // Digest is written even when the password is wrong, so callers must check the result before
    // using it.
    return MD5(verifier.data(), 16).Bytes() == hash;
}

void BIFF8MakeEncryptionData(const QString& APassword, TBytes16& Salt, TBytes16& EncryptedVerifier,
                             TBytes16& EncryptedVerifierHash, TMD5Digest& Digest) {
    uint8_t block[64];
    BIFF8PasswordBlock(APassword, block); // refuses a long password before anything is drawn
    // The system's random source (getrandom), as the salt needs.
    quint32 salt[4];
    QRandomGenerator::system()->generate(std::begin(salt), std::end(salt));
    std::memcpy(Salt.data(), salt, sizeof salt);
    // The stored verifier is the salt itself. Its keystream-encrypted form is what gets hashed,
    // and the hash is then encrypted with the next 16 keystream bytes. BIFF8CheckPassword decrypts
    // both with the same stream and so finds the MD5 of the first equal to the second.
    EncryptedVerifier = Salt;
    Digest = DeriveDigest(APassword, Salt);
    TRC4Key key;
    BIFF8BlockKey(0, key, Digest);
    TBytes16 verifier = Salt;
    RC4Crypt(key, verifier.data(), 16);
    EncryptedVerifierHash = MD5(verifier.data(), 16).Bytes();
    RC4Crypt(key, EncryptedVerifierHash.data(), 16);
}

void BIFF8BlockKey(int32_t BlockNum, TRC4Key& Key, const TMD5Digest& Digest) {
    uint8_t input[9];
    // Only the first 5 digest bytes and the little-endian block number feed the MD5 that keys RC4,
    // so each block number gets its own keystream.
    std::memcpy(input, Digest.Bytes().data(), 5);
    qToLittleEndian(uint32_t(BlockNum), input + 5);
    const TBytes16 blockKey = MD5(input, sizeof input).Bytes();
    RC4Init(Key, blockKey.data(), 16);
}

void BIFF8CryptBlock(const uint8_t* Source, uint8_t* Dest, int32_t BlockNum, const TMD5Digest& Digest,
                     TRC4Key& Key) {
    // XOR with the keystream is its own inverse, so this call both encrypts and decrypts. Key is
    // rekeyed here and left positioned past the block's 1024 bytes.
    BIFF8BlockKey(BlockNum, Key, Digest);
    std::memcpy(Dest, Source, BIFF8BlockSize);
    RC4Crypt(Key, Dest, BIFF8BlockSize);
}

int32_t GetFileProtectionMethod(const QString& AFileName) {
    TCFile file(cfCreateFromFile, AFileName);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->FindItem("Workbook"));
    if (!stream)
        throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, {QStringLiteral("Workbook")});
    TBIFFStream biff(stream);
    biff.Reset();
    // Only the first 5 records are searched for FILEPASS; a file with none among them counts as
    // unencrypted.
    for (int i = 0; i < 5 && biff.ReadBIFFRecord(); ++i) {
        if (biff.BIFFRecord().RecNum != RecFilePass)
            continue;
        TEasyStream& data = biff.BIFFRecord().Data();
        uint16_t type = 0, major = 0, minor = 0;
        TBytes16 salt{}, verifier{}, hash{};
        // Anything other than type 1 with minor version 1, or a record too short for its three
        // 16-byte fields, is an encryption this code cannot read, so it returns -1.
        if (!data.ReadWord(type) || !data.ReadWord(major) || !data.ReadWord(minor) || type != 1 || minor != 1)
            return -1;
        if (!data.ReadBytes(salt.data(), 16) || !data.ReadBytes(verifier.data(), 16) ||
            !data.ReadBytes(hash.data(), 16))
            return -1;
        TMD5Digest digest;
        // If the default password opens the file, no user password is needed.
        return BIFF8CheckPassword(BIFF8DefaultPassword(), salt, verifier, hash, digest) ? 0 : 10;
    }
    return 0;
}
