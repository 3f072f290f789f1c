// The real thing: vignetcw under Xvfb with alerts from vignet-send, through the kit's relay
// and through DOSBox's own tunnelling server; and beside the DOS client on one tunnel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/alert/tunnel_servers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace {

// The clients' signs of life as often as a test of a server's restart needs to see it.
const std::string kKeepAlive = "IPX_KEEPALIVE=0.75";

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using test::Lines;

constexpr char kBoxTitle[] = "VIGNET CLIENT";

// vignetcw on a display of its own, joined to the tunnel server.
class WindowsClient {
 public:
  // With a window manager of that name on the display when one is named.
  // What runs on the display before the client starts is started by beforeClient.
  explicit WindowsClient(const std::string& server, const std::string& manager = "",
                         const std::function<void(const std::string& display)>& beforeClient = {}) {
    display_ = test::StartDisplay(xvfb_);
    if (display_.empty()) return;
    if (!manager.empty() && !(manager_ = test::StartWindowManager(display_, manager, runtime_.path()))) return;
    if (beforeClient) beforeClient(display_);
    client_ = std::make_unique<test::Child>(
        std::vector<std::string>{test::Program("vignetcw")},
        std::vector<std::string>{"DISPLAY=" + display_, "IPX_SERVER=" + server, kKeepAlive, "XDG_RUNTIME_DIR=" + runtime_.path()});
  }
  bool Started() const { return client_ && client_->Started(); }
  const std::string& display() const { return display_; }

  std::string Xdotool(const std::string& arguments) const {
    return test::Output("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
  }
  // The visible windows with exactly this title.
  std::string Windows(const std::string& title) const {
    return Xdotool("search --onlyvisible --name '^" + title + "$'");
  }
  std::string Find(const std::string& title) const { return test::FindWindow(display_, title); }
  // What a failed wait for the main window shows: each window of that title, whether it is
  // mapped and what the window manager made of it, and whether the program still runs.
  std::string Describe(const std::string& title) const {
    std::string text = client_ && ::kill(client_->pid(), 0) == 0 ? "vignetcw is there\n" : "vignetcw has gone\n";
    std::istringstream windows(Xdotool("search --name '^" + title + "$'"));
    for (std::string window; std::getline(windows, window);)
      text += test::Output("xwininfo -display " + display_ + " -id " + window + " | grep -E 'xwininfo|Map State'") +
              test::Output("xprop -display " + display_ + " -id " + window + " WM_STATE WM_HINTS _NET_WM_STATE");
    return text + test::Output("xwininfo -display " + display_ + " -root -tree");
  }

  // Whether the main window is an icon: with no window manager on the display the program
  // shows the icon itself, a small window at the lower left of the screen, and the window
  // is not on the screen.
  bool Iconic() const {
    std::string shown = Windows("VIGNETCW");
    if (shown.empty() || shown.find('\n') != std::string::npos) return false;
    return Xdotool("getwindowgeometry " + shown).find("Geometry: 72x56") != std::string::npos;
  }
  // Up to 20 s: a start on a loaded machine takes several.
  bool WaitUntil(const std::function<bool()>& condition) const { return test::WaitUntil(condition, 20s); }

  bool Screenshot(const std::string& window, const std::string& png) const {
    return test::Shell("import -display " + display_ + " -window " + window + " " + png);
  }
  bool Press(const std::string& window, const std::string& key) const {
    return test::Shell("DISPLAY=" + display_ + " xdotool windowfocus --sync " + window + " key " + key);
  }
  int Wait(int seconds) { return client_->Wait(seconds); }

 private:
  std::unique_ptr<test::Child> xvfb_;
  std::string display_;
  test::TempDir runtime_;
  std::unique_ptr<test::Child> manager_;
  std::unique_ptr<test::Child> client_;
};

Lines AlertTo(const std::string& server, const char* socket, const std::string& text) {
  Lines lines;
  test::Send(server, {"--socket", socket, "--to", "all", "--wait", "1", text}, &lines);
  return lines;
}

// The alert answered with 1 and shown in its box, OK closing it, the window an icon again,
// and closing the window ending the program.
void RoundTrip(const std::string& server, const std::string& screenshot) {
  WindowsClient client(server);
  ASSERT_TRUE(client.Started()) << "Xvfb or vignetcw did not start";
  ASSERT_TRUE(client.WaitUntil([&] { return client.Iconic(); })) << "vignetcw became no icon: " << client.Describe("VIGNETCW");

  Lines answers = AlertTo(server, "0x8716", "Virus found on F:\\DATA\\REPORT.DOC");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8716 result=1"));
  std::string box = client.Find(kBoxTitle);
  ASSERT_FALSE(box.empty()) << "no box captioned VIGNET CLIENT";
  std::this_thread::sleep_for(300ms);  // drawn
  ASSERT_TRUE(client.Screenshot(box, screenshot));
  std::string picture = test::Output("identify -format '%w %h %k' " + screenshot);
  EXPECT_GT(std::atoi(picture.c_str()), 200) << picture;   // the text is wider than the button
  EXPECT_GT(std::atoi(picture.substr(picture.rfind(' ')).c_str()), 2) << "icon, text and button drawn";

  ASSERT_TRUE(client.Press(box, "Return"));
  EXPECT_TRUE(client.WaitUntil([&] { return client.Windows(kBoxTitle).empty(); })) << "OK closes the box";
  EXPECT_TRUE(client.Iconic());

  ASSERT_TRUE(client.Press(client.Find("VIGNETCW"), "alt+F4"));
  EXPECT_EQ(client.Wait(10), 0) << "closing the window ends the program";
}

// Every map and unmap of one window as the X server reports them to a client of the test's
// own, each with the time it came.
class MapWatch {
 public:
  MapWatch(const std::string& display, const std::string& window)
      : connection_(xcb_connect(display.c_str(), nullptr)), window_(std::stoul(window, nullptr, 0)) {
    if (xcb_connection_has_error(connection_)) return;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // in place
    reader_ = std::thread([this] { Read(); });
  }
  ~MapWatch() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    xcb_disconnect(connection_);
  }
  bool Watching() const { return reader_.joinable(); }
  bool Mapped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mappedAt_.has_value();
  }
  // How long each map lasted, one still mapped up to now; in milliseconds.
  std::vector<long> Spells() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<long> spells = spells_;
    if (mappedAt_) spells.push_back(Since(*mappedAt_));
    return spells;
  }

 private:
  static long Since(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  void Read() {
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!stop_) {
      ::poll(&readable, 1, 50);
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        int type = event->response_type & 0x7f;
        std::lock_guard<std::mutex> lock(mutex_);
        if (type == XCB_MAP_NOTIFY && !mappedAt_) mappedAt_ = std::chrono::steady_clock::now();
        if (type == XCB_UNMAP_NOTIFY && mappedAt_) {
          spells_.push_back(Since(*mappedAt_));
          mappedAt_.reset();
        }
        std::free(event);
      }
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t window_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> mappedAt_;
  std::vector<long> spells_;
};

// A window manager may map the window as it opens the icon, before the program hears of
// it; the program puts it back before anything is drawn on it. Longer than this, the user
// would see the blank window.
constexpr long kLongestMapMilliseconds = 200;

// The user opens the icon: the last message's box comes up, fully on the screen, and the
// blank main window is never shown behind it (a window manager's own map of it is undone at
// once); after OK the window is an icon still.
void ExpectOpeningTheIconShowsTheBoxOnly(const WindowsClient& client, const std::string& main,
                                         const std::function<void()>& open, const std::function<bool()>& iconic) {
  MapWatch watch(client.display(), main);
  ASSERT_TRUE(watch.Watching()) << "no connection to the display";
  open();
  std::string box = client.Find(kBoxTitle);
  ASSERT_FALSE(box.empty()) << "opening the icon showed no box";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(watch.Mapped()) << "the blank window is behind the box";
  EXPECT_FALSE(test::IsViewable(client.display(), main));
  std::string place = client.Xdotool("getwindowgeometry " + box);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(place.substr(place.find("Position: ")).c_str(), "Position: %d,%d", &x, &y), 2) << place;
  ASSERT_EQ(std::sscanf(place.substr(place.find("Geometry: ")).c_str(), "Geometry: %dx%d", &width, &height), 2);
  std::string extents = test::Property(client.display(), box, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  int left = 0, right = 0, top = 0, bottom = 0;
  std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom);
  EXPECT_TRUE(x - left >= 0 && y - top >= 0 && x + width + right <= 1024 && y + height + bottom <= 768)
      << "the box is not fully on the screen: " << place << " " << extents;
  ASSERT_TRUE(client.Press(box, "Return"));
  EXPECT_TRUE(client.WaitUntil([&] { return client.Windows(kBoxTitle).empty(); })) << "OK closes the box";
  EXPECT_TRUE(client.WaitUntil(iconic)) << "OK gives the icon back";
  for (long spell : watch.Spells()) {
    EXPECT_LT(spell, kLongestMapMilliseconds) << "the blank window was on the screen for " << spell << " ms";
  }
}

// The window managers that this machine has of those a site may run.
std::vector<std::string> WindowManagers() {
  std::vector<std::string> managers = {"openbox", "twm"};
  if (test::Shell("command -v icewm > /dev/null")) managers.push_back("icewm");
  return managers;
}

// Under a window manager the client starts and stays an icon: no box in the 10 s after its
// start; opening the icon shows the box of the last message only (vignetcw-open-MANAGER.png,
// with the frame), twice, and OK gives the icon back.
TEST(VignetCwUnderXvfb, UnderWindowManagersItSitsAsAnIcon) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  for (const std::string& manager : WindowManagers()) {
    SCOPED_TRACE(manager);
    WindowsClient client(relay.server(), manager);
    ASSERT_TRUE(client.Started()) << "Xvfb, " << manager << " or vignetcw did not start";
    std::string main;
    auto iconic = [&] {
      std::istringstream windows(client.Xdotool("search --name '^VIGNETCW$'"));
      for (std::string window; std::getline(windows, window);) {
        if (test::Property(client.display(), window, "WM_STATE").find("Iconic") != std::string::npos) main = window;
      }
      return !main.empty() && !test::IsViewable(client.display(), main);
    };
    ASSERT_TRUE(client.WaitUntil(iconic)) << "vignetcw became no icon: " << client.Describe("VIGNETCW");
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(500ms);
      ASSERT_TRUE(client.Windows(kBoxTitle).empty()) << "a box nobody asked for, after " << (i + 1) * 500 << " ms";
    }
    EXPECT_TRUE(iconic());
    // the user opens the icon: openbox and icewm as a task list does, twm by a click on the icon
    auto open = [&] {
      if (manager != "twm") {
        client.Xdotool("windowactivate " + main);
        return;
      }
      std::string state = test::Property(client.display(), main, "WM_STATE");
      std::string icon = state.substr(state.find("icon window: ") + 13);
      std::string place = client.Xdotool("getwindowgeometry " + icon);
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(place.substr(place.find("Position: ")).c_str(), "Position: %d,%d", &x, &y), 2) << place;
      client.Xdotool("mousemove " + std::to_string(x + 5) + " " + std::to_string(y + 5) + " click 1");
    };
    for (int round = 0; round < 2; ++round) ExpectOpeningTheIconShowsTheBoxOnly(client, main, open, iconic);
  }
}

// Without a window manager the icon is the program's own: a double click on it shows the
// box, and the main window is never mapped at all.
TEST(VignetCwUnderXvfb, WithoutAWindowManagerItsIconOpensToTheBoxOnly) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  WindowsClient client(relay.server());
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitUntil([&] { return client.Iconic(); })) << "vignetcw became no icon";
  std::string main;
  std::istringstream windows(client.Xdotool("search --name '^VIGNETCW$'"));
  for (std::string window; std::getline(windows, window);) {
    if (client.Xdotool("getwindowgeometry " + window).find("Geometry: 200x100") != std::string::npos) main = window;
  }
  ASSERT_FALSE(main.empty()) << "no main window";
  std::string icon = client.Windows("VIGNETCW");
  MapWatch watch(client.display(), main);
  ASSERT_TRUE(watch.Watching());
  ASSERT_TRUE(test::Shell("DISPLAY=" + client.display() + " xdotool mousemove --window " + icon +
                          " 20 20 click --repeat 2 --delay 80 1"));
  std::string box = client.Find(kBoxTitle);
  ASSERT_FALSE(box.empty()) << "a double click on the icon showed no box";
  ASSERT_TRUE(client.Press(box, "Return"));
  EXPECT_TRUE(client.WaitUntil([&] { return client.Windows(kBoxTitle).empty(); }));
  EXPECT_TRUE(client.Iconic());
  EXPECT_TRUE(watch.Spells().empty()) << "the main window was mapped";
}

// An xterm that keeps what is typed into it in a file, raw, character by character.
class TypingTerminal {
 public:
  void Start(const std::string& display) {
    display_ = display;
    terminal_ = std::make_unique<test::Child>(
        std::vector<std::string>{"xterm", "-T", "typing", "-geometry", "80x10+0+0", "-e", "sh", "-c",
                                 "stty raw -echo; exec cat > " + test::ShellQuote(dir_.Path("typed"))},
        std::vector<std::string>{"DISPLAY=" + display});
    window_ = test::FindWindow(display, "typing");
  }
  // The terminal gets the keyboard, as a click on it would give it.
  bool Focus() const {
    return !window_.empty() &&
           test::Shell("DISPLAY=" + display_ + " xdotool windowactivate --sync " + window_ + " 2>/dev/null || DISPLAY=" +
                       display_ + " xdotool windowfocus --sync " + window_);
  }
  // Typed at the keyboard, to whatever window has it, a character every 40 ms.
  void Type(const std::string& text) const {
    test::Shell("DISPLAY=" + display_ + " xdotool type --delay 40 " + test::ShellQuote(text));
  }
  // Return comes as a line feed or a carriage return, as the keyboard map has it.
  std::string Typed() const {
    std::string typed = dir_.Read("typed");
    std::replace(typed.begin(), typed.end(), '\r', '\n');
    return typed;
  }
  // Up to 10 s for the last characters to come through.
  bool Received(const std::string& text) const {
    return test::WaitUntil([&] { return Typed() == text; }, 10s);
  }
  const std::string& window() const { return window_; }

 private:
  test::TempDir dir_;
  std::string display_, window_;
  std::unique_ptr<test::Child> terminal_;
};

// The user is typing in an xterm when VIGNETCW starts, and when an alert comes: the start
// takes nothing from the terminal (without a window manager too), and the alert's box comes
// up above it, asking for attention, without taking the keyboard: every character typed,
// Space and Return too, reaches the terminal, and the box stays until OK is pressed on it.
TEST(VignetCwUnderXvfb, NothingTypedInAnotherWindowIsTakenByTheStartOrAnAlert) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  for (const std::string manager : {"openbox", ""}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    TypingTerminal terminal;
    WindowsClient client(relay.server(), manager, [&](const std::string& display) {
      terminal.Start(display);
      terminal.Focus();
    });
    ASSERT_TRUE(client.Started());
    ASSERT_FALSE(terminal.window().empty()) << "xterm did not start";
    std::this_thread::sleep_for(1500ms);  // the client is up and an icon
    const std::string beforeAlert = "typed after the start, ";
    terminal.Type(beforeAlert);
    ASSERT_TRUE(terminal.Received(beforeAlert)) << "the start took the keyboard: " << terminal.Typed();

    // Return is typed too.
    const std::string whileAlerted = "hello world and more words\nafter the alert";
    std::thread typing([&] { terminal.Type(whileAlerted); });
    std::this_thread::sleep_for(400ms);
    Lines answers = AlertTo(relay.server(), "0x8716", "Virus found while you typed");
    typing.join();
    ASSERT_EQ(answers.size(), 1u);
    std::string box = client.Find(kBoxTitle);
    ASSERT_FALSE(box.empty()) << "no alert box; the terminal has: " << terminal.Typed();
    const std::string expected = beforeAlert + whileAlerted;
    EXPECT_TRUE(terminal.Received(expected)) << "the box took keys: " << terminal.Typed();
    EXPECT_FALSE(client.Windows(kBoxTitle).empty()) << "the box went before OK was pressed on it";
    if (!manager.empty()) {
      std::string state = test::Property(client.display(), box, "_NET_WM_STATE");
      EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
      std::string hints = test::Property(client.display(), box, "WM_HINTS");
      EXPECT_NE(hints.find("urgency hint bit is set"), std::string::npos) << hints;
    }
    ASSERT_TRUE(client.Press(box, "Return"));
    EXPECT_TRUE(client.WaitUntil([&] { return client.Windows(kBoxTitle).empty(); })) << "OK on the box closes it";
  }
}

// twm as it comes has the user place by hand a window that names no position, holding the
// X server grabbed meanwhile, so that every program on the display hangs: VIGNETCW gives its
// window a place, becomes an icon, and the display stays free for others.
TEST(VignetCwUnderXvfb, UnderTwmAsItComesTheStartHoldsNoGrab) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  WindowsClient client(relay.server(), "twm-stock");
  ASSERT_TRUE(client.Started()) << "Xvfb, twm or vignetcw did not start";
  auto iconic = [&] {
    std::istringstream windows(client.Xdotool("search --name '^VIGNETCW$'"));
    for (std::string window; std::getline(windows, window);) {
      if (test::Property(client.display(), window, "WM_STATE").find("Iconic") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(client.WaitUntil(iconic)) << "vignetcw became no icon";
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(test::Shell("timeout 5 xwininfo -display " + client.display() + " -root > /dev/null"))
        << "another program's request hung: the display is grabbed";
    std::this_thread::sleep_for(250ms);
  }
}

TEST(VignetCwUnderXvfb, ThroughTheRelay) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  RoundTrip(relay.server(), "vignetcw-relay.png");
}

TEST(VignetCwUnderXvfb, ThroughDosboxsTunnellingServer) {
  std::string dosbox = test::FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  test::DosboxServer server(dosbox);
  ASSERT_TRUE(server.running()) << "DOSBox's server did not come up";
  RoundTrip(server.server(), "vignetcw-dosbox.png");
}

// The relay forgets a station after 0.4 s unless it answers the relay's ping: the library
// answers it whatever loop the program is in, so a box up for longer keeps the station, and
// the alert after OK is answered and shown.
TEST(VignetCwUnderXvfb, ABoxUpLongerThanTheRelaysForgetTimeKeepsTheStation) {
  test::IpxRelayProgram relay({"--forget-after", "0.4"});
  ASSERT_FALSE(relay.server().empty());
  WindowsClient client(relay.server());
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitUntil([&] { return client.Iconic(); }));
  ASSERT_EQ(AlertTo(relay.server(), "0x8716", "first").size(), 1u);
  std::string box = client.Find(kBoxTitle);
  ASSERT_FALSE(box.empty());
  std::this_thread::sleep_for(1500ms);  // the relay's forget time, several times over
  ASSERT_TRUE(client.Press(box, "Return"));
  ASSERT_TRUE(client.WaitUntil([&] { return client.Windows(kBoxTitle).empty(); }));
  Lines answers = AlertTo(relay.server(), "0x8716", "after the box");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], EndsWith(" 0x8716 result=1"));
  EXPECT_FALSE(client.Find(kBoxTitle).empty());
}

// The DOS client in tmux, over a session that says "ready" and waits.
class DosClient {
 public:
  explicit DosClient(const std::string& server) {
    std::string session = dir_.Write("session.sh", "#!/bin/sh\nprintf ready\nexec sleep 600\n");
    std::filesystem::permissions(session, std::filesystem::perms::owner_all);
    Tmux("new-session -d -x 80 -y 25 " +
         test::ShellQuote("env IPX_SERVER=" + server + " " + kKeepAlive + " SHELL=" + test::ShellQuote(session) +
                          " XDG_STATE_HOME=" + test::ShellQuote(dir_.path()) + " " +
                          test::ShellQuote(test::Program("vignetcd")) + "; sleep 600"));
  }
  ~DosClient() { Tmux("kill-server"); }
  std::string Tmux(const std::string& arguments) const {
    return test::Output("tmux -S " + test::ShellQuote(dir_.Path("tmux.sock")) + " " + arguments + " 2>/dev/null");
  }
  // The client's log, where it says that it registered again.
  std::string Log() const { return dir_.Read("vigilor/vignetcd.log"); }
  // Up to 20 s.
  bool Shows(const std::string& text) const {
    return test::WaitUntil([&] { return Tmux("capture-pane -p").find(text) != std::string::npos; }, 20s);
  }

 private:
  test::TempDir dir_;
};

std::string NodeOf(const std::string& answer) { return answer.substr(0, answer.find(' ')); }

// Both clients on one tunnel: an alert to all on each client's socket is answered by that
// client alone.
TEST(VignetCwUnderXvfb, BesideTheDosClientEachAnswersOnItsOwnSocket) {
  test::IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  DosClient dos(relay.server());
  ASSERT_TRUE(dos.Shows("ready"));
  WindowsClient windows(relay.server());
  ASSERT_TRUE(windows.Started());
  ASSERT_TRUE(windows.WaitUntil([&] { return windows.Iconic(); }));

  Lines dosAnswers = AlertTo(relay.server(), "0x8717", "To the DOS client");
  ASSERT_EQ(dosAnswers.size(), 1u);
  EXPECT_THAT(dosAnswers[0], EndsWith(" 0x8717 result=1"));
  EXPECT_TRUE(dos.Shows("To the DOS client"));
  EXPECT_TRUE(windows.Windows(kBoxTitle).empty()) << "nothing for the Windows client";
  dos.Tmux("send-keys Escape");

  Lines windowsAnswers = AlertTo(relay.server(), "0x8716", "To the Windows client");
  ASSERT_EQ(windowsAnswers.size(), 1u);
  EXPECT_THAT(windowsAnswers[0], EndsWith(" 0x8716 result=1"));
  EXPECT_NE(NodeOf(windowsAnswers[0]), NodeOf(dosAnswers[0]));
  std::string box = windows.Find(kBoxTitle);
  ASSERT_FALSE(box.empty());
  EXPECT_FALSE(dos.Tmux("capture-pane -p").find("To the Windows client") != std::string::npos);
  ASSERT_TRUE(windows.Press(box, "Return"));
  EXPECT_TRUE(windows.WaitUntil([&] { return windows.Windows(kBoxTitle).empty(); }));
}

// A tunnel server that ends at once (killed) and is started again on its port knows no
// station: both clients notice and register again, so that an alert sent 5 s after the
// server is back is answered by each, and the DOS client says so in its log.
void BothClientsAcrossARestart(const std::string& server, const std::function<void()>& restart) {
  DosClient dos(server);
  ASSERT_TRUE(dos.Shows("ready"));
  WindowsClient windows(server);
  ASSERT_TRUE(windows.Started());
  ASSERT_TRUE(windows.WaitUntil([&] { return windows.Iconic(); }));
  ASSERT_EQ(AlertTo(server, "0x8717", "before").size(), 1u);
  dos.Tmux("send-keys Escape");
  ASSERT_EQ(AlertTo(server, "0x8716", "before").size(), 1u);
  std::string box = windows.Find(kBoxTitle);
  ASSERT_FALSE(box.empty());
  ASSERT_TRUE(windows.Press(box, "Return"));
  ASSERT_TRUE(windows.WaitUntil([&] { return windows.Windows(kBoxTitle).empty(); }));

  restart();
  std::this_thread::sleep_for(5s);
  Lines dosAnswers = AlertTo(server, "0x8717", "after the restart");
  ASSERT_EQ(dosAnswers.size(), 1u) << "the DOS client is not back";
  EXPECT_THAT(dosAnswers[0], EndsWith(" 0x8717 result=1"));
  Lines windowsAnswers = AlertTo(server, "0x8716", "after the restart");
  ASSERT_EQ(windowsAnswers.size(), 1u) << "the Windows client is not back";
  EXPECT_THAT(windowsAnswers[0], EndsWith(" 0x8716 result=1"));
  EXPECT_FALSE(windows.Find(kBoxTitle).empty());
  EXPECT_TRUE(dos.Shows("after the restart"));
  dos.Tmux("send-keys Escape");
  EXPECT_THAT(dos.Log(), HasSubstr("vignetcd: registered again with the IPX tunnel server at " + server));
}

TEST(VignetCwUnderXvfb, BothClientsAreBackWithinFiveSecondsOfTheRelaysRestart) {
  auto relay = std::make_unique<test::IpxRelayProgram>();
  ASSERT_FALSE(relay->server().empty());
  const std::string server = relay->server(), port = server.substr(server.rfind(':') + 1);
  BothClientsAcrossARestart(server, [&] {
    ::kill(relay->process().pid(), SIGKILL);
    relay.reset();
    std::this_thread::sleep_for(1500ms);  // away long enough that the clients' signs of life find the port closed
    relay = std::make_unique<test::IpxRelayProgram>(std::vector<std::string>{"--port", port});
    ASSERT_EQ(relay->server(), server) << "the port was taken meanwhile";
  });
}

TEST(VignetCwUnderXvfb, BothClientsAreBackWithinFiveSecondsOfDosboxsServersRestart) {
  std::string dosbox = test::FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  auto dosboxServer = std::make_unique<test::DosboxServer>(dosbox);
  ASSERT_TRUE(dosboxServer->running()) << "DOSBox's server did not come up";
  const std::string server = dosboxServer->server();
  const uint16_t port = dosboxServer->port();
  BothClientsAcrossARestart(server, [&] {
    dosboxServer->Kill();
    dosboxServer.reset();
    dosboxServer = std::make_unique<test::DosboxServer>(dosbox, port);
    ASSERT_TRUE(dosboxServer->running()) << "DOSBox's server did not come back on its port";
  });
}

}  // namespace
