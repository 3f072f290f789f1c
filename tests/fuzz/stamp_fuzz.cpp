// Feeds arbitrary bytes to the stamp as a file, read in blocks of 1 to 64 bytes through a
// caller's buffer of exactly the size it asks for, and checks the outcome against the
// block rules worked out on the bytes in memory. Then stamps the file and, when it has one
// marker, checks it again.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/crc_stamp.h"

namespace {

std::string Directory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/vigilor-stamp-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "");
  }();
  return directory;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The check's status from the bytes in memory, pass by pass as the file is read.
int ExpectedCheck(const std::string& file, std::size_t block) {
  CrcTablePtr table = BuildCrcTable();
  const std::size_t want = block + kStampOverlap;
  std::uint32_t crc = 0, stored = 0;
  bool found = false, readable = false;
  std::uint64_t position = 0;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t valid = std::min(want, file.size() - start);
    std::size_t counted = valid == want ? block : valid;
    for (std::size_t p = 0; p < counted && p + 8 <= valid; ++p) {
      if (file.compare(start + p, 8, kStampMarker) != 0) continue;
      found = true;
      position = start + p + 8;
      stored = 0;
      readable = false;
      for (std::size_t d = 0; d < 8 && p + 8 + d < valid && HexValue(file[start + p + 8 + d]) >= 0; ++d) {
        stored = stored << 4 | static_cast<std::uint32_t>(HexValue(file[start + p + 8 + d]));
        readable = true;
      }
    }
    for (std::size_t i = start; i < start + counted; ++i) {
      if (found && i >= position && i < position + 16) continue;
      crc = UpdateCrc(*table, crc, &file[i], 1);
    }
    start += counted;
  }
  if (!found) return kStampNoMarker;
  return readable && stored == crc ? kStampDone : kStampModified;
}

bool OneMarker(const std::string& file) { return file.find(kStampMarker) == file.rfind(kStampMarker); }

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, got);
    std::fclose(in);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || Directory().empty()) return 0;
  const std::size_t block = 1 + data[0] % 64;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = Directory() + "/profile";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);

  std::vector<unsigned char> room(block + kStampOverlap);
  StampBuffer buffer{room.data(), block, kStampOverlap};
  if (CheckStamp(path, &buffer) != ExpectedCheck(file, block)) std::abort();

  const int set = SetStamp(path, &buffer);
  // With one marker, before and after (the new digits may complete another), a stamped file
  // checks; with several, which characters each block leaves out depends on where the
  // markers fall, and stamping one may overwrite another.
  if (set == kStampDone && OneMarker(file) && OneMarker(ReadFile(path)) &&
      CheckStamp(path, &buffer) != kStampDone) {
    std::abort();
  }
  if (set != kStampDone && set != kStampNoMarker && set != kStampReadFailed) std::abort();
  std::remove(path.c_str());
  return 0;
}
