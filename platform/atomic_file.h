#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces one file atomically: the bytes go to a temporary file in the file's folder, which takes the
// file's place only once every byte has reached the disk. On any failure the old file stays as it was,
// the temporary file goes, and Exception is raised with the system's reason. Qt's QSaveFile is not used:
// its commit() in Qt 6.4 succeeds although the flush of its buffer failed (a full disk emptied files).
class TAtomicFile {
public:
    // Creates the temporary file; the folder must exist.
    explicit TAtomicFile(const QString& AFileName);
    // Discards whatever was not committed.
    ~TAtomicFile();
    TAtomicFile(TAtomicFile&& AOther) noexcept;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    TAtomicFile& operator=(TAtomicFile&&) = delete;

    const QString& FileName() const { return FFileName; }
    void Write(const char* AData, qint64 ASize);
    void Write(const QByteArray& ABytes) { Write(ABytes.constData(), ABytes.size()); }
    // Permissions the file gets; by default those of the file replaced, else the usual ones of a new file.
    void SetPermissions(QFileDevice::Permissions APermissions);
    QFileDevice::Permissions Permissions() const;
    // Makes sure every byte is on the disk and closes the temporary file, which waits for Commit.
    void Finish();
    // Finishes when not done yet and puts the temporary file in the file's place.
    void Commit();

private:
    [[noreturn]] void Fail(const QString& AWhat);
    void Discard() noexcept;

    QString FFileName;
    QByteArray FTempPath;
    int FFd = -1;
    bool FFinished = false;
    bool FCommitted = false;
};

// Writes the bytes over the file atomically (TAtomicFile); the folder must exist.
void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes);
