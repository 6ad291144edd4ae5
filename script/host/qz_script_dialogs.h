#pragma once

#include <QString>
#include <cstdint>

class QWidget;
class TScriptEngine;
struct TScriptValue;

// The message dialogs scripts call (ShowMessage, MessageDlg, InputBox) with their types and constants:
// TMsgDlgType, TMsgDlgBtn, TMsgDlgButtons, the button sets (mbYesNo, mbYesNoCancel, mbOKCancel, ...) and
// the modal results (mrNone ... mrYesToAll). Every box runs through the library's message presenter.
namespace QzScriptDialogs {

// The modal results of the platform.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// AButtons: a bit per TMsgDlgBtn ordinal (mbYes 0 ... mbClose 11); ADlgType: a TMsgDlgType ordinal. The
// answer is the modal result of the button pressed. Esc, the close button and a box ended without a
// button answer with the refusing button of the set (EscapeAnswerOf: Cancel, No, No to all, Abort,
// Close or OK); a set without one cannot be closed so, and a box ended without a button answers mrNone.
int MessageDlg(const QString& AMsg, int ADlgType, uint32_t AButtons, QWidget* AParent = nullptr);

// The TMsgDlgBtn ordinals of a script's TMsgDlgButtons set, a bit each.
uint32_t ButtonBits(const TScriptValue& ASet);

// The types and constants, each only where the compiler does not know the name yet.
void RegisterTypes(TScriptEngine& AEngine);
// The types and the three routines.
void Register(TScriptEngine& AEngine);

} // namespace QzScriptDialogs
