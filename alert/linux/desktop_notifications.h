// The alerts on the desktop: notifications of the session bus's notification service
// (org.freedesktop.Notifications), critical, with the kit's icon and a summary naming
// the alert server's node. A burst of alerts replaces one notification, with the count,
// instead of flooding the desktop; where the service offers actions, one shows the last
// alerts. The calls never wait: an alert has been answered before it comes here.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "alert/linux/alert_burst.h"
#include "alert/linux/alert_log.h"
#include "alert/protocol/frame.h"

namespace vignetcl {

inline constexpr char kNotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char kLastAlertsAction[] = "last-alerts";

// The session bus: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in
// XDG_RUNTIME_DIR; nothing when there is neither (a server, a session without a bus).
std::optional<std::string> SessionBusAddress();

class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  // Connects to the bus; what is missing (the bus, the service) is said once on the log.
  DesktopNotifications(const std::string& busAddress, const QString& iconPath, AlertLog& log);
  ~DesktopNotifications() override;

  // Whether an alert that comes now goes in front of the user: the bus is there and a
  // notification service is on it, or can be started by it (and the last start did not fail).
  bool available() const { return connected_ && (serviceThere_ || (activatable_ && !startFailed_)); }

  // The alert in the burst's notification when it was answered as shown.
  void Show(const ReceivedAlert& alert);

  // Nothing is on its way to the service or waiting to be (for tests and a clean end).
  bool idle() const { return !inFlight_ && !flush_.isActive() && burst_.AllShown(); }

 private slots:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& key);
  void ServiceAppeared();
  void ServiceGone();

 private:
  void AskCapabilities();
  // Whether a failed call means that the bus could not start the service; said once.
  bool StartFailed(const QString& error);
  void TryStartingAgain();
  void Schedule();
  void Notify();
  void ShowLastAlerts();
  // A Notify call for the burst's or the last alerts' notification.
  QDBusMessage NotifyCall(uint replaces, const std::string& summary, const std::string& body, bool critical) const;
  QString BodyText(const std::string& text) const;

  QDBusConnection bus_;
  QString iconPath_;
  AlertLog& log_;
  bool connected_ = false;
  bool serviceThere_ = false;
  bool activatable_ = false;  // the bus starts the service when it is called
  bool startFailed_ = false;  // ... but it could not, the last time it tried
  QElapsedTimer sinceStartFailed_;
  bool actions_ = false, markup_ = false;
  bool refusedSaid_ = false;

  AlertBurst burst_;
  uint notificationId_ = 0;  // the burst's notification, 0 when none is up
  uint lastAlertsId_ = 0;
  bool inFlight_ = false;    // a call is on its way: the next waits for its answer
  QTimer flush_;
  QElapsedTimer sinceNotify_;
};

}  // namespace vignetcl
