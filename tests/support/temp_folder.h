#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away folder for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    const QString& Path() const { return FPath; }
    QString File(const QString& name) const { return FPath + "/" + name; }
    // Writes bytes to a file under the folder, creating the folders on the way; returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;
    QByteArray Read(const QString& name) const;

private:
    QTemporaryDir FDir;
    QString FPath;
};

// Path of a committed fixture under tests/fixtures.
QString FixturePath(const QString& name);
