#pragma once

#include "foundation/core/abstract_lockable.h"
#include "foundation/core/versiyon_rec.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TAppInfo;
class TAppInfoList;
using TAppInfoRef = std::shared_ptr<TAppInfo>;

// What the installer knows of one suite application: its product-table row, the installed version
// found on this machine and the versions offered by the web service and the control-panel server.
// Records register themselves in the global list and live until the process ends.
class TAppInfo : public TAbstractLockable {
public:
    // The record of a code from the global list; a new one for a table code; null for other codes.
    static TAppInfoRef News(const QString& ACode, uint8_t ABrivanVersion = 9);

    TAppInfo(const QString& ACode, uint8_t ABrivanVersion);

    uint8_t FBrivanVersion = 9;
    TVersiyonRec FvRelease, FvWeb, FvKP, FvInstalled, FvMin;
    std::vector<PVersiyonRec> AllVersions; // newest first, no two with the same integer
    bool IsInstallOldVersion = false;

    const QString& _NameTranslate() const { return __NameTranslate; }
    const QString& _Code() const { return __Code; }
    const QString& _FolderName() const { return __FolderName; }
    const QString& _ExeName() const { return __ExeName; }
    const QString& _NameOrg() const { return __NameOrg; }

    // The panel that shows this application, or null.
    QObject* TempObject() const { return FTempObject; }
    void SetTempObject(QObject* APanel) { FTempObject = APanel; }

    bool IsSelf() const { return FIsSelf; }
    void SetIsSelf(bool AValue);

    // Text properties by index (0 Company ... 12 SetupFile).
    QString GetText(int AIndex) const;
    QString Company() const { return GetText(0); }
    QString SoftwareGroup() const { return GetText(1); }
    QString Code() const { return GetText(2); }
    QString Name() const { return GetText(3); }
    QString NameApp() const { return GetText(4); }
    QString NameFull() const { return GetText(5); }
    QString VersionApp() const { return GetText(6); }
    QString VersionFull() const { return GetText(7); }
    QString AppFolder() const { return GetText(8); }
    QString ExeName() const { return GetText(9); }
    QString ExeFile() const { return GetText(10); }
    QString SetupName() const { return GetText(11); }
    QString SetupFile() const { return GetText(12); }

    // Version properties by index (-1 vMax ... 4 vMin).
    const TVersiyonRec& GetVersion(int AIndex) const;
    const TVersiyonRec& vMax() const { return GetVersion(-1); }
    const TVersiyonRec& vRelease() const { return GetVersion(0); }
    const TVersiyonRec& vInstalled() const { return GetVersion(1); }
    const TVersiyonRec& vWeb() const { return GetVersion(2); }
    const TVersiyonRec& vKpSetup() const { return GetVersion(3); }
    const TVersiyonRec& vMin() const { return GetVersion(4); }

    bool IsCode(const QString& ACode) const;
    bool IsInstall() const;
    bool Refresh();
    TAppInfo& TranslateApp();
    void AddVersions(const QString& AVersion, const QString& AURL);
    bool IsLastVersiyon();
    int8_t IsUsable(const TVersiyonRec* AVersions = nullptr) const;
    int16_t CheckVersiyon(const TVersiyonRec* AVersions = nullptr);
    int16_t Update(bool AfterRun);

private:
    void AfterConstruction();

    QString __NameTranslate, __Code, __FolderName, __ExeName, __NameOrg;
    QPointer<QObject> FTempObject;
    bool FIsSelf = false;
};

// A list of application records; the global one holds every record ever made, the others refer to
// the same records. Records are never owned by a list.
class TAppInfoList : public TAbstractLockable {
public:
    explicit TAppInfoList(bool AIsGlobal = false);

    static TAppInfoList& Global();

    bool IsGlobal = false;
    std::vector<TAppInfoRef> List; // insertion order, duplicates allowed

    bool IsLoadLastVersions() const { return FIsLoadLastVersions; }
    void SetIsLoadLastVersions(bool AValue) { FIsLoadLastVersions = AValue; }

    bool Add(const QStringList& ACodes, int AHigh);
    void AddAll();
    TAppInfoRef AddOrGet(const QString& ACode);
    TAppInfoRef Find(const QString& ACode) const;
    TAppInfoRef FindExe(const QString& AExeName) const;
    TAppInfoRef FindSetup(const QString& ASetupName) const;
    TAppInfoList& AddVersions(const QString& AKod, const QString& AVersion, const QString& AURL);
    int Count() const { return static_cast<int>(List.size()); }

    // One property per product code, e.g. _QVX, and the control-panel record.
    TAppInfoRef ByCode(const QString& ACode) { return AddOrGet(ACode); }
    TAppInfoRef _KP() { return AddOrGet(QStringLiteral("PNX")); }

    // Both fetch on a worker while the GUI thread keeps pumping; TBrivanApi::CancelCalls (the window's
    // close) ends the wait of either.
    bool LoadKPVersiyon(const QString& KPAdres);
    bool LoadWebLastVersiyon();

private:
    bool FIsLoadLastVersions = false;
};

// The suite's root folder ("Korventa\Brivan9" on the chosen drive). Application folders and the
// setup folder lie under it.
QString SuiteRootFolder();
void SetSuiteRootFolder(const QString& AFolder);

// The running program's name without folder and extension.
QString SelfExeBaseName();
