// Where the desktop client writes down every alert and what it says of itself: the
// system's journal, with fields a site can filter on, when it runs under the service
// manager; the priority-prefixed lines that the journal reads from a service's standard
// error; or plain lines on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "alert/linux/received_alert.h"

namespace vignetcl {

enum class LogForm {
  kAuto,      // the journal when standard error is the journal's stream, else plain
  kJournal,   // the journal's own interface (prefixed lines should it refuse an entry)
  kPrefixed,  // "<2>vignetcl: ..." lines on standard error
  kPlain,     // "vignetcl: ..." lines on standard error
};

// The identifier of every alert entry, for journalctl MESSAGE_ID=...
inline constexpr char kAlertMessageId[] = "7ceb9b04e39b43c48e3a91a042e20f33";

// Levels of the journal and of syslog.
inline constexpr int kCritical = 2;
inline constexpr int kWarning = 4;
inline constexpr int kInfo = 6;

using Fields = std::vector<std::pair<std::string, std::string>>;

// One alert's journal fields, MESSAGE first.
Fields AlertFields(const ReceivedAlert& alert);

// One alert on one line: where it came from, the answer sent, and its text.
std::string AlertLine(const ReceivedAlert& alert);

// Whether standard error is the journal's stream (the service manager says so in
// JOURNAL_STREAM: the device and inode of the stream it gave the program).
bool StandardErrorIsJournal();

class AlertLog {
 public:
  explicit AlertLog(LogForm form, std::FILE* err = stderr);

  void Alert(const ReceivedAlert& alert);
  // A line about the client itself (the bus, the tunnel), at a level.
  void Say(int level, const std::string& line);

  LogForm form() const { return form_; }

 private:
  void Line(int level, const std::string& line);
  LogForm form_;
  std::FILE* err_;
};

}  // namespace vignetcl
