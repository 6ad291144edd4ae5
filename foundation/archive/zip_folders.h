#pragma once

#include "platform/file_descriptor.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstddef>
#include <list>
#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// The folders below an unpack's target. Each is opened link by link from the target without following
// symbolic links, and only a bounded number stay open at once (a package may have thousands of
// folders); one closed is opened the same way again when needed. Each folder is listed once, so that
// the names of an entry are matched whatever their case without listing the folder for every entry,
// and the unpack's stale staging files found there are removed. Failures raise EZipExtract.
class TZipFolders {
public:
    using TFd = std::shared_ptr<const TFileDescriptor>;

    // AFolder must exist; it is opened once and stays open.
    explicit TZipFolders(const QString& AFolder, std::size_t AMaxOpen = 64);
    TZipFolders(const TZipFolders&) = delete;
    TZipFolders& operator=(const TZipFolders&) = delete;

    const QString& Root() const { return FRoot; }
    // The folder at a path below the target ("" is the target), made when missing and ACreate.
    TFd Open(const QString& ARelative, bool ACreate = true);
    // The path below the target that an entry's "/"-separated path names: existing names are used
    // whatever their case, "." parts are dropped, and the folders on the way are made.
    QString Resolve(const QString& AEntryPath);
    // A file is staged in the folder: its file system is synced by Sync.
    void Wrote(const QString& ARelative);
    // Flushes every file system a file was staged on; false with errno set when one reports an error.
    bool Sync();
    // Syncs every folder below the target and the target's own folder, so that the names made in them
    // are on the disk; false with errno set when one reports an error.
    bool SyncFolders();
    // Removes the folders made here, the deepest first, where they stayed empty.
    void RemoveMade();

private:
    struct TState {
        bool Listed = false;
        QSet<QString> Names;
        QHash<QString, QString> Folded; // case-folded name -> the name
        TFd Fd;
        std::list<QString>::iterator Use; // its place among the open ones, when open
        dev_t Device = 0;
    };
    struct THash {
        std::size_t operator()(const QString& AText) const { return qHash(AText); }
    };

    TState& State(const QString& ARelative) { return FStates[ARelative]; }
    void Touch(TState& AState);
    TFd OpenBelow(const QString& ARelative, bool ACreate);
    void List(const QString& ARelative, TState& AState);
    static void AddName(TState& AState, const QString& AName);
    QString Find(const QString& ARelative, const QString& AName);

    QString FRoot;
    std::size_t FMaxOpen;
    std::unordered_map<QString, TState, THash> FStates;
    std::list<QString> FOpen; // most recently used first; the target is not among them
    std::vector<QString> FMade;
    QHash<dev_t, QString> FWritten; // a folder of each file system written to
};
