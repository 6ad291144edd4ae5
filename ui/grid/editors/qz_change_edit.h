#pragma once

#include <functional>

class TFieldDataLink;

// A change a control already shows (a day picked in the calendar, a text pasted by the menu or the middle
// button): the record goes into edit for it while Starting is set, so that the control's data change
// keeps what it shows. Where the record cannot be edited (or Allowed is false) Refused runs, to show the
// field's value again, and the answer is false.
bool EditForChange(TFieldDataLink& Link, bool& Starting, bool Allowed, const std::function<void()>& Refused);
