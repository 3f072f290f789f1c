// The DOS client itself as a station: vignetcd's own start-up and event service routine
// on a headless screen. The text of each alert window is read off the screen, then the
// window is closed with ESC. The driver's events run on a thread that stands for the
// machine the resident client lives in.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "alert/dos/vignetcd.h"
#include "platform/bios/bios.h"
#include "platform/bios/headless_display.h"
#include "platform/ipx/dos_driver.h"
#include "tests/alert/stations.h"

namespace test {

class DosClientStation {
 public:
  DosClientStation() {
    screen_.whenWaitingForKey = [this] { texts.Add(ShownText()); };
    bios::SetDisplay(&screen_);
  }
  ~DosClientStation() {
    running_ = false;
    if (events_.joinable()) events_.join();
    ipxdos::RestartMachine();
    bios::SetDisplay(nullptr);
  }

  // 0 when the client has gone resident.
  int Start() {
    if (!vignetcd::StartUp()) return 1;
    events_ = std::thread([this] {
      while (running_) ipxdos::ServiceEvents(20);
    });
    return 0;
  }

  Texts texts;

 private:
  // The line of the window that holds the text, without the blanks behind it.
  std::string ShownText() const {
    std::string line;
    for (int column = vignetcd::kTextColumn; column < vignetcd::kWindowLeft + 1 + vignetcd::kWindowWidth; ++column)
      line += static_cast<char>(screen_.at(vignetcd::kTextRow, column).character);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }

  bios::HeadlessDisplay screen_;
  std::atomic<bool> running_{true};
  std::thread events_;
};

}  // namespace test
