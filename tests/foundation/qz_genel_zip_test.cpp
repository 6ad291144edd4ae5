#include "foundation/widgets/qz_genel_cmp.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

namespace {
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
