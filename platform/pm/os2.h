// The Presentation Manager shapes that the OS/2 program calls: the anchor block and
// message queue, window classes and procedures, the standard frame window, dialogs
// from templates, message boxes, string resources, the switch list and the help
// manager. Each call carries the results that the program relies on, over the Qt engine.
#pragma once

#include <cstdint>

namespace pm {

using BOOL = int;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using PSZ = const char*;
using PCHAR = char*;
using PVOID = void*;

// Handles are numbers; a window's number is never valid again once it is gone.
using LHANDLE = ULONG;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HMODULE = LHANDLE;
using HPS = LHANDLE;
using HSWITCH = LHANDLE;

inline constexpr LHANDLE NULLHANDLE = 0;
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_TOP = 3;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Message parameters and results: 32 bits, two 16-bit halves.
using MPARAM = std::uintptr_t;
using MRESULT = std::uintptr_t;

constexpr MPARAM MPFROMSHORT(USHORT value) { return value; }
constexpr MPARAM MPFROM2SHORT(USHORT low, USHORT high) { return low | (MPARAM(high) << 16); }
constexpr MPARAM MPFROMLONG(ULONG value) { return value; }
inline MPARAM MPFROMP(const void* pointer) { return reinterpret_cast<MPARAM>(pointer); }
constexpr USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(mp & 0xFFFF); }
constexpr USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((mp >> 16) & 0xFFFF); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<PVOID>(mp); }
constexpr MRESULT MRFROMLONG(ULONG value) { return value; }
constexpr ULONG MAKEULONG(USHORT low, USHORT high) { return low | (ULONG(high) << 16); }

using PFNWP = MRESULT (*)(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);

struct QMSG {
  HWND hwnd = NULLHANDLE;
  ULONG msg = 0;
  MPARAM mp1 = 0, mp2 = 0;
};

struct RECTL {
  LONG xLeft = 0, yBottom = 0, xRight = 0, yTop = 0;
};

// Messages
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_ERASEBACKGROUND = 0x004F;

// Sources of WM_COMMAND (the low half of mp2)
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// Control notifications
inline constexpr USHORT BN_CLICKED = 1;

// Standard dialog results and frame controls
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT FID_SYSMENU = 0x8002;
inline constexpr USHORT FID_MENU = 0x8005;
inline constexpr USHORT FID_CLIENT = 0x8008;

// Button and entry-field messages
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
inline constexpr ULONG BM_SETCHECK = 0x0125;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
// Menu messages
inline constexpr ULONG MM_DELETEITEM = 0x0182;

// System menu items
inline constexpr SHORT SC_SIZE = static_cast<SHORT>(0x8000);
inline constexpr SHORT SC_MOVE = static_cast<SHORT>(0x8001);
inline constexpr SHORT SC_MINIMIZE = static_cast<SHORT>(0x8002);
inline constexpr SHORT SC_MAXIMIZE = static_cast<SHORT>(0x8003);
inline constexpr SHORT SC_CLOSE = static_cast<SHORT>(0x8004);
inline constexpr SHORT SC_RESTORE = static_cast<SHORT>(0x8008);
inline constexpr SHORT SC_TASKMANAGER = static_cast<SHORT>(0x8011);

// Window class styles
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_SYNCPAINT = 0x02000000;

// Window styles
inline constexpr ULONG WS_VISIBLE = 0x80000000;

// Frame creation flags
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;

// WinSetWindowPos
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;

// WinQuerySysValue
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;

// System colours
inline constexpr LONG SYSCLR_WINDOW = -20;

// Message box styles and result
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_TYPEMASK = 0x000F;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_NOICON = 0x0000;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
inline constexpr ULONG MB_ICONMASK = 0x00F0;
inline constexpr USHORT MBID_OK = 1;
inline constexpr USHORT MBID_YES = 6;
inline constexpr USHORT MBID_NO = 7;

// Check states
inline constexpr USHORT BST_UNCHECKED = 0;
inline constexpr USHORT BST_CHECKED = 1;
inline constexpr USHORT BST_INDETERMINATE = 2;

// The message queue and its thread
HAB WinInitialize(USHORT options);
BOOL WinTerminate(HAB anchor);
HMQ WinCreateMsgQueue(HAB anchor, SHORT size);
BOOL WinDestroyMsgQueue(HMQ queue);
// Runs the program's message loop until WM_QUIT: every message is dispatched inside the
// first call, which then returns FALSE, as the loop's condition expects.
BOOL WinGetMsg(HAB anchor, QMSG* message, HWND filter, USHORT first, USHORT last);
MRESULT WinDispatchMsg(HAB anchor, const QMSG* message);

// Windows
BOOL WinRegisterClass(HAB anchor, PSZ className, PFNWP procedure, ULONG styles, USHORT extraBytes);
// The standard frame with the client of the class; menu, accelerator table and icon come
// from the resources with the identifier. The client's handle goes into *client.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PSZ className, PSZ title,
                        ULONG clientStyle, HMODULE module, USHORT id, HWND* client);
BOOL WinDestroyWindow(HWND window);
// x and y count from the lower left corner of the screen.
BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinSetFocus(HWND desktop, HWND window);
LONG WinQuerySysValue(HWND desktop, LONG index);
BOOL WinSetWindowText(HWND window, PSZ text);
BOOL WinEnableWindowUpdate(HWND window, BOOL enable);
HWND WinWindowFromID(HWND parent, USHORT id);
BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);

// Painting
HPS WinBeginPaint(HWND window, HPS presentationSpace, RECTL* update);
BOOL WinFillRect(HPS presentationSpace, const RECTL* rectangle, LONG colour);
BOOL WinEndPaint(HPS presentationSpace);

// Dialogs: modal, from a template of the program's resources, placed from the parent
// (the desktop: the screen's lower left corner) and owned by the owner.
USHORT WinDlgBox(HWND parent, HWND owner, PFNWP procedure, HMODULE module, USHORT id, PVOID createParams);
BOOL WinDismissDlg(HWND dialog, USHORT result);
MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND dialog, USHORT id, PSZ text);
USHORT WinQueryDlgItemText(HWND dialog, USHORT id, SHORT size, PCHAR buffer);
MRESULT WinSendDlgItemMsg(HWND dialog, USHORT id, ULONG message, MPARAM mp1, MPARAM mp2);

// Message boxes; the result is MBID_OK, or MBID_YES or MBID_NO with MB_YESNO.
USHORT WinMessageBox(HWND parent, HWND owner, PSZ text, PSZ caption, USHORT id, ULONG style);

// Resources
SHORT WinLoadString(HAB anchor, HMODULE module, USHORT id, SHORT size, PCHAR buffer);

// The switch list (the task list's entries).
inline constexpr USHORT SWL_VISIBLE = 0x0004;
inline constexpr USHORT SWL_JUMPABLE = 0x0002;
struct SWCNTRL {
  HWND hwnd = NULLHANDLE;
  HWND hwndIcon = NULLHANDLE;
  USHORT idProcess = 0;
  USHORT idSession = 0;
  USHORT uchVisibility = 0;
  USHORT fbJump = 0;
  CHAR szSwtitle[61] = {};
};
HSWITCH WinAddSwitchEntry(const SWCNTRL* entry);

// The help manager
inline constexpr ULONG HM_DISPLAY_HELP = 0x0222;
inline constexpr ULONG HM_EXT_HELP = 0x0223;
inline constexpr ULONG HM_HELP_INDEX = 0x0227;
inline constexpr USHORT HM_RESOURCEID = 0;

// Errors in the initialisation block
inline constexpr ULONG HMERR_NO_ERROR = 0;
inline constexpr ULONG HMERR_OPEN_LIB_FILE = 0x1003;   // the library cannot be read
inline constexpr ULONG HMERR_LOAD_HELPTABLE = 0x1010;  // no help table of that identifier
inline constexpr ULONG HMERR_NO_PANELS = 0x1011;       // the library holds no panels

// A help table named by its resource identifier, as MAKEULONG(id, 0xFFFF).
using PHELPTABLE = ULONG;

struct HELPINIT {
  USHORT cb = sizeof(HELPINIT);
  ULONG ulReturnCode = 0;
  PSZ pszTutorialName = nullptr;
  PHELPTABLE phtHelpTable = 0;
  HMODULE hmodHelpTableModule = NULLHANDLE;
  HMODULE hmodAccelActionBarModule = NULLHANDLE;
  USHORT idAccelTable = 0;
  USHORT idActionBar = 0;
  PSZ pszHelpWindowTitle = nullptr;
  USHORT usShowPanelId = 0;
  PSZ pszHelpLibraryName = nullptr;
};

// No instance (NULLHANDLE) when the library cannot be read; an instance with an error in
// ulReturnCode when its help table or its panels cannot be had.
HWND WinCreateHelpInstance(HAB anchor, HELPINIT* init);
BOOL WinDestroyHelpInstance(HWND helpInstance);
BOOL WinAssociateHelpInstance(HWND helpInstance, HWND frame);

// Program files
// The full name of the running program's module.
USHORT DosGetModName(HMODULE module, USHORT size, PCHAR buffer);

}  // namespace pm
