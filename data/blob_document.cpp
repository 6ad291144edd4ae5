/*
 * Turns a document's file name into two forms: a bare base name that can go into a path of our
 * own, and the shorter name kept in the stored-name field.
 */
#include "data/blob_document.h"

#include "platform/exception.h"
#include "platform/paths.h"

QString DocumentBaseName(const QString& StoredName) {
    QString name = StoredName;
    name.remove(QChar(u'\0'));
    // The larger of the two lastIndexOf results is the later separator of either kind; with
    // neither present it is -1, and mid(0) keeps the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(cut + 1);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw Exception(QStringLiteral("Geçersiz belge adı: \"%1\"").arg(StoredName));
    return name;
}

QString DocumentStoredName(const QString& FileName, bool ConvertedToJpeg) {
    const QString name = ExtractFileName(FileName);
    if (ConvertedToJpeg)
        return ChangeFileExt(name, QStringLiteral(".jpg"));
    if (name.size() <= 75)
        return name;
    return name.left(71) + ExtractFileExt(name);
}
