#pragma once

#include "installer/app_info.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;
class TAppPanel;

// The ordered list of applications the main window shows, with the install walk over their panels.
// Refers to the records of the global list; never the global list itself.
class TInstallerList : public TAppInfoList {
public:
    TInstallerList() : TAppInfoList(false) {}

    uint16_t FTotalDownload = 0; // packages copied in download-only mode during the current walk
    uint16_t FTotalInstall = 0;  // setup programs run during the current walk
    QString DownloadFolder;      // download-only target, with a trailing "/"
    bool Iptal = false;          // cancel request, read by the walk and the running download

    bool IndirmeModu() const { return FDownloadMode; }
    // Stores the mode and hands it to every panel; refused (false) while a walk runs, whose panels keep
    // the mode it started with.
    bool SetIndirmeModu(bool AValue);
    bool Walking() const { return FWalking; }

    // Where the panel's download-only copy goes in the walk's folder: under the package's own name, or,
    // when another application's package has the same name, with the application's code in it
    // ("setup (STK).zip"), so that no copy of the walk replaces another.
    QString CopyTarget(const TAppPanel& APanel) const;
    // A copy of the walk is complete.
    void NoteCopied(const QString& ATarget);

    // Rebuilds one panel per entry under AOwner (a record listed twice keeps its last place).
    void LoadPanel(QWidget* AOwner);
    // Shows the panels whose application name contains the trimmed text, ignoring case.
    void Arama(const QString& AStr);
    // Carries out every ticked panel in list order and reports the outcome: the failures and files of
    // this walk alone.
    void StartInstall();
    // Frees every panel of the list.
    void _Clear();

private:
    // The records to walk, each once, in the order of their panels.
    std::vector<TAppInfoRef> WalkOrder() const;
    // The walk's closing message: the failures by name when there were any, else what was done.
    // ADiskFull: the walk stopped there.
    void ReportOutcome(const QStringList& AFailures, bool ADiskFull) const;
    // The files the walk's copies wrote, as the closing message lists them; empty without any.
    QString CopiedText() const;

    bool FDownloadMode = false;
    bool FWalking = false;
    QStringList FCopied; // the files the walk's download-only copies wrote
};

// The one install list of the run.
TInstallerList& InstallerList();

// Fills the install list with the application codes and loads the offered versions: from the
// control-panel server on a client installation, from the customer web service otherwise.
bool LoadAppList();

// The file name a URL or setupfiles.json key names: the part after the last "/" or "\", without query
// or fragment. Empty for names that would not stay inside a folder ("", ".", "..").
QString SafeFileName(const QString& AUrl);
