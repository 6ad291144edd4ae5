// The savers of this layer on what a locked settings file, a link and a full disk do to them.
#include "foundation/core/cache.h"
#include "foundation/core/json.h"
#include "foundation/core/utils_files.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/xml/xml_document.h"
#include "platform/exception.h"
#include "support/plain_user.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A named save operation. Save writes the one setting to the given path and is expected to raise
// Exception when it fails.
struct TSaver {
    const char* Name;
    std::function<void(const QString& file)> Save;
};

// Five savers from different classes. Each must write a file that contains yeni, so one set of
// tests covers every one of these write paths.
const TSaver Savers[] = {
    {"TJSON::SaveToFile",
     [](const QString& f) {
         TJSON json;
         json.Item(QStringLiteral("ayar"))->setStr(QStringLiteral("yeni"));
         json.SaveToFile(f);
     }},
    {"TXMLDocument::SaveToFile",
     [](const QString& f) {
         TXMLDocument xml;
         xml.LoadFromText(QStringLiteral("<ayar>yeni</ayar>"));
         xml.SaveToFile(f);
     }},
    {"TCacheVariant::SaveFile",
     [](const QString& f) {
         TCacheVariant cache;
         cache.AddOrSet(QStringLiteral("ayar"), QStringLiteral("yeni"));
         cache.SaveFile(f, {});
     }},
    {"TUtils::StrToFile", [](const QString& f) { TUtils::StrToFile(f, QStringLiteral("yeni")); }},
    {"Base64ToDecodeFile", [](const QString& f) { TQzGenelCmp::Base64ToDecodeFile("eWVuaQ==", f); }},
};

// Old contents every saver can read where it reads before writing (the cache merges into the file).
const QByteArray Old = "{\"ayar\":\"eski\"}";

// Reads the file's mode and owner with stat and keeps only the permission bits (mask 07777). If
// stat fails, the zeroed record gives mode 0 and owner 0.
mode_t ModeOf(const QString& file, uid_t* owner = nullptr) {
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    if (owner)
        *owner = info.st_uid;
    return info.st_mode & 07777;
}

} // namespace

TEST(Savers, AFileTheUserMayNotWriteIsRefusedAndAReplacedOneKeepsOwnerAndMode) {
    // Switching to the nobody user needs root.
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to act as two users";
    TempFolder dir;
    const QString folder = dir.File("shared");
    for (const TSaver& saver : Savers) {
        SCOPED_TRACE(saver.Name);
        // Each saver gets a fresh file holding the old contents, in a folder anyone may write.
        // That way only the file's own read-only mode can stop the save.
        const QString file = dir.Write("shared/settings", Old);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        OpenFoldersAbove(folder);
        ::chmod(QFile::encodeName(file).constData(), 0444); // root's, read-only
        // Nobody's save must raise an Exception whose message mentions read-only. Returning
        // normally, or any other error, fails the check.
        EXPECT_TRUE(RunAsNobody([&] {
            try {
                saver.Save(file);
            } catch (const Exception& e) {
                return e.Message().contains(QStringLiteral("read-only"));
            }
            return false;
        }));
        uid_t owner = 1;
        // The file is untouched: still owned by root, mode 0444, and the old bytes.
        EXPECT_EQ(ModeOf(file, &owner), 0444u);
        EXPECT_EQ(owner, 0u);
        EXPECT_EQ(dir.Read("shared/settings"), Old);

        // Root saving another user's file leaves it theirs, with its mode.
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), NobodyId, NobodyId), 0);
        ::chmod(QFile::encodeName(file).constData(), 0640);
        // Root's save replaces the contents but keeps nobody as owner and 0640 as mode.
        saver.Save(file);
        EXPECT_TRUE(dir.Read("shared/settings").contains("yeni"));
        EXPECT_EQ(ModeOf(file, &owner), 0640u);
        EXPECT_EQ(owner, NobodyId);
        // No temporary or backup file is left beside it, hidden ones included.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings"});
        QFile::remove(file);
    }
}

TEST(Savers, AFullDiskKeepsTheOldFileAndReportsTheFailure) {
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    for (const TSaver& saver : Savers) {
        SCOPED_TRACE(saver.Name);
        disk.Free();
        // Each saver starts with room for the old file, and then the disk is filled so the new
        // write cannot complete.
        ASSERT_TRUE(disk.Write("settings", Old));
        disk.Fill();
        EXPECT_THROW(saver.Save(disk.File("settings")), Exception);
        disk.Free();
        // Once space is freed, the old contents and a single file name remain, with no partial
        // file next to them.
        EXPECT_EQ(disk.Read("settings"), Old);
        EXPECT_EQ(disk.Names(), QStringList{"settings"});
    }
    // A decoded file larger than the disk: the bytes that fit are not taken for the file.
    ASSERT_TRUE(disk.Write("big.bin", Old));
    // 2 << 20 is 2,097,152 bytes once decoded.
    const QByteArray big = QByteArray(2 << 20, 'b').toBase64();
    EXPECT_THROW(TQzGenelCmp::Base64ToDecodeFile(big, disk.File("big.bin")), Exception);
    EXPECT_EQ(disk.Read("big.bin"), Old);
}

TEST(Savers, ADanglingLinkGetsTheFileItNames) {
    TempFolder dir;
    QDir().mkpath(dir.File("real"));
    for (const TSaver& saver : Savers) {
        SCOPED_TRACE(saver.Name);
        QFile::remove(dir.File("link"));
        QFile::remove(dir.File("real/settings"));
        // The link points at real/settings, which does not exist yet.
        ASSERT_TRUE(QFile::link(dir.File("real/settings"), dir.File("link")));
        saver.Save(dir.File("link"));
        // The save writes through the link: the link stays a link, and the file it names is
        // created.
        EXPECT_TRUE(QFileInfo(dir.File("link")).isSymLink());
        EXPECT_TRUE(dir.Read("real/settings").contains("yeni"));
    }
}
