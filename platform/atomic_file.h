#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <memory>

struct stat;

// Our staging files: ".~q", the kind, a hash of the file's name, the process and a random part, short
// whatever the name's length. A killed process leaves them behind: a save removes the stale ones of its
// file, an unpack those of its kind in the folders it writes to.
enum class TStagingKind : char { Save = 's', Unpack = 'u' };
// Whether AName is a staging file of the kind whose process is gone; with AFor only one made for that name.
bool IsStaleStaging(const QByteArray& AName, TStagingKind AKind, const QByteArray& AFor = {});

// Replaces one file atomically: the bytes go to a temporary file in the file's folder, which takes the
// file's place only once every byte has reached the disk. On any failure the old file stays as it was,
// the temporary file goes, and EOSError is raised with the system's reason. Qt's QSaveFile is not used:
// its commit() in Qt 6.4 succeeds although the flush of its buffer failed (a full disk emptied files).
class TAtomicFile {
public:
    // A file named by its path. A symbolic link is followed to the file it names, which is the one
    // replaced (the link stays a link); a dangling link gets that file made. A file the user may not write
    // is refused; a replaced file keeps its mode and, where the process may keep them, owner and group.
    // The bytes are written over the file in place at Commit when no temporary file can be made in that
    // folder (the user may write the file but not the folder), when a rename may not replace it (another
    // user's file in a sticky folder) and when it has other hard links (which see the new bytes too):
    // its old bytes wait in a copy in the user's temporary folder meanwhile, put back at once when a
    // write or the sync fails, else by the next save or open of the file (UndoInterruptedSave). A save
    // in place of a file the user may not read, or whose copy cannot be made, is refused.
    explicit TAtomicFile(const QString& AFileName);
    // The file AName (no folder part) in the open folder ADir, never through a symbolic link: a link
    // standing at AName is replaced by the file, not followed. Its staging file is of the unpack kind.
    TAtomicFile(std::shared_ptr<const TFileDescriptor> ADir, const QString& AName);
    // Discards whatever was not committed.
    ~TAtomicFile();
    TAtomicFile(TAtomicFile&& AOther) noexcept;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    TAtomicFile& operator=(TAtomicFile&&) = delete;

    const QString& FileName() const { return FFileName; }
    // Whether the file is written in place.
    bool InPlace() const { return FInPlace; }
    void Write(const char* AData, qint64 ASize);
    void Write(const QByteArray& ABytes) { Write(ABytes.constData(), ABytes.size()); }
    // Permissions the file gets; by default those of the file replaced, else the usual ones of a new file.
    // A file written in place keeps its own.
    void SetPermissions(QFileDevice::Permissions APermissions);
    QFileDevice::Permissions Permissions() const;
    // Makes sure every byte is on the disk and closes the temporary file, which waits for Commit. Without
    // ASync the caller syncs the file system itself before Commit (one syncfs for thousands of files).
    void Finish(bool ASync = true);
    // Finishes when not done yet, puts the temporary file in the file's place and syncs the folder, so
    // that the replacement itself is on the disk.
    void Commit();
    // Like Commit, but the replaced file is kept aside until the object goes, so that Revert can put it
    // back (or remove the file when there was none). A folder standing at the name is an error.
    void CommitRevertibly();
    void Revert();
    // A finished file may let its folder go (an unpack stages more files than may be open at once) and be
    // given it again, the same folder opened anew, before Commit, Revert or its end.
    void SetFolder(std::shared_ptr<const TFileDescriptor> ADir) { FDir = std::move(ADir); }

private:
    // 0, or the system's error when no temporary file could be made.
    int CreateTemp(TStagingKind AKind);
    void KeepOwnerAndMode();
    bool CanWriteInPlace() const;
    bool RenameRefused(const struct stat& AFile) const;
    void CommitInPlace();
    void SyncFolder();
    [[noreturn]] void Fail(const QString& AWhat, const QString& AAfter = {});
    void Discard() noexcept;

    QString FFileName;                           // for messages
    std::shared_ptr<const TFileDescriptor> FDir; // the folder the file is in
    QByteArray FName;                            // the file's name in it
    QByteArray FTempName;
    QByteArray FOldName;  // the replaced file, kept aside by CommitRevertibly
    bool FWasNew = false; // CommitRevertibly made the file
    int FFd = -1;
    bool FInPlace = false;
    QByteArray FInPlaceBytes;
    bool FFinished = false;
    bool FCommitted = false;
};

// Puts back the old bytes of the file (a symbolic link followed) when a save of it in place was ended half
// way by a signal or a crash; nothing when there is none, or a save of it is under way. Opening a file
// calls it where the file may have been saved in place; TAtomicFile does it before every save.
void UndoInterruptedSave(const QString& AFileName);

// Writes the bytes over the file atomically (TAtomicFile); the folder must exist.
void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes);
