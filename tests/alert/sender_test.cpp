// vignet-send on the network: which answers it counts, and how it ends when its output,
// its server or some answers are lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "tests/alert/child_process.h"
#include "tests/alert/packet_builder.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/vignet-send/sender.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A client general packet with a result, from a station's node and socket to a node.
Bytes Answer(const ipx::Node& from, const ipx::Node& to, uint8_t result) {
  // RawFrame adds neither checksum nor end marker, so the bytes after the result are zero; the
  // sender counts such an answer all the same.
  Bytes packet = test::PacketWithFrame(test::RawFrame(alert::kClientGeneralPacket, std::string("1\0", 2),
                                                      std::string(1, char(result))),
                                       to, vignetsend::kSenderSocket);
  // PacketWithFrame fills in the test server's node and socket as the source; both are replaced
  // here, because the sender tells stations apart by the source node and prints the source socket.
  std::copy(from.begin(), from.end(), packet.begin() + ipx::at::kSourceNode);
  ipx::WriteBig16(packet, ipx::at::kSourceSocket, 0x8717);
  return packet;
}

// The node vignet-send sends from, learnt from the alert as a station receives it.
std::optional<ipx::Node> AlertSender(ipx::Tunnel& station) {
  // Packets for other sockets are passed over. Receiving in short steps keeps the deadline in
  // force even when nothing arrives, and each call takes one alert off the station's queue.
  for (auto deadline = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < deadline;)
    if (auto p = station.Receive(100); p && ipx::DestinationSocket(*p) == 0x8717)
      return ipx::NodeAt(*p, ipx::at::kSourceNode);
  // Callers assert on the result, so a lost alert fails the test instead of addressing an answer
  // to no one.
  return std::nullopt;
}

// Standard output and error of one in-process run, as text.
class Outputs {
 public:
  // Temporary files take any amount of output without a reader, where a pipe could fill up and
  // block the run.
  Outputs() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~Outputs() {
    std::fclose(out_);
    std::fclose(err_);
  }
  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  // Call this only after the run's future has been read: rewinding moves the position that the run
  // writes at. It also flushes what is still buffered, so the text is complete.
  static std::string Text(std::FILE* file) {
    std::rewind(file);
    std::string text;
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    return text;
  }

 private:
  std::FILE* out_;
  std::FILE* err_;
};

// Without a node in "to" the alert is addressed to all stations.
vignetsend::Options OptionsFor(const std::string& server, std::optional<ipx::Node> to, std::chrono::milliseconds wait) {
  vignetsend::Options options;
  options.servers = {server};
  options.to = to;
  options.wait = wait;
  options.text = "Virus found";
  return options;
}

// Holds a relay inside the test process with two stations, a and b, registered on it. A test
// starts the sender on another thread, plays the stations on its own, and reads the outputs once
// the sender has returned.
class SenderOnTheRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay.running());
    a = ipx::Tunnel::Connect(relay.address());
    b = ipx::Tunnel::Connect(relay.address());
    ASSERT_TRUE(a && b);
  }
  std::future<int> Start(const vignetsend::Options& options) {
    // Run blocks until its wait is over or its answers are in, so it needs a thread of its own.
    // The options are copied because callers pass temporaries. The future's destructor waits for
    // Run, so a test that leaves early on a failed ASSERT does not destroy the outputs while they
    // are in use.
    return std::async(std::launch::async, [this, options] { return vignetsend::Run(options, outputs.out(), outputs.err()); });
  }
  std::string Line(const ipx::Node& node, uint8_t result) const {
    return ipx::NodeText(node) + " 0x8717 result=" + std::to_string(result) + "\n";
  }
  // Declared first and so destroyed last, after the tunnels that are connected to it.
  test::LoopbackRelay relay;
  std::unique_ptr<ipx::Tunnel> a, b;
  Outputs outputs;
};

TEST_F(SenderOnTheRelay, CountsOnlyTheAddressedStationsAnswerToItsOwnNode) {
  auto run = Start(OptionsFor(relay.text(), a->node(), 3s));
  auto sender = AlertSender(*a);
  ASSERT_TRUE(sender);
  // The two answers that must not count go out before the right one, and the broadcast one carries
  // result 0, so counting either would change the printed text.
  ASSERT_TRUE(b->Send(Answer(b->node(), *sender, 1)));               // another station
  ASSERT_TRUE(a->Send(Answer(a->node(), ipx::kBroadcastNode, 0)));  // to every node, not to the sender's
  ASSERT_TRUE(a->Send(Answer(a->node(), *sender, 1)));
  EXPECT_EQ(run.get(), vignetsend::kAnswered);
  EXPECT_EQ(Outputs::Text(outputs.out()), Line(a->node(), 1));
}

TEST_F(SenderOnTheRelay, CountsEachStationOnceWhenAllAreAddressed) {
  auto run = Start(OptionsFor(relay.text(), std::nullopt, 1s));
  auto sender = AlertSender(*a);
  ASSERT_TRUE(sender);
  ASSERT_TRUE(a->Send(Answer(a->node(), ipx::kBroadcastNode, 0)));
  // The first valid answer settles the station's result: the 0 that follows from the same node
  // adds no second line and does not replace the 1. The lines are expected in the order the
  // answers came.
  ASSERT_TRUE(a->Send(Answer(a->node(), *sender, 1)));
  ASSERT_TRUE(a->Send(Answer(a->node(), *sender, 0)));  // the same station again
  ASSERT_TRUE(b->Send(Answer(b->node(), *sender, 0)));
  EXPECT_EQ(run.get(), vignetsend::kAnswered);
  EXPECT_EQ(Outputs::Text(outputs.out()), Line(a->node(), 1) + Line(b->node(), 0));
}

// --expect N: it ends as soon as N stations have answered, with status 4 when fewer came.
TEST_F(SenderOnTheRelay, ExpectedAnswersEndItEarlyAndFewerGiveStatus4) {
  // Only two stations exist, so an expectation of 3 cannot be met and that run lasts until its
  // wait ends.
  struct Case { const char* what; unsigned expect; int status; std::string says; } cases[] = {
      {"both expected, both answer", 2, vignetsend::kAnswered, ""},
      {"three expected", 3, vignetsend::kFewerThanExpected, "vignet-send: 2 answers of the 3 expected\n"},
  };
  for (const Case& k : cases) {
    // Hides the fixture's outputs, so that each case starts with empty files. Like the options it
    // is declared before the future, which waits for the run on destruction, so the references
    // captured below stay valid.
    Outputs outputs;
    vignetsend::Options options = OptionsFor(relay.text(), std::nullopt, 2s);
    options.expect = k.expect;
    auto start = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] { return vignetsend::Run(options, outputs.out(), outputs.err()); });
    // Each station reads exactly one alert per case, which leaves none behind to be taken for the
    // next run's.
    for (auto* station : {a.get(), b.get()}) {
      auto sender = AlertSender(*station);
      ASSERT_TRUE(sender) << k.what;
      ASSERT_TRUE(station->Send(Answer(station->node(), *sender, 1)));
    }
    EXPECT_EQ(run.get(), k.status) << k.what;
    auto took = std::chrono::steady_clock::now() - start;
    if (k.status == vignetsend::kAnswered) {
      // The wait is 2 s, so ending within 1.5 s shows that the second answer ended it. The other
      // case has to use up its wait and gets no such limit.
      EXPECT_LT(took, 1500ms) << k.what << ": not the whole wait";
    }
    EXPECT_EQ(Outputs::Text(outputs.err()), k.says) << k.what;
  }
}

// A server that does not answer, listed first, holds back the alert through the others
// not at all.
TEST_F(SenderOnTheRelay, TheAlertGoesThroughEachServerAtOnce) {
  test::SilentPort nobody;
  // The silent server comes first, where handling the servers one after the other would delay the
  // alert most.
  vignetsend::Options options = OptionsFor(nobody.text(), std::nullopt, 500ms);
  options.servers.push_back(relay.text());
  auto start = std::chrono::steady_clock::now();
  auto run = Start(options);
  ASSERT_TRUE(AlertSender(*a));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the silent server costs its wait of 2 s";
  // The relay did pass the alert on, but a server that never answered still decides the status.
  EXPECT_EQ(run.get(), vignetsend::kUsageOrNetworkError);
}

TEST_F(SenderOnTheRelay, OutputThatCannotBeWrittenEndsItWithStatus2) {
  // On Linux every write to this device fails for lack of space. The stream is buffered, so the
  // failure can show as late as the flush.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  auto run = std::async(std::launch::async, [&] {
    return vignetsend::Run(OptionsFor(relay.text(), std::nullopt, 3s), full, outputs.err());
  });
  auto sender = AlertSender(*a);
  ASSERT_TRUE(sender);
  ASSERT_TRUE(a->Send(Answer(a->node(), *sender, 1)));
  EXPECT_EQ(run.get(), vignetsend::kUsageOrNetworkError);
  // Closed only after run.get(), since the sender's thread uses the stream until then.
  std::fclose(full);
  EXPECT_EQ(Outputs::Text(outputs.err()), "vignet-send: cannot write the answers: No space left on device\n");
}

TEST(Sender, AServerThatGoesAwayAfterTheRegistrationEndsItWithStatus2) {
  // Held by pointer so that the server's socket can be closed in the middle of the run; its name
  // is saved first for the message expected at the end.
  auto port = std::make_unique<test::SilentPort>();
  std::string server = port->text();
  Outputs outputs;
  auto run = std::async(std::launch::async, [&] {
    return vignetsend::Run(OptionsFor(server, std::nullopt, 5s), outputs.out(), outputs.err());
  });
  char request[64];
  sockaddr_in station{};
  socklen_t length = sizeof station;
  ASSERT_GT(::recvfrom(port->fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&station), &length), 0);
  // The test plays the server: a bare header whose destination node is made from the sender's own
  // address completes the registration.
  auto answer = ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station)});
  ::sendto(port->fd(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&station), sizeof station);
  // From here on nothing listens on the port, so the sender has to notice the loss during its 5 s
  // wait; the limit of 4 s below tells that apart from simply waiting to the end.
  port.reset();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run.get(), vignetsend::kUsageOrNetworkError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "it did not wait out the whole time";
  EXPECT_EQ(Outputs::Text(outputs.err()), "vignet-send: the tunnel server " + server + " went away\n");
}

// The program with its standard streams closed or its reader gone, as a shell leaves them;
// what it says and its status come back through descriptor 3.
TEST_F(SenderOnTheRelay, AClosedOrBrokenOutputIsSaidAndGivesStatus2AndClosedStreamsTakeNoSocketsPlace) {
  ASSERT_TRUE(test::RequireProgram("vignet-send"));
  const std::string program = test::ProgramPath("vignet-send");
  // The reader is gone before the program starts: it closes its end of the pipe, then opens
  // a FIFO that the program's side waits on, so no load on the machine lets a write through.
  test::TempDir dir;
  const std::string gone = dir.Path("reader-gone");
  ASSERT_EQ(::mkfifo(gone.c_str(), 0600), 0);
  // Descriptor 3 keeps the script's own output, since standard output becomes the pipe. The right
  // side closes its end of the pipe before opening the FIFO, and "read" on the left blocks until
  // that open, so the program starts with no reader left. It must report the failed write itself:
  // ending by SIGPIPE would give neither the message nor status 2.
  const std::string readerGone = "exec 3>&1; { read go < '" + gone + "'; \"$0\" \"$@\" 2>&3; echo \"status $?\" >&3; } | " +
                                 "{ exec <&-; : > '" + gone + "'; }";
  // A new descriptor gets the lowest free number, so with standard input or error closed a socket
  // could land on 0 or 2 and messages meant for a stream would go into the tunnel. In the help
  // case "status 0" belongs to grep, the last command of the pipeline.
  struct Case {
    const char* what;
    std::string script;
    // True where the alert is expected to go out; the station then has to answer it, as it is the
    // writing of that answer that meets the broken pipe.
    bool alerted;
    std::vector<std::string> says;  // NODE stands for the station's node
  } cases[] = {
      {"standard output closed", "exec 3>&1; \"$0\" \"$@\" 2>&3 >&-; echo \"status $?\"", false,
       {"vignet-send: standard output is closed: the answers could not be written", "status 2"}},
      {"its reader gone", readerGone, true,
       {"vignet-send: cannot write the answers: Broken pipe", "status 2"}},
      {"input and error closed", "exec 3>&1; \"$0\" \"$@\" <&- 2>&-; echo \"status $?\"", true,
       {"NODE 0x8717 result=1", "status 0"}},
      {"help", "\"$0\" --help | grep -A6 '^Exit status'; echo \"status $?\"", false,
       {"Exit status, the first that applies:",
        "  2  a usage error, a server that cannot be reached or went away, or answers",
        "     that could not be written", "  3  answers were lost: the system dropped some before they could be read",
        "  4  fewer answers came than --expect said",
        "  1  no answer came (through one of several servers: that server is named)",
        "  0  answers came (with --to NODE: that station answered)", "status 0"}},
      {"help that cannot be written", "exec 3>&1; \"$0\" --help 2>&3 >/dev/full; echo \"status $?\"", false,
       {"vignet-send: cannot write to standard output: No space left on device", "status 2"}},
  };
  for (const Case& k : cases) {
    // The shell takes the argument after the script as $0 and the rest as $@, so each script
    // decides how the program is started.
    test::ChildProcess sender({"/bin/sh", "-c", k.script, program, "--server", relay.text(), "--to",
                               ipx::NodeText(a->node()), "Virus found"});
    if (k.alerted) {
      auto from = AlertSender(*a);
      ASSERT_TRUE(from) << k.what;
      ASSERT_TRUE(a->Send(Answer(a->node(), *from, 1)));
    }
    std::vector<std::string> lines, expected;
    // This 0 is the shell's own status; the program's comes as the text "status N" among the
    // lines.
    ASSERT_EQ(sender.Finish(&lines), 0) << k.what;
    for (std::string line : k.says) {
      if (line.starts_with("NODE")) line.replace(0, 4, ipx::NodeText(a->node()));
      expected.push_back(line);
    }
    EXPECT_EQ(lines, expected) << k.what;
    if (!k.alerted) {
      // The program has ended by now, so the station is asked without waiting. Alerts of earlier
      // cases were taken off its queue by AlertSender.
      EXPECT_FALSE(a->Receive(0)) << k.what << ": nothing went into the tunnel";
    }
  }
}

// Several relays of one site: the alert goes through each at once and every answer is
// printed; the status covers them all.
TEST(Sender, SendsThroughEveryServerAndItsStatusCoversThemAll) {
  // a sits on the first relay and b on the second, so each sees the alert only if it went through
  // its own relay; the third relay has no station.
  test::LoopbackRelay first, second, empty;
  test::SilentPort nobody;
  ASSERT_TRUE(first.running() && second.running() && empty.running());
  auto a = ipx::Tunnel::Connect(first.address());
  auto b = ipx::Tunnel::Connect(second.address());
  ASSERT_TRUE(a && b);
  auto answerEach = [&] {
    for (auto* station : {a.get(), b.get()}) {
      // The sender's node is learnt per station, because it registers with each relay separately.
      auto from = AlertSender(*station);
      // A failed ASSERT leaves only this lambda; the checks after the call still run.
      ASSERT_TRUE(from);
      ASSERT_TRUE(station->Send(Answer(station->node(), *from, 1)));
    }
  };
  auto line = [](const ipx::Node& node) { return ipx::NodeText(node) + " 0x8717 result=1\n"; };
  struct Case {
    const char* what;
    std::vector<std::string> servers;
    int status;
    std::string says;
  } cases[] = {
      {"two relays", {first.text(), second.text()}, vignetsend::kAnswered, ""},
      {"and one that does not answer", {first.text(), nobody.text(), second.text()},
       vignetsend::kUsageOrNetworkError, "vignet-send: the tunnel server " + nobody.text() + " does not answer\n"},
      {"and one with no station", {first.text(), second.text(), empty.text()}, vignetsend::kNoAnswer,
       "vignet-send: no answer through " + empty.text() + "\n"},
  };
  for (const Case& k : cases) {
    Outputs outputs;
    // OptionsFor takes one server, so the whole list is put in its place on the next line.
    vignetsend::Options options = OptionsFor(k.servers[0], std::nullopt, 1s);
    options.servers = k.servers;
    auto run = std::async(std::launch::async, [&] { return vignetsend::Run(options, outputs.out(), outputs.err()); });
    answerEach();
    EXPECT_EQ(run.get(), k.status) << k.what;
    std::string out = Outputs::Text(outputs.out());
    // The relays work independently, so either station's line may come first.
    EXPECT_TRUE(out == line(a->node()) + line(b->node()) || out == line(b->node()) + line(a->node())) << k.what << out;
    EXPECT_EQ(Outputs::Text(outputs.err()), k.says) << k.what;
  }
}

// The program, stopped while far more answers come back than any receive buffer holds:
// those it could read are printed, and it says that others were lost (status 3). With a
// server that cannot be reached besides, that comes first (status 2).
class AnswersLost : public ::testing::TestWithParam<bool> {};

TEST_P(AnswersLost, AreSaidAndGiveStatus3UnlessAServerCouldNotBeReached) {
  const bool withSilentServer = GetParam();
  ASSERT_TRUE(test::RequireProgram("vignet-send"));  // else the wait for its registration runs out
  test::SilentPort server, nobody;
  std::string program = test::ProgramPath("vignet-send");
  // "exec" replaces the shell, so that sender.pid() is the program itself and the stop signal
  // reaches it. Errors are joined to the output to keep their place among the answers.
  std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program, "--server", server.text()};
  if (withSilentServer) command.insert(command.end(), {"--server", nobody.text()});
  command.insert(command.end(), {"--wait", "3", "Virus found"});
  test::ChildProcess sender(command);
  char request[64];
  sockaddr_in station{};
  socklen_t length = sizeof station;
  // The test stands in for the server: it takes the registration, which also tells it the sender's
  // address, and answers it below.
  ASSERT_GT(::recvfrom(server.fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&station), &length), 0);
  auto registered = ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station)});
  ::sendto(server.fd(), registered.data(), registered.size(), 0, reinterpret_cast<sockaddr*>(&station), sizeof station);
  // Larger than the expected 576 bytes, so a packet that is too long shows in the size instead of
  // being cut to fit.
  Bytes alertPacket(1500);
  ssize_t got = 0;
  do {  // after the station's sign of life, a bare header
    got = ::recv(server.fd(), alertPacket.data(), alertPacket.size(), 0);
  } while (got == static_cast<ssize_t>(ipx::kHeaderSize));
  ASSERT_EQ(got, 576) << "the alert";

  constexpr int kAnswers = 60000;
  // The alert has arrived, so the sender is past sending when it is stopped. While it cannot read,
  // 60000 answers of 576 bytes, about 34.5 MB, pile up at its socket and the system drops what
  // does not fit.
  ASSERT_EQ(::kill(sender.pid(), SIGSTOP), 0);
  for (int i = 0; i < kAnswers; ++i) {
    // The counter is spread over three bytes to give each answer its own node: 59999 is 0xEA5F and
    // gives 00 EA 5F. Repeated nodes would be counted once, and the number of lines would fall
    // without any loss.
    ipx::Node from = {0x7F, 0, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1};
    Bytes answer = Answer(from, ipx::NodeOf(station), 1);
    ::sendto(server.fd(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&station), sizeof station);
  }
  ASSERT_EQ(::kill(sender.pid(), SIGCONT), 0);
  std::vector<std::string> lines;
  // Both conditions hold when a silent server is listed too; the unreachable server then takes
  // precedence over the lost answers.
  EXPECT_EQ(sender.Finish(&lines), withSilentServer ? vignetsend::kUsageOrNetworkError : vignetsend::kAnswersLost);
  // Two lines at least make the index 1 used below valid.
  ASSERT_GT(lines.size(), 1u);
  EXPECT_LT(lines.size(), static_cast<size_t>(kAnswers));
  const std::string& firstAnswer = lines[withSilentServer ? 1 : 0];  // after the unreached server is said
  EXPECT_TRUE(firstAnswer.ends_with(" 0x8717 result=1")) << firstAnswer;
  EXPECT_TRUE(lines.back().starts_with("vignet-send: ")) << lines.back();
  // The number of lost datagrams depends on the system's buffer, so only the words around it are
  // compared.
  EXPECT_NE(lines.back().find(" datagrams that came back"), std::string::npos) << lines.back();
  EXPECT_TRUE(lines.back().ends_with(" were dropped before they could be read (the receive buffer was full): answers "
                                     "may be missing"))
      << lines.back();
  if (withSilentServer) {
    bool said = std::find(lines.begin(), lines.end(), "vignet-send: the tunnel server " + nobody.text() +
                                                          " does not answer") != lines.end();
    EXPECT_TRUE(said);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, hence the run-together
// words.
INSTANTIATE_TEST_SUITE_P(Servers, AnswersLost, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AndAServerNotReached" : "Alone"; });

}  // namespace
