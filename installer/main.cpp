// The installer's entry: start-up and shut-down in the order the suite's programs follow.
#include "data/debug_trace_channel.h"
#include "foundation/core/cache.h"
#include "foundation/core/cipher_keys.h"
#include "foundation/core/utils_log.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/ana_form.h"
#include "installer/brivan_app.h"
#include "installer/instance_lock.h"
#include "installer/sabitler.h"
#include "platform/exe_path.h"
#include "platform/safe_call.h"

#include <QApplication>
#include <QSettings>
#include <memory>
#include <optional>

namespace {

// Before the main window exists errors go to a plain box.
void ShowStartupError(const QString& message) {
    ShowMessageBox(message, QStringLiteral("Hata"), MB_OK);
}

// The debug-trace channel lives as long as the program, silent until a viewer of the same user switches it
// on; a program that cannot listen runs on without it.
std::unique_ptr<TQzDebugTraceChannel> StartDebugTraceChannel() {
    try {
        return std::make_unique<TQzDebugTraceChannel>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // A second installer on the folder leaves before it reads or writes anything there.
    std::optional<TInstanceLock> instanceLock;
    try {
        instanceLock.emplace(ApplicationExeFolder());
    } catch (const Exception& e) {
        ShowMessageBox(e.Message(), QStringLiteral("Bilgi"), MB_OK);
        return 1;
    }
    const auto traceChannel = StartDebugTraceChannel();
    TCipherKeys::SetSettingsFile(ApplicationExeFolder() + QStringLiteral("settings.ini"));
    SetApplicationErrorHandler(ShowStartupError);

    // The settings cache is created on first use and read from its file once more.
    SafeCall([] { GlobalCacheVariant()->LoadFile(); });

    int result = 1;
    QString surum;
    try {
        TBrivanApp::SetDefaultApp(QStringLiteral("QVX"), &surum, 9);
        TAnaFormF mainForm;
        // The library's failures are logged where its other components log theirs.
        TUtils::SetErrorLogFile(mainForm.QzGenel->IniDizini() + QStringLiteral("Error.Log"));
        // Qt's own settings (the folder picker remembers its last folder) stay in the installer's settings
        // folder too, not in the user's ~/.config.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, mainForm.QzGenel->IniDizini());
        mainForm.show();
        result = QApplication::exec();
    } catch (const EBuildMismatch& e) {
        ShowMessageBox(e.Message(), QStringLiteral("Bilgi"), MB_OK);
    } catch (const std::exception& e) {
        ShowStartupError(ExceptionMessage(e));
    }

    ReleaseSabitler();
    ReleaseGlobalCaches(); // the settings cache writes its file
    return result;
}
