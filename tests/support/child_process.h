// Runs a piece of a test in a child process, for conditions that must not touch the test
// itself, such as a file size limit that makes writes fail.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test {

// Runs body in a child process; returns body's result (0 to 255), or -1 when the child
// did not end normally.
inline int RunInChild(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body() & 0xFF);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs body in a child whose files cannot grow beyond maxFileBytes.
inline int RunWithFileSizeLimit(rlim_t maxFileBytes, const std::function<int()>& body) {
  return RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the child
    struct rlimit limit {maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return body();
  });
}

}  // namespace test
