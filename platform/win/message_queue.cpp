/*
 * Queues posted messages and due timers and decides who takes them. GetMessage serves the
 * program's own loop and processes Qt events while nothing matches. When another Qt loop is
 * running, such as a message box's, DispatchInOtherLoop empties the queues itself. The two cases
 * are told apart by comparing the current Qt loop depth with the one recorded in waitingAtDepth.
 */
#include "platform/win/message_queue.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QCoreApplication>
#include <QThread>

#include "platform/gui/engine.h"
#include "platform/win/handles.h"
#include "platform/win/loop.h"

namespace win {
namespace {

std::deque<MSG> posted;
std::deque<std::pair<HWND, UINT>> dueTimers;
// The depth of Qt's loops at which GetMessage or WaitMessage waits now; -1 when neither does.
int waitingAtDepth = -1;

int LoopDepth() { return QThread::currentThread()->loopLevel(); }

// Messages are the waiting GetMessage's to take while no other loop runs above it.
bool TheWaitingLoopTakesThem() { return waitingAtDepth == LoopDepth(); }

// A null window accepts messages of any window, and the range 0 to 0 accepts any number; otherwise
// both ends of the range are included.
bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
  if (window && msg.hwnd != window) return false;
  return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

bool TakePosted(MSG* msg, HWND window, UINT first, UINT last) {
  auto found = std::find_if(posted.begin(), posted.end(),
                            [&](const MSG& m) { return Matches(m, window, first, last); });
  if (found == posted.end()) return false;
  *msg = *found;
  posted.erase(found);
  return true;
}

bool TakeTimer(MSG* msg, HWND window, UINT first, UINT last) {
  for (auto it = dueTimers.begin(); it != dueTimers.end(); ++it) {
    MSG timer{it->first, WM_TIMER, static_cast<WPARAM>(it->second), 0, 0, {}};
    if (!Matches(timer, window, first, last)) continue;
    *msg = timer;
    dueTimers.erase(it);
    return true;
  }
  return false;
}

bool TakeAny(MSG* msg) { return TakePosted(msg, nullptr, 0, 0) || TakeTimer(msg, nullptr, 0, 0); }

// A loop other than the waiting GetMessage's runs (a message box's): it dispatches what
// is queued, as its own message loop would.
void DispatchInOtherLoop() {
  // If GetMessage waits at depth 1 and a message box raises the depth to 2, the two differ and
  // messages are dispatched here. With nobody waiting, -1 equals no depth, so they are dispatched
  // too.
  if (TheWaitingLoopTakesThem()) return;
  MSG msg;
  while (TakeAny(&msg)) DispatchMessage(&msg);
}

void WaitForEvents() {
  // The outer depth is put back afterwards because a handler run from processEvents may itself
  // wait in GetMessage.
  int outer = std::exchange(waitingAtDepth, LoopDepth());
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  waitingAtDepth = outer;
}

}  // namespace

void PostToQueue(const MSG& msg) {
  posted.push_back(msg);
  gui::Post(DispatchInOtherLoop);
}

void TimerDue(HWND window, UINT id) {
  if (std::find(dueTimers.begin(), dueTimers.end(), std::pair{window, id}) == dueTimers.end()) {
    dueTimers.emplace_back(window, id);
  }
  DispatchInOtherLoop();
}

void ForgetDueTimer(HWND window, UINT id) {
  std::erase(dueTimers, std::pair{window, id});
}

BOOL GetMessage(LPMSG msg, HWND window, UINT firstMessage, UINT lastMessage) {
  for (;;) {
    if (TakePosted(msg, window, firstMessage, lastMessage)) return TRUE;
    // Quit comes after matching posted messages but before timers, so queued work is finished
    // first and a steady timer cannot hold off the end.
    if (int exitCode = 0; TakeQuitMessage(&exitCode)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {}};
      return FALSE;
    }
    if (TakeTimer(msg, window, firstMessage, lastMessage)) return TRUE;
    WaitForEvents();
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  WindowEntry* entry = Lookup(msg->hwnd);
  if (!entry || !entry->procedure) return 0;
  return entry->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
  while (posted.empty() && dueTimers.empty()) WaitForEvents();
  return TRUE;
}

}  // namespace win
