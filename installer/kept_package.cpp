/*
 * Keeps a ".version" side file beside a kept setup package. The constructor reads it once. Begin,
 * Fetched and SetState each change the fields and rewrite the whole file through SaveFileAtomic.
 * Remove deletes the package with every side file and resets the fields without writing.
 * RemoveStartedSelfUpdates builds one object per side file found under Temp.
 */
#include "installer/kept_package.h"

#include "platform/atomic_file.h"
#include "platform/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString SideSuffix = QStringLiteral(".version");

// Read looks up a state by exact name and Write looks up a name by state. A name missing from the
// table, such as the older "used", leaves FState at its default Failed.
struct TStateName {
    TPackageState State;
    QLatin1String Name;
};
// "used", written by older runs for every package whose setup ran, is read as failed.
constexpr TStateName StateNames[] = {{TPackageState::Fetching, QLatin1String("fetching")},
                                     {TPackageState::Fresh, QLatin1String("fresh")},
                                     {TPackageState::Worked, QLatin1String("worked")},
                                     {TPackageState::Failed, QLatin1String("failed")},
                                     {TPackageState::Started, QLatin1String("started")}};

// A validator written alone by an older run: an ETag is quoted, a Last-Modified date is not.
void TakeOlderValidator(TServerFile& AServer) {
    // When the side file already had "etag" or "modified" lines, those are kept. Only a lone older
    // "validator" line is sorted into one of them.
    if (!AServer.ETag.isEmpty() || !AServer.LastModified.isEmpty())
        return;
    if (AServer.Validator.startsWith(u'"'))
        AServer.ETag = AServer.Validator;
    else
        AServer.LastModified = AServer.Validator;
}

// This text is what Write puts on the first line and what IsFor compares it with.
QString VersionKey(const TVersiyonRec& AVersion) {
    return AVersion.FormatText(QString());
}

} // namespace

TKeptPackage::TKeptPackage(const QString& AFile) : FFile(AFile) {
    Read();
}

bool TKeptPackage::Exists() const {
    return QFileInfo(FFile).isFile();
}

bool TKeptPackage::IsFor(const TVersiyonRec& AVersion) const {
    // An empty FVersion (no side file, or after Remove) matches no version, so such a package is
    // never taken as fetched for the asked version.
    return !FVersion.isEmpty() && FVersion == VersionKey(AVersion);
}

void TKeptPackage::Begin(const TVersiyonRec& AVersion) {
    FVersion = VersionKey(AVersion);
    // The side file is written before the download, so a run stopped midway finds Fetching rather
    // than an earlier Fresh.
    FState = TPackageState::Fetching;
    Write();
}

void TKeptPackage::Fetched(const TServerFile& AServer) {
    FServer = AServer;
    FState = TPackageState::Fresh;
    Write();
}

void TKeptPackage::SetState(TPackageState AState) {
    FState = AState;
    Write();
}

void TKeptPackage::Remove() {
    // Removing a file that is not there simply fails, so a package without partial files is
    // handled the same way.
    for (const QString& suffix :
         {QString(), QStringLiteral(".down"), QStringLiteral(".downinfo"), SideSuffix})
        QFile::remove(FFile + suffix);
    FVersion.clear();
    FServer = {};
    // This leaves the same values as an object built for a file that has no side file: no version
    // and Failed.
    FState = TPackageState::Failed;
}

// The first line is the version, as older runs wrote it; "name=value" lines follow.
void TKeptPackage::Read() {
    QFile file(FFile + SideSuffix);
    // When there is no side file, the defaults remain: no version, no server data and Failed.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // An older side file holds only this line, so the loop below finds nothing and the state stays
    // Failed.
    FVersion = lines.value(0).trimmed();
    for (const QString& line : lines.mid(1)) {
        const QString name = line.section(u'=', 0, 0).trimmed();
        // Everything after the first "=" is kept, so "etag=\"a=b\"" gives the value "\"a=b\"".
        const QString value = line.section(u'=', 1).trimmed();
        if (name == QLatin1String("validator"))
            FServer.Validator = value;
        else if (name == QLatin1String("size"))
            FServer.Size = value.toLongLong();
        else if (name == QLatin1String("etag"))
            FServer.ETag = value;
        else if (name == QLatin1String("modified"))
            FServer.LastModified = value;
        else if (name == QLatin1String("state"))
            for (const TStateName& state : StateNames)
                if (value == state.Name)
                    FState = state.State;
    }
    TakeOlderValidator(FServer);
}

void TKeptPackage::Write() const {
    QString text = FVersion + u'\n';
    if (!FServer.Validator.isEmpty())
        text += QStringLiteral("validator=%1\n").arg(FServer.Validator);
    if (FServer.Size > 0)
        text += QStringLiteral("size=%1\n").arg(FServer.Size);
    if (!FServer.ETag.isEmpty())
        text += QStringLiteral("etag=%1\n").arg(FServer.ETag);
    if (!FServer.LastModified.isEmpty())
        text += QStringLiteral("modified=%1\n").arg(FServer.LastModified);
    for (const TStateName& state : StateNames)
        if (state.State == FState)
            text += QStringLiteral("state=%1\n").arg(state.Name);
    try {
        SaveFileAtomic(FFile + SideSuffix, text.toUtf8());
    } catch (const Exception&) {
        // Without its side file (a full disk) the package is of no known version: the next walk fetches it
        // again rather than trust a state that was not written.
        QFile::remove(FFile + SideSuffix);
    }
}

// Scans one level of real subfolders of Temp, skipping symbolic links. Each "*.version" file found
// there stands for one package. For example, "Temp/QVX/setup.exe.version" gives the package
// "Temp/QVX/setup.exe". Only packages in the Started state are removed.
void TKeptPackage::RemoveStartedSelfUpdates(const QString& ATemp) {
    if (ATemp.isEmpty())
        return;
    for (const QFileInfo& folder :
         QDir(ATemp).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        for (const QFileInfo& side :
             QDir(folder.filePath()).entryInfoList({QLatin1Char('*') + SideSuffix}, QDir::Files)) {
            TKeptPackage package(side.filePath().chopped(SideSuffix.size()));
            if (package.State() == TPackageState::Started)
                package.Remove();
        }
}
