// The thread sanitizer's suppressions (tools/sanitizers/tsan.supp) name Qt's own functions, not Qt's
// library: a race between our threads, one of them started by Qt, is still reported under the options the
// tests run with (tools/sanitize.sh). Only in a build with the thread sanitizer.
#if defined(__SANITIZE_THREAD__)

#include "platform/child_process.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Raced on purpose by the case below; volatile, or the compiler would drop writes nothing reads.
volatile int GTsanRulesShared = 0;

} // namespace

// Run by the next case in a process of its own: main and a thread made by QThread::create write the same
// value without anything between them.
TEST(TsanRules, DISABLED_RaceWithAThreadQtStarted) {
    QThread* thread = QThread::create([] { GTsanRulesShared = 1; });
    thread->start();
    GTsanRulesShared = 2;
    thread->wait();
    delete thread;
}

TEST(TsanRules, ARaceWithAThreadQtStartedIsReported) {
    TempFolder folder;
    const QString report = folder.File(QStringLiteral("report.txt"));
    TChildOptions options;
    options.StdoutFile = report;
    options.MergeStderr = true;
    // Ours, with the suppressions when they are not among them, and an exit code of its own for a report.
    QString tsan = qEnvironmentVariable("TSAN_OPTIONS");
    if (!tsan.contains(QLatin1String("suppressions=")))
        tsan += QStringLiteral(":suppressions=" QZ_SOURCE_DIR "/tools/sanitizers/tsan.supp");
    options.Environment = {QStringLiteral("TSAN_OPTIONS=") + tsan +
                           QStringLiteral(":halt_on_error=1:exitcode=66")};
    TChildProcess child(QStringLiteral("/proc/self/exe"),
                        {QStringLiteral("--gtest_filter=TsanRules.DISABLED_RaceWithAThreadQtStarted"),
                         QStringLiteral("--gtest_also_run_disabled_tests")},
                        options);
    ASSERT_TRUE(child.Wait(120000));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(child.ExitCode(), 66) << text.toStdString();
    EXPECT_TRUE(text.contains("ThreadSanitizer: data race")) << text.toStdString();
}

#endif
