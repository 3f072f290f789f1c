// The DOS administrator's application: title line, menu bar, desktop and status line,
// the command dispatch, the keys help, Shell to DOS and the palettes.
#pragma once

#include <memory>
#include <string>

#include "platform/tv/alt_latch.h"
#include "platform/tv/menus.h"
#include "platform/tv/program.h"

namespace guardd {

inline constexpr char kTitle[] = "Vigilor/DOS Administrator";

class TTitleLine : public tv::TView {
 public:
  explicit TTitleLine(const tv::TRect& bounds);
  void draw() override;
  const tv::TPalette& getPalette() const override;
  void changeBounds(const tv::TRect& bounds) override;
  const std::string& text() const { return text_; }

 private:
  void build();
  std::string text_;  // exactly as wide as the view
};

class TGuardDeskTop : public tv::TDeskTop {
 public:
  using tv::TDeskTop::TDeskTop;
  // Runs the view; when it ended with cmQuit, the program ends too.
  tv::ushort execView(tv::TView* view) override;
};

// Shows "No hot keys available." while the browser's wait window stands.
class TGuardStatusLine : public tv::TStatusLine {
 public:
  using tv::TStatusLine::TStatusLine;

 protected:
  tv::ushort statusContext() override;
};

class TGuardApp : public tv::TApplication {
 public:
  explicit TGuardApp(tv::TBackend& backend);
  void handleEvent(tv::TEvent& event) override;
  const tv::TPalette& getPalette() const override;

  static tv::TStatusLine* createStatusLine(tv::TRect r);
  static tv::TMenuBar* createMenuBar(tv::TRect r);
  static tv::TDeskTop* createDeskTop(tv::TRect r);

  TTitleLine* titleLine = nullptr;
};

// The palette file's three blocks read into the palettes; incomplete blocks and
// blocks longer than a palette are ignored, keeping the built-in palette.
void ReadPaletteFile(const std::string& path, tv::TPalette palettes[3]);

// The keys help for the view current in the desktop.
void ShowKeysHelp();
const char* KeysHelpText(tv::ushort helpContext);  // nullptr: nothing is shown

// Hands the terminal to the command interpreter until the user types EXIT.
void ShellToDos();

// The Alt-key hook on the keyboard interrupt, and its removal.
void InstallAltKeyHook(tv::TBackend& keyboard);
void RemoveAltKeyHook();

}  // namespace guardd
