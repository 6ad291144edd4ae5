/*
 * Keeps one process-wide application object, created by SetDefaultApp and handed out by Instance
 * through a function-local shared pointer. SetDefaultApp builds the object from the catalogue
 * record of a code, marks that record as the running program and compares its release version with
 * the executable's. The index-based accessors serve the application-services interface, and
 * objects are kept in the global object cache.
 */
#include "installer/brivan_app.h"

#include "foundation/core/cache.h"
#include "foundation/core/utils_environment.h"
#include "foundation/core/utils_version.h"
#include "foundation/widgets/file_search.h"
#include "platform/exe_path.h"


namespace {

// Function-local static, so it is created on first use; it stays empty until SetDefaultApp runs.
std::shared_ptr<TBrivanApp>& HeldApp() {
    static std::shared_ptr<TBrivanApp> app;
    return app;
}

// Cache key of an object index, e.g. 2 gives "_sys2".
QString ObjectKey(int index) { return QStringLiteral("_sys") + QString::number(index); }

} // namespace

TBrivanApp::TBrivanApp(const QString& ACode, uint8_t ABrivanVersion)
    : FBrivanVersion(ABrivanVersion), FSelf(TAppInfo::News(ACode, 9)) {
    // FSelf is null for a code with no catalogue record, and then the title is left as it is.
    if (FSelf)
        TUtils::SetApplicationTitle(FSelf->NameFull());
}

std::shared_ptr<TBrivanApp> TBrivanApp::SetDefaultApp(const QString& ACode, QString* ASurum, uint8_t ABrivanVersion) {
    auto app = std::make_shared<TBrivanApp>(ACode, ABrivanVersion);
    // The object is held before the checks below, so Instance returns it even when a check then
    // raises.
    HeldApp() = app;
    if (!app->FSelf)
        throw Exception(QStringLiteral("Bilinmeyen uygulama kodu: %1").arg(ACode));
    app->FSelf->SetIsSelf(true);
    if (!BuildMatches(*app->FSelf, ApplicationExeName()))
        throw EBuildMismatch();
    if (ASurum)
        *ASurum = app->FSelf->vRelease().ToText();
    return app;
}

std::shared_ptr<TBrivanApp> TBrivanApp::Instance() {
    return HeldApp();
}

bool TBrivanApp::BuildMatches(const TAppInfo& ASelf, const QString& AExeFile) {
    // CompareText giving 0 means the executable's ProductVersion resource matches the record's
    // release.
    return ASelf.vRelease().CompareText(TUtils::ExeVersion(AExeFile, QStringLiteral("ProductVersion"))) == 0;
}

void TBrivanApp::GetValue(int AIndex, QVariant& AValue) {
    TReadLock lock(*this);
    // Only index 0 answers; any other index leaves AValue untouched.
    if (AIndex == 0)
        AValue = FBrivanVersion;
}

// Takes the write lock and stores nothing, whatever the index.
void TBrivanApp::SetValue(int, const QVariant&) { TWriteLock lock(*this); }

TObject* TBrivanApp::GetObject(int AIndex) const { return GlobalCacheObject()->Get(ObjectKey(AIndex), nullptr); }

void TBrivanApp::SetObject(int AIndex, TObject* AObject) {
    GlobalCacheObject()->AddOrSet(ObjectKey(AIndex), AObject);
    // Replacing object 0 zeroes FServerTimeLastUpdate.
    if (AIndex == 0)
        FServerTimeLastUpdate = 0;
    // Replacing object 2 makes the running program's record translate itself again.
    if (AIndex == 2 && FSelf)
        FSelf->TranslateApp();
}

QString TBrivanApp::Translate(const QString& AText) {
    ITranslate* translator = GlobalTranslate();
    // Without a global translator the text comes back unchanged.
    return translator ? translator->Translate(AText) : AText;
}
