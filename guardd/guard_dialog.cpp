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
  while (app && app->pendingEvent(ignored)) {
  }
}

TGuardDialog::TGuardDialog(const tv::TRect& bounds, const std::string& title) : tv::TDialog(bounds, title) {}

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
