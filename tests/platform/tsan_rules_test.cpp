// The thread sanitizer's suppressions (tools/sanitizers/tsan.supp) name Qt's own functions, not Qt's
// library: a race between our threads, one of them started by Qt, is still reported under the options the
// tests run with (tools/sanitize.sh), and so is a race with work handed over to the GUI thread, while the
// hand-over itself reports nothing. Only in a build with the thread sanitizer.
#if defined(__SANITIZE_THREAD__)

#include "platform/child_process.h"
#include "platform/gui_thread.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Raced on purpose by the cases below; volatile, or the compiler would drop writes nothing reads.
volatile int GTsanRulesShared = 0;
volatile long GTsanRulesHandedOver = 0;

// Pumps the GUI thread's events until the flag is set (by work handed over to it).
void PumpUntil(const bool& ADone) {
    QElapsedTimer timer;
    timer.start();
    while (!ADone && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct TChildRun {
    int ExitCode;
    std::string Report;
};

// Runs one disabled case of this program in a process of its own, under our suppressions (added when the
// options do not name them) and with an exit code of its own for a report.
TChildRun RunAlone(const QString& ACase) {
    TempFolder folder;
    const QString report = folder.File(QStringLiteral("report.txt"));
    TChildOptions options;
    options.StdoutFile = report;
    options.MergeStderr = true;
    QString tsan = qEnvironmentVariable("TSAN_OPTIONS");
    if (!tsan.contains(QLatin1String("suppressions=")))
        tsan += QStringLiteral(":suppressions=" QZ_SOURCE_DIR "/tools/sanitizers/tsan.supp");
    options.Environment = {QStringLiteral("TSAN_OPTIONS=") + tsan +
                           QStringLiteral(":halt_on_error=1:exitcode=66")};
    TChildProcess child(QStringLiteral("/proc/self/exe"),
                        {QStringLiteral("--gtest_filter=TsanRules.DISABLED_") + ACase,
                         QStringLiteral("--gtest_also_run_disabled_tests")},
                        options);
    if (!child.Wait(120000))
        return {-1, "the case did not end"};
    QFile file(report);
    file.open(QIODevice::ReadOnly);
    return {child.ExitCode(), file.readAll().toStdString()};
}

} // namespace

// Main and a thread made by QThread::create write the same value without anything between them.
TEST(TsanRules, DISABLED_RaceWithAThreadQtStarted) {
    QThread* thread = QThread::create([] { GTsanRulesShared = 1; });
    thread->start();
    GTsanRulesShared = 2;
    thread->wait();
    delete thread;
}

// A worker hands work over to the GUI thread and goes on writing what that work reads, without a lock.
TEST(TsanRules, DISABLED_RaceWithWorkHandedOver) {
    bool ran = false;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        PostToGuiThread([&] {
            const long seen = GTsanRulesHandedOver;
            static_cast<void>(seen);
            ran = true;
        });
        // At least one write after the hand-over: on a busy machine the work may have run and the stop
        // come before this thread runs again, and the stop orders whatever follows it.
        long i = 0;
        do
            GTsanRulesHandedOver = i++;
        while (!stop);
    });
    PumpUntil(ran);
    stop = true;
    worker.join();
}

// What the worker wrote before the hand-over, and what the work captured, are the work's without a lock.
TEST(TsanRules, DISABLED_HandOverAfterTheWrites) {
    bool ran = false;
    long seen = 0;
    std::thread worker([&] {
        GTsanRulesHandedOver = 42;
        PostToGuiThread([&ran, &seen, copy = std::string(100, 'x')] {
            seen = GTsanRulesHandedOver + long(copy.size());
            ran = true;
        });
    });
    PumpUntil(ran);
    worker.join();
    EXPECT_EQ(seen, 142);
}

TEST(TsanRules, RacesAreReportedAndHandOversAreNot) {
    const struct {
        const char* Case;
        bool Reported;
    } cases[] = {
        {"RaceWithAThreadQtStarted", true},
        {"RaceWithWorkHandedOver", true},
        {"HandOverAfterTheWrites", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const TChildRun run = RunAlone(QString::fromLatin1(c.Case));
        EXPECT_EQ(run.ExitCode, c.Reported ? 66 : 0) << run.Report;
        EXPECT_EQ(run.Report.find("ThreadSanitizer: data race") != std::string::npos, c.Reported)
            << run.Report;
    }
}

#endif
