// The browse window that shows help files and the list files: the whole file in a
// scrollable pane, searched with F4 and F5, and the wait window that stands while a
// large file loads.
#pragma once

#include <string>

#include "core/line_list.h"
#include "guardd/guard_dialog.h"
#include "platform/dos/heap.h"
#include "platform/tv/controls.h"
#include "platform/tv/scroll.h"

namespace guardd {

inline constexpr long kWaitAboveBytes = 9999;
inline constexpr long kWaitTicks = 55;
inline constexpr int kMaxSearchLength = 50;
inline constexpr int kMaxLineLength = 255;
// The most the browser reads of one file; a larger one gives "Not enough storage".
inline constexpr long kMaxBrowseBytes = 8L * 1024 * 1024;
inline constexpr char kLoadingMessage[] = "Loading ... please wait.";
inline constexpr char kNotFoundMessage[] = "String not found.";

class TTextViewer : public tv::TScroller {
 public:
  TTextViewer(const tv::TRect& bounds, tv::TScrollBar* h, tv::TScrollBar* v, const std::string& path);
  void draw() override;
  // Finds the next match after the current one; "String not found." when none.
  bool Search();
  void ResetMatch() { matchLine = matchStart = matchEnd = -1; }

  TLineList lines{false, false};
  std::string searchString;
  int matchLine = -1;
  int matchStart = -1;
  int matchEnd = -1;
  int longest = 0;

 private:
  void Load(const std::string& path);
  void ShowMatch();
};

class TBrowseWindow : public TGuardDialog {
 public:
  TBrowseWindow(const tv::TRect& bounds, const std::string& path);
  ~TBrowseWindow() override;
  void handleEvent(tv::TEvent& event) override;
  const tv::TPalette& getPalette() const override;

  bool loaded = true;
  TTextViewer* viewer = nullptr;
  const std::string& path() const { return path_; }

 private:
  void Find();
  void FindNext();

  std::string path_;
  bool findNextWasEnabled;
  dos::AllocationFailureHandler previousHandler_;
};

class TSearchDialog : public TGuardDialog {
 public:
  TSearchDialog(const tv::TRect& bounds, const std::string& searchString);
  void handleEvent(tv::TEvent& event) override;
  std::string text() const;

 private:
  tv::TInputLine* input_ = nullptr;
};

// The text stands in the window until it is closed, and at least kWaitTicks after it
// was first shown.
class TWaitText : public tv::TView {
 public:
  TWaitText(const tv::TRect& bounds, const std::string& text);
  ~TWaitText() override;
  void draw() override;

 private:
  std::string text_;
  long notBefore_ = -1;
};

class TWaitWindow : public tv::TWindow {
 public:
  explicit TWaitWindow(const tv::TRect& bounds);
  void handleEvent(tv::TEvent& event) override;
  void close() override;

  tv::TView* previousCurrent = nullptr;
  TWaitText* text = nullptr;
};

// The help for a help context: the file VIGDOS<context + 1000>.HLP of the program
// directory, as DOS opens it (cut to eight characters).
void ShowHelp(tv::ushort helpContext);
std::string HelpFileName(tv::ushort helpContext);
// A list file of the program directory in the browse window.
void BrowseListFile(const char* name);
// The browse window for a file, run when the file loaded.
void BrowseFile(const std::string& path);
// Shows the wait window with the text (lines parted by line feeds); closed by sending
// it cmClose.
TWaitWindow* ShowWaitMessage(const std::string& text);
void CloseWaitMessage();

}  // namespace guardd
