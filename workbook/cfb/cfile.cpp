/*
 * Gives the compound-file entry tree a stream-and-storage interface with code-page names, and
 * saves the tree back. TCFile owns the tree that TCfbReader built, or a new empty one.
 * TCFileStorage and TCFileStream wrap its entries; writes go straight into the entries' bytes, and
 * a shared pointer to TCFile's flag marks the change. Committing the root storage has TCfbWriter
 * write the whole tree into the in-memory image or an atomic file. Files read from disk are
 * wrapped read-only and committing them writes nothing; an image read from a device is read-only
 * too, but a commit rewrites it.
 */
#include "workbook/cfb/cfile.h"

#include "platform/codepage.h"
#include "workbook/cfb/cfb_reader.h"
#include "workbook/cfb/cfb_writer.h"
#include "workbook/core/xls_strings.h"

#include <QBuffer>
#include <cstring>
#include <limits>

namespace {

// Indexed by TCFileErrorCode, so the order must match the enum's.
const char* const CFileMessages[] = {
    "Can not create a file",       "Can not create a stream",
    "Can not create a storage",    "Can not open a file (probably it is already opened or does not exist)",
    "Can not open a stream",       "Can not open a storage",
    "Can not set stream position", "Can not commit a storage",
};

constexpr qint64 CopyPiece = 100000;

// What the compound-file writer writes, into the temporary file of an atomic file; a write the disk
// refuses ends the writing with the system's reason kept.
class TAtomicFileDevice final : public QIODevice {
public:
    // Unbuffered, so each write of the writer reaches writeData at once, and a refused write fails
    // that very call.
    explicit TAtomicFileDevice(TAtomicFile& AFile) : FFile(AFile) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QString Reason;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Returning -1 makes the device's write fail, so TCfbWriter::Write returns false and
    // CommitFile reports Reason.
    qint64 writeData(const char* Data, qint64 Size) override {
        try {
            FFile.Write(Data, Size);
            return Size;
        } catch (const Exception& e) {
            Reason = e.Message();
            return -1;
        }
    }

private:
    TAtomicFile& FFile;
};
// Streams are addressed by int32_t positions and sizes, so no stream may grow beyond this.
constexpr qint64 MaxStreamSize = std::numeric_limits<int32_t>::max();

} // namespace

ECFileError::ECFileError(TCFileErrorCode code)
    : Exception(QString::fromLatin1(CFileMessages[code])), FErrorCode(code) {}

ECFileError ECFileError::Failed(TCFileErrorCode code, const QString& reason) {
    return ECFileError(code, QString::fromLatin1(CFileMessages[code]) + QStringLiteral(" (%1)").arg(reason));
}

ECFileError ECFileError::Damaged(TCFileErrorCode code, const QString& what) {
    return ECFileError(
        code, QStringLiteral("Can not open the file: it is damaged or is no Excel 97-2003 workbook (%1)")
                  .arg(what));
}

// ---- TCFileStream

TCFileStream::TCFileStream(TCfbEntry* entry, bool writable, bool* modified)
    : FEntry(entry), FWritable(writable), FModified(modified) {
    FName = UnicodeToAnsi(entry->Name);
}

int32_t TCFileStream::Read(void* Buffer, int32_t Count) {
    if (FEntry->Source) {
        // Reads from FPosition; a negative Count reads nothing. The position moves by what the
        // source returned.
        const qint64 count = FEntry->Source->Read(FPosition, static_cast<char*>(Buffer), std::max(Count, 0));
        FPosition += count;
        return int32_t(count);
    }
    // Past the end nothing is left. With 10 bytes and position 8, a Count of 5 copies 2 and
    // returns 2.
    const qint64 available = std::max<qint64>(0, FEntry->Data.size() - FPosition);
    const qint64 count = std::clamp<qint64>(Count, 0, available);
    if (count > 0)
        std::memcpy(Buffer, FEntry->Data.constData() + FPosition, size_t(count));
    FPosition += count;
    return int32_t(count);
}

int32_t TCFileStream::Write(const void* Buffer, int32_t Count) {
    if (!FWritable || Count <= 0)
        return 0;
    // Capped so that the position never passes MaxStreamSize; a write that starts there returns 0.
    const qint64 count = std::min<qint64>(Count, MaxStreamSize - FPosition);
    if (count <= 0)
        return 0;
    QByteArray& data = FEntry->Data;
    if (FPosition + count > data.size()) {
        // Grow geometrically: a writer appends records a few bytes at a time.
        if (FPosition + count > data.capacity())
            data.reserve(std::min(MaxStreamSize, std::max(FPosition + count, data.capacity() * 2)));
        const qsizetype old = data.size();
        data.resize(FPosition + count);
        // A seek past the end leaves a gap, which is filled with zeros.
        if (FPosition > old)
            std::memset(data.data() + old, 0, size_t(FPosition - old));
    }
    std::memcpy(data.data() + FPosition, Buffer, size_t(count));
    FPosition += count;
    if (FModified)
        *FModified = true;
    return int32_t(count);
}

QByteArray& TCFileStream::Data() {
    if (FEntry->Source) {
        // Reads the whole source into Data and drops the source, so from then on Size, Read and
        // later calls use the bytes in memory.
        QByteArray data(FEntry->Source->Size(), Qt::Uninitialized);
        FEntry->Source->Read(0, data.data(), data.size());
        FEntry->Data = std::move(data);
        FEntry->Source.reset();
    }
    return FEntry->Data;
}

int32_t TCFileStream::Seek(int32_t Offset, int Origin) {
    // An unknown Origin, or a target below 0 or past MaxStreamSize, leaves the position unchanged.
    // The result is the position after the call. Targets past the end are allowed, and Write fills
    // the gap.
    const qint64 base = Origin == 1 ? FPosition : Origin == 2 ? Size() : 0;
    const qint64 target = base + qint64(Offset);
    if (Origin >= 0 && Origin <= 2 && target >= 0 && target <= MaxStreamSize)
        FPosition = target;
    return int32_t(FPosition);
}

void TCFileStream::SetPosition(int32_t Value) {
    // Seek lands on any value from 0 to MaxStreamSize, so only a negative value fails.
    if (Seek(Value, 0) != Value)
        throw ECFileError(ECFILE_STREAM_SETPOSITION);
}

bool TCFileStream::WriteByte(uint8_t B) {
    return Write(&B, 1) == 1;
}

bool TCFileStream::WriteWord(uint16_t W) {
    const uint8_t b[2] = {uint8_t(W), uint8_t(W >> 8)};
    return Write(b, 2) == 2;
}

bool TCFileStream::WriteDWord(uint32_t D) {
    const uint8_t b[4] = {uint8_t(D), uint8_t(D >> 8), uint8_t(D >> 16), uint8_t(D >> 24)};
    return Write(b, 4) == 4;
}

bool TCFileStream::WriteBytes(const void* Buff, int32_t Size) {
    // A null buffer fails. A Size of 0 succeeds, because Write returns 0 for it.
    return Buff && Write(Buff, Size) == Size;
}

bool TCFileStream::WriteBytes(const QByteArray& Buff) {
    // An empty stream takes the bytes over without a copy; a later change copies them first.
    if (FWritable && FPosition == 0 && FEntry->Data.isEmpty() && Buff.size() <= MaxStreamSize) {
        FEntry->Data = Buff;
        FPosition = Buff.size();
        if (FModified)
            *FModified = true;
        return true;
    }
    return Buff.size() <= MaxStreamSize && WriteBytes(Buff.constData(), int32_t(Buff.size()));
}

bool TCFileStream::ReadWord(void* Buff) {
    return Buff && Read(Buff, 2) == 2;
}

bool TCFileStream::ReadDWord(void* Buff) {
    return Buff && Read(Buff, 4) == 4;
}

bool TCFileStream::ReadBytes(void* Buff, int32_t Size) {
    // A short read counts as success, unlike ReadWord and ReadDWord, which need every byte.
    return Buff && Read(Buff, Size) > 0;
}

// ---- TCFileStorage

std::unique_ptr<TCFileStorage> TCFileStorage::CreateNew(const QByteArray& AName) {
    auto storage = std::make_unique<TCFileStorage>();
    storage->FName = AName;
    return storage;
}

void TCFileStorage::FillFromIStorage(TCfbEntry* AStorage, bool writable, bool* modified) {
    // Any earlier wrappers are dropped and rebuilt in the entry's child order, each sharing
    // writable and the modified flag.
    FItems.clear();
    FStorage = AStorage;
    FWritable = writable;
    FModified = modified;
    for (const auto& child : AStorage->Children) {
        if (child->IsStorage) {
            auto storage = CreateNew(UnicodeToAnsi(child->Name));
            storage->FillFromIStorage(child.get(), writable, modified);
            FItems.push_back(std::move(storage));
        } else {
            FItems.push_back(std::make_unique<TCFileStream>(child.get(), writable, modified));
        }
    }
}

TCfbEntry* TCFileStorage::AddEntry(const QByteArray& AName, bool isStorage, TCFileErrorCode error) {
    const QString name = AnsiToUnicode(AName);
    // Like structured storage opened without replace rights: an existing name is refused.
    if (!FStorage || !FWritable || !ValidCfbName(name) || FStorage->FindChild(name))
        throw ECFileError(error);
    // The storage is marked modified only once the name is accepted. A refusal throws the caller's
    // code and changes nothing.
    if (FModified)
        *FModified = true;
    return FStorage->AddChild(name, isStorage);
}

TCFileStorage* TCFileStorage::AddNewStorage(const QByteArray& AName) {
    auto storage = CreateNew(AName);
    // A new storage is always writable and shares this storage's modified flag. If AddEntry
    // throws, FItems stays as it was.
    storage->FillFromIStorage(AddEntry(AName, true, ECFILE_CREATE_STORAGE), true, FModified);
    FItems.push_back(std::move(storage));
    return static_cast<TCFileStorage*>(FItems.back().get());
}

TCFileStream* TCFileStorage::AddNewStream(const QByteArray& AName) {
    FItems.push_back(
        std::make_unique<TCFileStream>(AddEntry(AName, false, ECFILE_CREATE_STREAM), true, FModified));
    return static_cast<TCFileStream*>(FItems.back().get());
}

TCFileItem* TCFileStorage::FindItem(const QByteArray& AName) const {
    const QByteArray wanted = AnsiUpperCaseBytes(AName);
    for (const auto& item : FItems)
        if (AnsiUpperCaseBytes(item->Name()) == wanted)
            return item.get();
    return nullptr;
}

void TCFileStorage::Commit() {
    // Only the root gets FFile, so committing any other storage does nothing.
    if (FFile)
        FFile->CommitFile();
}

// ---- TCFile

TCFile::TCFile(TCFileCreateMode ACreateMode, const QString& AFileName)
    : FName(AFileName), FRoot(TCFileStorage::CreateNew("Root Entry")) {
    FRoot->FFile = this;
    if (ACreateMode == cfCreateFromFile) {
        QFile file(AFileName);
        // The file is read whole through TCfbReader::Read(QFile&) and closes when this scope ends.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw ECFileError(ECFILE_OPEN_DOCFILE);
        Open([&file] { return TCfbReader::Read(file); }, ECFILE_OPEN_DOCFILE);
        return;
    }
    FDocument = std::make_unique<TCfbEntry>();
    FDocument->Name = QStringLiteral("Root Entry");
    FDocument->IsStorage = true;
    FInMemory = ACreateMode == cfCreateNewInMemory;
    FOnDisk = !FInMemory;
    if (FOnDisk) {
        try {
            FTarget = std::make_unique<TAtomicFile>(AFileName);
        } catch (const Exception& e) {
            throw ECFileError::Failed(ECFILE_CREATE_DOCFILE, e.Message());
        }
    }
    FRoot->FillFromIStorage(FDocument.get(), true, &FModified);
    // A new file counts as unsaved, so SaveLockBytesToStream writes an image even before any
    // change.
    FModified = true;
}

TCFile::TCFile(QIODevice& AStream) : FRoot(TCFileStorage::CreateNew("Root Entry")) {
    FRoot->FFile = this;
    // Set before reading, because ReadLockBytesFromStream copies nothing for a file that is not in
    // memory.
    FInMemory = true;
    ReadLockBytesFromStream(AStream);
    Open([this] { return TCfbReader::Read(FLockBytes.constData(), FLockBytes.size()); },
         ECFILE_CREATE_DOCFILE);
}

TCFile::TCFile(QFile& AFile) : FRoot(TCFileStorage::CreateNew("Root Entry")) {
    FRoot->FFile = this;
    // Streams of a few blocks are read at once; larger ones as they are read.
    constexpr qint64 OnDemandFrom = 65536;
    Open([&AFile] { return TCfbReader::ReadOnDemand(AFile, OnDemandFrom); }, ECFILE_OPEN_DOCFILE);
}

// A new file not committed is not written: its temporary file goes with FTarget.
TCFile::~TCFile() {
    FRoot.reset();
}

void TCFile::Open(const std::function<std::unique_ptr<TCfbEntry>()>& read, TCFileErrorCode error) {
    try {
        FDocument = read();
    } catch (const ECfbFormatError& e) {
        // A damaged stream is reported as a failed stream open, and any other fault in the
        // structure under the caller's code. Other exceptions pass through.
        throw ECFileError::Damaged(e.InStream ? ECFILE_OPEN_STREAM : error, e.Message());
    }
    // Read-only and with no modified flag, so writes and new entries are refused.
    FRoot->FillFromIStorage(FDocument.get(), false);
}

void TCFile::CommitFile() {
    if (FInMemory) {
        QBuffer buffer(&FLockBytes);
        // Truncate, so the new image replaces the former one instead of being written over its
        // start.
        buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!TCfbWriter::Write(*FDocument, buffer))
            throw ECFileError(ECFILE_COMMIT_STORAGE);
    } else if (FOnDisk) {
        try {
            if (!FTarget) // committed before: a new temporary file
                FTarget = std::make_unique<TAtomicFile>(FName);
            TAtomicFileDevice out(*FTarget);
            if (!TCfbWriter::Write(*FDocument, out))
                throw ECFileError::Failed(ECFILE_COMMIT_STORAGE, out.Reason);
            FTarget->Commit();
            FTarget.reset();
        } catch (const ECFileError&) {
            FTarget.reset(); // the old file stays; the temporary one goes
            throw;
        } catch (const Exception& e) {
            FTarget.reset();
            throw ECFileError::Failed(ECFILE_COMMIT_STORAGE, e.Message());
        }
    }
    // Reached only when the write succeeded; an exception leaves the file marked modified.
    FModified = false;
}

void TCFile::ReadLockBytesFromStream(QIODevice& AStream) {
    if (!FInMemory)
        return;
    // Copies from the start in pieces, stopping at the first read that yields nothing.
    AStream.seek(0);
    FLockBytes.clear();
    QByteArray piece(CopyPiece, Qt::Uninitialized);
    for (qint64 got; (got = AStream.read(piece.data(), CopyPiece)) > 0;)
        FLockBytes.append(piece.constData(), got);
}

void TCFile::SaveLockBytesToStream(QIODevice& AStream) {
    if (!FInMemory)
        return;
    if (FModified || FLockBytes.isEmpty())
        CommitFile();
    for (qint64 at = 0; at < FLockBytes.size(); at += CopyPiece)
        AStream.write(FLockBytes.constData() + at, std::min(CopyPiece, FLockBytes.size() - at));
}

void TCFile::WriteImageToStream(QIODevice& AStream) {
    // FLockBytes and the modified flag are left as they were. A file that is not in memory writes
    // nothing.
    if (FInMemory && !TCfbWriter::Write(*FDocument, AStream))
        throw ECFileError(ECFILE_COMMIT_STORAGE);
}
