// vignet-send [--server HOST[:PORT]]... [--socket 0x8717|0x8716] [--to NODE|all] [--wait SECONDS] [--bytes] TEXT
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_line/standard_options.h"
#include "tools/vignet-send/sender.h"

namespace {

// A standard stream that was closed is opened on /dev/null, so that no socket takes its
// descriptor (answer lines would go into the tunnel); true when standard output was one.
bool OutputWasClosed() {
  bool closed = false;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1) continue;
    closed |= descriptor == STDOUT_FILENO;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened != descriptor && opened >= 0) ::close(opened);
  }
  return closed;
}

int Written(std::FILE* out, int status) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return status;
  std::fprintf(stderr, "vignet-send: cannot write to standard output: %s\n", std::strerror(errno));
  return vignetsend::kUsageOrNetworkError;
}

}  // namespace

int main(int argc, char** argv) {
  bool outputClosed = OutputWasClosed();
  // A reader that has gone is a failed write, said and ended with status 2, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  if (outputClosed) {
    std::fprintf(stderr, "vignet-send: standard output is closed: the answers could not be written\n");
    return vignetsend::kUsageOrNetworkError;
  }
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"vignet-send", vignetsend::kHelp}))
    return *answered;
  vignetsend::Options options;
  std::string error;
  if (!vignetsend::ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vignet-send: %s\n%s", error.c_str(), vignetsend::kUsage);
    return vignetsend::kUsageOrNetworkError;
  }
  if (options.help) {
    std::fputs(vignetsend::kHelp, stdout);
    return Written(stdout, 0);
  }
  return vignetsend::Run(options, stdout, stderr);
}
