// The plain Windows API of a program written without the window framework: window
// classes with a window procedure, windows made from them, and the program's own message
// loop over its message queue. Timers and posted messages come through that queue; a
// message box runs a loop of its own that keeps dispatching them.
#pragma once

#include "platform/win/windows.h"

namespace win {

using ATOM = WORD;
struct CursorData;
using HCURSOR = const CursorData*;
struct GdiObjectData;
using HGDIOBJ = const GdiObjectData*;
using HBRUSH = HGDIOBJ;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};

struct POINT {
  int x = 0;
  int y = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};
using LPMSG = MSG*;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

// Window styles: an overlapped window has a caption, a system menu, a sizing border and
// the minimize and maximize boxes, as every top-level window here has.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr int CW_USEDEFAULT = static_cast<short>(0x8000);

// Standard cursor and stock object
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(32512);
inline constexpr int WHITE_BRUSH = 0;

// Registers a class for windows of this instance; 0 when the instance has one of that
// name already or the class has no window procedure or name.
ATOM RegisterClass(const WNDCLASS* windowClass);
// A top-level window of a class this instance registered, run by the class's window
// procedure, which hears WM_CREATE before the call returns; null for an unknown class.
// Position and size CW_USEDEFAULT leave them to the window system.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Paints the window now.
BOOL UpdateWindow(HWND window);
// What a window procedure leaves to the system: WM_CLOSE destroys the window, WM_QUERYOPEN
// lets the icon open; everything else is done with 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The next message of this program's queue (the window and range filters may be null and
// 0, 0 for all), waiting for one; FALSE for WM_QUIT. Posted messages come first, then the
// quit message, then timers.
BOOL GetMessage(LPMSG msg, HWND window, UINT firstMessage, UINT lastMessage);
// Keys reach the windows without passing the queue, so there is nothing to translate.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of the message's window; 0 for a window that is gone.
LRESULT DispatchMessage(const MSG* msg);
// Waits until the queue holds a message.
BOOL WaitMessage();

// The standard arrow (instance null and IDC_ARROW); null for any other cursor.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// The white brush; null for any other object.
HGDIOBJ GetStockObject(int object);

}  // namespace win
