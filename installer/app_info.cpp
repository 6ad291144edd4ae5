/*
 * Keeps one TAppInfo record per product code in a global list that is never freed. Records are
 * made only through TAppInfo::News, which reads names, folder, exe name and release and minimum
 * versions from the product table. It then registers the record and reads the installed version.
 * That version comes from the program's ProductVersion, or for Velmora from its uninstall registry
 * entry. Web versions gathered by AddVersions are kept newest first. GetText and GetVersion map
 * indices to the derived names, paths and versions. TAppInfoList finds records by code prefix, exe
 * name or setup name. Every record is created in the global list, and other lists only keep their
 * own references.
 */
#include "installer/app_info.h"

#include "foundation/core/rec_folder.h"
#include "foundation/core/utils_version.h"
#include "foundation/widgets/file_search.h"
#include "installer/product_table.h"
#include "platform/exception.h"
#include "platform/exe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Velmora is detected through its uninstall registry entry rather than through a program file.
const QString kVelmoraCode = QStringLiteral("JYT");
const QString kVelmoraUninstall = QStringLiteral("Korventa Brivan Velmora 9_is1");

// An empty root means the folder TRecFolder gives for index 1 is used instead.
QString& SuiteRootSetting() {
    static QString root;
    return root;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Without a global translator the text is returned unchanged.
QString TranslateText(const QString& text) {
    ITranslate* translator = GlobalTranslate();
    return translator ? translator->Translate(text) : text;
}

// Reinterprets the stored unsigned version number as signed for the comparisons below.
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

QString SuiteRootFolder() {
    const QString& root = SuiteRootSetting();
    return root.isEmpty() ? TRecFolder().Get(1) : root;
}

// A non-empty folder is stored with a trailing '/'; an empty one restores the default root.
void SetSuiteRootFolder(const QString& AFolder) { SuiteRootSetting() = AFolder.isEmpty() ? AFolder : WithSlash(AFolder); }

QString SelfExeBaseName() { return QFileInfo(ApplicationExeName()).completeBaseName(); }

// ---- TAppInfo

TAppInfoRef TAppInfo::News(const QString& ACode, uint8_t ABrivanVersion) {
    // An existing record is returned as is. A code missing from the product table gives nullptr.
    // The record joins the global list before AfterConstruction, so Refresh already finds it
    // there.
    TAppInfoList& global = TAppInfoList::Global();
    if (TAppInfoRef found = global.Find(ACode))
        return found;
    if (!ProductCodes().contains(ACode, Qt::CaseInsensitive))
        return nullptr;
    auto record = std::make_shared<TAppInfo>(ACode, ABrivanVersion);
    bool listed = false;
    for (const TAppInfoRef& entry : global.List)
        listed |= entry->__Code == record->__Code;
    if (!listed)
        global.List.push_back(record);
    record->AfterConstruction();
    return record;
}

// An unknown code leaves the names and versions empty. The exe name gets the Brivan version as a
// suffix unless it is 9: base "abc" with version 8 gives "abc8", and with 9 stays "abc".
TAppInfo::TAppInfo(const QString& ACode, uint8_t ABrivanVersion) : FBrivanVersion(ABrivanVersion) {
    __Code = ACode.toUpper();
    if (const TProductRow* row = FindProductRow(ACode)) {
        __FolderName = row->FolderName;
        __ExeName = row->ExeBase.isEmpty() || ABrivanVersion == 9 ? row->ExeBase
                                                                   : row->ExeBase + QString::number(ABrivanVersion);
        __NameOrg = row->Name;
        FvRelease.Create(row->Release, QString());
        FvMin.Create(row->Minimum, QString());
    }
}

// Drops web, control-panel and installed versions, then reads the installed one again.
void TAppInfo::AfterConstruction() {
    FvWeb.Clear();
    FvKP.Clear();
    FvInstalled.Clear();
    Refresh();
}

// The running program's record takes the running exe's name. For PNX, every product code is added
// to the global list before the versions are read again.
void TAppInfo::SetIsSelf(bool AValue) {
    FIsSelf = AValue;
    if (!AValue)
        return;
    __ExeName = SelfExeBaseName();
    if (__Code == QLatin1String("PNX"))
        TAppInfoList::Global().AddAll();
    AfterConstruction();
}

// Index 8 is the suite root plus the folder name and '/'; index 10 joins that folder with the exe
// name. Index 11 lower-cases the code, so "QVX" gives "qvxsetup.exe", and index 12 places that
// name under the root's Setup folder.
QString TAppInfo::GetText(int AIndex) const {
    switch (AIndex) {
    case 0:
        return QStringLiteral("Korventa");
    case 1:
        return QStringLiteral("Brivan");
    case 2:
        return __Code + QString::number(FBrivanVersion);
    case 3:
        return TranslateText(__NameOrg);
    case 4:
        return SoftwareGroup() + QLatin1Char(' ') + Name();
    case 5:
        return Company() + QLatin1Char(' ') + NameApp();
    case 6:
        return NameApp() + QLatin1Char(' ') + FvRelease.ToText();
    case 7:
        return Company() + QLatin1Char(' ') + VersionApp();
    case 8:
        return SuiteRootFolder() + __FolderName + QLatin1Char('/');
    case 9:
        return __ExeName + QStringLiteral(".exe");
    case 10:
        return AppFolder() + ExeName();
    case 11:
        return __Code.toLower() + QStringLiteral("setup.exe");
    case 12:
        return SuiteRootFolder() + QStringLiteral("Setup/") + SetupName();
    default:
        return QString();
    }
}

// Index -1 is the newest known web version (AllVersions is kept newest first) or else the release.
// The running program reports its release as installed. Index 4 is the installed version when it
// reaches the minimum, otherwise the minimum; any other index throws.
const TVersiyonRec& TAppInfo::GetVersion(int AIndex) const {
    switch (AIndex) {
    case -1:
        return AllVersions.empty() ? FvRelease : *AllVersions.front();
    case 0:
        return FvRelease;
    case 1:
        return FIsSelf ? FvRelease : FvInstalled;
    case 2:
        return FvWeb;
    case 3:
        return FvKP;
    case 4:
        return IsInstall() && FvInstalled.FVersiyonInt >= FvMin.FVersiyonInt ? vInstalled() : FvMin;
    default:
        throw Exception(QStringLiteral("Argument out of range"));
    }
}

bool TAppInfo::IsCode(const QString& ACode) const { return __Code.compare(ACode, Qt::CaseInsensitive) == 0; }

// The running program always counts as installed; others count as installed when their exe file
// exists.
bool TAppInfo::IsInstall() const {
    if (__Code == kVelmoraCode)
        return !TUtils::ExeVersionRegistry(kVelmoraUninstall).isEmpty();
    return FIsSelf || QFileInfo::exists(ExeFile());
}

// Returns true only when an installed exe yields a non-zero ProductVersion. Without an exe name,
// only Velmora can get a version, and it comes from the registry.
bool TAppInfo::Refresh() {
    if (__ExeName.isEmpty()) {
        FvInstalled.Clear();
        if (__Code == kVelmoraCode) {
            const QString version = TUtils::ExeVersionRegistry(kVelmoraUninstall);
            if (!version.isEmpty())
                FvInstalled.Parse(version);
        }
        return false;
    }
    if (IsInstall()) {
        FvInstalled.Clear();
        FvInstalled.Parse(TUtils::ExeVersion(ExeFile(), QStringLiteral("ProductVersion")));
        return FvInstalled.FVersiyonInt != 0;
    }
    // A program file that has gone leaves no installed version behind.
    FvInstalled.Clear();
    TAppInfoRef self;
    for (const TAppInfoRef& entry : TAppInfoList::Global().List)
        if (entry->FIsSelf)
            self = entry;
    // When the running program is QVX, the first of name9.exe, name8.exe and name7.exe found in
    // the program folder supplies the version. If none exists, IsInstallOldVersion ends false.
    if (self && self->__Code == QLatin1String("QVX")) {
        for (int n : {9, 8, 7}) {
            const QString oldExe = AppFolder() + __ExeName + QString::number(n) + QStringLiteral(".exe");
            IsInstallOldVersion = QFileInfo::exists(oldExe);
            if (IsInstallOldVersion) {
                FvInstalled.Parse(TUtils::ExeVersion(oldExe, QStringLiteral("ProductVersion")));
                break;
            }
        }
    }
    return false;
}

// The translated name is computed once and then kept.
TAppInfo& TAppInfo::TranslateApp() {
    if (__NameTranslate.isEmpty())
        __NameTranslate = TranslateText(__NameOrg);
    return *this;
}

// Keeps AllVersions newest first: from [30, 20, 10], adding 25 stops at 30 and inserts at position
// 1. Adding 40 goes to the front and adding 5 to the end. A version already present only gets the
// URL if it had none.
void TAppInfo::AddVersions(const QString& AVersion, const QString& AURL) {
    auto added = std::make_shared<TVersiyonRec>();
    added->Parse(AVersion);
    added->FURL = AURL;
    size_t position = 0;
    for (size_t i = AllVersions.size(); i-- > 0;) {
        TVersiyonRec& entry = *AllVersions[i];
        if (entry.FVersiyonInt == added->FVersiyonInt) {
            if (entry.FURL.isEmpty())
                entry.FURL = AURL;
            return;
        }
        if (entry.FVersiyonInt > added->FVersiyonInt) {
            position = i + 1;
            break;
        }
    }
    AllVersions.insert(AllVersions.begin() + static_cast<std::ptrdiff_t>(position), added);
}

// The web versions are loaded once, the first time any record needs them.
bool TAppInfo::IsLastVersiyon() {
    TAppInfoList& global = TAppInfoList::Global();
    if (!global.IsLoadLastVersions())
        global.LoadWebLastVersiyon();
    return vInstalled().FVersiyonInt >= vWeb().FVersiyonInt;
}

// Returns 0 when no version is known. Returns -1 below the minimum and 1 above the maximum; a zero
// bound is not checked.
int8_t TAppInfo::IsUsable(const TVersiyonRec* AVersions) const {
    int32_t v;
    if (AVersions)
        v = Signed(AVersions->FVersiyonInt);
    else if (FvInstalled.FVersiyonInt != 0)
        v = Signed(vInstalled().FVersiyonInt);
    else
        return 0;
    if (vMin().FVersiyonInt != 0 && v < Signed(vMin().FVersiyonInt))
        return -1;
    if (vMax().FVersiyonInt != 0 && v > Signed(vMax().FVersiyonInt))
        return 1;
    return 0;
}

// Reads the installed version again first. Checks the given version, else the installed one, else
// the release. Returns -1 below the minimum, -2 above the maximum, 0 for exactly the release and 1
// for any other version in range.
int16_t TAppInfo::CheckVersiyon(const TVersiyonRec* AVersions) {
    Refresh();
    int32_t v;
    if (AVersions)
        v = Signed(AVersions->FVersiyonInt);
    else if (IsInstall())
        v = Signed(vInstalled().FVersiyonInt);
    else
        v = Signed(vRelease().FVersiyonInt);
    if (v < Signed(vMin().FVersiyonInt))
        return -1;
    if (v > Signed(vMax().FVersiyonInt))
        return -2;
    return v == Signed(vRelease().FVersiyonInt) ? 0 : 1;
}

// ---- TAppInfoList

TAppInfoList::TAppInfoList(bool AIsGlobal) : IsGlobal(AIsGlobal) {}

TAppInfoList& TAppInfoList::Global() {
    static TAppInfoList* global = new TAppInfoList(true); // records outlive every other list
    return *global;
}

// Adds codes from index 0 up to and including AHigh, stopping at the end of the list; always
// returns true.
bool TAppInfoList::Add(const QStringList& ACodes, int AHigh) {
    for (int i = 0; i <= AHigh && i < ACodes.size(); ++i)
        AddOrGet(ACodes[i]);
    return true;
}

// Always fills the global list, whichever list it is called on.
void TAppInfoList::AddAll() { Global().Add(ProductCodes(), static_cast<int>(ProductCodes().size()) - 1); }

// News has already put the record into the global list, so only other lists add their own
// reference here.
TAppInfoRef TAppInfoList::AddOrGet(const QString& ACode) {
    if (TAppInfoRef found = Find(ACode))
        return found;
    TAppInfoRef record = TAppInfo::News(ACode, 9);
    if (record && !IsGlobal)
        List.push_back(record);
    return record;
}

// Only the first three characters are compared, so "QVX9" finds the "QVX" record; the match is
// case-sensitive.
TAppInfoRef TAppInfoList::Find(const QString& ACode) const {
    const QString key = ACode.left(3);
    for (const TAppInfoRef& entry : List)
        if (entry->_Code() == key)
            return entry;
    return nullptr;
}

// A path such as "C:\x\abc9.exe" is reduced to "abc9.exe" and then "abc.exe" before a
// case-insensitive match on exe names.
TAppInfoRef TAppInfoList::FindExe(const QString& AExeName) const {
    QString name = QFileInfo(QString(AExeName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    name.replace(QStringLiteral("9.exe"), QStringLiteral(".exe"), Qt::CaseInsensitive);
    for (const TAppInfoRef& entry : List)
        if (entry->ExeName().compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return nullptr;
}

// "QVX9Setup.exe" becomes "qvx9setup", then "qvxsetup", and is matched as "qvxsetup.exe".
TAppInfoRef TAppInfoList::FindSetup(const QString& ASetupName) const {
    QString name = QFileInfo(QString(ASetupName).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName().toLower();
    name.replace(QStringLiteral("9setup"), QStringLiteral("setup"));
    name += QStringLiteral(".exe");
    for (const TAppInfoRef& entry : List)
        if (entry->SetupName().compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return nullptr;
}

// The version always goes to the global record, whichever list is called; returning this list
// allows chained calls.
TAppInfoList& TAppInfoList::AddVersions(const QString& AKod, const QString& AVersion, const QString& AURL) {
    if (TAppInfoRef record = Global().AddOrGet(AKod))
        record->AddVersions(AVersion, AURL);
    return *this;
}
