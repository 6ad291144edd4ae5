/*
 * Derives the program's standard folders from the executable's folder: kind 0 is that folder with
 * a trailing slash, every other kind hangs off its parent, and an unknown kind gives an empty
 * text.
 */
#include "foundation/core/rec_folder.h"

#include "platform/exe_path.h"

#include <QDir>

namespace {

QString WithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Trailing slashes are dropped before the last one is sought: "/opt/app/bin/" gives "/opt/app/",
// while "/app/" or a name without any slash gives "/".
QString ParentFolder(const QString& folder) {
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    int slash = static_cast<int>(trimmed.lastIndexOf(QLatin1Char('/')));
    return slash <= 0 ? QStringLiteral("/") : WithSeparator(trimmed.left(slash));
}

} // namespace

QString TRecFolder::ForProgramFolder(const QString& AProgramFolder, int AKind) {
    const QString program = WithSeparator(AProgramFolder);
    const QString base = ParentFolder(program);
    switch (AKind) {
    case 0:
        return program;
    case 1:
        return base;
    case 2:
        return base + QStringLiteral("COMMONDATA/");
    case 3:
        return base + QStringLiteral("Utils/");
    case 4:
        return base + QStringLiteral("Utils/Voices/");
    case 5:
        return base + QStringLiteral("Setup/");
    default:
        return QString();
    }
}

QString TRecFolder::Get(int AKind) const {
    // Computed once, on the first call at start-up, and kept for the life of the process.
    static const QString programFolder = ApplicationExeFolder();
    return ForProgramFolder(programFolder, AKind);
}
