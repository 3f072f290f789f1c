/*
 * Runs the application between a reset of the program state and the removal of the profile store.
 */
#include "guardw/admin_app.h"

#include "guardw/main_window.h"
#include "guardw/program_state.h"

void TAdminApp::InitInstance() {
  TApplication::InitInstance();
  HAccTable = win::LoadAccelerators(hInstance, "ADMIN");
}

void TAdminApp::InitMainWindow() { MainWindow = new TMainWindow(nullptr, Name.c_str(), hPrevInstance != nullptr); }

int GuardWMain(win::HINSTANCE instance, win::HINSTANCE previousInstance, win::LPSTR commandLine, int showCommand) {
  ResetProgramState();
  CreateProfileStore();
  int status;
  {
    // The inner block ends the application object before the store is destroyed, so status is
    // copied out first.
    TAdminApp app(kApplicationName, instance, previousInstance, commandLine, showCommand);
    app.Run();
    status = app.Status;
  }
  DestroyProfileStore();
  return status;
}
