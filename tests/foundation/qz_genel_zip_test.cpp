/*
 * Exercises ZIP packing and unpacking through the component, TUtils::ZipUnpack and TZipExtractor.
 * Archives are built with libzip or byte by byte, and most are then unpacked through both front
 * ends, checking the whole target folder afterwards. Unsafe names, links, overlapping entries,
 * excessive expansion, full disks, late failures and cut or damaged archives must fail and leave
 * the folder as it was. Harmless dots, case differences, many folders and long names must unpack.
 * Expansion and open-file limits are changed only inside scope objects that put the old values
 * back on destruction.
 */
#include "foundation/archive/utils_zip.h"
#include "foundation/archive/zip_extractor.h"
#include "foundation/core/utils_log.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/codepage.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {
using TEntries = std::vector<std::pair<const char*, QByteArray>>;

// An archive with the entries in this order, names stored as given.
void MakeZip(const QString& archive, const TEntries& entries) {
    int error = 0;
    // ZIP_TRUNCATE lets a test rebuild the same archive path in each loop round without keeping
    // earlier entries.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // A growable buffer source is written to and committed before it is added, so the bytes
        // need not outlive the loop.
        zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, nullptr);
        ASSERT_NE(source, nullptr);
        zip_source_begin_write(source);
        zip_source_write(source, bytes.constData(), zip_uint64_t(bytes.size()));
        zip_source_commit_write(source);
        // Names go in exactly as given, including "../", backslashes and a leading "/", so the
        // extractor's checks see them raw.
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
    // The source folder is packed with its stored path, which is why the extracted files turn up
    // below the full temporary path under "x".
    ASSERT_EQ(genel.ZipFiles({dir.File("src")}, archive, true, "gizli"), 0);
    // A wrong password must fail before any file is created, so even the target folder must not
    // exist.
    EXPECT_NE(genel.ZipFileExtr(archive, dir.File("wrong"), true, "yanlis"), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.File("wrong"))) << "a wrong password writes nothing";
    ASSERT_EQ(genel.ZipFileExtr(archive, dir.File("x"), true, "gizli"), 0);
    // Example: for a temporary path "/tmp/abc", the files land in "x/tmp/abc/src".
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
    // The extraction below passes no password, so this test expects a blank-only password to leave
    // the archive readable without one.
    ASSERT_EQ(genel.ZipFiles({dir.File("src/*.txt"), dir.File("src/sub/b.txt")}, archive, false, "  "), 0);
    dir.Write("flat/a.txt", "old");
    ASSERT_EQ(genel.ZipFileExtr(archive, dir.File("flat"), false, ""), 0);
    EXPECT_EQ(dir.Read("flat/a.txt"), "alpha"); // overwritten
    EXPECT_EQ(dir.Read("flat/b.txt"), "beta");
    // c.log matched neither mask, so it was never packed.
    EXPECT_FALSE(QFileInfo::exists(dir.File("flat/c.log")));
}

TEST_F(Zip, ArchivesWithAnUnsafeNameAreRefusedBeforeAnythingIsWritten) {
    const char* unsafe[] = {"../escaped.txt", "C:\\x", "/abs.txt", "sub\\..\\..\\up.txt"};
    for (const char* name : unsafe) {
        SCOPED_TRACE(name);
        const QString archive = dir.File("evil.zip");
        // Two harmless entries come before the unsafe one. Because "into" must still hold only
        // keep.txt, the whole archive has to be checked before the first entry is written.
        MakeZip(archive, {{"first.txt", "fine"}, {"data/", {}}, {name, "owned"}});
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(front.Name);
            dir.Write("into/keep.txt", "mine");
            EXPECT_FALSE(front.Extract(archive, dir.File("into")));
            if (std::string_view(front.Name) == "ZipUnpack") {
                EXPECT_EQ(TUtils::LastErrorNo(), -1); // the archive's fault
            }
            EXPECT_EQ(Everything(dir.File("into")), QStringList{"keep.txt"});
            // These paths are where each unsafe name would resolve outside "into" if it were
            // honoured.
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
    // Two rounds. In the first, small entries meet a disk that is already filled. In the second,
    // the disk is free but one 512 KiB entry is larger than the disk.
    for (const bool fill : {true, false}) {
        MakeZip(archive, fill ? TEntries{{"setup/setup.exe", "new setup"}, {"setup/readme.txt", "new"}}
                              : TEntries{{"setup/readme.txt", "new"}, {"setup/big.bin", big}});
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(std::string(front.Name) + (fill ? ", disk full" : ", entry larger than the disk"));
            // setup.exe is rewritten before each front end, so an extraction that left it changed
            // would be caught by the next check.
            ASSERT_TRUE(disk.Write("setup/setup.exe", "old setup"));
            if (fill)
                disk.Fill();
            TUtils::MakeError({}, 0, false);
            EXPECT_FALSE(front.Extract(archive, disk.Path()));
            // The disk is freed before the checks, so reading it back cannot fail for lack of
            // space.
            disk.Free();
            // ZipUnpack tells a full disk from a damaged archive by the system's error.
            if (std::string_view(front.Name) == "ZipUnpack") {
                EXPECT_EQ(TUtils::LastErrorNo(), ENOSPC);
                EXPECT_TRUE(TUtils::LastErrorText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
                    << TUtils::LastErrorText().toStdString();
            }
            EXPECT_EQ(disk.Read("setup/setup.exe"), "old setup");
            // Only the old setup.exe and its folder may remain. Neither readme.txt nor any partial
            // or staging file is allowed.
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
    // This archive is opened without ZIP_TRUNCATE, unlike MakeZip.
    zip_file_add(z, "../escaped.txt", zip_source_buffer(z, text, sizeof text - 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_NE(genel.ZipFileExtr(archive, dir.File("into"), true, ""), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.File("escaped.txt")));
}

TEST_F(Zip, NothingIsWrittenThroughASymbolicLinkInTheTarget) {
    const QString archive = dir.File("linked.zip");
    dir.Write("elsewhere/victim.txt", "theirs");
    // The upper-case name reaches the "sub" link when names are matched regardless of case, as the
    // dots test shows for existing names, so both spellings must be refused.
    const QStringList names = {"sub/x.txt", "SUB/deeper/y.txt"};
    for (const QString& entry : names) {
        MakeZip(archive, {{"first.txt", "fine"}, {entry.toUtf8().constData(), "owned"}});
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(front.Name + (" " + entry).toStdString());
            QDir(dir.File("into")).removeRecursively();
            dir.Write("into/keep.txt", "mine");
            // "into/sub" is a link to "elsewhere", so writing an entry under "sub" would land
            // beside the victim file.
            ASSERT_TRUE(QFile::link(dir.File("elsewhere"), dir.File("into/sub")));
            EXPECT_FALSE(front.Extract(archive, dir.File("into")));
            EXPECT_EQ(Everything(dir.File("elsewhere")), QStringList{"victim.txt"});
            // The link itself stays in place, but first.txt, which comes before the refused entry,
            // must not remain either.
            EXPECT_EQ(Everything(dir.File("into")), (QStringList{"keep.txt", "sub"}));
        }
    }
    // A link standing where a file goes is replaced by the file; what it pointed at stays.
    MakeZip(archive, {{"file.txt", "unpacked"}});
    for (const TFrontEnd& front : FrontEnds) {
        SCOPED_TRACE(front.Name);
        QDir(dir.File("into")).removeRecursively();
        QDir().mkpath(dir.File("into"));
        ASSERT_TRUE(QFile::link(dir.File("elsewhere/victim.txt"), dir.File("into/file.txt")));
        EXPECT_TRUE(front.Extract(archive, dir.File("into")));
        // Replacing the link, rather than writing through it, is what keeps victim.txt intact.
        EXPECT_FALSE(QFileInfo(dir.File("into/file.txt")).isSymLink());
        EXPECT_EQ(dir.Read("into/file.txt"), "unpacked");
        EXPECT_EQ(dir.Read("elsewhere/victim.txt"), "theirs");
    }
}

namespace {
// ZIP fields are little-endian. The low byte goes first, and Put32 is built from two 16-bit halves
// in the same order.
void Put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void Put32(QByteArray& b, quint32 v) {
    Put16(b, quint16(v & 0xFFFF));
    Put16(b, quint16(v >> 16));
}

quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // Bitwise CRC-32 with the reflected polynomial 0xEDB88320, the checksum ZIP stores for
        // each entry, so the hand-built records below carry valid CRCs.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One stored file whose bytes every central entry points at: each entry unpacks to the same data.
QByteArray OverlappingZip(const QByteArray& data, int entries) {
    const quint32 crc = Crc32(data);
    QByteArray zip;
    // Local file header: version 20, no flags, method 0 (stored), zero time and date, then CRC,
    // equal packed and unpacked sizes, and a 5-byte name with no extra field.
    Put32(zip, 0x04034b50);
    for (quint16 v : {20, 0, 0, 0, 0})
        Put16(zip, quint16(v));
    Put32(zip, crc);
    Put32(zip, quint32(data.size()));
    Put32(zip, quint32(data.size()));
    Put16(zip, 5);
    Put16(zip, 0);
    zip += "e0000" + data;
    // The offset where the central directory begins, needed for the end record.
    const quint32 directory = quint32(zip.size());
    for (int i = 0; i < entries; ++i) {
        Put32(zip, 0x02014b50);
        // Central header fields: made by and needed 20, then flags, method stored, time and date
        // all zero.
        for (quint16 v : {20, 20, 0, 0, 0, 0})
            Put16(zip, quint16(v));
        Put32(zip, crc);
        Put32(zip, quint32(data.size()));
        Put32(zip, quint32(data.size()));
        // Name length 5, then no extra field or comment, disk 0 and internal attributes 0.
        for (quint16 v : {5, 0, 0, 0, 0})
            Put16(zip, quint16(v));
        Put32(zip, 0);
        Put32(zip, 0); // every entry's local header is the one at the start
        // Names differ per entry even though all point at offset 0. For example, i = 0 gives
        // "e0000" and i = 1 gives "e0001", taken from the last four digits of 10000 + i.
        zip += QByteArray("e") + QByteArray::number(10000 + i).right(4);
    }
    const quint32 size = quint32(zip.size()) - directory;
    Put32(zip, 0x06054b50);
    // End of central directory: disk numbers 0, then the entry count on this disk and in total,
    // followed by the directory's size, its offset and an empty comment.
    for (const int v : {0, 0, entries, entries})
        Put16(zip, quint16(v));
    Put32(zip, size);
    Put32(zip, directory);
    Put16(zip, 0);
    return zip;
}

// Limits for one test, the process's own restored afterwards.
struct TLimitsScope {
    // Captured before the constructor body installs the new limits, so the destructor can restore
    // them.
    TZipLimits Saved = TZipLimits::Current();
    explicit TLimitsScope(const TZipLimits& ALimits) { TZipLimits::SetCurrent(ALimits); }
    ~TLimitsScope() { TZipLimits::SetCurrent(Saved); }
};
} // namespace

TEST_F(Zip, ArchivesThatExpandTooFarAreRefusedAndLeaveNothing) {
    // 20 entries of 4096 bytes all share one stored copy. The archive is therefore about 4 KiB of
    // data yet would unpack to 80 KiB.
    const QString archive = dir.Write("bomb.zip", OverlappingZip(QByteArray(4096, 'A'), 20));
    for (const TFrontEnd& front : FrontEnds) {
        SCOPED_TRACE(front.Name);
        EXPECT_FALSE(front.Extract(archive, dir.File("into/new")));
        // The target is a folder that does not exist yet. The refusal must leave not even "into"
        // behind.
        EXPECT_FALSE(QFileInfo::exists(dir.File("into")));
    }
    EXPECT_NE(TUtils::LastErrorText().indexOf("share their bytes"), -1)
        << TUtils::LastErrorText().toStdString();

    // 2 MiB of zeros pack into a few kilobytes.
    MakeZip(archive, {{"setup/readme.txt", "fine"}, {"setup/zeros.bin", QByteArray(2 << 20, '\0')}});
    // Only the second limit differs from the generous scope below, 100 here against 1000 there,
    // and 2 MiB of zeros is refused under it.
    const TLimitsScope ratio({qint64(1) << 30, 100, 0});
    for (const TFrontEnd& front : FrontEnds) {
        SCOPED_TRACE(front.Name);
        dir.Write("into/keep.txt", "mine");
        EXPECT_FALSE(front.Extract(archive, dir.File("into")));
        EXPECT_EQ(Everything(dir.File("into")), QStringList{"keep.txt"});
    }
    EXPECT_NE(TUtils::LastErrorText().indexOf("more than is allowed"), -1)
        << TUtils::LastErrorText().toStdString();
    {
        // A first value of 1 MiB, half the zeros entry, refuses it even with the other two at
        // zero.
        const TLimitsScope total({1 << 20, 0, 0});
        EXPECT_FALSE(FrontEnds[0].Extract(archive, dir.File("into")));
    }
    // Under generous limits the same archive unpacks.
    const TLimitsScope generous({qint64(1) << 30, 1000, 0});
    // Under the generous limits the archive unpacks on top of the keep.txt left by the loop above.
    EXPECT_TRUE(FrontEnds[1].Extract(archive, dir.File("into")));
    EXPECT_EQ(QFileInfo(dir.File("into/setup/zeros.bin")).size(), 2 << 20);
}

namespace {
// The hidden staging files an unpack leaves when it is killed, anywhere below the folder.
QStringList Staging(const QString& folder) {
    // Matches names beginning ".~q" either at the top or after any "/", so staging files in
    // subfolders count too.
    return Everything(folder).filter(QRegularExpression(QStringLiteral("(^|/)\\.~q")));
}

// Many small files, so that an unpack of them takes a while.
void MakeLargeZip(const QString& archive, const QString& folder, int files) {
    std::vector<QByteArray> names;
    for (int i = 0; i < files; ++i)
        names.push_back((folder + QStringLiteral("/f%1.txt").arg(i)).toUtf8());
    TEntries entries;
    for (const QByteArray& name : names)
        entries.push_back({name.constData(), QByteArray(2048, char('a' + names.size() % 26))});
    MakeZip(archive, entries);
}

// The soft limit of open files, lowered for one test to what is open now plus some.
struct TOpenFilesScope {
    rlimit Saved{};
    explicit TOpenFilesScope(rlim_t AMore) {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit lowered = Saved;
        // Open descriptors are counted from /proc/self/fd, which works only on Linux. With AMore =
        // 100, at most about 100 more files can be open at once.
        lowered.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + AMore;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // The saved hard and soft limits are put back together.
    ~TOpenFilesScope() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
};
} // namespace

TEST_F(Zip, AFailureLateInTheUnpackTakesBackEverythingItWrote) {
    struct TCase {
        const char* Name;
        TEntries Entries;
    };
    const TCase cases[] = {
        {"a file after a folder of its name", {{"keep.txt", "theirs"}, {"a/x.txt", "x"}, {"a", "file"}}},
        {"a file before a folder of its name", {{"keep.txt", "theirs"}, {"a", "file"}, {"a/x.txt", "x"}}},
        {"a file where a folder stands", {{"keep.txt", "theirs"}, {"new/b.txt", "b"}, {"OLD", "file"}}},
    };
    const QString archive = dir.File("late.zip");
    for (const TCase& test : cases) {
        MakeZip(archive, test.Entries);
        for (const TFrontEnd& front : FrontEnds) {
            SCOPED_TRACE(std::string(test.Name) + ", " + front.Name);
            QDir(dir.File("into")).removeRecursively();
            dir.Write("into/keep.txt", "mine");
            dir.Write("into/old/inner.txt", "inner");
            EXPECT_FALSE(front.Extract(archive, dir.File("into")));
            // Everything written before the clash must be removed, and the existing keep.txt and
            // old folder must come through untouched.
            EXPECT_EQ(Everything(dir.File("into")), (QStringList{"keep.txt", "old", "old/inner.txt"}));
            EXPECT_EQ(dir.Read("into/keep.txt"), "mine");
        }
    }
}

TEST_F(Zip, HarmlessDotPartsAndExistingNamesInAnotherCase) {
    const QString archive = dir.File("dots.zip");
    // "./" and "./a.txt" must land at the top, and "b/./c.txt" in b. They are harmless, unlike the
    // "../" names refused above.
    MakeZip(archive, {{"./", {}},
                      {"./a.txt", "A"},
                      {"b/./c.txt", "C"},
                      {"SETUP/readme.txt", "new"},
                      {"setup/New.txt", "added"}});
    for (const TFrontEnd& front : FrontEnds) {
        SCOPED_TRACE(front.Name);
        QDir(dir.File("into")).removeRecursively();
        dir.Write("into/Setup/Readme.TXT", "old");
        EXPECT_TRUE(front.Extract(archive, dir.File("into"))) << TUtils::LastErrorText().toStdString();
        EXPECT_EQ(Everything(dir.File("into")),
                  (QStringList{"Setup", "Setup/New.txt", "Setup/Readme.TXT", "a.txt", "b", "b/c.txt"}));
        EXPECT_EQ(dir.Read("into/Setup/Readme.TXT"), "new");
        EXPECT_EQ(dir.Read("into/b/c.txt"), "C");
    }
}

TEST_F(Zip, AKilledUnpacksStagingFilesGoWithTheNextUnpackIntoTheFolder) {
    const QString archive = dir.File("large.zip");
    MakeLargeZip(archive, QStringLiteral("data"), 4000);
    const QString into = dir.File("into");
    QDir().mkpath(into + "/data");
    // The unpack runs in a child process so that it can be killed mid-way without any cleanup
    // running.
    const pid_t child = ::fork();
    if (child == 0) {
        // The exception is swallowed and _exit used so the child never returns into the test
        // framework or runs the parent's exit handlers.
        try {
            TZipExtractor::Extract(archive, into, {});
        } catch (...) {
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // Killed as soon as it has staged a few files.
    QElapsedTimer waited;
    waited.start();
    // Polls every 2 ms until at least 10 staging files exist or 20 seconds have passed.
    while (Staging(into).size() < 10 && waited.elapsed() < 20000)
        QThread::msleep(2);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GE(Staging(into).size(), 10) << "the unpack ended before it could be stopped";

    dir.Write("into/data/own.txt", "mine");
    MakeZip(dir.File("small.zip"), {{"data/new.txt", "new"}});
    EXPECT_TRUE(TUtils::ZipUnpack(dir.File("small.zip"), into, {}, {TZipExtractOption::OverwriteExisting}));
    // The next unpack into the same folder must have removed the leftover staging files while
    // keeping the user's own.txt.
    EXPECT_EQ(Everything(into), (QStringList{"data", "data/new.txt", "data/own.txt"}));
}

TEST_F(Zip, MoreFoldersThanFilesMayBeOpenAndTheLongestNames) {
    std::vector<QByteArray> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(QStringLiteral("f%1/sub/x.txt").arg(i, 3, 10, QLatin1Char('0')).toUtf8());
    // Names of 255 bytes, the most a file system allows, for a folder and a file.
    names.push_back(QByteArray(255, 'd') + '/' + QByteArray(255, 'n'));
    TEntries entries;
    for (const QByteArray& name : names)
        entries.push_back({name.constData(), name.right(5)});
    const QString archive = dir.File("folders.zip");
    MakeZip(archive, entries);
    // The open-file limit is lowered to about 100 above current use, fewer than the 300 folders,
    // so the unpack cannot keep one handle open per folder.
    const TOpenFilesScope few(100);
    for (const TFrontEnd& front : FrontEnds) {
        SCOPED_TRACE(front.Name);
        QDir(dir.File("into")).removeRecursively();
        EXPECT_TRUE(front.Extract(archive, dir.File("into"))) << TUtils::LastErrorText().toStdString();
        EXPECT_EQ(dir.Read("into/f299/sub/x.txt"), "x.txt");
        EXPECT_EQ(dir.Read("into/" + QString(255, 'd') + "/" + QString(255, 'n')), "nnnnn");
        // Each numbered entry yields three items (fNNN, fNNN/sub and x.txt), and the long entry
        // yields two: 300 × 3 + 2 = 902.
        EXPECT_EQ(Everything(dir.File("into")).size(), 300 * 3 + 2);
    }
}

// Archives that visit their folders in turn: more folders than stay open, and a folder named in two cases.
TEST_F(Zip, InterleavedFoldersLandWhereTheyBelong) {
    std::vector<QByteArray> names, bytes;
    // Round 0 writes one file into each of 80 folders, then round 1 revisits all of them. With the
    // lowered open-file limit, earlier folders must be found again.
    for (int round = 0; round < 2; ++round)
        for (int folder = 0; folder < 80; ++folder) {
            names.push_back(QStringLiteral("m%1/f%2.txt").arg(folder).arg(round).toUtf8());
            // Example: folder 7, round 1 holds "71".
            bytes.push_back(QByteArray::number(folder * 10 + round));
        }
    // "M7" names folder m7 in upper case. Its file must go into the existing m7, not into a new
    // folder.
    names.push_back("M7/g.txt");
    bytes.push_back("upper");
    TEntries entries;
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back({names[i].constData(), bytes[i]});
    const QString archive = dir.File("interleaved.zip");
    MakeZip(archive, entries);
    const TOpenFilesScope few(100);
    TZipExtractor::Extract(archive, dir.File("into"), {});
    for (int folder = 0; folder < 80; ++folder)
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(dir.Read(QStringLiteral("into/m%1/f%2.txt").arg(folder).arg(round)),
                      QByteArray::number(folder * 10 + round));
    EXPECT_EQ(dir.Read("into/m7/g.txt"), "upper");
    // 80 folders with two files each give 240 items, plus g.txt in m7: 241.
    EXPECT_EQ(Everything(dir.File("into")).size(), 80 * 3 + 1);
}

TEST_F(Zip, NamesWithoutTheUtf8FlagAreReadInTheOemCodePage) {
    const QString turkish = QStringLiteral("Şirket_ığ_ÜĞÇÖİ.txt");
    // Code page 857 bytes are not UTF-8, so the default extraction must decode them in that code
    // page to get the name back.
    const QByteArray oem = UnicodeToAnsi(turkish, 857); // as Turkish Windows tools store it
    const QString archive = dir.File("oem.zip");
    MakeZip(archive, {{oem.constData(), "oem"}, {"Çalışan/ödeme.txt", "utf8"}});
    EXPECT_TRUE(TUtils::ZipUnpack(archive, dir.File("into")));
    QStringList expected{QStringLiteral("Çalışan"), QStringLiteral("Çalışan/ödeme.txt"), turkish};
    expected.sort();
    EXPECT_EQ(Everything(dir.File("into")), expected);
    EXPECT_EQ(dir.Read("into/" + turkish), "oem");

    // The code page is a setting; UTF-8 names stay as they are whatever it says.
    TZipExtractSettings settings;
    settings.NameCodePage = 437;
    TZipExtractor::Extract(archive, dir.File("us"), settings);
    // Only the OEM-coded name changes under code page 437, decoded from the same bytes. The UTF-8
    // folder and file keep their names.
    expected.replace(expected.indexOf(turkish), AnsiToUnicode(oem, 437));
    expected.sort();
    EXPECT_EQ(Everything(dir.File("us")), expected);
}

// The installer's unpack: into a folder the unpack makes (its parents too), files straight in their place
// with their contents whole, whatever way they were stored, and executables kept executable. A folder
// already there is refused; a damaged entry is the archive's fault, here as in the staged unpack.
TEST_F(Zip, IntoANewFolderEveryFileLandsWholeAndDamageIsTheArchivesFault) {
    QByteArray pattern;
    for (int i = 0; i < 200000; ++i)
        pattern += char('a' + i % 23);
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const QString archive = dir.File("package.zip");
    MakeZip(archive, {{"setup.exe", "#!/bin/sh\n"},
                      {"data/", {}},
                      {"data/pattern.txt", pattern},
                      {"data/noise.bin", noise},
                      {"data/empty.txt", {}},
                      {"Data/Upper.txt", "same folder"}});
    {
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), 0, nullptr);
        ASSERT_NE(z, nullptr);
        // Entry 0 is setup.exe. Unix mode 0100755 goes in the upper 16 bits of its external
        // attributes, marking it an executable regular file.
        zip_file_set_external_attributes(z, 0, 0, ZIP_OPSYS_UNIX, (0100755u) << 16);
        // Storing entry 3 uncompressed puts its bytes verbatim in the archive, which lets the
        // damage step below find and change them.
        zip_set_file_compression(z, 3, ZIP_CM_STORE, 0); // the noise
        ASSERT_EQ(zip_close(z), 0);
    }
    TZipExtractSettings fresh;
    fresh.NewFolder = true;
    const QString target = dir.File("Temp/setup");
    TZipExtractor::Extract(archive, target, fresh);
    // "Data/Upper.txt" lands in "data", the folder the earlier entries made, since the case
    // differs only.
    EXPECT_EQ(Everything(target), QStringList({"data", "data/Upper.txt", "data/empty.txt", "data/noise.bin",
                                               "data/pattern.txt", "setup.exe"}));
    EXPECT_EQ(dir.Read("Temp/setup/data/pattern.txt"), pattern);
    EXPECT_EQ(dir.Read("Temp/setup/data/noise.bin"), noise);
    EXPECT_EQ(dir.Read("Temp/setup/data/Upper.txt"), "same folder");
    EXPECT_TRUE(QFileInfo(target + "/setup.exe").isExecutable());
    EXPECT_FALSE(QFileInfo(target + "/data/pattern.txt").isExecutable());

    try {
        // NewFolder refuses a target that already exists. The error is the system's EEXIST, not a
        // fault of the archive.
        TZipExtractor::Extract(archive, target, fresh);
        ADD_FAILURE() << "a folder already there was unpacked into";
    } catch (const EZipExtract& e) {
        EXPECT_FALSE(e.ArchiveFault());
        EXPECT_EQ(e.SystemError(), EEXIST);
    }

    // One byte of the stored noise changed: only the CRC tells.
    QByteArray bytes = dir.Read("package.zip");
    // 64 noise bytes from offset 1000 are searched for in the raw archive. This works only because
    // that entry is stored.
    const qsizetype at = bytes.indexOf(noise.mid(1000, 64));
    ASSERT_GT(at, 0);
    // Flipping bits in one data byte leaves headers and sizes intact, so only the CRC check can
    // notice.
    bytes[at] = char(bytes[at] ^ 0x55);
    dir.Write("damaged.zip", bytes);
    for (const bool newFolder : {true, false}) {
        SCOPED_TRACE(newFolder ? "new folder" : "staged");
        TZipExtractSettings settings;
        settings.NewFolder = newFolder;
        try {
            // Both the new-folder and the staged unpack must report the damage as the archive's
            // fault, naming the CRC.
            TZipExtractor::Extract(dir.File("damaged.zip"), dir.File(newFolder ? "new" : "staged"), settings);
            ADD_FAILURE() << "a damaged entry was unpacked";
        } catch (const EZipExtract& e) {
            EXPECT_TRUE(e.ArchiveFault()) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("CRC")) << e.Message().toStdString();
        }
    }
}

TEST_F(Zip, PackagesThatAreEmptyOrCutShortAreTheArchivesFaultAndLeaveNothing) {
    QByteArray pattern;
    // Precedence makes this 'a' + ((i * 7) % 23), a 400,000-byte repeating pattern that makes the
    // archive large enough to be cut in half.
    for (int i = 0; i < 400000; ++i)
        pattern += char('a' + i * 7 % 23);
    MakeZip(dir.File("whole.zip"), {{"setup.exe", "#!/bin/sh\n"}, {"data/pattern.txt", pattern}});
    const QByteArray whole = dir.Read("whole.zip");
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", {}},
        {"first half", whole.left(whole.size() / 2)},
        {"end record cut", whole.chopped(10)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        dir.Write("cut.zip", bytes);
        for (const bool newFolder : {true, false}) {
            SCOPED_TRACE(newFolder ? "new folder" : "staged");
            TZipExtractSettings settings;
            settings.NewFolder = newFolder;
            try {
                TZipExtractor::Extract(dir.File("cut.zip"), dir.File("into"), settings);
                ADD_FAILURE() << "unpacked";
            } catch (const EZipExtract& e) {
                EXPECT_TRUE(e.ArchiveFault()) << e.Message().toStdString();
            }
            // Whether the target was to be new or staged, a failed unpack must not leave even the
            // "into" folder.
            EXPECT_FALSE(QFileInfo::exists(dir.File("into")));
        }
    }
}
