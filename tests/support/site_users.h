// Real users of one group and a stranger, as a site of several administrators has them:
// made by the test (as root, with unique names) and removed when it ends. A piece of a test
// runs as one of them in a child process of its own (its groups, its user, its file mode
// creation mask), always within a deadline. Where the test is not root, or the system
// cannot make users, the users are not there and Missing() says why: the test skips.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace test {

struct SiteUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;                // the user's own group
  std::vector<gid_t> groups;    // every group the user is in
};

// What a child run as a user said and how it ended.
struct UserRun {
  bool finished = false;  // false: killed at the deadline
  int status = -1;        // the body's result (0 to 255) when finished
  std::string output;     // what the body wrote to its channel
};

class SiteUsers {
 public:
  // Two members of one group ("first", "second") and a stranger in no group of theirs.
  SiteUsers() {
    if (::geteuid() != 0) {
      missing_ = "the test is not root: it cannot make users";
      return;
    }
    const std::string tag = "vt" + std::to_string(::getpid() % 100000) + std::to_string(++Counter());
    group_ = tag + "g";
    if (!Run("groupadd " + group_)) {
      missing_ = "groupadd failed";
      group_.clear();
      return;
    }
    for (const char* role : {"a", "b", "s"}) {
      std::string name = tag + role;
      std::string command = "useradd -M -s /bin/false -d /nonexistent " + name;
      command += role[0] == 's' ? " -U" : " -N -g " + group_;
      if (!Run(command)) {
        missing_ = "useradd failed";
        return;
      }
      made_.push_back(name);
    }
    first_ = Look(made_[0]);
    second_ = Look(made_[1]);
    stranger_ = Look(made_[2]);
    if (struct group* g = ::getgrnam(group_.c_str())) groupId_ = g->gr_gid;
  }
  ~SiteUsers() {
    for (const std::string& name : made_) Run("userdel " + name);
    if (!stranger_.name.empty()) Run("groupdel " + stranger_.name + " 2>/dev/null");
    if (!group_.empty()) Run("groupdel " + group_);
  }
  SiteUsers(const SiteUsers&) = delete;
  SiteUsers& operator=(const SiteUsers&) = delete;

  const std::string& Missing() const { return missing_; }
  const SiteUser& First() const { return first_; }
  const SiteUser& Second() const { return second_; }
  const SiteUser& Stranger() const { return stranger_; }
  gid_t Group() const { return groupId_; }

  // Gives a path (made by the test as root) to a user and the group, with a mode.
  bool Give(const std::string& path, const SiteUser& owner, mode_t mode) const {
    return ::chown(path.c_str(), owner.uid, groupId_) == 0 && ::chmod(path.c_str(), mode) == 0;
  }

  // Runs body as the user with the mask in a child; body writes what it reports to the
  // channel's descriptor it is given and returns its status. A child still running at the
  // deadline is killed.
  static UserRun RunAs(const SiteUser& user, mode_t mask, const std::function<int(int channel)>& body,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    int channel[2];
    UserRun run;
    if (::pipe(channel) != 0) return run;
    pid_t child = ::fork();
    if (child == 0) {
      ::close(channel[0]);
      if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0)
        ::_exit(125);
      ::umask(mask);
      ::_exit(body(channel[1]) & 0xFF);
    }
    ::close(channel[1]);
    ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + deadline;
    auto drain = [&] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    };
    int status = 0;
    for (;;) {
      struct pollfd ready {channel[0], POLLIN, 0};
      ::poll(&ready, 1, 5);
      drain();
      if (::waitpid(child, &status, WNOHANG) == child) break;
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(channel[0]);
        return run;
      }
    }
    drain();
    ::close(channel[0]);
    run.finished = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The shell words that run a program as the user with the mask (setpriv), within a
  // deadline in seconds: a program still running then is killed (status 137).
  static std::string CommandAs(const SiteUser& user, mode_t mask, int deadline) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    return "timeout -s KILL " + std::to_string(deadline) + " setpriv --reuid=" + std::to_string(user.uid) +
           " --regid=" + std::to_string(user.gid) + " --init-groups sh -c 'umask " + octal + "; exec \"$0\" \"$@\"'";
  }

  // Writes a text to a run's channel.
  static void Say(int channel, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      ssize_t put = ::write(channel, text.data() + done, text.size() - done);
      if (put <= 0) return;
      done += static_cast<std::size_t>(put);
    }
  }

 private:
  static int& Counter() {
    static int counter = 0;
    return counter;
  }
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  static SiteUser Look(const std::string& name) {
    SiteUser user;
    struct passwd* entry = ::getpwnam(name.c_str());
    if (!entry) return user;
    user.name = name;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    user.groups.push_back(entry->pw_gid);
    return user;
  }

  std::string missing_;
  std::string group_;
  gid_t groupId_ = 0;
  std::vector<std::string> made_;
  SiteUser first_, second_, stranger_;
};

}  // namespace test
