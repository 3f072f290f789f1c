// vignetcd in tmux: a pane of a server of the test's own, with the program and a session
// script for its shell, and what the pane shows read back cell by cell.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/vignetcd/vterm_screen.h"

namespace test {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits up to 5 s for the condition.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  return WaitUntil(condition, wait);
}

class TmuxTerminal {
 public:
  struct Size {
    int columns, rows;
  };

  // What the pane runs: vignetcd on the server with the script as its shell (the terminal's
  // modes written to stty.before and stty.after around it, then its exit status to the file
  // status); an interactive shell, to be given vignetcd's command line (VignetcdCommand);
  // or the script alone, as a terminal without vignetcd shows it.
  enum class Pane { kVignetcd, kShell, kScriptAlone };

  TmuxTerminal(const std::string& server, const std::string& script, Size size = {80, 25}, Pane pane = Pane::kVignetcd) {
    std::string session = dir_.Write("session.sh", script);
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    // Signs of life as often as a test of the relay's restart needs to see it.
    vignetcd_ = "env IPX_SERVER=" + server + " IPX_KEEPALIVE=0.75 SHELL=" + ShellQuote(session) + " XDG_STATE_HOME=" +
                ShellQuote(dir_.path()) + " " + ShellQuote(std::string(VIGILOR_PROGRAM_DIR) + "/vignetcd");
    std::string command =
        pane == Pane::kShell         ? "env PS1='$ ' HISTFILE= bash --norc --noprofile -i"
        : pane == Pane::kScriptAlone ? ShellQuote(session) + "; sleep 600"
                                     : "stty -a > stty.before; " + vignetcd_ +
                                           "; echo $? > status; stty -a > stty.after; sleep 600";
    Tmux("new-session -d -x " + std::to_string(size.columns) + " -y " + std::to_string(size.rows) + " -c " +
         ShellQuote(dir_.path()) + " " + ShellQuote(command));
  }
  ~TmuxTerminal() { Tmux("kill-server"); }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  const std::string& VignetcdCommand() const { return vignetcd_; }

  std::string Tmux(const std::string& arguments) const {
    return CommandOutput("tmux -S " + ShellQuote(dir_.Path("tmux.sock")) + " " + arguments + " 2>/dev/null");
  }
  std::string Text() const { return Tmux("capture-pane -p"); }
  // Every cell of the pane with its look.
  std::string Cells() const {
    std::string shown = Tmux("capture-pane -p -e"), replayed;
    // The capture spells cells of the line-drawing set by shifting out to it.
    for (char c : shown)
      replayed += c == '\n' ? "\r\n" : c == '\x0e' ? "\x1b(0" : c == '\x0f' ? "\x1b(B" : std::string(1, c);
    int columns = 80, rows = 25;
    std::sscanf(Tmux("display -p '#{pane_width} #{pane_height}'").c_str(), "%d %d", &columns, &rows);
    VtermScreen screen(rows + 1, columns);
    screen.Feed(replayed);
    return screen.Cells();
  }
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
  bool WaitFor(const std::string& text, bool present = true) const {
    return Eventually([&] { return (Text().find(text) != std::string::npos) == present; });
  }
  void Touch(const std::string& name) { dir_.Write(name, ""); }
  bool WaitForFile(const std::string& name) const {
    return Eventually([&] { return std::filesystem::exists(dir_.Path(name)); });
  }
  std::string Read(const std::string& name) const { return dir_.Read(name); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // The modes and cursor the terminal keeps.
  std::string Modes() const {
    return Tmux("display -p '#{insert_flag} #{origin_flag} #{scroll_region_upper} #{scroll_region_lower} "
                "#{cursor_x} #{cursor_y} #{cursor_flag}'");
  }
  std::string Cursor() const { return Tmux("display -p '#{cursor_x} #{cursor_y}'"); }
  std::string Status() const { return dir_.WaitForContent("status", std::chrono::seconds(5)); }
  std::string Content(const std::string& name) const { return dir_.WaitForContent(name, std::chrono::seconds(5)); }
  // vignetcd's process, from the file pid that a session script writes ($PPID).
  pid_t Vignetcd() const {
    if (!WaitForFile("pid")) return -1;
    pid_t pid = -1;
    Eventually([&] { return std::sscanf(dir_.Read("pid").c_str(), "%d", &pid) == 1; });
    return pid;
  }

 private:
  TempDir dir_;
  std::string vignetcd_;
};

}  // namespace test
