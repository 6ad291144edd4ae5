#pragma once

#include "platform/child_process.h"
#include "support/firebird_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

// The test program run again as a child for one test case (a case that skips unless its variable is
// set), its standard output in a file, so that a test can wait for what the child says before acting on
// it (a signal sent once a box is open) and read the rest afterwards.
class TSelfChild {
public:
    TSelfChild(const QString& testCase, const QStringList& environment, const QString& stdoutFile)
        : FStdout(stdoutFile) {
        TChildOptions options;
        options.StdoutFile = stdoutFile;
        options.Environment = environment;
        FChild = std::make_unique<TChildProcess>(QStringLiteral("/proc/self/exe"),
                                                 QStringList{QStringLiteral("--gtest_filter=") + testCase},
                                                 options);
    }

    TChildProcess& Process() { return *FChild; }

    QString Output() const {
        QFile file(FStdout);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // True once the child has printed the words; false when it ended first or the time ran out.
    bool WaitFor(const QString& words, int timeoutMs = 60000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!Output().contains(words)) {
            if (!FChild->Running() || deadline.hasExpired())
                return Output().contains(words);
            QThread::msleep(20);
        }
        return true;
    }

private:
    QString FStdout;
    std::unique_ptr<TChildProcess> FChild;
};

// The connection parameters of a database of a throw-away server, as environment entries for a child
// and read back there with ChildFirebirdParams.
inline QStringList FirebirdLoginEnvironment(const FirebirdServer& server, const QString& fileName) {
    return {QStringLiteral("QZ_CHILD_FB_Server=127.0.0.1"),
            QStringLiteral("QZ_CHILD_FB_Port=%1").arg(server.Port()),
            QStringLiteral("QZ_CHILD_FB_Database=") + server.DatabasePath(fileName),
            QStringLiteral("QZ_CHILD_FB_User_Name=") + server.User(),
            QStringLiteral("QZ_CHILD_FB_Password=") + server.Password()};
}

// The parameters FirebirdLoginEnvironment gave, as name and value.
inline QList<QPair<QString, QString>> ChildFirebirdParams() {
    QList<QPair<QString, QString>> params;
    for (const char* name : {"Server", "Port", "Database", "User_Name", "Password"})
        params.append({QString::fromLatin1(name),
                       qEnvironmentVariable((QByteArray("QZ_CHILD_FB_") + name).constData())});
    return params;
}

// In a child: tells the test a line on standard output.
inline void SayToParentTest(const char* words) {
    std::printf("%s\n", words);
    std::fflush(stdout);
}

// In a child: once the first message box is up, says "asking"; presses the button of the answer (Yes or
// No, as a person would) on every box, or leaves the first open for the signal the test sends
// (NoButton).
class TAnswerWhenAsked {
public:
    explicit TAnswerWhenAsked(QMessageBox::StandardButton answer) {
        QObject::connect(&FWatch, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!FAsked)
                SayToParentTest("asking");
            FAsked = true;
            if (answer == QMessageBox::NoButton)
                FWatch.stop();
            else
                box->button(answer)->click();
        });
        FWatch.start(20);
    }

private:
    QTimer FWatch;
    bool FAsked = false;
};

// The answer a child's mode names: "yes", "no", else none (the box waits for a signal).
inline QMessageBox::StandardButton AnswerOfMode(const QByteArray& mode) {
    return mode == "yes" ? QMessageBox::Yes : mode == "no" ? QMessageBox::No : QMessageBox::NoButton;
}
