#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <memory>

// Replaces one file atomically: the bytes go to a temporary file in the file's folder, which takes the
// file's place only once every byte has reached the disk. On any failure the old file stays as it was,
// the temporary file goes, and Exception is raised with the system's reason. Qt's QSaveFile is not used:
// its commit() in Qt 6.4 succeeds although the flush of its buffer failed (a full disk emptied files).
class TAtomicFile {
public:
    // A file named by its path. A symbolic link is followed to the file it names, which is the one
    // replaced (the link stays a link). When no temporary file can be made in that folder (the user may
    // write the file but not the folder), the bytes are written over the file in place at Commit, every
    // write and the sync checked, and the old bytes put back when that fails.
    explicit TAtomicFile(const QString& AFileName);
    // The file AName (no folder part) in the open folder ADir, never through a symbolic link: a link
    // standing at AName is replaced by the file, not followed.
    TAtomicFile(std::shared_ptr<const TFileDescriptor> ADir, const QString& AName);
    // Discards whatever was not committed.
    ~TAtomicFile();
    TAtomicFile(TAtomicFile&& AOther) noexcept;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    TAtomicFile& operator=(TAtomicFile&&) = delete;

    const QString& FileName() const { return FFileName; }
    // Whether the file is written in place (no temporary file could be made beside it).
    bool InPlace() const { return FInPlace; }
    void Write(const char* AData, qint64 ASize);
    void Write(const QByteArray& ABytes) { Write(ABytes.constData(), ABytes.size()); }
    // Permissions the file gets; by default those of the file replaced, else the usual ones of a new file.
    // A file written in place keeps its own.
    void SetPermissions(QFileDevice::Permissions APermissions);
    QFileDevice::Permissions Permissions() const;
    // Makes sure every byte is on the disk and closes the temporary file, which waits for Commit.
    void Finish();
    // Finishes when not done yet and puts the temporary file in the file's place.
    void Commit();

private:
    // 0, or the system's error when no temporary file could be made.
    int CreateTemp();
    bool CanWriteInPlace() const;
    void CommitInPlace();
    [[noreturn]] void Fail(const QString& AWhat);
    void Discard() noexcept;

    QString FFileName;                           // for messages
    std::shared_ptr<const TFileDescriptor> FDir; // the folder the file is in
    QByteArray FName;                            // the file's name in it
    QByteArray FTempName;
    int FFd = -1;
    bool FInPlace = false;
    QByteArray FInPlaceBytes;
    bool FFinished = false;
    bool FCommitted = false;
};

// Writes the bytes over the file atomically (TAtomicFile); the folder must exist.
void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes);
