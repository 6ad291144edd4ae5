#pragma once

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <functional>
#include <vector>

// The ways a dialog ends without any of its buttons, each run as a presenter runs a dialog and returning
// its result: Esc, its window's close, and a run that ends at once (a dialog shown after the quit was
// asked).
inline std::vector<std::function<int(QDialog&)>> EndedWithoutAButton() {
    return {
        [](QDialog& ADialog) {
            ADialog.show();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&ADialog, &esc);
            return ADialog.result();
        },
        [](QDialog& ADialog) {
            ADialog.show();
            ADialog.close();
            return ADialog.result();
        },
        [](QDialog& ADialog) { return ADialog.result(); },
    };
}
