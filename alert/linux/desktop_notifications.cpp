#include "alert/linux/desktop_notifications.h"

#include <sys/stat.h>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>

namespace vignetcl {

namespace {

constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kApplicationName[] = "VIGNET CLIENT";
constexpr char kDesktopEntry[] = "vigilor-vignetcl";
constexpr char kLastAlertsLabel[] = "Last alerts";
constexpr uchar kNormalUrgency = 1, kCriticalUrgency = 2;
constexpr int kServerDefaultTimeout = -1;
// The least time between two updates of a burst's notification: a thousand alerts a
// second cost the desktop a handful of redraws.
constexpr qint64 kUpdateGapMs = 200;
constexpr char kNotShownYet[] = ": alerts are answered and logged, not shown";
// After the bus could not start the service, an alert starts it again at most this often:
// the session may have got what the service lacked (a display), and a daemon that cannot
// start does not fill the journal.
constexpr qint64 kStartAgainAfterMs = 60000;
// How long a call may wait for the service, which the bus may have to start first: a
// start that fails can go unreported until then, and each alert meanwhile is answered as
// shown. A service that comes later than this is still taken when it appears.
constexpr int kCallTimeoutMs = 5000;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::optional<std::string> SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  std::string socket = std::string(runtime) + "/bus";
  struct stat status;
  if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

DesktopNotifications::DesktopNotifications(const std::string& busAddress, const QString& iconPath, AlertLog& log)
    : bus_(QDBusConnection::connectToBus(FromUtf8(busAddress), QStringLiteral("vignetcl"))),
      iconPath_(iconPath),
      log_(log) {
  connected_ = bus_.isConnected();
  if (!connected_) {
    log_.Say(kWarning, "cannot reach the session bus at " + busAddress + " (" +
                           bus_.lastError().message().toStdString() + ")" + kNotShownYet);
    return;
  }
  flush_.setSingleShot(true);
  connect(&flush_, &QTimer::timeout, this, &DesktopNotifications::Notify);
  auto* watcher = new QDBusServiceWatcher(kNotificationsService, bus_,
                                          QDBusServiceWatcher::WatchForRegistration |
                                              QDBusServiceWatcher::WatchForUnregistration,
                                          this);
  connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopNotifications::ServiceAppeared);
  connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DesktopNotifications::ServiceGone);
  bus_.connect(kNotificationsService, kPath, kInterface, "NotificationClosed", this,
               SLOT(NotificationClosed(uint, uint)));
  bus_.connect(kNotificationsService, kPath, kInterface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));

  QDBusConnectionInterface* daemon = bus_.interface();
  activatable_ = daemon->activatableServiceNames().value().contains(kNotificationsService);
  if (daemon->isServiceRegistered(kNotificationsService).value()) {
    ServiceAppeared();
  } else if (activatable_) {
    AskCapabilities();
  } else {
    log_.Say(kWarning, std::string("no notification service on the session bus") + kNotShownYet +
                           " until one starts");
  }
}

DesktopNotifications::~DesktopNotifications() {
  if (connected_) QDBusConnection::disconnectFromBus(QStringLiteral("vignetcl"));
}

void DesktopNotifications::ServiceAppeared() {
  bool wasAvailable = available();
  serviceThere_ = true;
  startFailed_ = false;
  if (!wasAvailable) log_.Say(kInfo, "notification service on the session bus: alerts are shown");
  AskCapabilities();
}

// A service that has gone takes its notifications with it; one that the bus can start
// again is still there for the next alert.
void DesktopNotifications::ServiceGone() {
  serviceThere_ = false;
  notificationId_ = lastAlertsId_ = 0;
  burst_.Closed();
  if (!available()) log_.Say(kWarning, std::string("the notification service has left the session bus") + kNotShownYet);
}

// What the service offers decides the actions and whether the body is markup; the burst
// waits for the answer as it waits for a Notify.
void DesktopNotifications::AskCapabilities() {
  inFlight_ = true;
  auto call = QDBusMessage::createMethodCall(kNotificationsService, kPath, kInterface, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    QDBusPendingReply<QStringList> reply = *finished;
    finished->deleteLater();
    inFlight_ = false;
    if (reply.isError()) {
      StartFailed(reply.error().message());
    } else {
      actions_ = reply.value().contains("actions");
      // A daemon that makes links of a body reads it as markup, whether it says so or not.
      markup_ = reply.value().contains("body-markup") || reply.value().contains("body-hyperlinks");
    }
    Schedule();
  });
}

// A call that failed while the service was not on the bus: the bus could not start it (a
// daemon that needs a display the session lacks, one that crashes). Alerts are answered as
// not shown from then on, until a service appears or a later start works.
bool DesktopNotifications::StartFailed(const QString& error) {
  if (serviceThere_ || !activatable_) return false;
  sinceStartFailed_.start();
  if (!std::exchange(startFailed_, true))
    log_.Say(kWarning, "the session bus could not start its notification service (" + error.toStdString() + ")" +
                           kNotShownYet + " until one starts");
  return true;
}

void DesktopNotifications::TryStartingAgain() {
  if (startFailed_ && !inFlight_ && sinceStartFailed_.elapsed() >= kStartAgainAfterMs) AskCapabilities();
}

// An alert answered as not shown stays so: it is only kept for the last alerts.
void DesktopNotifications::Show(const ReceivedAlert& alert) {
  if (alert.result != alert::kShown) {
    TryStartingAgain();
    return burst_.Keep(alert);
  }
  burst_.Add(alert);
  Schedule();
}

void DesktopNotifications::Schedule() {
  if (!available() || inFlight_ || flush_.isActive() || burst_.AllShown()) return;
  qint64 since = sinceNotify_.isValid() ? sinceNotify_.elapsed() : kUpdateGapMs;
  flush_.start(static_cast<int>(std::max<qint64>(0, kUpdateGapMs - since)));
}

QString DesktopNotifications::BodyText(const std::string& text) const {
  return FromUtf8(markup_ ? EscapeMarkup(text) : text);
}

QDBusMessage DesktopNotifications::NotifyCall(uint replaces, const std::string& summary, const std::string& body,
                                              bool critical) const {
  QStringList actions;
  if (actions_ && critical) actions << kLastAlertsAction << kLastAlertsLabel;
  QVariantMap hints{{"urgency", QVariant::fromValue(critical ? kCriticalUrgency : kNormalUrgency)},
                    {"desktop-entry", QString(kDesktopEntry)}};
  auto call = QDBusMessage::createMethodCall(kNotificationsService, kPath, kInterface, "Notify");
  call << QString(kApplicationName) << replaces << iconPath_ << FromUtf8(summary) << BodyText(body) << actions
       << hints << kServerDefaultTimeout;
  return call;
}

// The burst's notification, replaced while it is up; the answer names it.
void DesktopNotifications::Notify() {
  if (!available() || burst_.AllShown()) return;
  inFlight_ = true;
  burst_.Shown();
  sinceNotify_.start();
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(NotifyCall(notificationId_, burst_.Summary(), burst_.Body(), true), kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    QDBusPendingReply<uint> reply = *finished;
    finished->deleteLater();
    inFlight_ = false;
    if (reply.isError()) {
      if (!StartFailed(reply.error().message()) && !std::exchange(refusedSaid_, true))
        log_.Say(kWarning, "the notification service refused an alert: " + reply.error().message().toStdString());
    } else {
      notificationId_ = reply.value();
    }
    Schedule();
  });
}

void DesktopNotifications::NotificationClosed(uint id, uint) {
  if (id == lastAlertsId_) lastAlertsId_ = 0;
  if (id != notificationId_ || id == 0) return;
  notificationId_ = 0;
  // Alerts that came while the close was on its way were counted for the closed
  // notification but never went to it: they open the next one.
  burst_.Closed();
  Schedule();
}

void DesktopNotifications::ActionInvoked(uint id, const QString& key) {
  if (key == kLastAlertsAction && id != 0 && id == notificationId_) ShowLastAlerts();
}

void DesktopNotifications::ShowLastAlerts() {
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(NotifyCall(lastAlertsId_, burst_.LastAlertsSummary(), burst_.LastAlertsBody(), false)), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    QDBusPendingReply<uint> reply = *finished;
    finished->deleteLater();
    if (!reply.isError()) lastAlertsId_ = reply.value();
  });
}

}  // namespace vignetcl
