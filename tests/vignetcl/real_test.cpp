// vignetcl on a real desktop: a private session bus, dunst under Xvfb, the kit's relay,
// vignet-send and an alert server of the test's own. The notification with the right text
// (read back through dbus-monitor, through the daemon and kept as a screenshot), the answer
// byte for byte the DOS client's (through the relay and through DOSBox's server), a
// thousand alerts in a second in one notification, and the client back after the relay
// has been restarted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <iostream>

#include "tests/alert/dos_client_station.h"
#include "tests/alert/network.h"
#include "tests/alert/packet_builder.h"
#include "tests/vignetcl/client_program.h"
#include "tests/vignetcl/desktop.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test::Lines;

using Packet = std::vector<uint8_t>;

// An alert server on the tunnel: sends alerts from its own node and takes the answers.
class AlertServer {
 public:
  explicit AlertServer(const sockaddr_in& server) : tunnel_(ipx::Tunnel::Connect(server)) {}
  bool up() const { return tunnel_ != nullptr; }
  const ipx::Node& node() const { return tunnel_->node(); }

  void Send(const std::string& text, const ipx::Node& to = ipx::kBroadcastNode, uint16_t socket = 0x8717) {
    auto packet = test::PacketWithFrame(test::AlertFrame(text), to, socket);
    std::copy(node().begin(), node().end(), packet.begin() + ipx::at::kSourceNode);
    tunnel_->Send(packet);
  }

  // The next answer to this server within the time, as it came.
  std::optional<Packet> Answer(std::chrono::milliseconds within = 5s) {
    for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
      auto packet = tunnel_->Receive(50);
      if (packet && ipx::DestinationSocket(*packet) == test::kServerSocket && packet->size() > ipx::kHeaderSize)
        return Packet(packet->begin(), packet->end());
      if (packet && ipx::DestinationSocket(*packet) == ipx::kEchoSocket) tunnel_->AnswerPing(*packet);
    }
    return std::nullopt;
  }
  // Answers already there, without waiting.
  int TakeAnswers() {
    int answers = 0;
    while (auto packet = tunnel_->Receive(0)) {
      if (ipx::DestinationSocket(*packet) == test::kServerSocket) {
        ++answers;
      } else if (ipx::DestinationSocket(*packet) == ipx::kEchoSocket) {
        tunnel_->AnswerPing(*packet);
      }
    }
    return answers;
  }

 private:
  std::unique_ptr<ipx::Tunnel> tunnel_;
};

// The DOS client's answer to the alert server, the client itself a station for the while.
std::optional<Packet> AnswerOfTheDosClient(const std::string& server, AlertServer& alerts) {
  test::ServerSetting setting(server);
  test::DosClientStation dos;
  if (dos.Start() != 0) return std::nullopt;
  alerts.Send("Virus in caf\x82");
  return alerts.Answer();
}

// The answer byte for byte: the header the driver sent (but the station's own node) and
// the whole client general packet.
void ExpectTheSameAnswer(const Packet& dos, const Packet& desktop) {
  ASSERT_EQ(dos.size(), 576u);
  ASSERT_EQ(desktop.size(), 576u);
  Packet a = dos, b = desktop;
  std::fill_n(a.begin() + ipx::at::kSourceNode, ipx::kNodeSize, 0);
  std::fill_n(b.begin() + ipx::at::kSourceNode, ipx::kNodeSize, 0);
  EXPECT_EQ(a, b);
  const uint8_t general[] = {0x02, 0x02, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03};
  EXPECT_TRUE(std::equal(std::begin(general), std::end(general), desktop.begin() + ipx::kHeaderSize));
  EXPECT_TRUE(std::all_of(desktop.begin() + ipx::kHeaderSize + 11, desktop.end(), [](uint8_t b) { return b == 0; }));
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

// The Notify calls that dbus-monitor saw, each as its text.
std::vector<std::string> NotifyCalls(const std::string& monitored) {
  std::vector<std::string> calls;
  for (size_t at = monitored.find("member=Notify\n"); at != std::string::npos;
       at = monitored.find("member=Notify\n", at + 1)) {
    size_t end = monitored.find("\nmethod ", at);
    size_t signal = monitored.find("\nsignal ", at);
    calls.push_back(monitored.substr(at, std::min(end, signal) - at));
  }
  return calls;
}

class VignetClOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "Xvfb, dbus-daemon, dunst or dbus-monitor did not start";
    ASSERT_FALSE(relay.server().empty());
  }
  std::unique_ptr<test::ClientProgram> StartClient(const std::string& server) {
    auto client = std::make_unique<test::ClientProgram>(server, std::vector<std::string>{}, desktop.busAddress(),
                                                        desktop.Environment());
    auto started = client->LinesUntil("listening on");
    EXPECT_TRUE(started);
    if (started) {
      EXPECT_EQ(started->front(), "vignetcl: notification service on the session bus: alerts are shown");
    }
    return client;
  }

  test::Desktop desktop;
  test::IpxRelayProgram relay;
};

TEST_F(VignetClOnADesktop, ShowsTheAlertAndAnswersAsTheDosClientDoes) {
  AlertServer alerts(relay.address());
  ASSERT_TRUE(alerts.up());
  auto dos = AnswerOfTheDosClient(relay.server(), alerts);
  ASSERT_TRUE(dos) << "the DOS client did not answer";
  auto client = StartClient(relay.server());
  alerts.Send("Virus in caf\x82 <a href=\"x\">&</a>");
  auto answer = alerts.Answer();
  ASSERT_TRUE(answer) << "vignetcl did not answer";
  ExpectTheSameAnswer(*dos, *answer);
  std::string node = ipx::NodeText(alerts.node());

  // The call: the kit's name, icon, a summary naming the server's node, the text in
  // Unicode with its markup as text, critical, the action.
  ASSERT_TRUE(test::WaitUntil([&] { return !NotifyCalls(desktop.Monitored()).empty(); }, 10s));
  std::string call = NotifyCalls(desktop.Monitored()).front();
  EXPECT_THAT(call, HasSubstr("string \"VIGNET CLIENT\"\n   uint32 0\n"));
  EXPECT_THAT(call, HasSubstr("/vignetcl.png\"\n   string \"Alert from node " + node + "\"\n"));
  EXPECT_THAT(call, HasSubstr("string \"Virus in café &lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;\"\n"));
  EXPECT_THAT(call, HasSubstr("string \"last-alerts\"\n      string \"Last alerts\"\n"));
  EXPECT_THAT(call, HasSubstr("string \"urgency\"\n         variant             byte 2\n"));
  ASSERT_TRUE(test::WaitUntil([&] { return desktop.Displayed() == 1; }, 5s));
  // In the run's working directory, kept with VIGILOR_KEEP_TEST_FILES.
  std::string screenshot = "vignetcl-notification.png";
  std::this_thread::sleep_for(300ms);  // drawn
  ASSERT_TRUE(desktop.Screenshot(screenshot));
  // The notification's frame and text in the top left corner: more than the black of an
  // empty screen.
  EXPECT_GT(std::atoi(test::Output("convert " + screenshot + " -crop 600x60+0+0 -format %k info:").c_str()), 8);

  // The daemon holds the text: the notification closed, its history has it.
  desktop.Run("dunstctl close-all");
  std::string history = desktop.Run("dbus-send --session --print-reply --dest=org.freedesktop.Notifications "
                                    "/org/freedesktop/Notifications org.dunstproject.cmd0.NotificationListHistory");
  EXPECT_THAT(history, HasSubstr("string \"Virus in café &lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;\""));
  EXPECT_THAT(history, HasSubstr("string \"Alert from node " + node + "\""));

  // vignet-send counts the answer: one station, shown.
  Lines answers;
  EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "Virus again"}, &answers), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], ::testing::EndsWith(" 0x8717 result=1"));
}

TEST_F(VignetClOnADesktop, TheAnswerThroughDosboxsServerIsTheDosClientsToo) {
  std::string dosbox = test::FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  test::DosboxServer server(dosbox);
  ASSERT_TRUE(server.running());
  AlertServer alerts(*ipx::ResolveServer(server.server()));
  ASSERT_TRUE(alerts.up());
  auto dos = AnswerOfTheDosClient(server.server(), alerts);
  ASSERT_TRUE(dos);
  auto client = StartClient(server.server());
  alerts.Send("Virus in caf\x82");
  auto answer = alerts.Answer();
  ASSERT_TRUE(answer);
  ExpectTheSameAnswer(*dos, *answer);
}

// A thousand alerts in a second: each answered, one notification with their count, a
// handful of calls to the daemon, memory flat from one burst to the next; a click on the
// notification shows the last alerts.
TEST_F(VignetClOnADesktop, ABurstIsOneNotificationWithItsCount) {
  auto client = StartClient(relay.server());
  AlertServer alerts(relay.address());
  ASSERT_TRUE(alerts.up());
  alerts.Send("first");
  auto first = alerts.Answer();
  ASSERT_TRUE(first);
  ipx::Node station = ipx::NodeAt(*first, ipx::at::kSourceNode);
  ASSERT_TRUE(test::WaitUntil([&] { return desktop.Displayed() == 1; }, 5s));
  // The bursts begin with a notification of their own: the user closes the first one, and an
  // alert after the close is shown in a new notification (replacing none). The close comes
  // over the bus and the alerts through the tunnel, so an alert can overtake it and be
  // counted in the closed notification (the burst's count then ends short); the notification
  // is closed again and another alert sent until one begins a new notification.
  auto closes = [&] {
    const std::string monitored = desktop.Monitored();
    size_t count = 0;
    for (size_t at = monitored.find("member=NotificationClosed"); at != std::string::npos;
         at = monitored.find("member=NotificationClosed", at + 1))
      ++count;
    return count;
  };
  bool fresh = false;
  for (auto deadline = std::chrono::steady_clock::now() + 30s; !fresh && std::chrono::steady_clock::now() < deadline;) {
    const size_t closed = closes(), calls = NotifyCalls(desktop.Monitored()).size();
    desktop.Run("dunstctl close-all");
    ASSERT_TRUE(test::WaitUntil([&] { return closes() > closed; }, 5s)) << "the notification was not closed";
    alerts.Send("opening alert");
    ASSERT_TRUE(alerts.Answer());
    ASSERT_TRUE(test::WaitUntil([&] { return NotifyCalls(desktop.Monitored()).size() > calls; }, 5s));
    fresh = NotifyCalls(desktop.Monitored()).back().find("\n   uint32 0\n") != std::string::npos;
  }
  ASSERT_TRUE(fresh) << "no alert after a close began a new notification";
  std::string node = ipx::NodeText(alerts.node());

  long afterFirstBurst = 0;
  for (int burst = 1; burst <= 2; ++burst) {
    SCOPED_TRACE(burst);
    size_t callsBefore = NotifyCalls(desktop.Monitored()).size();
    int answers = 0;
    // The client's log is read as it comes, as the journal would.
    std::atomic<int> logged{0};
    std::atomic<bool> reading{true};
    std::thread log([&] {
      while (reading || logged < 1000) {
        auto line = client->process().ReadLine(100ms);
        if (line && line->find("answered with result 1 (shown): Virus ") != std::string::npos) ++logged;
        if (!line && !reading) break;
      }
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      alerts.Send("Virus " + std::to_string(i), station);
      std::this_thread::sleep_until(start + i * 1ms);
      answers += alerts.TakeAnswers();
    }
    // A thousand in a second, give or take what a busy machine adds to the sender's loop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    for (auto deadline = std::chrono::steady_clock::now() + 5s; answers < 1000 && std::chrono::steady_clock::now() < deadline;)
      if (alerts.Answer(100ms)) ++answers;
    reading = false;
    log.join();
    EXPECT_EQ(answers, 1000) << "every alert answered";
    EXPECT_EQ(logged, 1000) << "every alert logged";

    std::string count = std::to_string(burst * 1000 + 1) + " alerts from node " + node;  // and the opening one
    ASSERT_TRUE(test::WaitUntil([&] { return NotifyCalls(desktop.Monitored()).back().find(count) != std::string::npos; },
                              10s))
        << NotifyCalls(desktop.Monitored()).back();
    auto calls = NotifyCalls(desktop.Monitored());
    EXPECT_LT(calls.size() - callsBefore, 20u) << "the updates of one notification, not one call an alert";
    EXPECT_THAT(calls.back(), HasSubstr("string \"Virus 999\""));
    EXPECT_EQ(desktop.Displayed(), 1);
    long resident = ResidentKilobytes(client->process().pid());
    ASSERT_GT(resident, 0);
    if (burst == 1) {
      afterFirstBurst = resident;
    } else {
      EXPECT_LT(resident, afterFirstBurst + 1024) << "memory flat: " << afterFirstBurst << " kB, then " << resident;
    }
  }
  ASSERT_TRUE(desktop.Screenshot("vignetcl-burst.png"));

  // The action: dunst runs the notification's one action on a click.
  ASSERT_TRUE(test::Shell("DISPLAY=" + desktop.display() + " xdotool mousemove 200 20 click 1"));
  ASSERT_TRUE(test::WaitUntil([&] { return desktop.Monitored().find("The last 10 alerts") != std::string::npos; }, 5s));
  std::string last = NotifyCalls(desktop.Monitored()).back();
  EXPECT_THAT(last, HasSubstr(node + ": Virus 999\n"));
  EXPECT_THAT(last, HasSubstr(node + ": Virus 990\""));
  ASSERT_TRUE(desktop.Screenshot("vignetcl-last-alerts.png"));
}

// A session bus with no notification service yet: alerts answered with 0 and logged; the
// daemon started, the client sees it come and the next alert is shown and answered with 1.
TEST(VignetClOnABus, ShowsAlertsOnceANotificationServiceComes) {
  test::Desktop desktop(false);
  ASSERT_TRUE(desktop.ready());
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::ClientProgram client(relay.server(), {}, desktop.busAddress(), desktop.Environment());
  auto started = client.LinesUntil("listening on");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->front(), "vignetcl: no notification service on the session bus: alerts are answered and "
                              "logged, not shown until one starts");
  Lines answers;
  EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "before the daemon"}, &answers), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], ::testing::EndsWith(" result=0"));

  ASSERT_TRUE(desktop.StartDaemon());
  EXPECT_TRUE(client.LinesUntil("vignetcl: notification service on the session bus: alerts are shown", 10s));
  answers.clear();
  EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", "after the daemon"}, &answers), 0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], ::testing::EndsWith(" result=1"));
  ASSERT_TRUE(test::WaitUntil([&] { return desktop.Displayed() == 1; }, 10s));
  auto calls = NotifyCalls(desktop.Monitored());
  ASSERT_EQ(calls.size(), 1u) << "the alert before the daemon is not shown";
  EXPECT_THAT(calls[0], HasSubstr("string \"after the daemon\""));
}

// A bus that would start a notification service it cannot start (dunst on a machine with
// no display, a daemon that fails): the client says so once and answers every alert as
// not shown, instead of as shown with nothing on the screen.
TEST(VignetClOnABus, AServiceTheBusCannotStartShowsNothingAndSaysSo) {
  test::Desktop desktop(false, "/bin/false");
  ASSERT_TRUE(desktop.ready());
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  test::ClientProgram client(relay.server(), {}, desktop.busAddress(), desktop.Environment());
  auto said = client.LinesUntil("could not start");
  ASSERT_TRUE(said);
  EXPECT_THAT(said->back(), ::testing::MatchesRegex("vignetcl: the session bus could not start its notification "
                                                    "service \\(.+\\): alerts are answered and logged, not shown "
                                                    "until one starts"));
  for (const char* text : {"first", "second"}) {
    Lines answers;
    EXPECT_EQ(test::Send(relay.server(), {"--wait", "1", text}, &answers), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_THAT(answers[0], ::testing::EndsWith(" result=0")) << text;
    auto logged = client.LinesUntil(text, 5s);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->size(), 1u) << "said once: " << logged->front();
  }
}

// How long after started the client answered an alert again, the relay started then:
// alerts sent one after the other, each waiting a fifth of a second for the answer;
// nothing when none was answered within the time.
std::optional<std::chrono::milliseconds> AnsweredAgain(const test::IpxRelayProgram& relay,
                                                       std::chrono::steady_clock::time_point started,
                                                       std::chrono::seconds within) {
  while (std::chrono::steady_clock::now() - started < within) {
    Lines lines;
    if (test::Send(relay.server(), {"--wait", "0.2", "after"}, &lines) == 0 && lines.size() == 1)
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  }
  return std::nullopt;
}

// The relay killed and started again on its port (without a state file): the client is back
// by itself and answers the next alert within the 30 s that a crash of the relay may cost.
// It need not register again: its next sign of life (at most 25 s on) makes the relay ask
// it to prove itself, and its answer takes it back.
TEST(VignetClAndTheRelay, BackAfterTheRelayIsKilled) {
  std::string port = std::to_string(test::FreeUdpPort());
  auto relay = std::make_unique<test::IpxRelayProgram>(std::vector<std::string>{"--port", port});
  ASSERT_FALSE(relay->server().empty());
  test::ClientProgram client(relay->server());
  ASSERT_TRUE(client.LinesUntil("listening on"));
  Lines answers;
  ASSERT_EQ(test::Send(relay->server(), {"--wait", "1", "before"}, &answers), 0);

  ::kill(relay->process().pid(), SIGKILL);
  relay.reset();
  const auto started = std::chrono::steady_clock::now();
  relay = std::make_unique<test::IpxRelayProgram>(std::vector<std::string>{"--port", port});
  ASSERT_FALSE(relay->server().empty());
  auto took = AnsweredAgain(*relay, started, 30s);
  ASSERT_TRUE(took) << "no answer 30 s after the restart";
  std::cout << "vignetcl answered " << took->count() << " ms after the relay's start (killed before)\n";
}

// The relay stopped as the service manager stops it (SIGTERM) and started again with its
// state file, as systemctl restart does: the relay asks the stations of its table to prove
// themselves as it starts, and the client answers the next alert within a second.
TEST(VignetClAndTheRelay, BackAtOnceAfterARestartWithTheStateFile) {
  test::TempDir state;
  const std::vector<std::string> options = {"--port", std::to_string(test::FreeUdpPort()), "--state-file",
                                            state.Path("stations")};
  auto relay = std::make_unique<test::IpxRelayProgram>(options);
  ASSERT_FALSE(relay->server().empty());
  test::ClientProgram client(relay->server());
  ASSERT_TRUE(client.LinesUntil("listening on"));
  Lines answers;
  ASSERT_EQ(test::Send(relay->server(), {"--wait", "1", "before"}, &answers), 0);

  ::kill(relay->process().pid(), SIGTERM);
  Lines said;
  ASSERT_EQ(relay->process().Finish(&said, 10s), 0);
  relay.reset();
  ASSERT_THAT(state.Read("stations"), HasSubstr("\n127.0.0.1:")) << "the client in the table";
  const auto started = std::chrono::steady_clock::now();
  relay = std::make_unique<test::IpxRelayProgram>(options);
  ASSERT_FALSE(relay->server().empty());
  auto took = AnsweredAgain(*relay, started, 30s);
  ASSERT_TRUE(took) << "no answer 30 s after the restart";
  std::cout << "vignetcl answered " << took->count() << " ms after the relay's start (stopped before)\n";
  EXPECT_LT(*took, 3s) << "a second is the figure; more than three under any load is a fault";
  EXPECT_FALSE(client.LinesUntil("registered again", 200ms)) << "taken back by its proof, not a registration";
}

}  // namespace
