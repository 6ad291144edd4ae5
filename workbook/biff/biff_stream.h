#pragma once

#include "platform/medium_block.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/easy_stream.h"

#include <QByteArrayView>
#include <cstdint>

// The record in hand: id, body length and body. A body read whole from one block is only viewed there
// until someone asks for it as a stream: most records are read once, front to back, and never need
// a copy.
class TBIFFRecord {
public:
    TEasyStream& Data() {
        if (FView.data())
            TakeView();
        return FDataStream;
    }
    // The body, valid until the next record is read.
    QByteArrayView Body() const { return FView.data() ? FView : QByteArrayView(FDataStream.Data()); }
    int32_t RecNum = 0;
    int32_t Size = 0;

private:
    friend class TBIFFStream;
    void TakeView();

    TEasyStream FDataStream;
    QByteArrayView FView;
};

// BIFF8 records over a compound-file stream, read and written in 1024-byte blocks so that RC4
// encryption can be applied per block. Record headers are never encrypted.
class TBIFFStream {
public:
    explicit TBIFFStream(TCFileStream* ACFileStream);

    void Reset();
    bool ReadBIFFRecord() {
        // The common case inline: a plain stream whose next record lies whole in its bytes.
        if (!FBIFF8Encryption && FPlainAt + 4 <= FPlain.size()) {
            const auto* header = reinterpret_cast<const uchar*>(FPlain.data() + FPlainAt);
            const uint16_t id = uint16_t(header[0] | header[1] << 8);
            const uint16_t length = uint16_t(header[2] | header[3] << 8);
            if (id != 0 && FPlainAt + 4 + length <= FPlain.size()) {
                FBIFFRecord.RecNum = id;
                FBIFFRecord.Size = length;
                FBIFFRecord.FView = QByteArrayView(FPlain.data() + FPlainAt + 4, length);
                FPlainAt += 4 + length;
                return true;
            }
        }
        return ReadBIFFRecordSlow();
    }
    // The next records of a plain stream handed to Take(Id, Body, Size) one after another, without
    // making each the record in hand, while they lie whole in the bytes at hand and end before the stream
    // position Before. The first record Take turns down (returns false for) becomes the record in hand,
    // read, and the result is true; otherwise false, and the next record is for ReadBIFFRecord.
    template <typename TTake> bool TakeRecords(int32_t Before, TTake&& Take) {
        if (FBIFF8Encryption)
            return false;
        const uchar* data = reinterpret_cast<const uchar*>(FPlain.data());
        const qsizetype size = FPlain.size();
        const qsizetype before = qsizetype(Before) - FWindowStart;
        qsizetype at = FPlainAt;
        while (at + 4 <= size) {
            const uchar* header = data + at;
            const uint16_t id = uint16_t(header[0] | header[1] << 8);
            const uint16_t length = uint16_t(header[2] | header[3] << 8);
            const qsizetype next = at + 4 + length;
            if (id == 0 || next > size || next >= before)
                break;
            if (!Take(int(id), header + 4, qsizetype(length))) {
                FBIFFRecord.RecNum = id;
                FBIFFRecord.Size = length;
                FBIFFRecord.FView = QByteArrayView(header + 4, length);
                FPlainAt = int32_t(next);
                return true;
            }
            at = next;
        }
        FPlainAt = int32_t(at);
        return false;
    }
    void WriteBIFFRecord();
    void WriteBIFFRecordFinal();
    void SetBIFF8Encryption(const TMD5Digest& Digest);
    void SetBIFF8EncryptionForWrite(const TMD5Digest& Digest);

    TBIFFRecord& BIFFRecord() { return FBIFFRecord; }
    int32_t Size() const { return FCFileStream->Size(); }
    int32_t Position() const { return FPlain.data() ? FWindowStart + FPlainAt : FCFileStream->Position(); }

private:
    bool ReadBIFFRecordSlow();
    // A stream read on demand: the part of it from the position reached on, as much as the window holds.
    bool FillWindow();
    bool LoadBlock();
    bool ReadPlainRecord();
    bool ReadRecordInBlock();
    bool GetBytes(uint8_t* dest, int count, bool decrypted);
    void PutBytes(const uint8_t* source, int count, bool plain);
    void FlushBlock();

    TCFileStream* FCFileStream;
    // A stream read without encryption: its bytes and where reading has got to. A stream read on demand
    // is read a window at a time: FPlain is the window, which starts at FWindowStart of the stream.
    QByteArrayView FPlain;
    int32_t FPlainAt = 0;
    int32_t FWindowStart = 0;
    TMediumBlock FWindow;
    TBIFFRecord FBIFFRecord;
    bool FBIFF8Encryption = false;
    TMD5Digest FBIFF8Digest;
    TRC4Key FBIFF8Key;
    bool FBlockInProcess = false;
    int32_t FBlockSize = BIFF8BlockSize;
    uint8_t FRawBlock[BIFF8BlockSize] = {};
    uint8_t FCryptBlock[BIFF8BlockSize] = {};
    uint8_t FMaskBlock[BIFF8BlockSize] = {};
    int32_t FBlockNum = -1;
    int32_t FOffsetInBlock = 0;
};
