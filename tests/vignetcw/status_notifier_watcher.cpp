// A desktop tray's watcher for the tests, on the session bus: it takes the watcher's name,
// says that a tray (a host) is there, and writes a line "registered SERVICE PATH" to its
// standard output for every item that registers with it.
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  QStringList Items() const { return items_; }
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

 public slots:
  // An item names its bus name, or only its object path (then the caller is the service).
  void RegisterStatusNotifierItem(const QString& serviceOrPath) {
    QString service = serviceOrPath.startsWith('/') ? message().service() : serviceOrPath;
    QString path = serviceOrPath.startsWith('/') ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
    items_ << service + path;
    std::printf("registered %s %s\n", qPrintable(service), qPrintable(path));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(service + path);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher;
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "status_notifier_watcher: cannot take the watcher's name\n");
    return 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  return application.exec();
}

#include "status_notifier_watcher.moc"
