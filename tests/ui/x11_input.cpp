#include "x11_input.h"

#include "ui_test_util.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleHints>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace XInput {
namespace {
// A message the program sends itself through the X server. The server sends a client its events in the
// order it makes them, so once the message is back, every event made before it was sent (the input of an
// xdotool that has ended) has been read and handed to Qt: waiting for it waits for those events, however
// slow the machine, and for no longer.
class TRoundTrip : public QAbstractNativeEventFilter {
public:
    TRoundTrip() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        FConnection = x11->connection();
        // A window of the program's own, never shown: a message sent to it comes back to the program alone.
        FWindow = xcb_generate_id(FConnection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        xcb_create_window(FConnection, 0, FWindow, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        static const char kName[] = "_QZ_TEST_ROUND_TRIP";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, false, sizeof kName - 1, kName), nullptr);
        FAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(atom);
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type != QByteArrayLiteral("xcb_generic_event_t"))
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->window != FWindow || message->type != FAtom)
            return false;
        FBack = message->data.data32[0];
        return true;
    }

    // Returns once the X server's events up to now have been handled, and what they queued has run.
    void Wait() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = FWindow;
        message.type = FAtom;
        message.data.data32[0] = ++FSent;
        xcb_send_event(FConnection, false, FWindow, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(FConnection);
        // A wait nested in this one (a menu's loop runs while this one pumps) may send and take back a later
        // message first.
        const uint32_t sent = FSent;
        EXPECT_TRUE(UiTest::WaitFor([&] { return FBack >= sent; }))
            << "the X server did not pass the message back";
        UiTest::Pump();
    }

private:
    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FWindow = 0;
    xcb_atom_t FAtom = XCB_ATOM_NONE;
    uint32_t FSent = 0;
    uint32_t FBack = 0;
};

// Runs xdotool, then lets the program take what the X server passed on. xdotool ends only after the
// server has carried out its requests (it closes its display with a round trip).
void Run(const QStringList& Arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), Arguments);
    const bool ended = tool.waitForFinished(30000);
    EXPECT_TRUE(ended && tool.exitCode() == 0) << "xdotool " << Arguments.join(QLatin1Char(' ')).toStdString()
                                               << ": " << tool.readAllStandardError().toStdString();
    // One for the application's life: the filter goes before the application's event loop does.
    static std::unique_ptr<TRoundTrip> roundTrip;
    if (!roundTrip) {
        roundTrip = std::make_unique<TRoundTrip>();
        qAddPostRoutine([] { roundTrip.reset(); });
    }
    roundTrip->Wait();
}

QPoint Screen(const QWidget* W, QPoint P) {
    return W->mapToGlobal(P);
}

// Qt makes a press a double click when it comes within the double-click time (by the X server's stamps)
// and distance of the press before it with the same button. A test's clicks are separate ones: one close
// to the last waits that time out first (the time counts from when the last was handled, so after its
// stamp). A press of a drag counts too.
void Press(const QPoint& At, int Button, const std::function<void()>& Send) {
    static QElapsedTimer since;
    static QPoint lastAt;
    static int lastButton = 0;
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (since.isValid() && Button == lastButton &&
        (At - lastAt).manhattanLength() <= hints->mouseDoubleClickDistance()) {
        const qint64 left = hints->mouseDoubleClickInterval() + 50 - since.elapsed();
        if (left > 0)
            UiTest::WaitFor([] { return false; }, int(left));
    }
    Send();
    since.start();
    lastAt = At;
    lastButton = Button;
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
    Press(at, 1, [&] {
        Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    });
}

void RightClick(const QWidget* W, QPoint P) {
    const QPoint at = Screen(W, P);
    Press(at, 3, [&] {
        Run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("3")});
    });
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
    Press(from, 1, [&] { Run(args); });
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
