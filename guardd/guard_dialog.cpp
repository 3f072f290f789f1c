/*
 * Runs dialogs modally and carries the wish to quit through all levels. ExecDialog puts a dialog
 * on the desktop; F3 in it sets quitRequested and ends it with cmQuit, which is then posted again
 * for the view behind. Once the flag is set, a dialog still open ends at its next event and no new
 * one starts.
 */
#include "guardd/guard_dialog.h"

#include "guardd/browser.h"
#include "guardd/commands.h"
#include "guardd/guard_app.h"
#include "guardd/program_state.h"
#include "platform/tv/program.h"

namespace guardd {

void DiscardPendingEvents() {
  tv::TProgram* app = tv::TProgram::application;
  tv::TEvent ignored;
  // The condition does the work: each call takes one event out of the queue.
  while (app && app->pendingEvent(ignored)) {
  }
}

tv::TRect CentredInDesktop(int width, int height) {
  tv::TDeskTop* desk = tv::TProgram::deskTop;
  // A dialog 69 wide on a desktop of 80 columns starts at (80 - 69) / 2 = 5.
  int left = desk ? (desk->size.x - width) / 2 : 0;
  int top = desk ? (desk->size.y - height) / 2 : 0;
  return tv::TRect(left, top, left + width, top + height);
}

tv::ushort ExecDialog(TGuardDialog* dialog) {
  tv::TDeskTop* desk = tv::TProgram::deskTop;
  if (!desk || !dialog->valid(tv::cmValid)) return tv::cmCancel;
  // After F3 nothing more opens on the way out.
  if (State().quitRequested) return tv::cmQuit;
  tv::TView* previous = desk->current;
  tv::ushort result = desk->execView(dialog);
  // The earlier view may have been closed while the dialog ran, so it is looked up before it is
  // used.
  if (previous && desk->contains(previous)) desk->setCurrent(previous);
  // The view behind ends too, without waiting for another key.
  if (result == tv::cmQuit) tv::TProgram::application->putEvent(tv::TEvent::command(tv::cmQuit));
  return result;
}

TGuardDialog::TGuardDialog(const tv::TRect& bounds, const std::string& title) : tv::TDialog(bounds, title) {
  // Every dialog of the program stands in the middle of the desktop, also after a resize.
  options |= tv::ofCentered;
}

tv::ushort TGuardDialog::execute() {
  DiscardPendingEvents();
  tv::ushort result = tv::TDialog::execute();
  DiscardPendingEvents();
  return result;
}

void TGuardDialog::handleEvent(tv::TEvent& event) {
  if (State().quitRequested) endModal(tv::cmQuit);
  tv::TDialog::handleEvent(event);
  if (!(event.what & tv::evMessage)) return;
  switch (event.message.command) {
    case tv::cmQuit:
      endModal(tv::cmQuit);
      State().quitRequested = true;
      break;
    case tv::cmCommandSetChanged:
      // The status line is not reached by this broadcast during a modal run, so it is handed on
      // here.
      if (tv::TProgram::statusLine) tv::TProgram::statusLine->handleEvent(event);
      break;
    case cmKeysHelp:
      ShowKeysHelp();
      break;
    case cmHelp:
      ShowHelp(getHelpCtx());
      break;
    default:
      return;
  }
  clearEvent(event);
}

}  // namespace guardd
