/*
 * Turns an exception no caller can catch into a logged message and an application error shown on
 * the GUI thread, queued there when raised on another thread. An EAbort is dropped without a word,
 * a non-standard exception becomes "Unknown error", and a non-empty where is put before the text
 * with ": ".
 */
#include "data/db/unheard_errors.h"

#include "foundation/core/utils_log.h"
#include "platform/exception.h"
#include "platform/gui_thread.h"
#include "platform/safe_call.h"

void ReportUnheardError(const QString& where, std::exception_ptr error) {
    try {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
            return; // the silent abort says nothing
        } catch (const std::exception& e) {
            text = ExceptionMessage(e);
        } catch (...) {
            text = QStringLiteral("Unknown error");
        }
        const QString message = where.isEmpty() ? text : where + QStringLiteral(": ") + text;
        TUtils::LogError(message);
        if (IsGuiThread())
            ShowApplicationError(message);
        else
            PostToGuiThread([message] { ShowApplicationError(message); });
    } catch (...) {
        // Reporting is the last resort: it never raises.
    }
}
