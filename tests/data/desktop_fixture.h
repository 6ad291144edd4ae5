#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

// A desktop of the test's own while it lives: the system's MIME types, but none of its applications or
// default-program settings, so that nothing a test opens starts a real program. Config() and Data() are
// where a test puts its mimeapps.list and desktop entries.
class TIsolatedDesktop {
public:
    explicit TIsolatedDesktop(const QString& Folder) : FFolder(Folder) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            FSaved.emplace_back(name, qgetenv(name));
        QDir().mkpath(Folder + "/share");
        QFile::link("/usr/share/mime", Folder + "/share/mime");
        qputenv("XDG_CONFIG_HOME", Config().toUtf8());
        qputenv("XDG_DATA_HOME", Data().toUtf8());
        qputenv("XDG_CONFIG_DIRS", (Folder + "/none").toUtf8());
        qputenv("XDG_DATA_DIRS", (Folder + "/share").toUtf8());
    }
    ~TIsolatedDesktop() {
        for (const auto& [name, value] : FSaved)
            qputenv(name, value);
    }
    TIsolatedDesktop(const TIsolatedDesktop&) = delete;
    TIsolatedDesktop& operator=(const TIsolatedDesktop&) = delete;

    QString Config() const { return FFolder + "/config"; }
    QString Data() const { return FFolder + "/data"; }

private:
    QString FFolder;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};
