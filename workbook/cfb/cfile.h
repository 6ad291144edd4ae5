#pragma once

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "workbook/cfb/cfb_entry.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum TCFileErrorCode : uint8_t {
    ECFILE_CREATE_DOCFILE,
    ECFILE_CREATE_STREAM,
    ECFILE_CREATE_STORAGE,
    ECFILE_OPEN_DOCFILE,
    ECFILE_OPEN_STREAM,
    ECFILE_OPEN_STORAGE,
    ECFILE_STREAM_SETPOSITION,
    ECFILE_COMMIT_STORAGE,
};

class ECFileError : public Exception {
public:
    explicit ECFileError(TCFileErrorCode code);
    // A file or stream that was read and is no sound compound file: the code of the step, and a message
    // that says so, with what was found wrong.
    static ECFileError Damaged(TCFileErrorCode code, const QString& what);
    // A step that failed for the reason the system gave.
    static ECFileError Failed(TCFileErrorCode code, const QString& reason);
    TCFileErrorCode ErrorCode() const { return FErrorCode; }

private:
    ECFileError(TCFileErrorCode code, const QString& message) : Exception(message), FErrorCode(code) {}
    TCFileErrorCode FErrorCode;
};

enum TCFileCreateMode { cfCreateNew, cfCreateFromFile, cfCreateNewInMemory };

class TCFile;

class TCFileItem {
public:
    virtual ~TCFileItem() = default;
    const QByteArray& Name() const { return FName; }

protected:
    QByteArray FName;
};

// A stream of a compound file. Its bytes live in memory, so a writer can go back and patch them.
class TCFileStream : public TCFileItem {
public:
    // modified, when given, is set by every change of the bytes.
    TCFileStream(TCfbEntry* entry, bool writable, bool* modified = nullptr);

    int32_t Read(void* Buffer, int32_t Count);
    int32_t Write(const void* Buffer, int32_t Count);
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    int32_t Seek(int32_t Offset, int Origin);
    int32_t Size() const { return int32_t(FEntry->Source ? FEntry->Source->Size() : FEntry->Data.size()); }
    int32_t Position() const { return int32_t(FPosition); }
    void SetPosition(int32_t Value);

    bool WriteByte(uint8_t B);
    bool WriteWord(uint16_t W);
    bool WriteDWord(uint32_t D);
    bool WriteBytes(const void* Buff, int32_t Size);
    bool WriteBytes(const QByteArray& Buff);
    bool ReadWord(void* Buff);
    bool ReadDWord(void* Buff);
    // True when at least one byte was read.
    bool ReadBytes(void* Buff, int32_t Size);

    // The stream's bytes, for reading or changing them in place; a stream read on demand is read whole
    // first.
    QByteArray& Data();
    // Whether the stream is read from its file as it is read (see TCFile(QFile&)): Read is its way.
    bool OnDemand() const { return bool(FEntry->Source); }

private:
    TCfbEntry* FEntry;
    qint64 FPosition = 0;
    bool FWritable;
    bool* FModified;
};

class TCFileStorage : public TCFileItem {
public:
    TCFileStorage() = default;
    static std::unique_ptr<TCFileStorage> CreateNew(const QByteArray& AName);

    void FillFromIStorage(TCfbEntry* AStorage, bool writable, bool* modified = nullptr);
    TCFileStorage* AddNewStorage(const QByteArray& AName);
    TCFileStream* AddNewStream(const QByteArray& AName);
    // Case-blind by the code page's upper case.
    TCFileItem* FindItem(const QByteArray& AName) const;
    void Commit();

    int Count() const { return int(FItems.size()); }
    TCFileItem* Items(int Index) const { return FItems.at(size_t(Index)).get(); }

private:
    friend class TCFile;
    TCfbEntry* AddEntry(const QByteArray& AName, bool isStorage, TCFileErrorCode error);

    TCfbEntry* FStorage = nullptr;
    bool FWritable = false;
    bool* FModified = nullptr;
    TCFile* FFile = nullptr; // set on the root, which commits the whole file
    std::vector<std::unique_ptr<TCFileItem>> FItems;
};

// A compound file on disk or in memory. Everything is held in memory: a file is read whole when it
// is opened. A new file on disk is written whole when the root is committed, to a temporary file beside
// the file it replaces, which takes the file's place only once every byte is on the disk: a save that
// does not finish (an error, an ending signal, a full disk) leaves the old file as it was. Released
// without a commit, a new file is not written at all.
class TCFile {
public:
    // cfCreateNew makes the temporary file at once, so that a name that cannot be written fails here.
    TCFile(TCFileCreateMode ACreateMode, const QString& AFileName = QString());
    // Opens a copy of a compound file image read from AStream.
    explicit TCFile(QIODevice& AStream);
    // Opens a compound file for reading without copying its large streams into memory: they are read
    // from AFile as they are read, so AFile must stay open while they are.
    explicit TCFile(QFile& AFile);
    ~TCFile();
    TCFile(const TCFile&) = delete;
    TCFile& operator=(const TCFile&) = delete;

    TCFileStorage* Root() const { return FRoot.get(); }
    // The in-memory image, or null for a file on disk.
    const QByteArray* LockBytes() const { return FInMemory ? &FLockBytes : nullptr; }
    const QString& Name() const { return FName; }

    void ReadLockBytesFromStream(QIODevice& AStream);
    void SaveLockBytesToStream(QIODevice& AStream);
    // Writes the image of an in-memory file straight to AStream, without keeping it as lock bytes; a
    // device that refuses the bytes raises.
    void WriteImageToStream(QIODevice& AStream);

private:
    friend class TCFileStorage;
    void Open(const std::function<std::unique_ptr<TCfbEntry>()>& read, TCFileErrorCode error);
    void CommitFile();

    QString FName;
    bool FInMemory = false;
    bool FOnDisk = false; // a new file on disk
    bool FModified = false;
    QByteArray FLockBytes;
    std::unique_ptr<TAtomicFile> FTarget;
    std::unique_ptr<TCfbEntry> FDocument;
    std::unique_ptr<TCFileStorage> FRoot;
};
