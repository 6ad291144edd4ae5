#include "foundation/core/text_file.h"

#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void SaveFileAtomic(const QString& AFileName, const QByteArray& ABytes) {
    ForceDirectories(QFileInfo(AFileName).absolutePath());
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(AFileName, file.errorString()));
}

QString LoadTextFile(const QString& AFileName) {
    QFile file(AFileName);
    if (!QFileInfo::exists(AFileName) || !file.open(QIODevice::ReadOnly))
        return {};
    TStringList lines;
    lines.SetText(TStringList::DecodeText(file.readAll(), TTextEncoding::UTF8));
    return lines.Text();
}

void SaveTextFile(const QString& AFileName, const QString& AText) {
    TStringList lines;
    lines.SetText(AText);
    SaveFileAtomic(AFileName, TStringList::EncodeText(lines.Text(), TTextEncoding::UTF8, true));
}
