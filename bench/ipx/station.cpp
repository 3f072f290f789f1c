// One station of the broadcast benchmark: answers alerts on socket 0x8717 through the DOS
// driver (IPX_SERVER names the relay), says "ready", and ends when its input closes. The
// benchmark's stations all live on one host, so each opens the socket short-lived: a
// long-lived one is held for the whole machine.
#include <unistd.h>

#include <cstdio>

#include "tests/alert/stations.h"

int main() {
  test::DosStation station;
  if (station.Start(0) != 0) {
    std::fprintf(stderr, "ipx-bench-station: no IPX driver or socket\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char ignored[64];
  while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
  }
  return 0;
}
