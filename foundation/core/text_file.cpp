/*
 * Both helpers pass the text through a TStringList, so what is returned or written is the list's
 * rebuilt Text() rather than the raw file content or the given string.
 */
#include "foundation/core/text_file.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QFile>
#include <QFileInfo>

QString LoadTextFile(const QString& AFileName) {
    QFile file(AFileName);
    // Either failure yields the empty QString, so a caller cannot tell a missing file from an
    // empty one.
    if (!QFileInfo::exists(AFileName) || !file.open(QIODevice::ReadOnly))
        return {};
    TStringList lines;
    lines.SetText(TStringList::DecodeText(file.readAll(), TTextEncoding::UTF8));
    return lines.Text();
}

void SaveTextFile(const QString& AFileName, const QString& AText) {
    TStringList lines;
    lines.SetText(AText);
    ForceDirectories(QFileInfo(AFileName).absolutePath());
    SaveFileAtomic(AFileName, TStringList::EncodeText(lines.Text(), TTextEncoding::UTF8, true));
}
