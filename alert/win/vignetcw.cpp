#include "alert/win/vignetcw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/ipx/nwipxspx.h"
#include "platform/win/local_heap.h"

namespace vignetcw {

using namespace nwipxspx;
using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::WPARAM;

const char gszAppName[] = "VIGNETCW";
win::HINSTANCE ghInstance = nullptr;
HWND ghWnd = nullptr;
uint32_t* ipxTaskID = nullptr;
uint16_t* wstnSocket = nullptr;
int16_t ipxResult = -1;
int16_t socResult = -1;
uint16_t nTimer = 0;
uint16_t initDone = 0;
char msgString[alert::kMaxDataLength + 1] = {};
uint16_t messageDisplayed = 0;
alert::AlertClient<alert::WindowsBinding> client;

namespace {

constexpr uint16_t kMaxControlBlocks = 1;
constexpr uint16_t kMaxPacketSize = alert::kPacketSize;
constexpr uint8_t kShortLived = 0;

// The program's data as it is when the program file is loaded.
void ResetProgramData() {
  ghInstance = nullptr;
  ghWnd = nullptr;
  ipxTaskID = nullptr;
  wstnSocket = nullptr;
  ipxResult = -1;
  socResult = -1;
  nTimer = 0;
  initDone = 0;
  std::memset(msgString, 0, sizeof msgString);
  messageDisplayed = 0;
  client.~AlertClient();
  new (&client) alert::AlertClient<alert::WindowsBinding>();
}

// Every start-up failure: its box, then the close request that ends the program; what
// did succeed is undone when the window is destroyed.
void FailStart(const char* text) {
  win::MessageBox(ghWnd, text, kErrorCaption, win::MB_ICONSTOP | win::MB_OK);
  win::PostMessage(ghWnd, win::WM_CLOSE, 0, 0);
}

bool RegisterWindowClass(win::HINSTANCE hInstance) {
  win::WNDCLASS wndclass;
  wndclass.style = win::CS_HREDRAW | win::CS_VREDRAW;
  wndclass.lpfnWndProc = WNDPROC;
  wndclass.cbClsExtra = 0;
  wndclass.cbWndExtra = 0;
  wndclass.hInstance = hInstance;
  wndclass.hIcon = win::LoadIcon(hInstance, gszAppName);
  wndclass.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
  wndclass.hbrBackground = win::GetStockObject(win::WHITE_BRUSH);
  wndclass.lpszMenuName = nullptr;
  wndclass.lpszClassName = gszAppName;
  return win::RegisterClass(&wndclass) != 0;
}

}  // namespace

int WINMAIN(win::HINSTANCE hInstance, win::HINSTANCE hPrevInstance, win::LPSTR, int) {
  ResetProgramData();
  ghInstance = hInstance;
  if (!hPrevInstance && !RegisterWindowClass(hInstance)) return 0;
  ghWnd = win::CreateWindow(gszAppName, gszAppName, win::WS_OVERLAPPEDWINDOW, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                            win::CW_USEDEFAULT, win::CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
  // Without a window nothing could ever end the message loop.
  if (!ghWnd) return 0;
  win::ShowWindow(ghWnd, win::SW_SHOWNORMAL);
  win::UpdateWindow(ghWnd);
  DOINIT();
  win::MSG msg;
  while (win::GetMessage(&msg, nullptr, 0, 0)) {
    IPXRelinquishControl();
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
  return msg.wParam;
}

LRESULT WNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case win::WM_TIMER:
      if (client.receiveIpxECB.inUseFlag == 0) IPXPACKETRECEPTION();
      return 0;
    case win::WM_QUERYOPEN:
      if (initDone != 1) break;
      win::MessageBox(hWnd, msgString, kAlertCaption, win::MB_ICONINFORMATION | win::MB_OK);
      return 0;
    case win::WM_DESTROY:
      DOCLEANUP();
      win::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return win::DefWindowProc(hWnd, message, wParam, lParam);
}

void DOINIT() {
  wstnSocket = static_cast<uint16_t*>(win::LocalAlloc(win::LMEM_FIXED, sizeof(uint16_t)));
  ipxTaskID = static_cast<uint32_t*>(win::LocalAlloc(win::LMEM_FIXED, sizeof(uint32_t)));
  if (!wstnSocket || !ipxTaskID) return FailStart(kNoMemory);

  *ipxTaskID = 0;
  ipxResult = static_cast<int16_t>(IPXInitialize(ipxTaskID, kMaxControlBlocks, kMaxPacketSize));
  if (ipxResult != 0) return FailStart(kNoIpx);
  client.binding.taskID = *ipxTaskID;

  *wstnSocket = ipx::PacketOrder(alert::kWindowsClientSocket);
  socResult = static_cast<int16_t>(IPXOpenSocket(*ipxTaskID, wstnSocket, kShortLived));
  if (socResult != 0) return FailStart(kNoSocket);
  client.wstnSocket = *wstnSocket;

  client.PostIpxListenForPacket();
  nTimer = static_cast<uint16_t>(win::SetTimer(ghWnd, kTimerId, kTimerPeriod, nullptr));
  if (nTimer == 0) return FailStart(kNoTimer);

  std::strcpy(msgString, kNoMessageYet);
  win::ShowWindow(ghWnd, win::SW_SHOWMINNOACTIVE);
  initDone = 1;
}

void DOCLEANUP() {
  if (socResult == 0) IPXCloseSocket(*ipxTaskID, *wstnSocket);
  if (ipxResult == 0) IPXSPXDeinit(*ipxTaskID);
  if (nTimer != 0) win::KillTimer(ghWnd, nTimer);
  if (wstnSocket) win::LocalFree(wstnSocket);
  if (ipxTaskID) win::LocalFree(ipxTaskID);
}

// The packet is taken out of the receive buffers before the listen is posted again, so
// that alerts arriving while this one is shown are received too.
void IPXPACKETRECEPTION() {
  auto packet = client.ParseIpxReceivePacket();
  client.PostIpxListenForPacket();
  if (!packet.isAlert) return;
  client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kShown);
  if (messageDisplayed == 0) PostMessageOnScreen(packet.text);
}

// The box's own message loop goes on dispatching timer messages, so a further alert is
// received and answered meanwhile; messageDisplayed keeps it from opening a second box.
void PostMessageOnScreen(const std::string& text) {
  std::memset(msgString, 0, sizeof msgString);
  std::strncpy(msgString, text.data(), std::min(text.size(), sizeof msgString - 1));
  win::MessageBeep(win::MB_ICONHAND);
  messageDisplayed = 1;
  while (win::MessageBox(ghWnd, msgString, kAlertCaption, win::MB_ICONSTOP | win::MB_OK) != win::IDOK) {
    win::WaitMessage();
  }
  messageDisplayed = 0;
}

}  // namespace vignetcw
