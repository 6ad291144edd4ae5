#include "foundation/archive/utils_zip.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {
using TEntries = std::vector<std::pair<const char*, QByteArray>>;

// An archive with the entries in this order, names stored as given.
void MakeZip(const QString& archive, const TEntries& entries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, nullptr);
        ASSERT_NE(source, nullptr);
        zip_source_begin_write(source);
        zip_source_write(source, bytes.constData(), zip_uint64_t(bytes.size()));
        zip_source_commit_write(source);
        ASSERT_GE(zip_file_add(z, name, source, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList Everything(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The two ways in: the component's extraction and TUtils.ZipUnpack, both overwriting; true on success.
struct TFrontEnd {
    const char* Name;
    std::function<bool(const QString& archive, const QString& folder)> Extract;
};
const TFrontEnd FrontEnds[] = {
    {"ZipFileExtr", [](const QString& a,
                       const QString& f) { return TQzGenelCmp(nullptr).ZipFileExtr(a, f, true, "") == 0; }},
    {"ZipUnpack",
     [](const QString& a, const QString& f) {
         return TUtils::ZipUnpack(a, f, {}, {TZipExtractOption::OverwriteExisting});
     }},
};
struct Zip : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    void SetUp() override {
        dir.Write("src/a.txt", "alpha");
        dir.Write("src/sub/b.txt", "beta");
        dir.Write("src/c.log", "gamma");
    }
};
} // namespace

TEST_F(Zip, PasswordProtectedRoundTripKeepsFolders) {
    const QString archive = dir.File("out.zip");
    ASSERT_EQ(genel.ZipFiles({dir.File("src")}, archive, true, "gizli"), 0);
    EXPECT_NE(genel.ZipFileExtr(archive, dir.File("wrong"), true, "yanlis"), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.File("wrong"))) << "a wrong password writes nothing";
    ASSERT_EQ(genel.ZipFileExtr(archive, dir.File("x"), true, "gizli"), 0);
    const QString root = dir.Path().mid(1) + "/src"; // stored without the leading "/"
    EXPECT_EQ(dir.Read("x/" + root + "/a.txt"), "alpha");
    EXPECT_EQ(dir.Read("x/" + root + "/sub/b.txt"), "beta");

    // The content is really enciphered: the plain text is nowhere in the archive.
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("alpha"));
}

TEST_F(Zip, MasksAndFlatExtraction) {
    const QString archive = dir.File("masks.zip");
    ASSERT_EQ(genel.ZipFiles({dir.File("src/*.txt"), dir.File("src/sub/b.txt")}, archive, false, "  "), 0);
    dir.Write("flat/a.txt", "old");
    ASSERT_EQ(genel.ZipFileExtr(archive, dir.File("flat"), false, ""), 0);
    EXPECT_EQ(dir.Read("flat/a.txt"), "alpha"); // overwritten
    EXPECT_EQ(dir.Read("flat/b.txt"), "beta");
    EXPECT_FALSE(QFileInfo::exists(dir.File("flat/c.log")));
}

TEST_F(Zip, ArchivesWithAnUnsafeNameAreRefusedBeforeAnythingIsWritten) {
    const char* unsafe[] = {"../escaped.txt", "C:\\x", "/abs.txt", "sub\\..\\..\\up.txt"};
    for (const char* name : unsafe) {
        SCOPED_TRACE(name);
        const QString archive = dir.File("evil.zip");
        MakeZip(archive, {{"first.txt", "fine"}, {"data/", {}}, {name, "owned"}});
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(front.Name);
            dir.Write("into/keep.txt", "mine");
            EXPECT_FALSE(front.Extract(archive, dir.File("into")));
            EXPECT_EQ(Everything(dir.File("into")), QStringList{"keep.txt"});
            EXPECT_FALSE(QFileInfo::exists(dir.File("escaped.txt")));
            EXPECT_FALSE(QFileInfo::exists(dir.File("up.txt")));
            EXPECT_FALSE(QFileInfo::exists("/abs.txt"));
        }
    }
}

TEST_F(Zip, FullDiskReportsFailureAndLeavesTheFolderAsItWas) {
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString archive = dir.File("package.zip");
    // Small entries (they fit in a write buffer) and one larger than the disk.
    const QByteArray big(512 * 1024, 'b');
    for (const bool fill : {true, false}) {
        MakeZip(archive, fill ? TEntries{{"setup/setup.exe", "new setup"}, {"setup/readme.txt", "new"}}
                              : TEntries{{"setup/readme.txt", "new"}, {"setup/big.bin", big}});
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(std::string(front.Name) + (fill ? ", disk full" : ", entry larger than the disk"));
            ASSERT_TRUE(disk.Write("setup/setup.exe", "old setup"));
            if (fill)
                disk.Fill();
            EXPECT_FALSE(front.Extract(archive, disk.Path()));
            disk.Free();
            EXPECT_EQ(disk.Read("setup/setup.exe"), "old setup");
            EXPECT_EQ(Everything(disk.Path()), (QStringList{"setup", "setup/setup.exe"}));
        }
    }
}

TEST_F(Zip, EntriesThatWouldLeaveTheFolderAreRefused) {
    const QString archive = dir.File("evil.zip");
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &error);
    ASSERT_NE(z, nullptr);
    static const char text[] = "owned";
    zip_file_add(z, "../escaped.txt", zip_source_buffer(z, text, sizeof text - 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_NE(genel.ZipFileExtr(archive, dir.File("into"), true, ""), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.File("escaped.txt")));
}
