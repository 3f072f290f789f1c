// The main of every test program: the tests, and every program they start, run with a home,
// runtime, cache, configuration and data directory of their own, made for this run and
// removed after it, so that nothing a test or a program under test writes there by default
// (a window manager's log, a session bus's address, the window system's runtime files)
// lands outside the test's own directory. Temporary directories stay where they are (each
// test removes its own): the tests' screens show their paths at the terminal's width.
//
// The tests also run in a working directory of this run's own, so that what they write
// under a plain name (the real tests' screenshots) never meets another run of the same
// tree. With VIGILOR_KEEP_TEST_FILES set the run's directory stays, and its path is said
// at the end, for a look at the screenshots.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateDirectories {
 public:
  PrivateDirectories() {
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "vigilor-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    Set("HOME", "home");
    Set("XDG_RUNTIME_DIR", "runtime");
    Set("XDG_CACHE_HOME", "cache");
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_DATA_HOME", "data");
    Set("XDG_STATE_HOME", "state");
    // Where the program was started from, for a test that resolves a relative path of it.
    char* started = ::getcwd(nullptr, 0);
    if (started) ::setenv("VIGILOR_TEST_STARTED_IN", started, 1);
    std::free(started);
    const std::string work = root_ + "/work";
    if (::mkdir(work.c_str(), 0700) == 0 && ::chdir(work.c_str()) != 0) std::perror(work.c_str());
    // A session bus of the user's would let programs under test talk to the desktop.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~PrivateDirectories() {
    if (root_.empty()) return;
    if (std::getenv("VIGILOR_KEEP_TEST_FILES")) {
      std::printf("The run's files are kept in %s\n", root_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateDirectories(const PrivateDirectories&) = delete;
  PrivateDirectories& operator=(const PrivateDirectories&) = delete;

 private:
  void Set(const char* name, const char* directory) {
    std::string path = root_ + "/" + directory;
    ::mkdir(path.c_str(), 0700);  // a runtime directory must be the user's alone
    ::setenv(name, path.c_str(), 1);
  }
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  PrivateDirectories directories;
  return RUN_ALL_TESTS();
}
