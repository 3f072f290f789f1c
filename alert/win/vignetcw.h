// VIGNETCW, the Windows alert client: an iconic window that polls its IPX listen every
// 55 ms, answers every alert and shows it in a message box, and shows the last alert when
// the user tries to open the icon. Plain procedures over static data, as the program was
// written; the state is here for the program's tests to look at.
#pragma once

#include <cstdint>
#include <string>

#include "alert/protocol/bindings.h"
#include "alert/protocol/client.h"
#include "platform/win/window_procedure.h"

namespace vignetcw {

inline constexpr char kAlertCaption[] = "VIGNET CLIENT";
inline constexpr char kErrorCaption[] = "Error Report";
inline constexpr char kNoMessageYet[] = "Last received messages none.";
inline constexpr char kNoMemory[] = "Insufficient memory to run the program.";
inline constexpr char kNoIpx[] = "Unable to initialize IPX.\n\rPlease ensure that you have the updated network drivers.";
inline constexpr char kNoSocket[] = "Unable to open socket.";
inline constexpr char kNoTimer[] = "No Timers available.";
inline constexpr win::UINT kTimerId = 0x1009;
inline constexpr win::UINT kTimerPeriod = 55;

extern const char gszAppName[];
extern win::HINSTANCE ghInstance;
extern win::HWND ghWnd;
extern uint32_t* ipxTaskID;
extern uint16_t* wstnSocket;
extern int16_t ipxResult;
extern int16_t socResult;
extern uint16_t nTimer;
extern uint16_t initDone;
// The last alert text shown. Any text the frame can carry fits: the store holds every
// byte of the longest one and its terminating zero.
extern char msgString[alert::kMaxDataLength + 1];
extern uint16_t messageDisplayed;
// The state and operations shared with the DOS client, on the Windows IPX library.
extern alert::AlertClient<alert::WindowsBinding> client;

int WINMAIN(win::HINSTANCE hInstance, win::HINSTANCE hPrevInstance, win::LPSTR lpszCmdLine, int nCmdShow);
win::LRESULT WNDPROC(win::HWND hWnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
void DOINIT();
void DOCLEANUP();
void IPXPACKETRECEPTION();
void PostMessageOnScreen(const std::string& text);

}  // namespace vignetcw
