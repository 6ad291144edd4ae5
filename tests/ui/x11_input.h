#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

// Keys and clicks sent through the X server (xdotool's XTest events), so that they reach the program
// the way a user's do: through the X input focus, the platform's key translation and the focus widget.
// Only on the xcb platform (the *_x11 tests run the suite on Xvfb).
namespace XInput {
bool OnX();
bool ToolFound();
// Key chords as xdotool names them ("ctrl+a", "F2", "Return"), one after another.
void Keys(const QStringList& Chords);
// Text typed key by key.
void Type(const QString& Text);
// A left click at a point of a widget.
void Click(const QWidget* W, QPoint P);
// A right click there (a context menu opening runs its own loop inside this call).
void RightClick(const QWidget* W, QPoint P);
// A middle click there (on X: a paste of the selection).
void MiddleClick(const QWidget* W, QPoint P);
// The left button pressed at one point of a widget, the mouse moved to another and the button let go there.
void Drag(const QWidget* W, QPoint From, QPoint To);
// A turn of the mouse wheel over a point of a widget (negative: towards the user).
void Wheel(const QWidget* W, QPoint P, int Notches);
// F2, Ctrl+A and the text, over a grid cell's editor shown on the current cell (which gets the focus).
void TypeOver(QWidget* Editor, const QString& Text);
} // namespace XInput

// Skips a test that needs real X events off an X server; on one, a missing xdotool fails it.
#define QZ_NEED_X_INPUT()                                                                                    \
    do {                                                                                                     \
        if (!XInput::OnX())                                                                                  \
            GTEST_SKIP() << "needs an X server (the *_x11 tests)";                                           \
        ASSERT_TRUE(XInput::ToolFound()) << "xdotool is not installed (Debian package xdotool)";             \
    } while (false)
