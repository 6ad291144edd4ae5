#pragma once

#include "installer/app_info.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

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
    // Stores the mode and hands it to every panel.
    void SetIndirmeModu(bool AValue);

    // Rebuilds one panel per entry under AOwner (a record listed twice keeps its last place).
    void LoadPanel(QWidget* AOwner);
    // Shows the panels whose application name contains the trimmed text, ignoring case.
    void Arama(const QString& AStr);
    // Carries out every ticked panel in list order and reports the outcome.
    void StartInstall();
    // Frees every panel of the list.
    void _Clear();

private:
    // The records to walk, each once, in the order of their panels.
    std::vector<TAppInfoRef> WalkOrder() const;
    // The walk's closing message: the failures by name when there were any, else what was done.
    // ADiskFull: the walk stopped there.
    void ReportOutcome(const QStringList& AFailures, bool ADiskFull) const;

    bool FDownloadMode = false;
};

// The one install list of the run.
TInstallerList& InstallerList();

// Fills the install list with the application codes and loads the offered versions: from the
// control-panel server on a client installation, from the customer web service otherwise.
bool LoadAppList();

// The file name a URL or setupfiles.json key names: the part after the last "/" or "\", without query
// or fragment. Empty for names that would not stay inside a folder ("", ".", "..").
QString SafeFileName(const QString& AUrl);
