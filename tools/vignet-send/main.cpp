// vignet-send [--server HOST[:PORT]] [--socket 0x8717|0x8716] [--to NODE|all] [--wait SECONDS] TEXT
#include <cstdio>
#include <cstring>
#include <string>

#include "build_settings.h"
#include "tools/vignet-send/sender.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vignet-send (Vigilor administration kit) %s\n", vigilor::build::kVersion);
    return 0;
  }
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
