#include "x11_input.h"

#include "ui_test_util.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace XInput {
namespace {
// Runs xdotool and lets the program take what the X server passes on.
void Run(const QStringList& Arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), Arguments);
    const bool ended = tool.waitForFinished(10000);
    EXPECT_TRUE(ended && tool.exitCode() == 0) << "xdotool " << Arguments.join(QLatin1Char(' ')).toStdString()
                                               << ": " << tool.readAllStandardError().toStdString();
    // The events are queued at the server now; the program reads and handles them while it pumps.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120)
        UiTest::Pump();
}

QPoint Screen(const QWidget* W, QPoint P) {
    return W->mapToGlobal(P);
}
} // namespace

bool OnX() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

bool ToolFound() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

void Keys(const QStringList& Chords) {
    Run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + Chords);
}

void Type(const QString& Text) {
    Run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), Text});
}

void Click(const QWidget* W, QPoint P) {
    const QPoint at = Screen(W, P);
    Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("1")});
}

void RightClick(const QWidget* W, QPoint P) {
    const QPoint at = Screen(W, P);
    Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("3")});
}

void Drag(const QWidget* W, QPoint From, QPoint To) {
    const QPoint from = Screen(W, From);
    const QPoint to = Screen(W, To);
    // Steps between, as a hand moves, each a moment apart so that the program sees them one by one.
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(at.x()) << QString::number(at.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    Run(args);
}

void Wheel(const QWidget* W, QPoint P, int Notches) {
    const QPoint at = Screen(W, P);
    Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(Notches)),
         Notches < 0 ? QStringLiteral("5") : QStringLiteral("4")});
}

void MiddleClick(const QWidget* W, QPoint P) {
    const QPoint at = Screen(W, P);
    Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("2")});
}

void TypeOver(QWidget* Editor, const QString& Text) {
    ASSERT_TRUE(UiTest::WaitFor([&] { return Editor->isVisible(); }));
    Keys({QStringLiteral("F2")});
    ASSERT_TRUE(UiTest::WaitFor([&] { return Editor->hasFocus(); }));
    Keys({QStringLiteral("ctrl+a")});
    Type(Text);
}
} // namespace XInput
