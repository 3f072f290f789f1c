// The Windows 3.x shapes that the Windows programs call: handles, messages, message
// boxes, help, character sets, module names, other instances, keys, timers and beeps.
// Each call carries the results that the programs rely on, over the Qt engine.
#pragma once

#include <cstdint>
#include <string>

namespace win {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned;
using LONG = std::int32_t;
using WPARAM = WORD;
using LPARAM = LONG;
using LRESULT = LONG;
using LPSTR = char*;
using LPCSTR = const char*;

struct HWND__;
using HWND = HWND__*;  // an opaque number; a closed window's handle is no longer valid
struct InstanceData;
using HINSTANCE = InstanceData*;
struct IconData;
using HICON = const IconData*;
struct AcceleratorData;
using HACCEL = const AcceleratorData*;
using HMENU = const void*;
using HDC = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Messages
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT EM_LIMITTEXT = WM_USER + 21;
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;

// WM_ENTERIDLE sources
inline constexpr WPARAM MSGF_DIALOGBOX = 0;
inline constexpr WPARAM MSGF_MENU = 2;

// Control notification
inline constexpr WORD BN_CLICKED = 0;

// Dialog results and standard control numbers
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message box styles
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x00F0;

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// WinHelp commands
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_HELPONHELP = 0x0004;

// Virtual keys
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;

// The state of a check box
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr UINT BST_INDETERMINATE = 2;

constexpr WORD LOWORD(LONG value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(LONG value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) { return static_cast<LONG>(low | (DWORD(high) << 16)); }

// Windows
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
HWND SetActiveWindow(HWND window);
BOOL IsIconic(HWND window);
BOOL DestroyWindow(HWND window);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
// Any top-level window of this user's Windows programs, by class name and title (either
// may be null), this process's first.
HWND FindWindow(LPCSTR className, LPCSTR title);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Dialog controls
HWND GetDlgItem(HWND dialog, int id);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
void CheckDlgButton(HWND dialog, int id, UINT state);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL EndDialog(HWND dialog, int result);

// Message boxes: one icon, the OK button (result IDOK), or Yes and No with MB_YESNO
// (result IDYES or IDNO).
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL MessageBeep(UINT type);

// Help
BOOL WinHelp(HWND window, LPCSTR helpFile, UINT command, DWORD data);

// Character sets: the Windows set to the OEM set (code page 437), in place if the two
// pointers are the same.
BOOL AnsiToOem(LPCSTR ansi, LPSTR oem);
BOOL OemToAnsi(LPCSTR oem, LPSTR ansi);

// Keys: the high bit (the value is negative) while the key is down.
int GetKeyState(int virtualKey);

// Timers send WM_TIMER to the window; the result is the id, 0 when none can be had.
UINT SetTimer(HWND window, UINT id, UINT milliseconds, void* callback);
BOOL KillTimer(HWND window, UINT id);

// Modules and resources
int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size);
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);

}  // namespace win
