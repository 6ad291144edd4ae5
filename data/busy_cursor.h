#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <utility>

// The busy cursor while a long operation runs on the GUI thread (nothing on other threads or without a
// GUI); it goes when the object does, or earlier with Restore.
class TBusyCursor {
public:
    explicit TBusyCursor(bool On = true) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        FOn = On && app && QThread::currentThread() == app->thread();
        if (FOn)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TBusyCursor() { Restore(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void Restore() {
        if (std::exchange(FOn, false))
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool FOn = false;
};
