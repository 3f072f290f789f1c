#include "core/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/stamp/crc_reference.h"
#include "tests/support/printers.h"

namespace {

// Remainder of a polynomial divided by another (bit i is the coefficient of x^i).
std::uint64_t Remainder(std::uint64_t value, std::uint64_t divisor) {
  int divisorDegree = 63 - __builtin_clzll(divisor);
  for (int bit = 63; bit >= divisorDegree; --bit) {
    if (value & (std::uint64_t{1} << bit)) value ^= divisor << (bit - divisorDegree);
  }
  return value;
}

// Irreducibility by trial division with every polynomial of degree 1 to 15.
bool IrreducibleByTrialDivision(std::uint32_t polynomial) {
  for (std::uint64_t divisor = 2; divisor < (1u << 16); ++divisor) {
    if (Remainder(polynomial, divisor) == 0) return false;
  }
  return true;
}

// The search written out again: the first candidate after the folded value that trial
// division finds irreducible.
std::uint32_t ReferenceSearch(const std::string& seed) {
  unsigned char buffer[9] = {};
  for (std::size_t i = 0; i < seed.size() && i < 9; ++i) buffer[i] = static_cast<unsigned char>(seed[i]);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(buffer[i] ^ buffer[i + 4]);
  do {
    v = (v + 2) | 0x80000001u;
  } while (!IrreducibleByTrialDivision(v));
  return v;
}

std::string RandomBytes(std::size_t count, std::mt19937& random) {
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(CrcPolynomial, DefaultSeedGivesTheKnownPolynomial) {
  EXPECT_EQ(DerivePolynomial("ABCDEFGH"), test::kAbcdefghPolynomial);
}

TEST(CrcPolynomial, SearchStopsAtTheFirstIrreducibleCandidate) {
  // Seeds that fold to zero, to all ones (the search wraps), short and long texts.
  const std::vector<std::string> seeds = {"ABCDEFGH", "zzzzzzzz", "12345678",
                                          std::string(8, '\xFF') + "\x0F", "", "Vig", "ABCDEFGHIJKL"};
  for (const std::string& seed : seeds) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(DerivePolynomial(seed), ReferenceSearch(seed));
  }
}

TEST(CrcPolynomial, IrreducibilityTestAgreesWithTrialDivision) {
  std::mt19937 random(31);
  // x^31 + x^3 + 1 is irreducible; x^31 + x^30 + ... + 1 with all 32 terms has even weight.
  std::vector<std::uint32_t> candidates = {0x80000009u, 0xFFFFFFFFu, 0x80000001u, 0x8000000Bu};
  for (int i = 0; i < 24; ++i) candidates.push_back(static_cast<std::uint32_t>(random()) | 0x80000001u);
  for (std::uint32_t candidate : candidates) {
    SCOPED_TRACE(candidate);
    EXPECT_EQ(IsIrreducibleDegree31(candidate), IrreducibleByTrialDivision(candidate));
  }
  EXPECT_FALSE(IsIrreducibleDegree31(0x80000008u));  // no constant term
}

TEST(CrcTable, EntriesAreTheCrcOfEachByte) {
  CrcTablePtr table = BuildCrcTable("ABCDEFGH");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->Generator(), test::GeneratorOf(test::kAbcdefghPolynomial));
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(table->Entry(byte), test::ReferenceCrc(test::kAbcdefghPolynomial, 0,
                                                     std::string(1, static_cast<char>(byte))))
        << byte;
  }
}

TEST(CrcUpdate, KnownCodesOfTheDefaultSeed) {
  CrcTablePtr table = BuildCrcTable("ABCDEFGH");
  ASSERT_TRUE(table);
  const struct {
    std::string text;
    std::uint32_t crc;
  } cases[] = {{"KOTRY", 0xFCCDC2D4u}, {"ZUDEL", 0x28A9D024u}, {"2024/03/07", 0xE55AFCA2u}};
  for (const auto& c : cases) EXPECT_EQ(UpdateCrc(*table, 0, c.text.data(), c.text.size()), c.crc) << c.text;
}

// Lengths on both sides of where the wide path starts and of its 64-byte steps.
TEST(CrcUpdate, AgreesWithBitwiseReferenceForManyLengthsAndSeeds) {
  std::mt19937 random(7);
  const std::size_t lengths[] = {1, 3, 15, 63, 64, 65, 127, 255, 256, 257, 319, 320, 1000, 4103, 49152, 100003};
  for (const char* seed : {"ABCDEFGH", "12345678", "zzzzzzzz"}) {
    CrcTablePtr table = BuildCrcTable(seed);
    ASSERT_TRUE(table);
    std::uint32_t polynomial = DerivePolynomial(seed);
    for (std::size_t length : lengths) {
      std::string bytes = RandomBytes(length, random);
      std::uint32_t start = static_cast<std::uint32_t>(random());
      SCOPED_TRACE(std::string(seed) + " length " + std::to_string(length));
      EXPECT_EQ(UpdateCrc(*table, start, bytes.data(), bytes.size()),
                test::ReferenceCrc(polynomial, start, bytes));
      EXPECT_EQ(UpdateCrc(*table, 0, bytes.data(), bytes.size()), test::ReferenceCrc(polynomial, 0, bytes));
    }
  }
}

// Each fold this processor has gives what the table gives: random lengths around the
// folds' own steps and around the stamp's block and read, from any start value and at any
// alignment.
TEST(CrcUpdate, EveryFoldAgreesWithTheTable) {
  std::mt19937 random(19);
  CrcTablePtr table = BuildCrcTable();
  ASSERT_TRUE(table);
  std::vector<std::size_t> lengths;
  for (std::size_t around : {64u, 128u, 256u, 512u, 4096u, 49152u, 49175u, 98304u, 196631u}) {
    for (int i = 0; i < 12; ++i) lengths.push_back(around - 40 + random() % 81);
  }
  for (int i = 0; i < 40; ++i) lengths.push_back(1 + random() % 200000);
  const std::string bytes = RandomBytes(200000 + 64, random);
  int foldsTried = 0;
  for (CrcFold fold : {CrcFold::Pclmul, CrcFold::Vpclmul, CrcFold::Vpclmul512}) {
    if (!CrcFoldAvailable(fold)) continue;
    ++foldsTried;
    for (std::size_t length : lengths) {
      const std::size_t offset = random() % 64;
      const std::uint32_t start = static_cast<std::uint32_t>(random());
      SCOPED_TRACE(testing::Message() << Name(fold) << " length " << length << " at " << offset);
      EXPECT_EQ(UpdateCrcBy(fold, *table, start, bytes.data() + offset, length),
                UpdateCrcBy(CrcFold::Table, *table, start, bytes.data() + offset, length));
    }
  }
  if (foldsTried == 0) GTEST_SKIP() << "this processor has no fold instructions";
  EXPECT_EQ(CrcFoldAvailable(BestCrcFold()), true);
}

TEST(CrcUpdate, PiecesGiveTheSameCrcAsTheWhole) {
  std::mt19937 random(11);
  CrcTablePtr table = BuildCrcTable("ABCDEFGH");
  ASSERT_TRUE(table);
  std::string bytes = RandomBytes(70001, random);
  std::uint32_t whole = UpdateCrc(*table, 0, bytes.data(), bytes.size());
  std::uint32_t pieces = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + random() % 3000);
    pieces = UpdateCrc(*table, pieces, bytes.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(pieces, whole);
}

// Runs folded apart and joined give the CRC of the whole: any split, any starting value,
// empty runs; and the joining of very long runs (past 4 GiB, where no fold is tried) agrees
// with itself whichever way three runs are grouped.
TEST(CrcJoin, JoinedRunsGiveTheCrcOfTheWhole) {
  std::mt19937 random(12);
  CrcTablePtr table = BuildCrcTable("ABCDEFGH");
  ASSERT_TRUE(table);
  const std::string bytes = RandomBytes(5000, random);
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{257},
                            std::size_t{4096}, std::size_t{4999}, std::size_t{5000}}) {
    const std::uint32_t start = static_cast<std::uint32_t>(random());
    SCOPED_TRACE(split);
    const std::uint32_t first = UpdateCrc(*table, start, bytes.data(), split);
    const std::uint32_t second = UpdateCrc(*table, 0, bytes.data() + split, bytes.size() - split);
    EXPECT_EQ(JoinCrc(*table, first, second, bytes.size() - split), UpdateCrc(*table, start, bytes.data(), bytes.size()));
  }
  for (int round = 0; round < 20; ++round) {
    const std::uint32_t a = static_cast<std::uint32_t>(random()), b = static_cast<std::uint32_t>(random()),
                        c = static_cast<std::uint32_t>(random());
    const std::uint64_t lengthB = std::uint64_t{random()} << (random() % 33), lengthC = std::uint64_t{random()} << 7;
    EXPECT_EQ(JoinCrc(*table, JoinCrc(*table, a, b, lengthB), c, lengthC),
              JoinCrc(*table, a, JoinCrc(*table, b, c, lengthC), lengthB + lengthC));
  }
}

}  // namespace
