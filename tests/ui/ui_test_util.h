#pragma once

#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>

// Input and pixel helpers for the ui tests: events go through the application, as a user's would.
namespace UiTest {
void Press(QWidget* W, QPoint P, Qt::MouseButton Button = Qt::LeftButton);
void Move(QWidget* W, QPoint P, Qt::MouseButtons Buttons = Qt::NoButton);
void Release(QWidget* W, QPoint P, Qt::MouseButton Button = Qt::LeftButton);
void Click(QWidget* W, QPoint P, Qt::MouseButton Button = Qt::LeftButton);
void Key(QWidget* W, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
         const QString& Text = QString());
void Type(QWidget* W, const QString& Text);
// Runs queued calls and deferred deletes.
void Pump();
// Pumps until the condition holds or the time is up. The time only bounds a wait that fails: the X server
// of a loaded machine may take seconds to activate a window or move the focus.
bool WaitFor(const std::function<bool()>& Condition, int Milliseconds = 30000);
QColor Pixel(const QImage& Image, int X, int Y);
} // namespace UiTest

// The MDI sub-window a form is shown in.
inline QMdiSubWindow* Sub(QWidget* form) {
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}
