/*
 * Builds a small archive with the zip command, extracts it with TZipExtractor while recording
 * every progress call, then extracts it again into a folder that already holds an older setup.exe
 * and asks for a stop partway. The test checks that the stop is reported as a cancel and that the
 * second folder keeps only its old content.
 */
#include "foundation/archive/zip_extractor.h"
#include "platform/child_process.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Lists every entry under the folder, hidden ones and subfolders included, as relative paths. The
// list is sorted so that the comparison does not depend on the order the iterator walks.
QStringList ProgressFolderNames(const QString& AFolder) {
    QStringList names;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(AFolder).relativeFilePath(it.next());
    names.sort();
    return names;
}

} // namespace

// Every entry is counted as it is written aside, and a stop asked on the way leaves the folder as it was.
TEST(ZipProgress, CountsEveryEntryAndAStopLeavesTheFolderAsItWas) {
    // Three entries, one of them in a subfolder, so the progress sees more than one step.
    TempFolder dir;
    dir.Write("src/setup.exe", "new setup");
    dir.Write("src/data/a.txt", "a");
    dir.Write("src/b.txt", "b");
    TChildOptions options;
    options.WorkingDir = dir.File("src");
    TChildProcess zip("zip", {"-q", "-r", dir.File("pkg.zip"), "."}, options);
    ASSERT_TRUE(zip.Wait(30000) && zip.ExitCode() == 0);

    std::vector<std::pair<qsizetype, qsizetype>> seen;
    TZipExtractSettings settings;
    settings.Progress = [&](qsizetype ADone, qsizetype ATotal) {
        seen.emplace_back(ADone, ATotal);
        return true;
    };
    TZipExtractor::Extract(dir.File("pkg.zip"), dir.File("out"), settings);
    ASSERT_FALSE(seen.empty());
    // The i-th call reports i+1 done out of a total that stays the same on every call and equals
    // the number of calls.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], std::make_pair(qsizetype(i + 1), qsizetype(seen.size())));
    EXPECT_EQ(ProgressFolderNames(dir.File("out")),
              (QStringList{"b.txt", "data", "data/a.txt", "setup.exe"}));

    // An older file already in the target, which a stopped extraction must leave untouched.
    dir.Write("into/setup.exe", "old setup");
    // Returns true for the first entry and false for the second, so the stop is asked on the way.
    settings.Progress = [](qsizetype ADone, qsizetype) { return ADone < 2; };
    try {
        TZipExtractor::Extract(dir.File("pkg.zip"), dir.File("into"), settings);
        ADD_FAILURE() << "the stop was not honoured";
    } catch (const EZipExtract& e) {
        EXPECT_TRUE(e.Cancelled());
        EXPECT_FALSE(e.ArchiveFault());
    }
    // Only the old file remains and its content is unchanged, so nothing from the archive was left
    // behind.
    EXPECT_EQ(ProgressFolderNames(dir.File("into")), QStringList{"setup.exe"});
    EXPECT_EQ(dir.Read("into/setup.exe"), "old setup");
}
