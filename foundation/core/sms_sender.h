#pragma once

// Handing an SMS to the suite's sender program (smsserver.exe in the SMS folder's parent), without a GUI:
// the request file, the start of the sender, the wait for its result file, and ending the sender when it
// hangs. Only the sender this call started is waited for and ended, never another program of that name.

#include "foundation/core/translate_func.h"

#include <QString>

namespace TQzGenel {

struct TSmsZamanlama {
    int IlkBeklemeMs = 2000;      // before the first look
    int YoklamaMs = 500;          // between looks
    int YoklamaSiniri = 20;       // looks before the sender is ended
    int DurdurmaBeklemeMs = 2000; // after ending it
};

// Empty on success, else the reason: an invalid number ("Cep telefonu numarası girilmemiş veya hatalı -
// <recipient>"), no sender program, the sender's DESCRIPTION from smserror.txt, or "Mesaj gönderilemedi.".
// The request file "<yyyymmddhhnnsszzz>.txt" in the "SMS" folder holds the message on one line, fit for an
// SMS, and the recipient's normalised digits; it is left in place.
QString OtomatikSMSGonder(const QString& SMSAppFolder, const QString& Alici, const QString& Mesaj,
                          bool TurkceAraYuz, const TSmsZamanlama& AZamanlama = {},
                          const TTranslateFunc& ATranslate = {});

} // namespace TQzGenel
