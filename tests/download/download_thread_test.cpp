/*
 * Tests TDownloadThread against a local peer process that serves files from one temp folder and
 * logs each request as one JSON line, while downloads are written into a second temp folder. A
 * test writes a source file, may seed a partial file (target + ".down") and its JSON side file
 * (target + ".downinfo"), then runs a thread. It then checks the final status, the target's hash,
 * which partial files are left, and the Range and condition headers the peer logged. The fixture's
 * Thread helper records every progress callback in order, with whether it ran on the application's
 * thread, so tests can count statuses and check the order of percents.
 */
#include "foundation/net/download_thread.h"
#include "support/peer_process.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

// Used for file sizes and for hold= offsets in the peer URLs, for example 5 MiB = 5242880 and 2
// MiB = 2097152.
constexpr int64_t MiB = 1024 * 1024;

// One recorded progress callback; OnGui is true when the callback ran on the thread that owns
// qApp.
struct TProgress {
    int64_t Read;
    int64_t Total;
    int32_t Percent;
    TDownloadStatus Status;
    QString Error;
    bool OnGui;
};

// Fills size/4 32-bit words from a generator seeded with the size itself. Equal sizes therefore
// give equal bytes, and different sizes (MiB against MiB + 1) give different contents, which the
// changed-file cases rely on.
QByteArray RandomBytes(int64_t size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen{quint32(size)};
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// Hex SHA-256 of a file's contents, or an empty array when it cannot be opened, so a missing
// target never matches the source's hash.
QByteArray Sha256(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// Returns JSON null when the file cannot be opened; text that does not parse makes json::parse
// throw.
json ReadJson(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray text = f.readAll();
    // The side file may begin with a three-byte prefix; it is dropped so the parser starts at the
    // object.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    return json::parse(text.toStdString());
}

// One JSON object per line, as the peer logs its requests.
std::vector<json> ReadLog(const QString& file) {
    // A missing log gives an empty vector. Blank lines, such as the one after the final newline,
    // are skipped.
    std::vector<json> lines;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines.push_back(json::parse(line.toStdString()));
    return lines;
}

// An empty string stands for a request the peer logged with no Range header, that is, a request
// for the whole file.
std::string RangeOf(const json& entry) {
    return entry["range"].is_null() ? "" : entry["range"].get<std::string>();
}

// Each test gets fresh served and out folders. The peer, the last source bytes and the recorded
// progress live here for the helpers to share.
class DownloadThreadTest : public ::testing::Test {
protected:
    // Serves the files of Served in the given mode and logs each request.
    PeerProcess& Peer(const QString& mode = QStringLiteral("panel")) {
        // Each call starts a new peer that replaces any earlier one and logs to LogFile in the out
        // folder. The mode picks how it serves, such as "panel", "norange" or "nolength".
        peer = std::make_unique<PeerProcess>(
            QStringList{mode, QStringLiteral("--root"), served.Path(), QStringLiteral("--log"), LogFile()});
        return *peer;
    }
    QString LogFile() const { return out.File(QStringLiteral("requests.log")); }
    // Keeps the bytes in source for later hash checks. Calling it again overwrites the served
    // file, with new contents whenever the size differs.
    QString Source(int64_t size) {
        source = RandomBytes(size);
        served.Write(QStringLiteral("qvx9setup.exe"), source);
        return served.File(QStringLiteral("qvx9setup.exe"));
    }
    QString Target() const { return out.File(QStringLiteral("qvx9setup.exe")); }
    // Writes a side file naming URL, FileName and BytesRead. Keys in extra are merged in and
    // override those, and the default {} is null, not an object, so it adds nothing.
    void WriteSideFile(const QString& url, const QString& fileName, int64_t bytesRead,
                       const json& extra = {}) {
        json info{{"URL", url.toStdString()}, {"FileName", fileName.toStdString()}, {"BytesRead", bytesRead}};
        if (extra.is_object())
            info.update(extra);
        out.Write(QStringLiteral("qvx9setup.exe.downinfo"), QByteArray::fromStdString(info.dump()));
    }
    // The 20 ms default retry delay keeps the three-attempt cases short. A test that calls
    // SetProgress again replaces this recorder, so progress stays empty for that thread.
    std::shared_ptr<TDownloadThread> Thread(const QString& url, int retryDelayMs = 20) {
        auto thread = TDownloadThread::Create(url, Target());
        thread->SetRetryDelay(retryDelayMs);
        thread->SetProgress([this](int64_t r, int64_t t, int32_t p, TDownloadStatus s, const QString& e) {
            progress.push_back({r, t, p, s, e, QThread::currentThread() == qApp->thread()});
        });
        return thread;
    }
    int CountStatus(TDownloadStatus status) const {
        return int(std::count_if(progress.begin(), progress.end(),
                                 [&](const TProgress& p) { return p.Status == status; }));
    }
    // The end state of a successful run: target bytes equal to source, and neither the partial
    // file nor the side file left behind.
    void ExpectTargetIsSource() const {
        EXPECT_EQ(Sha256(Target()), QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex());
        EXPECT_FALSE(QFileInfo::exists(Target() + ".down"));
        EXPECT_FALSE(QFileInfo::exists(Target() + ".downinfo"));
    }

    TempFolder served;
    TempFolder out;
    std::unique_ptr<PeerProcess> peer;
    QByteArray source;
    std::vector<TProgress> progress;
};

TEST_F(DownloadThreadTest, FirstDownloadSendsNoRangeReplacesTargetAndReportsEachPercentOnce) {
    Source(10 * MiB);
    // A target that already holds other bytes must be replaced, not appended to or kept.
    out.Write(QStringLiteral("qvx9setup.exe"), "an older package");
    auto thread = Thread(Peer().Url(QStringLiteral("qvx9setup.exe")));
    thread->StartWait();

    EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    const auto log = ReadLog(LogFile());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(RangeOf(log[0]), "");
    EXPECT_EQ(log[0]["user_agent"], TDownloadThread::UserAgent.toStdString());

    ASSERT_FALSE(progress.empty());
    // Starts below zero so the first real percent passes. Negative percents mean unknown and, like
    // non-downloading statuses, are skipped.
    int32_t last = -2;
    for (const TProgress& p : progress) {
        EXPECT_TRUE(p.OnGui);
        if (p.Status != TDownloadStatus::dsDownloading || p.Percent < 0)
            continue;
        EXPECT_GT(p.Percent, last) << "a percent reported twice or going back";
        last = p.Percent;
    }
    // The last callback must be the completion, carrying 100 percent and the full size.
    EXPECT_EQ(progress.back().Status, TDownloadStatus::dsCompleted);
    EXPECT_EQ(progress.back().Percent, 100);
    EXPECT_EQ(progress.back().Total, 10 * MiB);
}

TEST_F(DownloadThreadTest, StoppedDownloadResumesInANewThreadWithTheStoredUrlAndRange) {
    Source(10 * MiB);
    Peer();
    // The peer holds the rest after 5 MiB, so the stop always comes before the end.
    const QString url = peer->Url(QStringLiteral("qvx9setup.exe?hold=5242880"));
    // Passed to StartWait; setting it from the callback pauses the run, which ends in dsPaused
    // rather than dsIdle.
    bool stop = false;
    auto first = Thread(url);
    // Replaces the fixture's recorder, so progress stays empty for this thread.
    first->SetProgress([&](int64_t read, int64_t, int32_t, TDownloadStatus, const QString&) {
        if (read >= 4 * MiB)
            stop = true;
    });
    first->StartWait(&stop);

    ASSERT_EQ(first->Status(), TDownloadStatus::dsPaused);
    const json info = ReadJson(Target() + ".downinfo");
    const int64_t offset = info["BytesRead"].get<int64_t>();
    // The side file counts exactly the bytes the partial file holds, so a resume can start right
    // after them.
    EXPECT_EQ(offset, QFileInfo(Target() + ".down").size());
    EXPECT_GE(offset, 4 * MiB);
    EXPECT_LT(offset, 10 * MiB);
    EXPECT_EQ(info["URL"], url.toStdString());
    EXPECT_EQ(info["FileName"], Target().toStdString());
    // The server's ETag and the file's size come along, so that the resume can tell a changed file.
    ASSERT_TRUE(info["Validator"].is_string());
    EXPECT_EQ(info["Validator"].get<std::string>().front(), '"');
    EXPECT_EQ(info["TotalBytes"], 10 * MiB);
    // A paused run never creates the target itself.
    EXPECT_FALSE(QFileInfo::exists(Target()));

    // Given another URL, the new thread still takes the stored one, because the side file's
    // FileName matches its target.
    auto second = Thread(peer->Url(QStringLiteral("elsewhere.exe")));
    EXPECT_EQ(second->URL(), url);
    second->StartWait();
    EXPECT_EQ(second->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    const auto log = ReadLog(LogFile());
    ASSERT_EQ(log.size(), 2u);
    // The resume asks from the stored offset, and its If-Range carries the stored ETag.
    EXPECT_EQ(RangeOf(log[1]), "bytes=" + std::to_string(offset) + "-");
    EXPECT_EQ(log[1]["if_range"], info["Validator"]);
}

TEST_F(DownloadThreadTest, ChangedFileOnTheServerStartsOverInsteadOfSplicing) {
    // The partial file holds bytes of an older version of the file; only the side file says how it
    // looked then. Each case must end with the server's file, not the old bytes followed by the new.
    struct Case {
        const char* name;
        const char* query;
        json stored;
        // How many requests the peer should log: one when the first reply already brings the whole
        // file, two when the thread has to ask again from the start.
        size_t requests;
    } cases[] = {
        {"the server answers If-Range with the whole file", "", {{"Validator", "\"old\""}}, 1},
        {"the server ignores If-Range, its ETag tells", "?ifrange=ignore", {{"Validator", "\"old\""}}, 2},
        {"no validators, the size tells", "?validators=none", {{"TotalBytes", 3 * MiB + 1000}}, 2},
    };
    Source(3 * MiB);
    Peer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and target are cleared in each case so the request counts and hash checks cover that
        // case alone.
        QFile::remove(LogFile());
        QFile::remove(Target());
        const QString url = peer->Url(QStringLiteral("qvx9setup.exe") + c.query);
        // A partial file of 'x' bytes can never match the random source, so any splicing would
        // show up in the hash.
        out.Write(QStringLiteral("qvx9setup.exe.down"), QByteArray(MiB, 'x'));
        WriteSideFile(url, Target(), MiB, c.stored);
        auto thread = Thread(url);
        thread->StartWait();

        EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
        ExpectTargetIsSource();
        const auto log = ReadLog(LogFile());
        ASSERT_EQ(log.size(), c.requests);
        // 1048576 is MiB, the BytesRead written to the side file, so every case first tries to
        // resume.
        EXPECT_EQ(RangeOf(log[0]), "bytes=1048576-");
        // value() yields JSON null for the size-only case, matching the null the log holds when no
        // If-Range was sent.
        EXPECT_EQ(log[0]["if_range"], c.stored.value("Validator", json()));
        if (c.requests == 2) {
            EXPECT_EQ(RangeOf(log[1]), "") << "the restart asks for the whole file";
        }
    }
}

TEST_F(DownloadThreadTest, SideFileFollowsARunningDownloadSoThatAKilledOneResumes) {
    Source(2 * MiB);
    // After 1 MiB the peer trickles the rest and never ends the reply: the side file, written about once a
    // second while bytes come, shows up before any end.
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe?hold=1048576"));
    auto running = Thread(url);
    // Start returns at once, so this thread can watch the files while the download runs.
    running->Start();
    // What a crash would leave: the side file as it is, and the partial file as it is after it.
    QByteArray sideFile, partial;
    QElapsedTimer timer;
    timer.start();
    // Polls for up to 60 s until a non-empty side file appears. The partial file is read only
    // after that, so it holds at least the bytes the side file counts.
    while (timer.elapsed() < 60000 && running->Status() != TDownloadStatus::dsCompleted) {
        QFile side(Target() + ".downinfo");
        if (side.open(QIODevice::ReadOnly) && !(sideFile = side.readAll()).isEmpty()) {
            partial = out.Read(QStringLiteral("qvx9setup.exe.down"));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The held reply never ends on its own, so the run is cancelled and waited for, up to 10 s,
    // before the files are reused.
    running->Cancel();
    running->WaitFor(10000);
    ASSERT_FALSE(sideFile.isEmpty()) << "no side file while downloading";
    // Parsed the same way ReadJson does, skipping the same three-byte prefix.
    const json info = json::parse(sideFile.mid(sideFile.startsWith("\xEF\xBB\xBF") ? 3 : 0).toStdString());
    const int64_t offset = info["BytesRead"].get<int64_t>();
    EXPECT_GT(offset, 0);
    EXPECT_LE(offset, partial.size()) << "the side file counts bytes that are not in the partial file";

    // Whatever the cancel left is replaced by the snapshot, as a crash would have left it.
    QFile::remove(Target() + ".down");
    QFile::remove(LogFile());
    out.Write(QStringLiteral("qvx9setup.exe.downinfo"), sideFile);
    out.Write(QStringLiteral("qvx9setup.exe.down"), partial);
    // Given the plain URL, the resumed thread still sends one request with the snapshot's offset
    // as its range.
    auto resumed = Thread(peer->Url(QStringLiteral("qvx9setup.exe")));
    resumed->StartWait();
    EXPECT_EQ(resumed->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    const auto log = ReadLog(LogFile());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(RangeOf(log[0]), "bytes=" + std::to_string(offset) + "-");
}

TEST_F(DownloadThreadTest, ServerThatIgnoresRangeRestartsThePartialFile) {
    Source(3 * MiB);
    // In "norange" mode the peer answers a range request with the whole file, so the thread must
    // rewrite the partial file from zero instead of appending.
    const QString url = Peer(QStringLiteral("norange")).Url(QStringLiteral("qvx9setup.exe"));
    out.Write(QStringLiteral("qvx9setup.exe.down"), QByteArray(MiB, 'x'));
    WriteSideFile(url, Target(), MiB);
    auto thread = Thread(url);
    thread->StartWait();

    EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    // at(0) throws if nothing was logged, instead of indexing an empty vector.
    EXPECT_EQ(RangeOf(ReadLog(LogFile()).at(0)), "bytes=1048576-");
}

TEST_F(DownloadThreadTest, PartialFileLongerThanTheServersFileStartsOver) {
    Source(MiB);
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe"));
    // The stored count is 100 bytes past the end of the served file: the range request cannot be
    // met, and a second, full request follows.
    out.Write(QStringLiteral("qvx9setup.exe.down"), QByteArray(MiB + 100, 'x'));
    WriteSideFile(url, Target(), MiB + 100);
    auto thread = Thread(url);
    thread->StartWait();

    EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    const auto log = ReadLog(LogFile());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(RangeOf(log[1]), "");
}

// Each failure users meet keeps the transport's own text (for the error log) and names its fault (what
// the user is told).
TEST_F(DownloadThreadTest, FailuresAreTriedThreeTimesAndEndInErrorWithTheTransportMessageAndFault) {
    Source(1000);
    Peer();
    // The scope guard puts the global HTTP settings back even when an assertion fails midway.
    const THttpSettings saved = THttpSettings::Current();
    const auto restore = qScopeGuard([&] { THttpSettings::SetCurrent(saved); });
    THttpSettings quick = saved;
    // A one-second low-speed limit makes the stall=4 case end in a time-out quickly.
    quick.LowSpeedTimeSec = 1;
    THttpSettings::SetCurrent(quick);
    struct Case {
        QString url;
        QString message;
        TTransferFault fault;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:1/qvx9setup.exe"), QStringLiteral("connect"),
         TTransferFault::Refused},
        {peer->Url(QStringLiteral("missing.exe")), QStringLiteral("404"), TTransferFault::NotFound},
        {peer->Url(QStringLiteral("qvx9setup.exe?status=403")), QStringLiteral("403"),
         TTransferFault::Forbidden},
        {peer->Url(QStringLiteral("qvx9setup.exe?status=503")), QStringLiteral("503"),
         TTransferFault::ServerError},
        {peer->Url(QStringLiteral("qvx9setup.exe?stall=4")), QStringLiteral("too slow"),
         TTransferFault::TimedOut},
        // TLS spoken to a plain HTTP server: the handshake fails.
        {peer->Url(QStringLiteral("qvx9setup.exe"))
             .replace(QStringLiteral("http:"), QStringLiteral("https:")),
         QStringLiteral("SSL"), TTransferFault::Tls},
    };
    // progress is cleared in each case so CountStatus counts only that thread's attempts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        progress.clear();
        auto thread = Thread(c.url);
        thread->StartWait();
        EXPECT_EQ(thread->Status(), TDownloadStatus::dsError);
        EXPECT_TRUE(thread->ErrorMsg().contains(c.message, Qt::CaseInsensitive))
            << thread->ErrorMsg().toStdString();
        EXPECT_EQ(thread->ErrorFault(), c.fault);
        // One dsError callback is expected per attempt, MaxAttempts in all, before the run ends in
        // dsError.
        EXPECT_EQ(CountStatus(TDownloadStatus::dsError), TDownloadThread::MaxAttempts);
        EXPECT_FALSE(QFileInfo::exists(Target()));
        // Nothing received: no side file pins the address for the next thread, no empty partial file.
        EXPECT_FALSE(QFileInfo::exists(Target() + ".downinfo"));
        EXPECT_FALSE(QFileInfo::exists(Target() + ".down"));
    }
}

TEST_F(DownloadThreadTest, FullDiskEndsInErrorWithTheDiskFullFault) {
    // A 256 KiB disk cannot hold the 2 MiB source. SKIP_WITHOUT_SMALL_DISK skips the test where no
    // such disk can be set up.
    SmallDisk disk(256 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    Source(2 * MiB);
    auto thread =
        TDownloadThread::Create(Peer().Url(QStringLiteral("qvx9setup.exe")), disk.File("setup.exe"));
    thread->SetRetryDelay(20);
    thread->StartWait();
    EXPECT_EQ(thread->Status(), TDownloadStatus::dsError);
    EXPECT_EQ(thread->ErrorFault(), TTransferFault::DiskFull);
    // The message must hold the platform's own text for ENOSPC, in the local encoding.
    EXPECT_TRUE(thread->ErrorMsg().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << thread->ErrorMsg().toStdString();
    EXPECT_FALSE(QFileInfo::exists(disk.File("setup.exe")));
}

// A download that fills the disk within its first second (before any side file) still leaves one: it
// gives the partial file's last bytes back for it, and once there is room again the next thread resumes.
TEST_F(DownloadThreadTest, DownloadStoppedByAFullDiskResumesOnceThereIsRoom) {
    SmallDisk disk(512 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    // The ballast leaves less than the 300 KiB source needs on the 512 KiB disk, so the first run
    // fills it.
    ASSERT_TRUE(disk.Write("ballast", QByteArray(320 * 1024, 'b')));
    Source(300 * 1024);
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe"));
    const QString target = disk.File("setup.exe");
    auto thread = TDownloadThread::Create(url, target);
    thread->SetRetryDelay(20);
    thread->StartWait();
    ASSERT_EQ(thread->ErrorFault(), TTransferFault::DiskFull);
    // Whatever length the partial file kept must be non-zero and equal to the side file's
    // BytesRead.
    const int64_t kept = QFileInfo(target + ".down").size();
    EXPECT_GT(kept, 0);
    EXPECT_EQ(ReadJson(target + ".downinfo")["BytesRead"], kept);

    // Deleting the ballast frees room, and a new thread with the default retry delay resumes from
    // the kept bytes.
    ASSERT_TRUE(QFile::remove(disk.File("ballast")));
    auto resumed = TDownloadThread::Create(url, target);
    resumed->StartWait();
    EXPECT_EQ(resumed->Status(), TDownloadStatus::dsCompleted);
    EXPECT_EQ(disk.Read("setup.exe"), source);
    const auto log = ReadLog(LogFile());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(RangeOf(log.back()), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(DownloadThreadTest, EachRetryResumesWhereTheBrokenTransferEnded) {
    Source(100000);
    // cut=1000 ends each reply after 1000 bytes. Three attempts ask from 0, 1000 and 2000, leaving
    // 3000 bytes and a matching side file after the last failure.
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe?cut=1000"));
    auto thread = Thread(url);
    thread->StartWait();

    EXPECT_EQ(thread->Status(), TDownloadStatus::dsError);
    const auto log = ReadLog(LogFile());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(RangeOf(log[0]), "");
    EXPECT_EQ(RangeOf(log[1]), "bytes=1000-");
    EXPECT_EQ(RangeOf(log[2]), "bytes=2000-");
    EXPECT_EQ(ReadJson(Target() + ".downinfo")["BytesRead"], 3000);
    EXPECT_EQ(QFileInfo(Target() + ".down").size(), 3000);
    EXPECT_FALSE(QFileInfo::exists(Target()));
}

TEST_F(DownloadThreadTest, ADownloadThatSucceedsOnARetryReportsNoError) {
    // With 2500 bytes and cuts every 1000, the third attempt, from 2000, gets the last 500. Two
    // failed attempts come first, and the final status carries no error text.
    Source(2500);
    auto thread = Thread(Peer().Url(QStringLiteral("qvx9setup.exe?cut=1000")));
    thread->StartWait();
    EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
    EXPECT_EQ(CountStatus(TDownloadStatus::dsError), 2);
    EXPECT_EQ(thread->ErrorMsg(), "");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().Status, TDownloadStatus::dsCompleted);
    EXPECT_EQ(progress.back().Error, "");
    ExpectTargetIsSource();
}

TEST_F(DownloadThreadTest, WithoutContentLengthThePercentStaysUnknownAndTheDownloadCompletes) {
    Source(2 * MiB + 17);
    // In "nolength" mode the peer sends no Content-Length, so the total is unknown while bytes
    // arrive.
    const QString url = Peer(QStringLiteral("nolength")).Url(QStringLiteral("qvx9setup.exe"));
    std::vector<int32_t> percents;
    // DownloadWait blocks and returns whether the download completed. Its percent callback must
    // only ever see -1 here.
    const bool ok = TDownloadThread::DownloadWait(
        url, Target(), TDownloadThread::TPercentProc([&](int64_t, int64_t, int32_t percent) {
            percents.push_back(percent);
        }));

    EXPECT_TRUE(ok);
    ExpectTargetIsSource();
    ASSERT_FALSE(percents.empty());
    for (int32_t p : percents)
        EXPECT_EQ(p, -1);
}

// A side file for another target file, or one whose URL has a non-HTTP scheme, must not take over:
// the thread keeps the given URL and asks for the whole file.
TEST_F(DownloadThreadTest, SideFileOfAnotherTargetOrAddressKindIsIgnored) {
    Source(1000);
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe"));
    struct Case {
        QString storedUrl;
        QString storedFile;
    } cases[] = {
        {peer->Url(QStringLiteral("other.exe")), out.File(QStringLiteral("other.exe"))},
        {QStringLiteral("file:///etc/passwd"), Target()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedUrl.toStdString());
        QFile::remove(Target());
        // Five bytes, the same count the side file stores, so only the stored URL or file name can
        // cause the side file to be ignored.
        out.Write(QStringLiteral("qvx9setup.exe.down"), "stale");
        WriteSideFile(c.storedUrl, c.storedFile, 5);
        auto thread = Thread(url);
        EXPECT_EQ(thread->URL(), url);
        thread->StartWait();
        EXPECT_EQ(thread->Status(), TDownloadStatus::dsCompleted);
        ExpectTargetIsSource();
        EXPECT_EQ(RangeOf(ReadLog(LogFile()).back()), "");
    }
}

TEST_F(DownloadThreadTest, CancelEndsTheRunAndKeepsOrDeletesThePartialFiles) {
    Source(4 * MiB);
    // The peer holds the rest after 2 MiB until the connection closes: the cancel comes before the end.
    const QString url = Peer().Url(QStringLiteral("qvx9setup.exe?hold=2097152"));
    for (bool deleteFiles : {false, true}) {
        SCOPED_TRACE(deleteFiles);
        QFile::remove(LogFile());
        auto thread = Thread(url);
        // The same held download runs twice, keeping the partial files on cancel the first time
        // and deleting them the second.
        thread->SetDeleteFilesOnCancel(deleteFiles);
        TDownloadThread* raw = thread.get();
        // The callback cancels through a raw pointer to the thread it belongs to, once 1 MiB has
        // arrived, well before the 2 MiB hold.
        thread->SetProgress([raw](int64_t read, int64_t, int32_t, TDownloadStatus, const QString&) {
            if (read >= MiB)
                raw->Cancel();
        });
        thread->StartWait();

        // A cancelled run ends in dsIdle, unlike a stop through StartWait's flag, which ends in
        // dsPaused.
        EXPECT_EQ(thread->Status(), TDownloadStatus::dsIdle);
        EXPECT_EQ(ReadLog(LogFile()).size(), 1u) << "no further attempt after Cancel";
        EXPECT_FALSE(QFileInfo::exists(Target()));
        EXPECT_EQ(QFileInfo::exists(Target() + ".down"), !deleteFiles);
        EXPECT_EQ(QFileInfo::exists(Target() + ".downinfo"), !deleteFiles);
        if (!deleteFiles) {
            EXPECT_EQ(ReadJson(Target() + ".downinfo")["BytesRead"].get<int64_t>(),
                      QFileInfo(Target() + ".down").size());
            // Cleared so the next iteration starts without partial files.
            QFile::remove(Target() + ".down");
            QFile::remove(Target() + ".downinfo");
        }
    }
}

TEST_F(DownloadThreadTest, TargetThatCannotBeReplacedEndsInErrorAndKeepsThePartialFile) {
    Source(1000);
    // A folder at the target path keeps the finished partial file from being renamed into place.
    out.Write(QStringLiteral("qvx9setup.exe/in-the-way.txt"), "a folder where the file should go");
    auto thread = Thread(Peer().Url(QStringLiteral("qvx9setup.exe")));
    thread->StartWait();

    EXPECT_EQ(thread->Status(), TDownloadStatus::dsError);
    EXPECT_EQ(thread->ErrorMsg(), QStringLiteral("Failed to rename file"));
    EXPECT_EQ(progress.back().Status, TDownloadStatus::dsError);
    EXPECT_EQ(QFileInfo(Target() + ".down").size(), 1000);
    // A failed rename is not retried as a transfer: one request, and all 1000 bytes stay in the
    // partial file.
    EXPECT_EQ(ReadLog(LogFile()).size(), 1u);
}

} // namespace

// A partial file begun at an address that is gone (the server's port changed) goes on from the address
// given now: resumed there where the stored validator proves the file the same, else from the start.
TEST_F(DownloadThreadTest, FollowingTheGivenUrlResumesOnlyAProvenFile) {
    Source(MiB);
    Peer();
    // Held at a quarter of the file: progress is told at each new percent, so 25% comes only once every
    // held byte is read.
    const QString begun = peer->Url(QStringLiteral("qvx9setup.exe?hold=262144&trickle=0"));
    bool stop = false;
    auto first = Thread(begun);
    first->SetProgress([&](int64_t read, int64_t, int32_t, TDownloadStatus, const QString&) {
        stop = read >= 262144; // the stand-in holds the rest until the stop
    });
    first->StartWait(&stop);
    ASSERT_EQ(first->Status(), TDownloadStatus::dsPaused);
    // Snapshots of both files, written back before each case so the cases start alike.
    const QByteArray sideFile = out.Read(QStringLiteral("qvx9setup.exe.downinfo"));
    const QByteArray partial = out.Read(QStringLiteral("qvx9setup.exe.down"));
    ASSERT_EQ(partial.size(), 262144);
    json withoutValidator = ReadJson(Target() + ".downinfo");
    // The same side file without its ETag, which leaves the resume nothing that proves the file
    // unchanged.
    withoutValidator.erase("Validator");

    const QString now = peer->Url(QStringLiteral("qvx9setup.exe"));
    struct Case {
        const char* Name;
        QByteArray SideFile;
        std::string Range;
    } cases[] = {
        {"validator", sideFile, "bytes=262144-"},
        {"no validator", QByteArray::fromStdString(withoutValidator.dump()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Target());
        QFile::remove(LogFile());
        out.Write(QStringLiteral("qvx9setup.exe.downinfo"), c.SideFile);
        out.Write(QStringLiteral("qvx9setup.exe.down"), partial);
        auto resumed = Thread(now);
        // After FollowGivenURL, StoredURL still reports the side file's URL while URL reports the
        // given one, and requests go to the given one.
        resumed->FollowGivenURL();
        EXPECT_EQ(resumed->StoredURL(), begun);
        EXPECT_EQ(resumed->URL(), now);
        resumed->StartWait();
        EXPECT_EQ(resumed->Status(), TDownloadStatus::dsCompleted);
        ExpectTargetIsSource();
        const auto log = ReadLog(LogFile());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(RangeOf(log[0]), c.Range);
    }
}

// A kept file is asked for only if the server's file changed (If-None-Match, else If-Modified-Since): a
// 304 without a body leaves it as it is; a replaced file comes whole and replaces it; a server that
// ignores the question sends the same file, and what identified it tells that; a redirect carries the
// question along, one that never ends is no answer. A partial file goes on with its range alone.
TEST_F(DownloadThreadTest, AKeptFileIsFetchedAgainOnlyWhenTheServersFileChanged) {
    Source(MiB);
    Peer();
    struct Case {
        const char* Query;
        const char* Header; // the condition the request carries
        bool NotModified;
    } cases[] = {
        {"", "if_none_match", true},
        {"?validators=lastmodified", "if_modified_since", true},
        {"?conditions=ignore", "if_none_match", false},
        {"?redirect=once", "if_none_match", true}, // the question goes along
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Query);
        QFile::remove(Target());
        const QString url = peer->Url(QStringLiteral("qvx9setup.exe") + c.Query);
        auto first = Thread(url);
        first->StartWait();
        ASSERT_EQ(first->Status(), TDownloadStatus::dsCompleted);
        // The identity the server gave the completed file: its validator and its size.
        const TServerFile fetched = first->ServerFile();
        EXPECT_FALSE(fetched.Validator.isEmpty());
        EXPECT_EQ(fetched.Size, MiB);

        auto again = Thread(url);
        again->IfChangedFrom(fetched);
        again->StartWait();
        EXPECT_EQ(again->Status(), TDownloadStatus::dsCompleted);
        EXPECT_EQ(again->NotModified(), c.NotModified);
        EXPECT_TRUE(fetched.SameAs(again->ServerFile()));
        ExpectTargetIsSource();
        const json asked = ReadLog(LogFile()).back();
        EXPECT_FALSE(asked[c.Header].is_null()) << asked.dump();
        // value() defaults to 200 when the peer logged no status. Any answer other than 304 must
        // come with the whole file.
        EXPECT_EQ(asked.value("status", 200), c.NotModified ? 304 : 200) << asked.dump();
        // The peer logs a method key only for other methods, so its absence means a GET.
        EXPECT_FALSE(asked.contains("method")) << asked.dump(); // a GET, never a HEAD
    }

    // Replaced on the server: the new file comes in the same request.
    auto first = Thread(peer->Url(QStringLiteral("qvx9setup.exe")));
    first->StartWait();
    const TServerFile fetched = first->ServerFile();
    // A size of MiB + 1 gives new random contents as well as a new size, so the server's file
    // really changed.
    Source(MiB + 1);
    auto changed = Thread(peer->Url(QStringLiteral("qvx9setup.exe")));
    changed->IfChangedFrom(fetched);
    changed->StartWait();
    EXPECT_EQ(changed->Status(), TDownloadStatus::dsCompleted);
    EXPECT_FALSE(changed->NotModified());
    EXPECT_FALSE(fetched.SameAs(changed->ServerFile()));
    ExpectTargetIsSource();

    // A partial file of the new one: its range, no question about the kept file.
    const TServerFile kept = changed->ServerFile();
    // The source changes again, and the partial file holds its first 1000 bytes, so the resume
    // asks for a range and sends no If-None-Match.
    Source(MiB + 2);
    out.Write(QStringLiteral("qvx9setup.exe.down"), source.left(1000));
    WriteSideFile(peer->Url(QStringLiteral("qvx9setup.exe")), Target(), 1000);
    auto resumed = Thread(peer->Url(QStringLiteral("qvx9setup.exe")));
    resumed->IfChangedFrom(kept);
    resumed->StartWait();
    EXPECT_EQ(resumed->Status(), TDownloadStatus::dsCompleted);
    ExpectTargetIsSource();
    const json asked = ReadLog(LogFile()).back();
    EXPECT_EQ(RangeOf(asked), "bytes=1000-");
    EXPECT_TRUE(asked["if_none_match"].is_null()) << asked.dump();

    // Redirected for ever: no answer.
    auto looping = Thread(peer->Url(QStringLiteral("qvx9setup.exe?redirect=loop")));
    looping->IfChangedFrom(kept);
    looping->StartWait();
    EXPECT_EQ(looping->Status(), TDownloadStatus::dsError);
    EXPECT_EQ(looping->ErrorFault(), TTransferFault::Other) << looping->ErrorMsg().toStdString();
    ExpectTargetIsSource();

    // SameAs needs a validator. Equal validators with sizes 10 and 11 differ, while a size of 0 on
    // one side does not count against a match.
    EXPECT_FALSE(TServerFile{}.SameAs(TServerFile{})); // without a validator nothing can be told
    EXPECT_FALSE((TServerFile{"\"a\"", 10, {}, {}}).SameAs(TServerFile{"\"a\"", 11, {}, {}}));
    EXPECT_TRUE((TServerFile{"\"a\"", 10, {}, {}}).SameAs(TServerFile{"\"a\"", 0, {}, {}}));
}
