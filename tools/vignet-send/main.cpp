// vignet-send [--server HOST[:PORT]] [--socket 0x8717|0x8716] [--to NODE|all] [--wait SECONDS] TEXT
#include <cstdio>
#include <string>

#include "tools/vignet-send/sender.h"

int main(int argc, char** argv) {
  vignetsend::Options options;
  std::string error;
  if (!vignetsend::ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vignet-send: %s\n%s", error.c_str(), vignetsend::kUsage);
    return vignetsend::kUsageOrNetworkError;
  }
  if (options.help) {
    std::fputs(vignetsend::kUsage, stdout);
    return 0;
  }
  return vignetsend::Run(options, stdout, stderr);
}
