// Feeds arbitrary bytes to the stamp as a file, read in blocks of 1 to 64 bytes through a
// caller's buffer with room for one to four blocks and the overlap, and checks the outcome
// against the block rules worked out on the bytes in memory, read whole and in one to
// eight parts of one block or more. Then stamps the file and, when it has one marker,
// checks it again.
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
#include "tests/stamp/check_reference.h"

namespace {

std::string Directory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/vigilor-stamp-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "");
  }();
  return directory;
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
  if (size < 2 || Directory().empty()) return 0;
  const std::size_t block = 1 + data[0] % 64;
  // Room for one to four blocks and the overlap: reads of several blocks at once give the
  // results of one block a read.
  const std::size_t blocksPerRead = 1 + data[1] % 4;
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string path = Directory() + "/profile";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);

  std::vector<unsigned char> room(blocksPerRead * block + kStampOverlap);
  StampBuffer buffer{room.data(), block, room.size() - block};
  // The check in one to eight parts of at least one to four blocks, scanned last first.
  const CrcTablePtr table = BuildCrcTable();
  if (!table) return 0;
  const StampPartsPlan plan{std::size_t{1} + data[1] / 4 % 8, block, block * (std::size_t{1} + data[0] / 64)};
  auto checkInParts = [&] {
    StampCheckInParts parts(*table);
    if (parts.Open(path, plan) != kStampDone) std::abort();
    for (std::size_t i = parts.Parts(); i-- > 0;) parts.ScanPart(i, buffer);
    return parts.Finish();
  };
  const int expected = test::ExpectedCheck(file, block);
  if (CheckStamp(path, &buffer) != expected || checkInParts() != expected) std::abort();

  const int set = SetStamp(path, &buffer);
  // With one marker, before and after (the new digits may complete another), a stamped file
  // checks; with several, which characters each block leaves out depends on where the
  // markers fall, and stamping one may overwrite another.
  if (set == kStampDone && OneMarker(file) && OneMarker(ReadFile(path)) &&
      (CheckStamp(path, &buffer) != kStampDone || checkInParts() != kStampDone)) {
    std::abort();
  }
  if (set != kStampDone && set != kStampNoMarker && set != kStampReadFailed) std::abort();
  std::remove(path.c_str());
  return 0;
}
