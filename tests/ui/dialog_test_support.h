#pragma once

#include "foundation/widgets/message_presenter.h"

#include <QDialog>
#include <functional>

// Runs each modal dialog through the test's own script, which acts on the dialog as a user would and
// returns its result; nested dialogs (a font or colour dialog, a message box) come through it too.
struct TScriptedPresenter : IMessagePresenter {
    std::function<int(QDialog&)> Answer;
    int Count = 0;
    TScriptedPresenter() { SetMessagePresenter(this); }
    ~TScriptedPresenter() override { SetMessagePresenter(nullptr); }
    int Execute(QDialog& Dialog) override {
        ++Count;
        return Answer ? Answer(Dialog) : QDialog::Rejected;
    }
};
