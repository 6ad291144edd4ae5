// The installer's entry: start-up and shut-down in the order the suite's programs follow.
#include "foundation/core/cache.h"
#include "foundation/core/cipher_keys.h"
#include "foundation/core/utils_log.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/ana_form.h"
#include "installer/brivan_app.h"
#include "installer/sabitler.h"
#include "platform/exe_path.h"
#include "platform/safe_call.h"

#include <QApplication>

namespace {

// Before the main window exists errors go to a plain box.
void ShowStartupError(const QString& message) { ShowMessageBox(message, QStringLiteral("Hata"), MB_OK); }

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
