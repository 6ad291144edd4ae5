#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const QString Filler = QStringLiteral(".filler");
}

SmallDisk::SmallDisk(qint64 ABytes) : FPath(FDir.path()) {
    if (::geteuid() != 0) {
        FReason =
            QStringLiteral("a full disk is made with a small tmpfs, which needs root (CI runs as root)");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(ABytes);
    if (::mount("tmpfs", QFile::encodeName(FPath).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        FReason = QStringLiteral("cannot mount a small tmpfs: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    FMounted = true;
}

bool SmallDisk::Resize(qint64 ABytes) {
    const QByteArray options = "size=" + QByteArray::number(ABytes);
    return FMounted && ::mount("tmpfs", QFile::encodeName(FPath).constData(), "tmpfs",
                               MS_REMOUNT | MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    if (FMounted)
        ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
}

bool SmallDisk::Write(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(File(name)).absolutePath());
    QFile file(File(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray SmallDisk::Read(const QString& name) const {
    QFile file(File(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SmallDisk::Fill() {
    QFile file(File(Filler));
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'f');
    while (file.write(block) == block.size()) {
    }
    // The last partial page.
    while (file.write("f", 1) == 1) {
    }
}

void SmallDisk::Free() {
    QFile::remove(File(Filler));
}

QStringList SmallDisk::Names() const {
    QStringList names =
        QDir(FPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(Filler);
    return names;
}
