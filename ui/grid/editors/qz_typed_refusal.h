#pragma once

#include <QPointer>
#include <QString>

class QWidget;

// A typed value an editor cannot take (a day or time that does not exist): the message is raised once
// for what one action of the user sets off. Leaving the editor by a click refuses it on leaving and
// again when the grid tries to post the row; the second refusal is silent (an abort).
class TQzTypedRefusal {
public:
    explicit TQzTypedRefusal(QWidget* Editor) : FEditor(Editor) {}

    [[noreturn]] void Raise(const QString& Text, const QString& Message);
    // Leaving refused: the editor takes the focus back, keeping the text as typed.
    void KeepFocus();

private:
    QPointer<QWidget> FEditor;
    QString FRefused; // the text refused in the current turn of the event loop
};
