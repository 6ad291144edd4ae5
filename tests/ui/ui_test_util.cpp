/*
 * Builds mouse and key events and hands them to widgets with QApplication::sendEvent, so each is
 * handled before the call returns. It also pumps or polls the event loop for the work those events
 * queue, and reads a pixel of an image as a QColor.
 */
#include "ui_test_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace UiTest {
namespace {
void SendMouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent e(Type, QPointF(P), QPointF(W->mapToGlobal(P)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}
} // namespace

void Press(QWidget* W, QPoint P, Qt::MouseButton Button) {
    // A press lists its own button among those held; a release lists none held, and a move has no
    // button of its own, only those held.
    SendMouse(W, QEvent::MouseButtonPress, P, Button, Button);
}

void Move(QWidget* W, QPoint P, Qt::MouseButtons Buttons) {
    SendMouse(W, QEvent::MouseMove, P, Qt::NoButton, Buttons);
}

void Release(QWidget* W, QPoint P, Qt::MouseButton Button) {
    SendMouse(W, QEvent::MouseButtonRelease, P, Button, Qt::NoButton);
}

void Click(QWidget* W, QPoint P, Qt::MouseButton Button) {
    Press(W, P, Button);
    Release(W, P, Button);
}

void Key(QWidget* W, int AKey, Qt::KeyboardModifiers Modifiers, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, AKey, Modifiers, Text);
    QApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Modifiers, Text);
    QApplication::sendEvent(W, &release);
}

void Type(QWidget* W, const QString& Text) {
    for (QChar c : Text)
        Key(W, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

void Pump() {
    // Handling posted events can post more, so three passes let a short chain of them settle.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool WaitFor(const std::function<bool()>& Condition, int Milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // A condition that already holds returns at once without pumping; the 5 ms sleep keeps the
    // loop from spinning.
    while (!Condition()) {
        if (clock.elapsed() > Milliseconds)
            return false;
        Pump();
        QThread::msleep(5);
    }
    return true;
}

QColor Pixel(const QImage& Image, int X, int Y) {
    return QColor::fromRgba(Image.pixel(X, Y));
}
} // namespace UiTest
