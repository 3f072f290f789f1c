/*
 * Gathers alerts into one burst for a single notification and, apart from that, keeps a short
 * history of recent ones. Add counts an alert and records its node, Shown marks everything counted
 * so far as delivered, and Closed drops the delivered part and carries the rest over. The summary
 * and body describe the burst, while the last-alerts texts read the history, which Closed leaves
 * alone.
 */
#include "alert/linux/alert_burst.h"

#include <ctime>

namespace vignetcl {

namespace {

std::string TimeOfDay(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

void AlertBurst::Add(const ReceivedAlert& alert) {
  ++count_;
  nodes_.insert(alert.serverNode);
  unshownNodes_.insert(alert.serverNode);
  newestText_ = alert.text;
  Keep(alert);
}

void AlertBurst::Keep(const ReceivedAlert& alert) {
  last_.push_front(alert);
  if (last_.size() > kKept) last_.pop_back();
}

void AlertBurst::Shown() {
  shown_ = count_;
  unshownNodes_.clear();
}

// With 5 alerts counted and 3 of them shown, count_ becomes 2 and shown_ 0. unshownNodes_ stays
// filled, since those 2 still have to go out.
void AlertBurst::Closed() {
  count_ -= shown_;
  shown_ = 0;
  nodes_ = unshownNodes_;
}

std::string AlertBurst::Summary() const {
  std::string from = nodes_.size() == 1 ? "node " + ipx::NodeText(*nodes_.begin())
                                        : std::to_string(nodes_.size()) + " nodes";
  return count_ == 1 ? "Alert from " + from : std::to_string(count_) + " alerts from " + from;
}

std::string AlertBurst::Body() const { return ShownText(newestText_); }

std::string AlertBurst::LastAlertsSummary() const {
  return last_.size() == 1 ? "The last alert" : "The last " + std::to_string(last_.size()) + " alerts";
}

std::string AlertBurst::LastAlertsBody() const {
  std::string body;
  for (const ReceivedAlert& alert : last_) {
    if (!body.empty()) body += '\n';
    body += TimeOfDay(alert.when) + " " + ipx::NodeText(alert.serverNode) + ": " + OneLine(ShownText(alert.text));
  }
  return body;
}

// Looks at each input character once, so the ampersand of an entity just added is not escaped
// again.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '\'': escaped += "&apos;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace vignetcl
