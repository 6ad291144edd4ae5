/*
 * Gives a test its own temporary folder, with helpers that write and read files under it by
 * relative name and throw on failure, plus the path of a fixture in the source tree.
 */
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

// FDir is declared before FPath, so it already exists when FPath copies its path.
TempFolder::TempFolder() : FPath(FDir.path()) {
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::Write(const QString& name, const QByteArray& bytes) const {
    QString path = File(name);
    // The parent folders of a name such as "a/b.txt" are created first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QByteArray TempFolder::Read(const QString& name) const {
    QFile file(File(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    return file.readAll();
}

QString FixturePath(const QString& name) { return QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/") + name; }
