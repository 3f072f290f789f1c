// Feeds arbitrary bytes to the profile store as a profile file and checks the store's
// promises on what it loaded: sorted, free of duplicates, every line a record.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/profile_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = [] {
    char pattern[] = "/tmp/vigilor-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  TProfileStore store(path.c_str());
  const char* previous = nullptr;
  std::string last;
  for (const char* line = store.First(); line; line = store.Next()) {
    if (!std::strchr(line, '.')) std::abort();
    if (previous && TLineList::CompareLines(last.c_str(), line) >= 0) std::abort();
    last = line;
    previous = last.c_str();
  }
  store.SetValue("AD_MASTER", "1");
  store.RemoveRecord("AD_MASTER");
  return 0;
}
