#pragma once

#include "foundation/core/versiyon_rec.h"
#include "foundation/net/download_thread.h"

#include <QString>

// What the kept package is good for. Every kept package is checked with the server before it is used;
// the state says what may be done with it when the server cannot be asked.
enum class TPackageState {
    Fetching, // being downloaded (a partial file may lie beside it)
    Fresh,    // the server's file when it was fetched or last checked, and nothing has run from it since
    Worked,   // its setup installed, or it was copied
    Failed,   // its setup failed, or was started and never said it installed: run again only once the
              // server says it still offers this file
    Started   // the installer's own setup was started from it and may still need it
};

// A setup package kept in its application's folder below Temp for the next walk, with its side files: the
// partial download (".down", ".downinfo") and ".version", which says the version the package was fetched
// for, what identified the server's file then, and its state. A side file written by an older run holds
// the version alone, or a state that cannot tell a failed setup from one that worked ("used"); such a
// package counts as failed. A side file that cannot be written (a full disk) is
// removed: the package is then of no known version and fetched again.
class TKeptPackage {
public:
    explicit TKeptPackage(const QString& AFile);

    const QString& File() const { return FFile; }
    bool Exists() const;
    bool IsFor(const TVersiyonRec& AVersion) const;
    TPackageState State() const { return FState; }
    // What identified the server's file when it was fetched.
    const TServerFile& Server() const { return FServer; }

    // A download for AVersion begins: the partial file is known to be of that version.
    void Begin(const TVersiyonRec& AVersion);
    // The download completed with the server's file AServer.
    void Fetched(const TServerFile& AServer);
    void SetState(TPackageState AState);
    // The package and its side files go.
    void Remove();

    // The installer's own setups started by an earlier run have ended (this run is their result): their
    // plain packages go. ATemp is the installer's Temp folder.
    static void RemoveStartedSelfUpdates(const QString& ATemp);

private:
    void Read();
    void Write() const;

    QString FFile;
    QString FVersion;
    TServerFile FServer;
    TPackageState FState = TPackageState::Failed;
};
