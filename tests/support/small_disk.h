#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs mounted in a throw-away folder, so that writes run out of space for real. Mounting needs
// root (CI runs as root); without it Available() is false and Reason() says why, for GTEST_SKIP.
class SmallDisk {
public:
    explicit SmallDisk(qint64 ABytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Available() const { return FMounted; }
    const QString& Reason() const { return FReason; }
    const QString& Path() const { return FPath; }
    QString File(const QString& name) const { return FPath + "/" + name; }
    // Writes a file directly (not atomically); false when the disk is full.
    bool Write(const QString& name, const QByteArray& bytes) const;
    QByteArray Read(const QString& name) const;
    // Gives the disk another size, keeping what is on it; false when the system refuses.
    bool Resize(qint64 ABytes);
    // Takes every free byte with a filler file; Free() frees them again.
    void Fill();
    void Free();
    // Names in the folder, hidden ones too, the filler left out.
    QStringList Names() const;

private:
    QTemporaryDir FDir;
    QString FPath;
    QString FReason;
    bool FMounted = false;
};

#define SKIP_WITHOUT_SMALL_DISK(disk)                                                                        \
    if (!(disk).Available())                                                                                 \
    GTEST_SKIP() << (disk).Reason().toStdString()
