// Saves in a directory that several people can write, as real users of one group and a
// stranger (made by the test, as root) meet them, under each administrator's rules through
// vigprof write: the save lock is always taken or the save refused with its reason, nothing
// at the lock's name makes a save hang, and each member can save what another saved, the
// profile's group and bits kept, a new profile and password.dat writable by the group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/administrator.h"
#include "core/crc_stamp.h"
#include "platform/dos/file_lock.h"
#include "tests/support/build_passwords.h"
#include "tests/support/io_failure.h"
#include "tests/support/printers.h"
#include "tests/support/run_program.h"
#include "tests/support/site_users.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "Secret";
constexpr int kDeadline = 30;  // seconds for one program run

const char* const kAdministrators[] = {"guardw", "guardd", "admin"};

std::string Vigprof() { return std::string(VIGILOR_PROGRAM_DIR) + "/vigprof"; }

// The copy of vigprof that the site's users run: the build tree may lie where they may not
// go (under root's home, say).
std::string UsersVigprof(const test::TempDir& root) { return root.Path("bin/vigprof"); }

struct Stat {
  bool exists = false;
  uid_t owner = 0;
  gid_t group = 0;
  unsigned mode = 0;
};

Stat StatOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

// A program run as a user that goes on while the test does something else: its standard
// input is a pipe the test feeds (a vigprof write waits at the password question, holding
// the profile's save lock, until it is fed).
class Running {
 public:
  Running(const std::string& program, const test::SiteUser& user, mode_t mask, std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::string path = program;
    std::vector<char*> argv{path.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0)
        ::_exit(125);
      ::umask(mask);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Running() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }

  // Waits until the program has written text (or the deadline passed).
  bool WaitFor(const std::string& text, std::chrono::seconds deadline = std::chrono::seconds(kDeadline)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      struct pollfd ready {out_, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) {
        char buffer[4096];
        ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0) return output_.find(text) != std::string::npos;
        output_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return true;
  }
  void Feed(const std::string& text) { (void)!::write(in_, text.data(), text.size()); }
  // Closes its input and waits for its end; its status, or -1 at the deadline (killed).
  int Finish(std::string& output) {
    ::close(in_);
    in_ = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadline);
    int status = 0;
    for (;;) {
      WaitFor("\x01", std::chrono::seconds(0));
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (std::chrono::steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) > 0;) output_.append(buffer, static_cast<std::size_t>(got));
    output = output_;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool ended_ = false;
  std::string output_;
};

class SharedDirectory : public testing::Test {
 protected:
  static void SetUpTestSuite() { users_ = new test::SiteUsers(); }
  static void TearDownTestSuite() {
    delete users_;
    users_ = nullptr;
  }

  void SetUp() override {
    if (!users_->Missing().empty()) GTEST_SKIP() << users_->Missing();
    ::chmod(root.path().c_str(), 0755);
    fs::create_directory(root.Path("bin"));
    fs::copy_file(Vigprof(), UsersVigprof(root));
    ::chmod(UsersVigprof(root).c_str(), 0755);
    // The program directory: password.dat of the group, the directory the group's.
    fs::create_directory(programDir);
    users().Give(programDir, users().First(), 02775);
    const std::string code = test::TempDir::WriteFile(programDir + "/password.dat", CodeOf(kPassword));
    users().Give(code, users().First(), 0664);
  }

  static const test::SiteUsers& users() { return *users_; }

  static std::string CodeOf(std::string text) {
    // The code of a password as password.dat holds it, made by vigprof itself.
    test::TempDir scratch;
    test::ProgramResult made = test::RunProgram(
        "vigprof", {"passwd", "--dir", scratch.path()}, test::kMasterOldPassword + "\n" + text + "\n" + text + "\n");
    return made.status == 0 ? scratch.Read("password.dat") : std::string();
  }

  // A directory of the site: its owner root, its group the group's, its mode.
  std::string SiteDirectory(const std::string& name, mode_t mode) {
    std::string path = root.Path(name);
    fs::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), 0, users().Group()), 0);
    ::chmod(path.c_str(), mode);
    return path;
  }

  // vigprof run as a user with a mask, its password typed.
  test::ProgramResult RunAs(const test::SiteUser& user, mode_t mask, const std::vector<std::string>& args,
                            const std::string& input = std::string(kPassword) + "\n") {
    test::TempDir io;
    ::chmod(io.path().c_str(), 0755);
    std::string command = test::SiteUsers::CommandAs(user, mask, kDeadline) + " " + test::ShellQuote(UsersVigprof(root));
    for (const std::string& a : args) command += " " + test::ShellQuote(a);
    std::string in = io.Write("stdin", input);
    command += " <" + test::ShellQuote(in) + " >" + test::ShellQuote(io.Path("out")) + " 2>&1";
    int raw = std::system(command.c_str());
    test::ProgramResult result;
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = io.Read("out");
    return result;
  }

  std::vector<std::string> WriteArgs(const std::string& who, const std::string& command, const std::string& profile) {
    return {"write", "--as", who, "--master", "--command", command, "--overwrite", "--dir", programDir, profile};
  }

  static test::SiteUsers* users_;
  test::TempDir root;
  const std::string programDir = root.Path("program");
};

test::SiteUsers* SharedDirectory::users_ = nullptr;

// A first administrator whose mask gives nobody else anything (077) sits at the password
// question, holding the lock: a second member's save of that profile waits and ends busy,
// never saves past it; then the first one's save goes through.
TEST_F(SharedDirectory, AMemberSavingHoldsTheLockForEveryOtherMemberWhateverItsMask) {
  const std::string site = SiteDirectory("site", 0775);
  for (const char* who : kAdministrators) {
    SCOPED_TRACE(who);
    const std::string profile = site + "/" + who + ".prf";
    ASSERT_EQ(RunAs(users().First(), 002, WriteArgs(who, "NET SEND FIRST", profile)).status, 0);
    Running first(UsersVigprof(root), users().First(), 077, WriteArgs(who, "NET SEND HOLDER", profile));
    // It reads its password from its input, which the test has not fed: its lock is there.
    const std::string lockName = site + "/~" + std::string(who) + ".prf.lck";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadline);
    while (!StatOf(lockName).exists && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Stat lock = StatOf(lockName);
    ASSERT_TRUE(lock.exists) << "the first save reaches its password question";
    EXPECT_EQ(lock.group, users().Group()) << "the lock file has the profile's group";
    EXPECT_EQ(lock.mode & 0060, 0060u) << "and its group's bits";
    test::ProgramResult second = RunAs(users().Second(), 022, WriteArgs(who, "NET SEND SECOND", profile));
    EXPECT_EQ(second.status, 4) << second.out;
    first.Feed(std::string(kPassword) + "\n");
    std::string out;
    EXPECT_EQ(first.Finish(out), 0) << out;
    test::ProgramResult shown = test::RunProgram("vigprof", {"show", "--as", who, profile});
    EXPECT_NE(shown.out.find("NET SEND HOLDER"), std::string::npos) << shown.out;
    for (const auto& entry : fs::directory_iterator(site))
      EXPECT_NE(entry.path().filename().string()[0], '~') << "left: " << entry.path();
  }
}

// Whatever another user puts at the lock's name, the save is refused at once, saying what
// is there, never goes on unlocked and never hangs; the profile stays as it was and nothing
// is made elsewhere.
TEST_F(SharedDirectory, WhatAnotherUserPutsAtTheLocksNameRefusesTheSaveWithItsReason) {
  const std::string sticky = SiteDirectory("sticky", 01777);
  const std::string group = SiteDirectory("group", 0775);
  struct Planted {
    const char* what;
    std::string directory;
    std::function<void(const std::string& lock)> make;  // run as the planter
    const test::SiteUser* planter;
    std::string reason;
  };
  const std::vector<Planted> planted = {
      {"a member's directory", group, [](const std::string& lock) { ::mkdir(lock.c_str(), 0755); }, &users().Second(),
       "a directory, not a file"},
      {"a stranger's pipe", sticky, [](const std::string& lock) { ::mkfifo(lock.c_str(), 0666); }, &users().Stranger(),
       "a pipe, not a file"},
      {"a stranger's file of its own", sticky,
       [](const std::string& lock) { ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600)); }, &users().Stranger(),
       "Permission denied"},
      {"a stranger's link", sticky, [](const std::string& lock) { (void)!::symlink("elsewhere.lck", lock.c_str()); },
       &users().Stranger(), "a symbolic link, not a file"},
  };
  for (const Planted& p : planted) {
    for (const char* who : kAdministrators) {
      SCOPED_TRACE(std::string(p.what) + ", " + who);
      const std::string profile = p.directory + "/" + who + ".prf";
      const std::string lock = p.directory + "/~" + who + ".prf.lck";
      ASSERT_EQ(RunAs(users().First(), 002, WriteArgs(who, "NET SEND BEFORE", profile)).status, 0);
      const std::string before = test::TempDir::ReadFile(profile);
      const std::function<void(const std::string&)> make = p.make;
      test::UserRun made = test::SiteUsers::RunAs(*p.planter, 022, [&](int) {
        make(lock);
        return 0;
      });
      ASSERT_TRUE(made.finished);
      const auto started = std::chrono::steady_clock::now();
      test::ProgramResult saved = RunAs(users().First(), 002, WriteArgs(who, "NET SEND AFTER", profile));
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kDeadline / 2)) << "no hang";
      EXPECT_EQ(saved.status, 1) << saved.out;
      EXPECT_NE(saved.out.find(lock), std::string::npos) << saved.out;
      EXPECT_NE(saved.out.find(p.reason), std::string::npos) << saved.out;
      EXPECT_EQ(saved.out.find("Current settings saved"), std::string::npos) << saved.out;
      EXPECT_EQ(test::TempDir::ReadFile(profile), before);
      EXPECT_FALSE(fs::exists(p.directory + "/elsewhere.lck"));
      std::error_code ignored;
      fs::remove(lock, ignored);
    }
  }
}

// A file system without flock: the record locks of fcntl stand in, and two programs still
// exclude each other; without either lock the save is refused with the system's reason and
// leaves nothing behind.
TEST(SaveLock, WithoutFlockTheRecordLockStandsInAndWithoutAnyLockTheSaveIsRefused) {
  ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is not installed (scripts/setup-deps installs it)";
  test::TempDir dir;
  const std::string program = dir.Path("program");
  fs::create_directory(program);
  test::ProgramResult made = test::RunProgram("vigprof", {"passwd", "--dir", program},
                                              test::kMasterOldPassword + "\n" + kPassword + "\n" + kPassword + "\n");
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string profile = dir.Path("p.prf");
  auto traced = [&](const std::string& inject, const std::string& command) {
    std::string line = "strace -f -o /dev/null " + inject + " " + test::ShellQuote(Vigprof()) +
                       " write --as guardw --master --overwrite --command " + test::ShellQuote(command) + " --dir " +
                       test::ShellQuote(program) + " " + test::ShellQuote(profile);
    test::TempDir io;
    std::string in = io.Write("in", std::string(kPassword) + "\n");
    int raw = std::system(("timeout -s KILL 30 " + line + " <" + in + " >" + io.Path("out") + " 2>&1").c_str());
    return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, io.Read("out"));
  };
  auto [status, out] = traced("-e inject=flock:error=ENOLCK", "NET SEND RECORD LOCK");
  if (out.find("ptrace") != std::string::npos) GTEST_SKIP() << "the system allows no tracing: " << out;
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(CheckStamp(profile), kStampDone);
  std::tie(status, out) = traced("-e inject=flock:error=ENOLCK -e inject=fcntl:error=ENOLCK", "NET SEND NO LOCK");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("the lock file " + dir.Path("~p.prf.lck") + " cannot be used: No locks available"),
            std::string::npos)
      << out;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.prf", "program"}));
}

// A save among many files reads no directory: a lock file made anew says that no save died
// there. Where a dead save's lock file is found left behind, the save reads the directory
// once and removes the dead save's copy, and the profile's other files stay.
TEST(SaveLock, ASaveReadsTheDirectoryOnlyWhereADeadSaveLeftItsLockFile) {
  ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is not installed (scripts/setup-deps installs it)";
  test::TempDir dir;
  const std::string program = dir.Path("program"), site = dir.Path("site");
  fs::create_directory(program);
  fs::create_directory(site);
  test::ProgramResult made = test::RunProgram("vigprof", {"passwd", "--dir", program},
                                              test::kMasterOldPassword + "\n" + kPassword + "\n" + kPassword + "\n");
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  for (int n = 0; n < 2000; ++n) dir.Write("site/o" + std::to_string(n) + ".prf", "another profile");
  const std::string profile = site + "/p.prf";
  test::TempDir io;
  const std::string in = io.Write("in", std::string(kPassword) + "\n"), trace = io.Path("trace");
  auto tracedSave = [&] {
    // The leak checker of a sanitized build does not work under a tracer.
    const std::string line = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout -s KILL 60 strace -f -e "
                             "trace=getdents64,getdents -o " + test::ShellQuote(trace) +
                             " " + test::ShellQuote(Vigprof()) + " write --as guardw --master --overwrite --dir " +
                             test::ShellQuote(program) + " " + test::ShellQuote(profile) + " <" + in + " >" +
                             io.Path("out") + " 2>&1";
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  auto directoryReads = [&] {
    const std::string traced = io.Read("trace");
    return traced.find("getdents") != std::string::npos;
  };
  const int first = tracedSave();
  if (io.Read("out").find("ptrace") != std::string::npos) GTEST_SKIP() << "the system allows no tracing";
  ASSERT_EQ(first, 0) << io.Read("out");
  ASSERT_EQ(CheckStamp(profile), kStampDone);
  EXPECT_EQ(tracedSave(), 0) << io.Read("out");
  EXPECT_FALSE(directoryReads()) << io.Read("trace");

  dir.Write("site/~p.prf.lck", "");  // what a killed save leaves: its lock file, its copy
  dir.Write("site/~p.prf.0123456789ab.tmp", "a dead save's copy");
  EXPECT_EQ(tracedSave(), 0) << io.Read("out");
  EXPECT_TRUE(directoryReads());
  EXPECT_FALSE(fs::exists(site + "/~p.prf.0123456789ab.tmp"));
  EXPECT_FALSE(fs::exists(site + "/~p.prf.lck"));
  EXPECT_EQ(CheckStamp(profile), kStampDone);
}

// The holder lets go (its lock file removed) between another program's opening of that file
// and its lock: the lock taken then is on a file nobody else can find, so the taker takes
// it anew at the name, and a third program still finds it held.
TEST(SaveLock, ALockTakenOnAFileRemovedMeanwhileIsTakenAnewAtItsName) {
  test::TempDir dir;
  const std::string name = dir.Path("~p.prf.lck");
  dos::FileLock holder, taker, third;
  ASSERT_EQ(holder.Acquire(name, std::chrono::seconds(1), {}), dos::LockResult::Held);
  {
    test::BeforeNextLock lettingGo([&] { holder.Release(); });
    ASSERT_EQ(taker.Acquire(name, std::chrono::seconds(1), {}), dos::LockResult::Held);
  }
  EXPECT_FALSE(holder.Held());
  EXPECT_TRUE(dir.Has("~p.prf.lck")) << "the lock is held on a removed file";
  EXPECT_EQ(third.Acquire(name, std::chrono::milliseconds(100), {}), dos::LockResult::Busy);
}

// A profile of the group keeps its group and bits whoever of the group saves it; a new
// profile or password.dat in a directory of the group is the group's to save again, under
// the usual mask 022 too. Each member saves what the other saved.
TEST_F(SharedDirectory, EachMemberSavesTheOthersProfileAndPasswordTheGroupAndBitsKept) {
  const std::string plain = SiteDirectory("plain", 0775);
  const std::string setgid = SiteDirectory("setgid", 02775);
  for (const char* who : kAdministrators) {
    SCOPED_TRACE(who);
    // A profile root made for the group, in a directory without the set-group bit.
    const std::string given = plain + "/" + who + ".prf";
    ASSERT_EQ(test::RunProgram("vigprof", {"write", "--as", who, "--master", "--dir", programDir, given},
                               std::string(kPassword) + "\n")
                  .status,
              0);
    ASSERT_EQ(::chown(given.c_str(), 0, users().Group()), 0);
    ::chmod(given.c_str(), 0664);
    for (const test::SiteUser* member : {&users().First(), &users().Second(), &users().First()}) {
      test::ProgramResult saved = RunAs(*member, 022, WriteArgs(who, "NET SEND " + member->name, given));
      EXPECT_EQ(saved.status, 0) << member->name << ": " << saved.out;
      Stat after = StatOf(given);
      EXPECT_EQ(after.group, users().Group());
      EXPECT_EQ(after.mode, 0664u);
    }
    // A new profile in the group's setgid directory, made under the mask 022.
    const std::string made = setgid + "/" + who + ".prf";
    for (const test::SiteUser* member : {&users().First(), &users().Second()}) {
      test::ProgramResult saved = RunAs(*member, 022, WriteArgs(who, "NET SEND " + member->name, made));
      EXPECT_EQ(saved.status, 0) << member->name << ": " << saved.out;
      Stat after = StatOf(made);
      EXPECT_EQ(after.group, users().Group());
      EXPECT_EQ(after.mode, 0664u);
    }
  }
  // The first password.dat of the group's program directory, then each member changes it.
  fs::remove(programDir + "/password.dat");
  std::string old = test::kMasterOldPassword;
  int round = 0;
  for (const test::SiteUser* member : {&users().First(), &users().Second(), &users().First()}) {
    const std::string password = "Renewed" + std::to_string(++round);
    test::ProgramResult changed =
        RunAs(*member, 022, {"passwd", "--dir", programDir}, old + "\n" + password + "\n" + password + "\n");
    EXPECT_EQ(changed.status, 0) << member->name << ": " << changed.out;
    Stat after = StatOf(programDir + "/password.dat");
    EXPECT_EQ(after.group, users().Group());
    EXPECT_EQ(after.mode, 0664u);
    old = password;
  }
}

}  // namespace

namespace {

// A link at a profile's name in a directory that everyone may write (sticky) is followed
// only as the system's protection of links would: the user's own link, or the directory
// owner's. A stranger's link, whether it leads to a missing name in another directory or to
// a profile there, sends no save anywhere: nothing is made or changed where it leads.
TEST_F(SharedDirectory, AStrangersLinkInADirectoryEveryoneWritesSendsNoSaveAnywhere) {
  const std::string sticky = SiteDirectory("public", 01777);
  const std::string group = SiteDirectory("victim", 0775);
  ASSERT_EQ(RunAs(users().First(), 002, WriteArgs("guardw", "NET SEND VICTIM", group + "/victim.prf")).status, 0);
  const std::string victim = test::TempDir::ReadFile(group + "/victim.prf");
  auto plant = [&](const test::SiteUser& owner, const std::string& link, const std::string& target) {
    test::UserRun made = test::SiteUsers::RunAs(owner, 022, [&](int) { return ::symlink(target.c_str(), link.c_str()); });
    ASSERT_TRUE(made.finished && made.status == 0) << link;
  };
  plant(users().Stranger(), sticky + "/new.prf", group + "/evil.prf");
  plant(users().Stranger(), sticky + "/taken.prf", group + "/victim.prf");
  plant(users().First(), sticky + "/own.prf", group + "/victim.prf");
  for (const char* who : kAdministrators) {
    SCOPED_TRACE(who);
    test::ProgramResult missing = RunAs(users().First(), 002, WriteArgs(who, "NET SEND EVIL", sticky + "/new.prf"));
    EXPECT_NE(missing.status, 0) << missing.out;
    if (std::string(who) == "guardd") {
      EXPECT_NE(missing.out.find(sticky + "/new.prf is another user's link in a directory that everyone may write"),
                std::string::npos)
          << missing.out;
    }
    test::ProgramResult taken = RunAs(users().First(), 002, WriteArgs(who, "NET SEND TAKEN", sticky + "/taken.prf"));
    EXPECT_EQ(taken.status, 1) << taken.out;
    EXPECT_NE(taken.out.find(sticky + "/taken.prf is another user's link"), std::string::npos) << taken.out;
    EXPECT_EQ(test::TempDir::ReadFile(group + "/victim.prf"), victim);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(group)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"victim.prf"}) << "nothing made where the links lead";
  }
  // The user's own link is the user's choice: followed, and the link stays.
  test::ProgramResult own = RunAs(users().First(), 002, WriteArgs("guardd", "NET SEND OWN", sticky + "/own.prf"));
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_NE(test::TempDir::ReadFile(group + "/victim.prf").find("NET SEND OWN"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(sticky + "/own.prf"));
}

}  // namespace
