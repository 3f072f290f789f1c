// vignetcl: the desktop alert client. A station of the IPX tunnel that answers every alert
// as the DOS client does, shows it as a desktop notification and writes it to the journal.
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "alert/linux/alert_log.h"
#include "alert/linux/desktop_notifications.h"
#include "alert/linux/options.h"
#include "platform/command_line/standard_options.h"
#include "alert/linux/station.h"
#include "alert/protocol/frame.h"
#include "build_settings.h"
#include "platform/ipx/dos_driver.h"
#include "platform/ipx/tunnel.h"

namespace {

using namespace vignetcl;

constexpr int kUsageError = 2;
constexpr int kNoTunnelServer = 1;
constexpr int kTryAgainMs = 10000;

// Standard output may be buffered, so a full disk can show only at the flush; a failed write turns
// the status into 2.
int Written(int status) { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : kUsageError; }

// Needs the QCoreApplication to exist, since applicationDirPath depends on it. The path is
// absolute because it goes to another process, the notification service; without the file the
// result is empty.
QString KitIcon() {
  QFileInfo icon(QCoreApplication::applicationDirPath() + "/vignetcl.png");
  return icon.exists() ? icon.canonicalFilePath() : QString();
}

std::string SocketsText(const std::vector<uint16_t>& sockets) {
  std::string text;
  for (uint16_t socket : sockets) text += (text.empty() ? "" : " and ") + SocketText(socket);
  return text;
}

// The client's run: the desktop if there is a session bus, the station once the tunnel
// server answers (tried again until it does), then the event loop.
class Client {
 public:
  // The two callbacks look at desktop_ when an alert comes, not now, so it can be filled in the
  // body below. It stays null without a session bus: alerts are then answered as not shown and
  // only logged.
  Client(const Options& options, const sockaddr_in& server)
      : options_(options), server_(ipx::AddressText(server)), log_(options.log),
        station_([this] { return desktop_ && desktop_->available() ? alert::kShown : alert::kNotShown; },
                 [this](const ReceivedAlert& alert) {
                   log_.Alert(alert);
                   if (desktop_) desktop_->Show(alert);
                 }) {
    ipxdos::SetReporter([this](const std::string& line) { log_.Say(kWarning, line); });
    if (auto address = SessionBusAddress()) {
      desktop_ = std::make_unique<DesktopNotifications>(*address, KitIcon(), log_);
    } else {
      log_.Say(kWarning, "no session bus: alerts are answered and logged, not shown");
    }
    serve_.setInterval(Station::kServePeriodMs);
    QObject::connect(&serve_, &QTimer::timeout, [this] { station_.Serve(); });
    retry_.setInterval(kTryAgainMs);
    QObject::connect(&retry_, &QTimer::timeout, [this] { Open(); });
  }

  // False when the client has nothing to do: another client holds the socket.
  bool Open() {
    uint16_t refused = 0;
    switch (station_.Open(options_.sockets, &refused)) {
      case Station::Start::kListening:
        retry_.stop();
        log_.Say(kInfo, "listening on socket " + SocketsText(options_.sockets) + " through the IPX tunnel server at " +
                            server_);
        events_ = std::make_unique<QSocketNotifier>(station_.descriptor(), QSocketNotifier::Read);
        QObject::connect(events_.get(), &QSocketNotifier::activated, [this] { station_.Serve(); });
        // Serve now runs both at this fixed period and whenever the descriptor has something to
        // read.
        serve_.start();
        return true;
      case Station::Start::kSocketHeld:
        log_.Say(kWarning, "socket " + SocketText(refused) + " is held by another alert client on this machine");
        return false;
      case Station::Start::kNoDriver:
        // A running retry_ means the warning is already out, so later failures add no line to the
        // log.
        if (!retry_.isActive()) {
          log_.Say(kWarning, "no answer from the IPX tunnel server at " + server_ + "; trying again every " +
                                 std::to_string(kTryAgainMs / 1000) + " s");
          retry_.start();
        }
        // True although nothing listens yet: main must enter the event loop, or retry_ would never
        // fire.
        return true;
    }
    return false;
  }

 private:
  const Options& options_;
  std::string server_;
  AlertLog log_;
  std::unique_ptr<DesktopNotifications> desktop_;
  // Members are destroyed in reverse order of declaration: the timers and the notifier that call
  // Serve go before station_, and station_ goes before the desktop_ and log_ that its callbacks
  // use.
  Station station_;
  std::unique_ptr<QSocketNotifier> events_;
  QTimer serve_, retry_;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"vignetcl", kHelp})) return *answered;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vignetcl: %s\n%s", error.c_str(), kUsage);
    return kUsageError;
  }
  if (options.help) {
    std::fputs(kHelp, stdout);
    return Written(0);
  }
  if (options.version) {
    std::printf("vignetcl (Vigilor administration kit) %s\n", vigilor::build::kVersion);
    return Written(0);
  }
  // Without a usable server address the program ends with status 1; a server that merely does not
  // answer is left to Open, which tries again.
  auto server = ipx::ConfiguredServer();
  if (!server) {
    const char* named = std::getenv("IPX_SERVER");
    // The text built for the first case is a temporary that lasts until fprintf returns, so its
    // c_str stays valid for the call.
    std::fprintf(stderr, "vignetcl: %s\n",
                 named && *named ? ("IPX_SERVER=" + std::string(named) + " names no reachable host").c_str()
                                 : "IPX_SERVER is not set: it names the IPX tunnel server (HOST or HOST:PORT)");
    return kNoTunnelServer;
  }
  // Has to come before the client, whose timers and bus connection need it, and so is destroyed
  // after it.
  QCoreApplication application(argc, argv);
  Client client(options, *server);
  // False means that another client holds the socket, which ends the program with status 0, not as
  // an error.
  if (!client.Open()) return 0;
  return application.exec();
}
