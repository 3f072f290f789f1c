// What the desktop shows of the alerts: one notification for a burst of them (every alert
// that comes while it is up), with their count, and the last alerts on request.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>

#include "alert/linux/received_alert.h"

namespace vignetcl {

class AlertBurst {
 public:
  static constexpr size_t kKept = 10;  // the last alerts kept for the user to look back on

  // An alert for the notification: counted, and kept among the last alerts.
  void Add(const ReceivedAlert& alert);
  // An alert that was not shown (answered with 0): only kept among the last alerts.
  void Keep(const ReceivedAlert& alert);
  // Every alert so far has gone to the notification service.
  void Shown();
  bool AllShown() const { return shown_ == count_; }
  // The notification has gone (dismissed, expired): the alerts that had not gone to it yet
  // begin the next burst, as does the next alert.
  void Closed();

  int count() const { return count_; }
  // "Alert from node 7F000001A001", "17 alerts from node ...", "17 alerts from 3 nodes".
  std::string Summary() const;
  // The text of the newest alert, as the desktop shows it.
  std::string Body() const;

  // The last alerts, newest first, one line each: time, node, text.
  std::string LastAlertsSummary() const;
  std::string LastAlertsBody() const;

 private:
  int count_ = 0;
  int shown_ = 0;  // of count_, those the service got
  std::set<ipx::Node> nodes_;
  std::set<ipx::Node> unshownNodes_;  // of the alerts the service has not got yet
  std::string newestText_;  // of the burst's newest alert
  std::deque<ReceivedAlert> last_;
};

// Text for a notification body that the daemon reads as markup: & < > ' " as entities,
// so that no alert can bring in markup of its own.
std::string EscapeMarkup(const std::string& text);

}  // namespace vignetcl
