#include "installer/kept_package.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TVersiyonRec Version(const QString& AText) {
    TVersiyonRec version;
    version.Create(AText, QStringLiteral("http://127.0.0.1/pkg.zip"));
    return version;
}

} // namespace

// What a walk writes of a kept package is what the next walk reads: the version, the server's file (the
// validators a conditional request carries) and whether its setup failed or worked. A side file of an
// older run cannot tell a failed setup from one that worked ("used", or the version alone): it counts as
// failed, and its one validator is asked with as what it is (a quoted ETag, else a date).
TEST(KeptPackageTest, TheStateAndTheServersFileSurviveAndOlderSideFilesCountAsFailed) {
    TempFolder folder;
    folder.Write("pkg.zip", "package");
    const QString file = folder.File("pkg.zip");
    const TServerFile server{"\"v1\"", 7, "\"v1\"", "Wed, 16 Dec 2026 10:00:00 GMT"};
    {
        TKeptPackage package(file);
        package.Begin(Version("26.02.05"));
        package.Fetched(server);
    }
    for (const TPackageState state : {TPackageState::Fresh, TPackageState::Worked, TPackageState::Failed}) {
        if (state != TPackageState::Fresh)
            TKeptPackage(file).SetState(state);
        const TKeptPackage read(file);
        EXPECT_EQ(read.State(), state);
        EXPECT_TRUE(read.IsFor(Version("26.02.05")));
        EXPECT_FALSE(read.IsFor(Version("26.02.06")));
        EXPECT_EQ(read.Server().Validator, server.Validator);
        EXPECT_EQ(read.Server().Size, server.Size);
        EXPECT_EQ(read.Server().ETag, server.ETag);
        EXPECT_EQ(read.Server().LastModified, server.LastModified);
    }

    const struct {
        const char* Text;
        QString ETag;
        QString LastModified;
    } older[] = {
        {"26.02.05\n", "", ""},
        {"26.02.05\nvalidator=\"v1\"\nsize=7\nstate=used\n", "\"v1\"", ""},
        {"26.02.05\nvalidator=Wed, 16 Dec 2026 10:00:00 GMT\nstate=used\n", "",
         "Wed, 16 Dec 2026 10:00:00 GMT"},
    };
    for (const auto& c : older) {
        SCOPED_TRACE(c.Text);
        folder.Write("pkg.zip.version", c.Text);
        const TKeptPackage read(file);
        EXPECT_EQ(read.State(), TPackageState::Failed);
        EXPECT_TRUE(read.IsFor(Version("26.02.05")));
        EXPECT_EQ(read.Server().ETag, c.ETag);
        EXPECT_EQ(read.Server().LastModified, c.LastModified);
    }
}
