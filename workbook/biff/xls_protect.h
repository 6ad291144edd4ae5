#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TBytes16 = std::array<uint8_t, 16>;

// An MD5 result as four little-endian words.
struct TMD5Digest {
    uint32_t A = 0, B = 0, C = 0, D = 0;

    TBytes16 Bytes() const;
    static TMD5Digest FromBytes(const uint8_t* bytes);
    bool operator==(const TMD5Digest&) const = default;
};

// The RC4 permutation and its two indexes.
struct TRC4Key {
    uint8_t State[256] = {};
    uint8_t x = 0, y = 0;
};

TMD5Digest MD5(const void* data, size_t size);
void RC4Init(TRC4Key& Key, const uint8_t* KeyData, int KeyLen);
// XORs Data with the next Size keystream bytes.
void RC4Crypt(TRC4Key& Key, uint8_t* Data, int Size);

constexpr int BIFF8BlockSize = 1024;
constexpr int MaxPasswordLength = 15;

// The 16-bit verifier of sheet and workbook protection.
uint16_t XLSPasswordHash(const QByteArray& APassword);

void BIFF8PasswordBlock(const QString& APassword, uint8_t Block[64]);
bool BIFF8CheckPassword(const QString& APassword, const TBytes16& Salt, const TBytes16& EncryptedVerifier,
                        const TBytes16& EncryptedVerifierHash, TMD5Digest& Digest);
void BIFF8MakeEncryptionData(const QString& APassword, TBytes16& Salt, TBytes16& EncryptedVerifier,
                             TBytes16& EncryptedVerifierHash, TMD5Digest& Digest);
void BIFF8BlockKey(int32_t BlockNum, TRC4Key& Key, const TMD5Digest& Digest);
void BIFF8CryptBlock(const uint8_t* Source, uint8_t* Dest, int32_t BlockNum, const TMD5Digest& Digest,
                     TRC4Key& Key);

// The password of files encrypted without a user password. The file format fixes it and other
// readers try the same one, so it is a constant, never a setting; it keeps nothing secret.
inline QString BIFF8DefaultPassword() {
    return QStringLiteral("VelvetSweatshop");
}

// Whether a workbook file needs a password to open: 0 no (not encrypted, or encrypted with the
// default password), 10 a user password is needed, -1 an encryption this library cannot read.
int32_t GetFileProtectionMethod(const QString& AFileName);
