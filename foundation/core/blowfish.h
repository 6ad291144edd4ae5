#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

// Blowfish block cipher (16 rounds, key schedule from the digits of pi). The key bytes are cycled
// over the P-array whatever their number; an empty key is a caller error and raises Exception.
class TBlowfish {
public:
    explicit TBlowfish(const QByteArray& key);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    uint32_t F(uint32_t x) const;

    std::array<uint32_t, 18> FP;
    std::array<uint32_t, 1024> FS;
};

// The string cipher behind MadSifrele: PKCS-style padding of 1 to 8 bytes, blocks of 8 bytes read
// big-endian. A zero initial value selects code-book mode; any other a big-endian counter mode.
// A tail shorter than a block is left as it is; deciphering removes the padding only when it is valid.
QByteArray BlowfishEncryptStr(const QByteArray& data, const QByteArray& password, uint64_t initialValue = 0);
QByteArray BlowfishDecryptStr(const QByteArray& data, const QByteArray& password, uint64_t initialValue = 0);
