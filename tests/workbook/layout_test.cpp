/*
 * Walks every .h and .cpp under the workbook source folder, skipping paths containing "fuzz/", and
 * checks each quoted include against a fixed folder order. A file's first folder must be in that
 * order, a "platform/" include always passes, and a "workbook/x/" include passes only when x comes
 * no later than the including file's folder.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

// The library's folders in their order: each includes only itself and the folders before it, and
// nothing outside the library but platform/. The fuzz targets are programs of their own.
TEST(WorkbookLayout, FoldersIncludeOnlyTheOnesBelowThemAndPlatform) {
    const QStringList order = {"core",  "cfb",     "style", "formula", "biff",
                               "model", "drawing", "file",  "screen"};
    const QString root = QStringLiteral(QZ_SOURCE_DIR "/workbook/");
    // Captures the first two path parts of a quoted include that has a slash, so includes without
    // one, or in angle brackets, are never checked.
    const QRegularExpression include(QStringLiteral(R"(^#include "([a-z_]+)/(?:([a-z_]+)/)?)"),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    QDirIterator it(root, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(root.size());
        const QString folder = path.section(u'/', 0, 0);
        if (path.contains(QLatin1String("fuzz/")))
            continue;
        ASSERT_TRUE(order.contains(folder)) << "a file outside the known folders: " << path.toStdString();
        QFile file(it.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            const QString top = m.captured(1), sub = m.captured(2);
            if (top == QLatin1String("platform"))
                continue;
            // In "biff" (index 4), "workbook/model/" gives 5 and fails while "workbook/cfb/" gives
            // 1 and passes; any other top folder gets -1 and fails.
            const int at = top == QLatin1String("workbook") ? order.indexOf(sub) : -1;
            EXPECT_TRUE(at >= 0 && at <= order.indexOf(folder))
                << path.toStdString() << " includes " << (top + u'/' + sub).toStdString();
        }
    }
    // A floor on the files read, so a wrong root that finds few sources fails instead of passing
    // empty.
    EXPECT_GT(files, 80);
}
