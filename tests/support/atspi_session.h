// A desktop with a screen reader's view of it, for the tests of the real thing: Xvfb, a
// private session bus, the accessibility bus its launcher starts on it (with the registry
// the bus starts in turn), and Qt's bridge on, so that a window program run in the test
// process is read as a screen reader reads it: through at-spi, by a reader of its own
// (tests/support/atspi_dump.py). Every socket and runtime file lies in the test's directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace test {

// One object of the tree as at-spi gives it, the key binding of its first action with it.
struct AccessibleObject {
  std::string role, name, keys;
  std::vector<const AccessibleObject*> children;
  std::vector<const AccessibleObject*> All() const {  // below it, depth first
    std::vector<const AccessibleObject*> all;
    for (const AccessibleObject* child : children) {
      all.push_back(child);
      for (const AccessibleObject* below : child->All()) all.push_back(below);
    }
    return all;
  }
  std::vector<const AccessibleObject*> AllOfRole(const std::string& wanted) const {
    std::vector<const AccessibleObject*> found;
    for (const AccessibleObject* object : All()) {
      if (object->role == wanted) found.push_back(object);
    }
    return found;
  }
  const AccessibleObject* Find(const std::string& wantedRole, const std::string& wantedName) const {
    for (const AccessibleObject* object : All()) {
      if (object->role == wantedRole && object->name == wantedName) return object;
    }
    return nullptr;
  }
};

// The application's tree read from the dump's lines ("depth, role, name, keys", by tabs).
class AccessibleTree {
 public:
  explicit AccessibleTree(const std::string& dump) : text_(dump) {
    std::istringstream lines(dump);
    std::vector<AccessibleObject*> path;
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      if (fields.size() < 2) continue;
      fields.resize(4);
      auto depth = static_cast<std::size_t>(std::stoi(fields[0]));
      if (depth > path.size()) continue;
      objects_.push_back(std::make_unique<AccessibleObject>(AccessibleObject{fields[1], fields[2], fields[3], {}}));
      path.resize(depth);
      if (depth > 0) path.back()->children.push_back(objects_.back().get());
      path.push_back(objects_.back().get());
    }
  }
  const AccessibleObject* Application() const { return objects_.empty() ? nullptr : objects_.front().get(); }
  // A window of the application by its role and title.
  const AccessibleObject* Window(const std::string& role, const std::string& title) const {
    if (!Application()) return nullptr;
    for (const AccessibleObject* window : Application()->children) {
      if (window->role == role && window->name == title) return window;
    }
    return nullptr;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::unique_ptr<AccessibleObject>> objects_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;  // role and name

// The fields of a window (edits and password edits), each with the name a screen reader
// says for it, in the order it meets them.
inline Fields FieldsOf(const AccessibleObject& window) {
  Fields fields;
  for (const AccessibleObject* object : window.All()) {
    if (object->role == "text" || object->role == "password text") fields.emplace_back(object->role, object->name);
  }
  return fields;
}

// What a screen reader says of a menu item: its name, and its shortcut (the last of its
// key bindings; the first is its mnemonic).
inline std::string ShortcutOf(const AccessibleObject& item) {
  std::size_t last = item.keys.rfind(';');
  return last == std::string::npos ? "" : item.keys.substr(last + 1);
}

// The menu items of the main window: none carries its key text in its name, and those given
// have the shortcut given.
inline void ExpectMenuItems(const AccessibleObject& window, const Fields& namesAndShortcuts) {
  std::vector<const AccessibleObject*> items = window.AllOfRole("menu item");
  EXPECT_GE(items.size(), namesAndShortcuts.size());
  for (const AccessibleObject* item : items) {
    EXPECT_EQ(item->name.find("\\t"), std::string::npos) << item->name;
    EXPECT_FALSE(item->name.empty());
  }
  for (const auto& [name, shortcut] : namesAndShortcuts) {
    const AccessibleObject* item = window.Find("menu item", name);
    ASSERT_NE(item, nullptr) << "no menu item " << name;
    EXPECT_EQ(ShortcutOf(*item), shortcut) << name << ": " << item->keys;
  }
}

class AtSpiDesktop {
 public:
  AtSpiDesktop() {
    display_ = StartDisplay(xvfb_);
    if (display_.empty()) return;
    runtime_ = dir_.Path("runtime");
    std::filesystem::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    address_ = "unix:path=" + dir_.Path("bus");
    dir_.Write("bus.conf", SessionBusConfig(dir_.Path("bus")));
    bus_ = std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + dir_.Path("bus.conf"), "--nofork"}, Environment());
    if (!WaitUntil([&] { return dir_.Has("bus"); })) return;
    // The launcher owns org.a11y.Bus on the session bus and starts the accessibility bus at
    // once, its socket in the runtime directory; the bus starts the registry when the first
    // application asks for it.
    launcher_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, Environment());
    ready_ = WaitUntil([&] {
      return Output("env DBUS_SESSION_BUS_ADDRESS=" + ShellQuote(address_) +
                    " dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress "
                    "2>/dev/null")
                 .find("unix:path=") != std::string::npos;
    });
  }

  bool ready() const { return ready_; }

  std::vector<std::string> Environment() const {
    return {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + runtime_, "XDG_CONFIG_HOME=" + dir_.Path("config"),
            "DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + address_};
  }

  // This process's window engine (started after this) comes up on the desktop's display
  // with Qt's accessibility bridge on, as a screen reader running turns it on.
  void ServeThisProcess() const {
    for (const std::string& entry : Environment()) {
      std::string name = entry.substr(0, entry.find('='));
      ::setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("AT_SPI_BUS_ADDRESS");  // the address comes from the session bus, as on a desktop
  }

  // This process's application as the reader finds it on the bus; an empty tree when it is
  // not there within 20 s (the bridge registers once the loop runs).
  AccessibleTree ReadThisProcess() const {
    const std::string command = "timeout 30 /usr/bin/python3 -W ignore " +
                                ShellQuote(std::string(VIGILOR_SOURCE_DIR) + "/tests/support/atspi_dump.py") + " " +
                                std::to_string(::getpid()) + " 2>&1";
    std::string dump;
    WaitUntil([&] {
      dump = CommandOutput(command);
      return dump.rfind("0\tapplication", 0) == 0;
    });
    return AccessibleTree(dump.rfind("0\tapplication", 0) == 0 ? dump : "");
  }

 private:
  template <class Condition>
  static bool WaitUntil(Condition condition) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  TempDir dir_;
  std::unique_ptr<Child> xvfb_, bus_, launcher_;
  std::string display_, runtime_, address_;
  bool ready_ = false;
};

// One such desktop for a whole test program that runs a window program in itself on it
// (the window engine starts once): add it as a global test environment.
class AtSpiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    desktop_ = std::make_unique<AtSpiDesktop>();
    ASSERT_TRUE(desktop_->ready()) << "Xvfb, the session bus or the accessibility bus did not start";
    desktop_->ServeThisProcess();
    current_ = desktop_.get();
  }
  void TearDown() override {
    current_ = nullptr;
    desktop_.reset();
  }
  static AtSpiDesktop& Desktop() { return *current_; }

 private:
  std::unique_ptr<AtSpiDesktop> desktop_;
  static inline AtSpiDesktop* current_ = nullptr;
};

}  // namespace test
