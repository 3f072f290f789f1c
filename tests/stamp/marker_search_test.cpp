#include "core/stamp_marker.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The last marker starting below limit, found the plain way.
std::size_t Reference(const std::string& bytes, std::size_t limit) {
  for (std::size_t p = limit; p-- > 0;) {
    if (bytes.compare(p, 8, "CRCVMARK") == 0) return p;
  }
  return limit;
}

// Bytes full of the marker's first and last letters and of near misses, with whole markers
// at some places: where a step of each search begins and ends, and right at the limit.
std::string Haystack(std::size_t size, const std::vector<std::size_t>& markers, std::mt19937& random) {
  static const char* const pieces[] = {"C", "K", "CRCV", "CRCVMAR", "C      K", "CRCVMARX", "XRCVMARK", "crcvmark"};
  std::string bytes;
  while (bytes.size() < size) bytes += random() % 3 ? std::string(1, static_cast<char>('a' + random() % 26)) : pieces[random() % 8];
  bytes.resize(size);
  for (std::size_t at : markers) bytes.replace(at, 8, "CRCVMARK");
  return bytes;
}

// Every search this processor has finds what the plain search finds, at any limit and
// alignment.
TEST(MarkerSearch, EverySearchFindsTheLastWholeMarker) {
  std::mt19937 random(5);
  for (MarkerSearch search : {MarkerSearch::Bytewise, MarkerSearch::Sse2, MarkerSearch::Avx2, MarkerSearch::Avx512}) {
    if (!MarkerSearchAvailable(search)) continue;
    for (int round = 0; round < 400; ++round) {
      const std::size_t size = 8 + random() % 2000;
      std::vector<std::size_t> markers;
      for (int i = random() % 4; i > 0; --i) markers.push_back(random() % (size - 7));
      // Around the ends of the steps: 16, 64, 128 and 256 positions from the limit.
      const std::size_t limit = 1 + random() % (size - 7);
      for (std::size_t back : {1u, 16u, 17u, 64u, 65u, 128u, 129u, 256u, 257u}) {
        if (back <= limit && random() % 4 == 0) markers.push_back(limit - back);
      }
      const std::string bytes = Haystack(size, markers, random);
      const std::size_t offset = random() % 64;
      std::string shifted = std::string(offset, 'K') + bytes;
      const auto* data = reinterpret_cast<const unsigned char*>(shifted.data()) + offset;
      ASSERT_EQ(FindLastMarkerBy(search, data, limit), Reference(bytes, limit))
          << Name(search) << " size " << size << " limit " << limit;
    }
  }
  EXPECT_TRUE(MarkerSearchAvailable(BestMarkerSearch()));
}

}  // namespace
