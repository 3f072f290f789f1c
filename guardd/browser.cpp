/*
 * Shows a text file in a modal window with a search, and puts up a wait window while a large file
 * loads. BrowseFile builds a TBrowseWindow, whose constructor has the viewer read the whole file
 * into a list of lines; the window is run only if that succeeded, and is then deleted. The flag
 * browserOutOfMemory links the parts: the allocation handler or a bound in Load sets it, loading
 * stops, the constructor refuses the window, and the destructor shows the message and clears the
 * flag. The wait window is found through State().waitWindow, so closing it twice does no harm.
 */
#include "guardd/browser.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "guardd/commands.h"
#include "guardd/failure.h"
#include "guardd/message_box.h"
#include "guardd/program_state.h"
#include "platform/dos/clock.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/short_name.h"
#include "platform/tv/controls.h"
#include "platform/tv/program.h"

namespace guardd {
namespace {

constexpr int kSearchWidth = 48;
constexpr int kSearchHeight = 9;
constexpr int kWaitColumn = 20;
constexpr int kWaitRow = 10;
constexpr int kMillisecondsPerTick = 55;

// While a browse window exists, the first allocation failure gives back the reserve
// and loading stops; a second one before the reserve is back is fatal.
void BrowserAllocationFailure() {
  State().browserOutOfMemory = true;
  if (!ReleaseReserve()) OutOfMemory();
}

tv::TDeskTop* Desk() { return tv::TProgram::deskTop; }

// Turbo Vision's validView gives back the same view, or null when the view is not usable, so the
// downcast holds and callers have to test for null.
template <typename View>
View* Valid(View* view) {
  return static_cast<View*>(tv::TProgram::application->validView(view));
}

}  // namespace

// ---- TTextViewer

TTextViewer::TTextViewer(const tv::TRect& bounds, tv::TScrollBar* h, tv::TScrollBar* v, const std::string& path)
    : tv::TScroller(bounds, h, v) {
  growMode = tv::gfGrowHiX | tv::gfGrowHiY;
  Load(path);
}

void TTextViewer::Load(const std::string& path) {
  dos::File file;
  // DOS cuts a long name when it opens the file; every message shows the name asked for.
  const std::string opened = dos::CutToShortName(path);
  // Only a plain file is read: a pipe would block the program and a device never ends (a
  // directory fails to open as on DOS).
  if (dos::IsPipeOrDevice(opened)) {
    dos::SetLastError(dos::kErrorInvalidData);
    SystemErrorBox({"Error trying to open file: ", path.c_str(), ". "});
    return;
  }
  if (!file.Open(opened, dos::OpenMode::ReadText)) {
    SystemErrorBox({"Error trying to open file: ", path.c_str(), ". "});
    return;
  }
  // A file larger than the browser takes is refused as memory running out would be.
  if (file.Length() > kMaxBrowseBytes) {
    State().browserOutOfMemory = true;
    return;
  }
  if (file.Length() > kWaitAboveBytes) ShowWaitMessage(kLoadingMessage);
  long taken = 0;
  std::string line;
  for (;;) {
    dos::ReadResult result = file.ReadLine(line);
    if (result == dos::ReadResult::Failed) {
      // The empty list is what tells TBrowseWindow that loading failed.
      lines.Clear();
      if (dos::LastError() == dos::kErrorNotEnoughMemory) {
        // A shortage that the reader reports as an error takes the same path as one met by the
        // allocation handler.
        BrowserAllocationFailure();
      } else {
        SystemErrorBox({"Error reading file: ", path.c_str(), " - "});
      }
      break;
    }
    if (result == dos::ReadResult::Line) {
      // A file that grows while it is read stops at the same bound.
      taken += static_cast<long>(line.size()) + 1;
      if (taken > kMaxBrowseBytes) {
        State().browserOutOfMemory = true;
        break;
      }
      // An empty line would give the loop below no piece to add, and the line numbers and the
      // count in the title would no longer match the file.
      if (line.empty()) line = "   ";
      // A line longer than the reader's buffer goes on in the next line.
      for (std::size_t at = 0; at < line.size() && !State().browserOutOfMemory; at += kMaxLineLength) {
        std::string piece = line.substr(at, kMaxLineLength);
        if (lines.Add(piece.c_str()) < 0) State().browserOutOfMemory = true;  // the list is full
        longest = std::max(longest, static_cast<int>(piece.size()));
      }
    }
    // The lines read so far stay in the list, but the flag keeps the window from being shown with
    // part of a file. The wait window is then closed by the destructor of TBrowseWindow.
    if (State().browserOutOfMemory) break;
    if (result == dos::ReadResult::End) {
      CloseWaitMessage();
      // The 2 counts the blank column that draw leaves at either side. With a longest line of 100
      // in a view 80 wide, scrolling to 22 puts character 99, the last one, in column 78.
      setLimit(longest + 2, lines.Count());
      break;
    }
  }
  file.Close();
}

void TTextViewer::draw() {
  tv::uchar normal = static_cast<tv::uchar>(getColor(1));
  tv::uchar selected = static_cast<tv::uchar>(getColor(2));
  for (int y = 0; y < size.y; ++y) {
    int index = delta.y + y;
    char buffer[256];
    // The blanks cover what lies past the end of a short line, and the copied text needs no
    // closing NUL because draw goes by position.
    std::memset(buffer, ' ', sizeof buffer);
    if (const char* text = index < lines.Count() ? lines.At(index) : nullptr) {
      std::memcpy(buffer, text, std::min(std::strlen(text), sizeof buffer));
    }
    tv::TDrawBuffer b(size.x);
    b.moveChar(0, ' ', normal, size.x);
    for (int column = 1; column < size.x - 1; ++column) {
      // Column 1 shows the character at delta.x: scrolled to 10, it shows character 10 of the
      // line.
      int source = delta.x + column - 1;
      unsigned char c = source < static_cast<int>(sizeof buffer) ? static_cast<unsigned char>(buffer[source]) : ' ';
      bool inMatch = index == matchLine && source >= matchStart && source < matchEnd;
      b.moveChar(column, c, inMatch ? selected : normal, 1);
    }
    writeLine(0, y, size.x, 1, b);
  }
}

// Goes on from the match in matchLine and matchStart, so the same call serves the first search and
// the next one. For "AB" in "xabab", a start of -1 finds 1 with matchEnd 3; the next call begins
// at 2 and finds 3.
bool TTextViewer::Search() {
  if (matchLine < 0) matchLine = 0;
  const int length = static_cast<int>(searchString.size());
  for (; matchLine < lines.Count(); ++matchLine) {
    const char* text = lines.At(matchLine);
    const int textLength = static_cast<int>(std::strlen(text));
    for (++matchStart; matchStart < textLength; ++matchStart) {
      // The comparison ignores case and stops at the NUL of the text, so a search string longer
      // than the rest of the line is no match and reads nothing beyond it.
      if (strncasecmp(text + matchStart, searchString.c_str(), static_cast<std::size_t>(length)) == 0) {
        matchEnd = matchStart + length;
        ShowMatch();
        return true;
      }
    }
    // The -1 makes the search of the next line begin at its first character.
    matchStart = matchEnd = -1;
  }
  MessageBox(kNotFoundMessage, tv::mfInformation | tv::mfOKButton);
  matchStart = matchEnd = -1;
  drawView();
  return false;
}

void TTextViewer::ShowMatch() {
  bool above = matchLine < delta.y;
  bool below = matchLine > delta.y + size.y - 1;
  bool sideways = matchStart < delta.x || matchEnd > delta.x + size.x;
  // Where nothing scrolls, the view still has to be redrawn to move the highlight.
  if (above || below || sideways) scrollTo(sideways ? matchStart : 0, matchLine);
  else drawView();
}

// ---- TBrowseWindow

TBrowseWindow::TBrowseWindow(const tv::TRect& bounds, const std::string& path)
    : TGuardDialog(bounds, path), path_(path) {
  palette = tv::wpBlueWindow;
  helpCtx = hcBrowseWindow;
  growMode = tv::gfGrowHiX | tv::gfGrowHiY;
  // The handler must be in place before the viewer is made, since the viewer loads the file in its
  // constructor.
  previousHandler_ = dos::SetAllocationFailureHandler(BrowserAllocationFailure);
  // The state of the command is kept for the destructor; here it stays disabled until a search has
  // found something.
  findNextWasEnabled = commandEnabled(cmFindNext);
  disableCommand(cmFindNext);
  tv::TScrollBar* h = standardScrollBar(tv::sbHorizontal | tv::sbHandleKeyboard);
  tv::TScrollBar* v = standardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  viewer = new TTextViewer(tv::TRect(1, 1, size.x - 1, size.y - 1), h, v, path);
  insert(viewer);
  // A file that gave no lines, whether empty or unreadable, is not shown.
  if (viewer->lines.Count() == 0) loaded = false;
  char count[32];
  std::snprintf(count, sizeof count, " *** %i lines", viewer->lines.Count());
  title = path + count;
  if (State().browserOutOfMemory) loaded = false;
}

TBrowseWindow::~TBrowseWindow() {
  // The wait window goes first, so that it does not stand on the desktop with the message. It may
  // still be up here when loading stopped early.
  CloseWaitMessage();
  if (State().browserOutOfMemory) {
    // The flag is cleared only now, after the loader and the constructor have seen it, so that the
    // next file starts without it.
    State().browserOutOfMemory = false;
    MessageBoxFormat(tv::mfError | tv::mfCancelButton, "Not enough storage to browse %s.", path_.c_str());
  }
  TakeReserve();
  dos::SetAllocationFailureHandler(previousHandler_);
  if (findNextWasEnabled) enableCommand(cmFindNext);
  else disableCommand(cmFindNext);
}

// Passes over the dialog's palette, so that the window palette set in the constructor takes
// effect.
const tv::TPalette& TBrowseWindow::getPalette() const { return tv::TWindow::getPalette(); }

void TBrowseWindow::handleEvent(tv::TEvent& event) {
  TGuardDialog::handleEvent(event);
  if (event.what != tv::evCommand) return;
  switch (event.message.command) {
    case cmFind: Find(); break;
    case cmFindNext: FindNext(); break;
    default: return;
  }
  clearEvent(event);
}

void TBrowseWindow::Find() {
  viewer->ResetMatch();
  tv::TDeskTop* desk = Desk();
  // Both edges are worked out from the centre: on a desktop 80 wide they are 16 and 64, which
  // leaves the 48 columns of kSearchWidth.
  int left = (desk->size.x - kSearchWidth) / 2, top = (desk->size.y - kSearchHeight) / 2;
  auto* dialog = Valid(new TSearchDialog(
      tv::TRect(left, top, (desk->size.x + kSearchWidth) / 2, (desk->size.y + kSearchHeight) / 2),
      viewer->searchString));
  if (!dialog) return;
  tv::ushort result = desk->execView(dialog);
  // The text has to be taken before the dialog is deleted.
  std::string typed = dialog->text();
  delete dialog;
  // After a cancel or an empty input the earlier search string is kept for the next dialog.
  if (result == cmAccept && !typed.empty()) {
    viewer->searchString = typed;
    // Find next is enabled only by a hit, so it has a match to go on from.
    disableCommand(cmFindNext);
    if (viewer->Search()) enableCommand(cmFindNext);
  }
  if (desk->contains(this)) desk->setCurrent(this);
}

void TBrowseWindow::FindNext() {
  if (!viewer->Search()) disableCommand(cmFindNext);
}

// ---- TSearchDialog

TSearchDialog::TSearchDialog(const tv::TRect& bounds, const std::string& searchString)
    : TGuardDialog(bounds, "Search string") {
  helpCtx = hcSearchDialog;
  int w = size.x, h = size.y;
  input_ = Valid(new tv::TInputLine(tv::TRect(2, 3, w - 2, 4), kMaxSearchLength));
  if (input_) {
    insert(input_);
    input_->setText(searchString);
  }
  // The label is linked to the input line, so the line has to exist first.
  if (auto* label = Valid(new tv::TLabel(tv::TRect(2, 2, 24, 3), "~S~pecify search string", input_))) insert(label);
  if (auto* ok = Valid(new tv::TButton(tv::TRect(2, h - 3, 14, h - 1), "O~K~", cmAccept, tv::bfDefault))) insert(ok);
  if (auto* cancel = Valid(new tv::TButton(tv::TRect(15, h - 3, 31, h - 1), "~C~ancel", tv::cmCancel, tv::bfNormal))) {
    insert(cancel);
  }
  if (auto* help = Valid(new tv::TButton(tv::TRect(32, h - 3, 46, h - 1), "~H~elp", cmHelp, tv::bfNormal))) insert(help);
  // The buttons came in after the input line, so it is selected again to receive the typing.
  if (input_) input_->select();
}

std::string TSearchDialog::text() const { return input_ ? input_->text() : std::string(); }

void TSearchDialog::handleEvent(tv::TEvent& event) {
  TGuardDialog::handleEvent(event);
  // cmAccept is the program's own command and ends the dialog here; the Cancel button's command is
  // left to the base class.
  if (event.what == tv::evCommand && event.message.command == cmAccept) {
    endModal(cmAccept);
    clearEvent(event);
  }
}

// ---- The wait window

TWaitText::TWaitText(const tv::TRect& bounds, const std::string& text) : tv::TView(bounds), text_(text) {}

TWaitText::~TWaitText() {
  // Waits out the rest of the minimum time set by the first draw: 10 ticks left give 550
  // milliseconds. A negative notBefore_ means the text was never drawn, and then there is no
  // delay.
  long left = notBefore_ - dos::Ticks();
  if (notBefore_ >= 0 && left > 0) dos::Delay(left * kMillisecondsPerTick);
}

void TWaitText::draw() {
  if (notBefore_ < 0) notBefore_ = dos::Ticks() + kWaitTicks;
  tv::uchar color = static_cast<tv::uchar>(getColor(6));
  std::size_t start = 0;
  for (int row = 0; row < size.y; ++row) {
    std::string line;
    if (start <= text_.size()) {
      std::size_t feed = text_.find('\n', start);
      line = text_.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
      // One past the size marks the end of the text, and further rows stay blank. For "a\nb",
      // start goes 0, 2, 4.
      start = feed == std::string::npos ? text_.size() + 1 : feed + 1;
    }
    tv::TDrawBuffer b(size.x);
    b.moveChar(0, ' ', color, size.x);
    b.moveStr(1, line, color);
    writeLine(0, row, size.x, 1, b);
  }
}

TWaitWindow::TWaitWindow(const tv::TRect& bounds) : tv::TWindow(bounds, "", 0) {
  flags = tv::wfMove;
  palette = tv::wpCyanWindow;
  helpCtx = tv::hcNoContext;
}

void TWaitWindow::handleEvent(tv::TEvent& event) {
  DiscardPendingEvents();  // keys typed while the window stands are lost
  if (event.what == tv::evCommand) {
    if (event.message.command == tv::cmClose) {
      // close deletes the window, so the event is cleared before it and nothing of the object is
      // touched after it.
      clearEvent(event);
      close();
      return;
    }
    tv::TWindow::handleEvent(event);
  }
  clearEvent(event);
}

void TWaitWindow::close() {
  // The text keeps the window up for its time, then the desktop is as before.
  if (text) {
    // The delay is in the destructor of the text, so the text must go while the window is still on
    // the desktop.
    destroy(text);
    text = nullptr;
  }
  ProgramState& state = State();
  state.waiting = false;
  // Cleared before the window is deleted, so that a later CloseWaitMessage finds nothing to close.
  state.waitWindow = nullptr;
  tv::TDeskTop* desk = Desk();
  if (desk) desk->remove(this);
  // The view that was current before may have gone in the meantime, so it is looked up before it
  // is used.
  if (desk && previousCurrent && desk->contains(previousCurrent)) desk->setCurrent(previousCurrent);
  if (tv::TProgram::statusLine) tv::TProgram::statusLine->update();
  delete this;
}

TWaitWindow* ShowWaitMessage(const std::string& text) {
  int lineCount = 0, longestLine = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string::npos ? text.size() : feed;
    // A line feed at the very end adds no row: "ab\n" counts one line. An empty text still counts
    // one.
    if (feed == std::string::npos && start == text.size() && lineCount > 0) break;
    ++lineCount;
    longestLine = std::max(longestLine, static_cast<int>(end - start));
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  // The 4 is the frame and one blank column at either side, the 2 the frame above and below. One
  // line of 20 characters gives a window of 24 by 3.
  tv::TRect bounds(kWaitColumn, kWaitRow, kWaitColumn + longestLine + 4, kWaitRow + lineCount + 2);
  auto* window = new TWaitWindow(bounds);
  window->text = new TWaitText(tv::TRect(1, 1, bounds.width() - 1, bounds.height() - 1), text);
  window->insert(window->text);
  ProgramState& state = State();
  state.waiting = true;
  window = Valid(window);
  tv::TDeskTop* desk = Desk();
  if (!window || !desk) {
    state.waiting = false;
    return nullptr;
  }
  // Read before the insertion, which can make the new window the current view.
  window->previousCurrent = desk->current;
  desk->insert(window);
  state.waitWindow = window;
  if (tv::TProgram::statusLine) tv::TProgram::statusLine->update();
  // The caller goes on working without returning to the event loop, so the window is drawn at
  // once; that draw also starts its minimum time.
  tv::TProgram::application->redraw();
  return window;
}

void CloseWaitMessage() {
  if (State().waitWindow) tv::message(State().waitWindow, tv::evCommand, tv::cmClose, nullptr);
}

// ---- Help and browse flows

std::string HelpFileName(tv::ushort helpContext) {
  char name[32];
  // Help context 5 gives VIGDOS1005.HLP.
  std::snprintf(name, sizeof name, "VIGDOS%d.HLP", helpContext + 1000);
  return dos::JoinPath(State().programDirectory, name);
}

void ShowHelp(tv::ushort helpContext) { BrowseFile(HelpFileName(helpContext)); }

void BrowseListFile(const char* name) { BrowseFile(dos::JoinPath(State().programDirectory, name)); }

void BrowseFile(const std::string& path) {
  tv::TDeskTop* desk = Desk();
  if (!desk) return;
  tv::TView* previous = desk->current;
  auto* window = Valid(new TBrowseWindow(desk->getExtent(), path));
  // A window that did not load is deleted without being run, and its destructor then tells of a
  // lack of memory.
  if (window && window->loaded) desk->execView(window);
  delete window;
  // Comes after the deletion, since the destructor can show a box or close the wait window and so
  // change the current view.
  if (previous && desk->contains(previous)) desk->setCurrent(previous);
}

}  // namespace guardd
