#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QFocusEvent;
class QObject;
class QWidget;

// A typed value an editor cannot take (a day or time that does not exist): the message is raised once
// for what one action of the user sets off. Leaving the editor by a click refuses it on leaving and
// again when the grid tries to post the row; the second refusal is silent (an abort).
class TQzTypedRefusal {
public:
    explicit TQzTypedRefusal(QWidget* Editor) : FEditor(Editor) {}
    ~TQzTypedRefusal();
    TQzTypedRefusal(const TQzTypedRefusal&) = delete;
    TQzTypedRefusal& operator=(const TQzTypedRefusal&) = delete;

    [[noreturn]] void Raise(const QString& Text, const QString& Message);
    // Writes the typed value into its field: a field that refuses it (made read-only meanwhile, say) is
    // said once for the action as well, however many times the action tries to write it.
    void Write(const QString& Text, const std::function<void()>& Body);
    // Whether a focus-out is the user leaving the editor: the window losing its activation (to the
    // message box, say) or a pop-up opening is not, and leaves the typed text alone.
    static bool Leaves(const QFocusEvent* e);
    // Leaving refused: the editor takes the focus back, keeping the text as typed.
    void KeepFocus();

private:
    QPointer<QWidget> FEditor;
    QString FRefused; // the text refused in the current action
    // Goes once control is back in the event loop the refusal was raised from, which ends the action: a
    // loop run inside it (the modal box showing the message) does not.
    QPointer<QObject> FAction;
};
