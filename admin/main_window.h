// ADMIN's start, main window and end.
#pragma once

#include "platform/pm/os2.h"

// The program: start-up in its order, the message loop, the end. Returns the exit status.
int AdminMain(int argc, char** argv);

pm::MRESULT MainWndProc(pm::HWND window, pm::ULONG message, pm::MPARAM mp1, pm::MPARAM mp2);
