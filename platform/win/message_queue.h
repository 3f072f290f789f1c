// The message queue of a program that runs its own message loop (inside the layer):
// posted messages, due timers and the quit message, and who dispatches them. The loop
// that waits in GetMessage takes them itself; any other loop running meanwhile (a message
// box's) dispatches them as they come, as the box's own message loop does.
#pragma once

#include "platform/win/window_procedure.h"

namespace win {

void PostToQueue(const MSG& msg);
// A timer of a window has run out its period; one WM_TIMER waits for each timer at most.
void TimerDue(HWND window, UINT id);
void ForgetDueTimer(HWND window, UINT id);

}  // namespace win
