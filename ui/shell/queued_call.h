#pragma once

#include <QObject>
#include <functional>

// Work that the original posted to a window as a message: the call is queued on the receiver and
// runs through SafeCall when the event loop reaches it. The message number travels with it for
// tracing; a receiver that dies first drops its pending calls.
void PostQueuedCall(QObject* Receiver, int Message, std::function<void()> Call);

// The numbers kept from the original messages.
constexpr int WM_CLOSE = 0x0010;
constexpr int WM_MDIACTIVATE = 0x0222;
constexpr int WM_MDIRESTORE = 0x0223;
constexpr int QZ_MSG_SEARCH_RUN = 0x2400;   // run the chosen menu command
constexpr int QZ_MSG_SEARCH_CARET = 0x2401; // put the search box's caret back
