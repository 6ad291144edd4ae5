/*
 * Launches a detached program after expanding %NAME% environment references in its path and its
 * arguments.
 */
#include "foundation/core/utils_process.h"

#include "platform/exception.h"
#include "platform/process.h"

#include <QRegularExpression>

namespace {

// %NAME% is replaced by the environment variable's value; unknown names stay as written.
QString ExpandEnvironment(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Copies the text between matches, then the variable's value: "%HOME%/bin" with HOME set
        // to /home/u becomes "/home/u/bin"; a variable set to empty removes the reference.
        out += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        out += qEnvironmentVariableIsSet(name.toLocal8Bit().constData())
                   ? qEnvironmentVariable(name.toLocal8Bit().constData())
                   : match.captured(0);
        last = match.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace

bool TUtils::ShellExecEx(const QString& FileName, const QString& Parameters, int CmdShow,
                         const QString& Verb) {
    // A failure to start that raises an exception becomes false.
    try {
        return StartDetached(ExpandEnvironment(FileName), ExpandEnvironment(Parameters));
    } catch (const std::exception&) {
        return false;
    }
}
