/*
 * Writes alerts and the client's own messages either as journal entries with separate fields or as
 * text lines on a stream. The constructor settles the form once, and Alert and Say both go by it:
 * in the journal form they try SendToJournal first and turn to Line when it fails, so a refused
 * entry still comes out as text. AlertLine supplies the wording for both ways.
 */
#include "alert/linux/alert_log.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vignetcl {

namespace {

constexpr char kProgram[] = "vignetcl";

std::string ResultText(uint8_t result) { return result ? "1 (shown)" : "0 (not shown)"; }

bool SendToJournal(const Fields& fields) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : fields) entries.push_back(name + "=" + value);
  std::vector<iovec> parts;
  // The parts point into the strings of entries, so this loop starts only when entries is
  // complete: a later push_back could move the strings and leave the pointers dangling.
  for (std::string& entry : entries) parts.push_back({entry.data(), entry.size()});
  return sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) >= 0;
}

}  // namespace

Fields AlertFields(const ReceivedAlert& alert) {
  return {
      {"MESSAGE", AlertLine(alert)},
      {"MESSAGE_ID", kAlertMessageId},
      {"PRIORITY", std::to_string(kCritical)},
      {"SYSLOG_IDENTIFIER", kProgram},
      {"VIGNET_TEXT", ShownText(alert.text)},
      {"VIGNET_SERVER_NETWORK", NetworkText(alert.serverNetwork)},
      {"VIGNET_SERVER_NODE", ipx::NodeText(alert.serverNode)},
      {"VIGNET_SERVER_SOCKET", SocketText(alert.serverSocket)},
      {"VIGNET_CLIENT_SOCKET", SocketText(alert.clientSocket)},
      {"VIGNET_RESULT", std::to_string(alert.result)},
  };
}

std::string AlertLine(const ReceivedAlert& alert) {
  return "alert from node " + ipx::NodeText(alert.serverNode) + " socket " + SocketText(alert.serverSocket) +
         " (network " + NetworkText(alert.serverNetwork) + ") on " + SocketText(alert.clientSocket) +
         ", answered with result " + ResultText(alert.result) + ": " + OneLine(ShownText(alert.text));
}

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat status;
  if (!stream || ::fstat(STDERR_FILENO, &status) != 0) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  // Child processes inherit the variable, and it outlives a redirection of standard error, so its
  // presence alone proves nothing: the device and inode must match those of the descriptor open
  // now.
  return device == status.st_dev && inode == status.st_ino;
}

AlertLog::AlertLog(LogForm form, std::FILE* err) : form_(form), err_(err) {
  if (form_ == LogForm::kAuto) form_ = StandardErrorIsJournal() ? LogForm::kJournal : LogForm::kPlain;
}

void AlertLog::Alert(const ReceivedAlert& alert) {
  if (form_ == LogForm::kJournal && SendToJournal(AlertFields(alert))) return;
  Line(kCritical, AlertLine(alert));
}

void AlertLog::Say(int level, const std::string& line) {
  if (form_ == LogForm::kJournal &&
      SendToJournal({{"MESSAGE", line}, {"PRIORITY", std::to_string(level)}, {"SYSLOG_IDENTIFIER", kProgram}}))
    return;
  Line(level, line);
}

// One write a line, so that lines of a burst never mix with another writer's.
void AlertLog::Line(int level, const std::string& line) {
  // Level 4 with the line "bus gone" gives "<4>vignetcl: bus gone" in the prefixed form and as the
  // journal's fallback, and "vignetcl: bus gone" in the plain form.
  std::string text = std::string(form_ == LogForm::kPlain ? "" : "<" + std::to_string(level) + ">") + kProgram +
                     ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

}  // namespace vignetcl
