#include "workbook/biff/biff_stream.h"

#include "workbook/biff/biff_records.h"
#include "workbook/cfb/cfile.h"

#include <QtEndian>
#include <cstring>

namespace {

// Records an encrypted workbook keeps in clear besides BOUNDSHEET's stream offset.
bool PlainRecord(int32_t id) {
    switch (id) {
    case RecBOF:
    case 0x002F: // FILEPASS
    case 0x00E1: // INTERFACEHDR
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}

} // namespace

void RaiseDamagedRecord(int RecNum) {
    throw Exception(
        QStringLiteral("Error: BIFF record 0x%1 is damaged.").arg(RecNum, 4, 16, QLatin1Char('0')));
}

TBIFFStream::TBIFFStream(TCFileStream* ACFileStream) : FCFileStream(ACFileStream) {}

void TBIFFRecord::TakeView() {
    QByteArray& body = FDataStream.Data();
    body.resize(FView.size());
    std::memcpy(body.data(), FView.data(), size_t(FView.size()));
    FDataStream.SetPosition(0);
    FView = QByteArrayView();
}

void TBIFFStream::Reset() {
    FCFileStream->SetPosition(0);
    FPlainAt = 0;
    FWindowStart = 0;
    if (FCFileStream->OnDemand()) {
        FPlain = QByteArrayView();
        FillWindow();
    } else {
        FPlain = FCFileStream->Data();
    }
    FBlockInProcess = false;
    FBlockNum = -1;
    FOffsetInBlock = 0;
}

bool TBIFFStream::LoadBlock() {
    std::memset(FRawBlock, 0, sizeof FRawBlock);
    if (FCFileStream->Read(FRawBlock, FBlockSize) <= 0)
        return false;
    ++FBlockNum;
    FOffsetInBlock = 0;
    FBlockInProcess = true;
    if (FBIFF8Encryption)
        BIFF8CryptBlock(FRawBlock, FCryptBlock, FBlockNum, FBIFF8Digest, FBIFF8Key);
    return true;
}

bool TBIFFStream::GetBytes(uint8_t* dest, int count, bool decrypted) {
    if (FBlockInProcess && count <= FBlockSize - FOffsetInBlock) { // the common case: within the block
        std::memcpy(dest, (decrypted ? FCryptBlock : FRawBlock) + FOffsetInBlock, size_t(count));
        FOffsetInBlock += count;
        return true;
    }
    while (count > 0) {
        if ((!FBlockInProcess || FOffsetInBlock == FBlockSize) && !LoadBlock())
            return false;
        const int piece = std::min(count, FBlockSize - FOffsetInBlock);
        std::memcpy(dest, (decrypted ? FCryptBlock : FRawBlock) + FOffsetInBlock, size_t(piece));
        FOffsetInBlock += piece;
        dest += piece;
        count -= piece;
    }
    return true;
}

bool TBIFFStream::ReadBIFFRecordSlow() {
    if (!FBIFF8Encryption)
        return ReadPlainRecord();
    uint8_t header[4];
    if (!GetBytes(header, 2, false))
        return false;
    const uint16_t id = qFromLittleEndian<uint16_t>(header);
    if (id == 0 || !GetBytes(header + 2, 2, false))
        return false;
    const uint16_t length = qFromLittleEndian<uint16_t>(header + 2);
    FBIFFRecord.RecNum = id;
    FBIFFRecord.Size = length;
    FBIFFRecord.FView = QByteArrayView();
    // Every byte is overwritten below, so the body is sized without being cleared.
    QByteArray& body = FBIFFRecord.Data().Data();
    body.resize(length);
    FBIFFRecord.Data().SetPosition(0);
    auto* bytes = reinterpret_cast<uint8_t*>(body.data());
    const int plain = !FBIFF8Encryption     ? length
                      : PlainRecord(id)     ? length
                      : id == RecBoundSheet ? std::min<int>(4, length)
                                            : 0;
    return GetBytes(bytes, plain, false) && GetBytes(bytes + plain, length - plain, true);
}

// The window a stream read on demand is read through: large enough that a refill, which moves the
// bytes not yet read to its start, is rare. A medium block, so that a fresh process faults it in with
// the large page it is cut from rather than page by page.
constexpr int32_t WindowSize = int32_t(TMediumBlock::SmallestSize);

bool TBIFFStream::FillWindow() {
    if (!FCFileStream->OnDemand() || FWindowStart + FPlain.size() >= FCFileStream->Size())
        return false;
    if (!FWindow.Data())
        FWindow = TMediumBlock(WindowSize);
    const qsizetype kept = FPlain.size() - FPlainAt;
    if (kept > 0)
        std::memmove(FWindow.Data(), FPlain.data() + FPlainAt, size_t(kept));
    FWindowStart += FPlainAt;
    FCFileStream->SetPosition(int32_t(FWindowStart + kept));
    const int32_t read = FCFileStream->Read(FWindow.Data() + kept, int32_t(WindowSize - kept));
    FPlain = QByteArrayView(FWindow.Data(), kept + std::max(read, 0));
    FPlainAt = 0;
    return read > 0;
}

// A stream without encryption is read where it lies: the record is viewed in the stream's bytes, or in
// the window of a stream read on demand, which moves on when the record is not whole in it.
bool TBIFFStream::ReadPlainRecord() {
    if (!FPlain.data())
        Reset();
    const auto whole = [this](qsizetype Length) { return FPlainAt + Length <= FPlain.size(); };
    if (!whole(4) && (!FillWindow() || !whole(4)))
        return false;
    const qsizetype at = FPlainAt;
    const auto* header = reinterpret_cast<const uint8_t*>(FPlain.data() + at);
    const uint16_t id = qFromLittleEndian<uint16_t>(header);
    const uint16_t length = qFromLittleEndian<uint16_t>(header + 2);
    if (id == 0)
        return false;
    if (!whole(4 + length)) {
        if (!FillWindow() || !whole(4 + length))
            return false;
        return ReadPlainRecord();
    }
    FBIFFRecord.RecNum = id;
    FBIFFRecord.Size = length;
    FBIFFRecord.FView = QByteArrayView(FPlain.data() + at + 4, length);
    FPlainAt = int32_t(at + 4 + length);
    return true;
}

// The common case of an encrypted stream: a plain record that lies whole in the current block.
bool TBIFFStream::ReadRecordInBlock() {
    const int left = FBlockSize - FOffsetInBlock;
    if (!FBlockInProcess || left < 4)
        return false;
    const uint8_t* at = FRawBlock + FOffsetInBlock;
    const uint16_t id = qFromLittleEndian<uint16_t>(at);
    const uint16_t length = qFromLittleEndian<uint16_t>(at + 2);
    if (id == 0 || length > left - 4)
        return false;
    FBIFFRecord.RecNum = id;
    FBIFFRecord.Size = length;
    FBIFFRecord.FView = QByteArrayView(reinterpret_cast<const char*>(at) + 4, length);
    FOffsetInBlock += 4 + length;
    return true;
}

void TBIFFStream::PutBytes(const uint8_t* source, int count, bool plain) {
    while (count > 0) {
        const int piece = std::min(count, FBlockSize - FOffsetInBlock);
        std::memcpy(FRawBlock + FOffsetInBlock, source, size_t(piece));
        std::memset(FMaskBlock + FOffsetInBlock, plain ? 1 : 0, size_t(piece));
        FOffsetInBlock += piece;
        source += piece;
        count -= piece;
        if (FOffsetInBlock == FBlockSize)
            FlushBlock();
    }
}

void TBIFFStream::WriteBIFFRecord() {
    const QByteArray& body = FBIFFRecord.Data().Data();
    const uint16_t length = uint16_t(body.size());
    FBIFFRecord.Size = length;
    uint8_t header[4];
    qToLittleEndian(uint16_t(FBIFFRecord.RecNum), header);
    qToLittleEndian(length, header + 2);
    PutBytes(header, 4, true);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.constData());
    if (length == 0)
        return;
    if (FBIFFRecord.RecNum == RecBoundSheet) {
        // The sheet's stream offset stays readable so that it can be patched after encryption.
        const int plain = std::min<int>(4, length);
        PutBytes(bytes, plain, true);
        PutBytes(bytes + plain, length - plain, false);
    } else {
        PutBytes(bytes, length, PlainRecord(FBIFFRecord.RecNum) || !FBIFF8Encryption);
    }
}

void TBIFFStream::WriteBIFFRecordFinal() {
    if (FOffsetInBlock == 0)
        return;
    // The padding stays plain zeros, which a reader takes as the end of the records; encrypted it
    // would read as one more, garbage record.
    std::memset(FMaskBlock + FOffsetInBlock, 1, size_t(FBlockSize - FOffsetInBlock));
    FlushBlock();
}

void TBIFFStream::FlushBlock() {
    ++FBlockNum;
    if (FBIFF8Encryption) {
        BIFF8CryptBlock(FRawBlock, FCryptBlock, FBlockNum, FBIFF8Digest, FBIFF8Key);
        for (int i = 0; i < FBlockSize; ++i)
            if (FMaskBlock[i])
                FCryptBlock[i] = FRawBlock[i];
        FCFileStream->Write(FCryptBlock, FBlockSize);
        std::memset(FCryptBlock, 0, sizeof FCryptBlock);
    } else {
        FCFileStream->Write(FRawBlock, FBlockSize);
    }
    // The mask is cleared on every flush: marks of a plain block must not leak into the next one.
    std::memset(FMaskBlock, 0, sizeof FMaskBlock);
    std::memset(FRawBlock, 0, sizeof FRawBlock);
    FOffsetInBlock = 0;
}

void TBIFFStream::SetBIFF8Encryption(const TMD5Digest& Digest) {
    FBIFF8Digest = Digest;
    FBIFF8Encryption = true;
    // Encrypted records are read in the blocks they are encrypted in: the block of the position reached
    // so far is loaded and decrypted, and reading goes on inside it.
    const int32_t at = Position();
    FPlain = QByteArrayView();
    FCFileStream->SetPosition(at - at % FBlockSize);
    FBlockNum = at / FBlockSize - 1;
    if (LoadBlock())
        FOffsetInBlock = at % FBlockSize;
}

void TBIFFStream::SetBIFF8EncryptionForWrite(const TMD5Digest& Digest) {
    FBIFF8Digest = Digest;
    FBIFF8Encryption = true;
}
