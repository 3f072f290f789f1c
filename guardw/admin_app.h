// GUARDW's application object and its Windows entry point.
#pragma once

#include "platform/win/owl.h"

class TAdminApp : public win::TApplication {
 public:
  using TApplication::TApplication;

  void InitInstance() override;
  void InitMainWindow() override;
};

// Makes the profile store, runs the application and returns its status.
int GuardWMain(win::HINSTANCE instance, win::HINSTANCE previousInstance, win::LPSTR commandLine, int showCommand);
