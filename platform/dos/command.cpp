/*
 * Runs other programs as child processes and waits for them to end. Both ways of running build an
 * argv array and share one helper, which turns the child's wait status into an exit code or -1. A
 * command goes through /bin/sh -c so that the shell interprets it, while the interpreter itself is
 * started directly, without arguments.
 */
#include "platform/dos/command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

extern char** environ;

namespace dos {
namespace {

// An unset variable and an empty one both give "", so callers need one test.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Spawns argv[0] (searched on PATH) and waits; the terminal's interrupt keys belong
// to the child while it runs, as with the run-time's system().
int SpawnAndWait(char* const argv[]) {
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored before the child exists, so that Ctrl+C meant for the child does not end this program
  // too.
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  // Ignored signals stay ignored across exec; without this reset the interrupt keys would not
  // reach the child either.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  int status = -1;
  if (posix_spawnp(&child, argv[0], nullptr, &attributes, argv, environ) == 0) {
    int waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1.
    if (waited < 0 || !WIFEXITED(status)) status = -1;
    else status = WEXITSTATUS(status);
  }
  posix_spawnattr_destroy(&attributes);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return status;
}

}  // namespace

std::string CommandInterpreter() {
  std::string comspec = Environment("COMSPEC");
  if (!comspec.empty()) return comspec;
  std::string shell = Environment("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

int RunCommand(const std::string& command) {
  if (strcasecmp(command.c_str(), "cls") == 0) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    return 0;
  }
  std::string shell = "/bin/sh", option = "-c", text = command;
  char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
  return SpawnAndWait(argv);
}

int RunCommandInterpreter() {
  std::fflush(stdout);
  std::string interpreter = CommandInterpreter();
  char* argv[] = {interpreter.data(), nullptr};
  return SpawnAndWait(argv);
}

}  // namespace dos
