#include "core/crc_stamp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/crc.h"
#include "platform/dos/file.h"
#include "tests/core/profiles.h"
#include "tests/stamp/check_reference.h"
#include "tests/stamp/crc_reference.h"
#include "tests/support/child_process.h"
#include "tests/support/io_failure.h"
#include "tests/support/table_failure.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kMarker = "CRCVMARK";

std::string StoreWrittenProfile() { return test::kMasterExample; }

// Filler without the marker's letters, so that only the markers placed count.
std::string Filler(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// A file whose only marker starts at the given offset, with a placeholder stamp and a
// record end behind it.
std::string FileWithMarkerAt(std::size_t offset, std::size_t after = 200) {
  return Filler(offset) + kMarker + "1111111111111111\r\n" + Filler(after);
}

std::uint32_t Polynomial() { return DerivePolynomial(vigilor::build::kCrcSeed); }

// The 16 stamp characters the definition asks for, computed bit by bit, leaving out the 16
// characters at each given position (the stamp's own by default).
std::string ExpectedStamp(const std::string& file, std::size_t stampAt,
                          std::vector<std::size_t> leftOut = {}) {
  if (leftOut.empty()) leftOut.push_back(stampAt);
  std::string without;
  std::size_t from = 0;
  for (std::size_t at : leftOut) {
    without += file.substr(from, at - from);
    from = std::min(file.size(), at + 16);
  }
  without += file.substr(from);
  std::uint32_t content = test::ReferenceCrc(Polynomial(), 0, without);
  std::uint32_t head = static_cast<std::uint32_t>(file.size()) +
                       test::ReferenceCrc(Polynomial(), 0, file.substr(0, 512));
  char digits[17];
  std::snprintf(digits, sizeof digits, "%08X%08X", content, head);
  return digits;
}

class StampTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "profile.vgp") {
    return dir.Write(name, bytes);
  }
  std::string Read(const std::string& name = "profile.vgp") { return dir.Read(name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
};

TEST_F(StampTest, StoreWrittenProfileIsStampedAsDefinedAndChecks) {
  const std::string original = StoreWrittenProfile();
  const std::string path = Write(original);
  const std::size_t stampAt = original.find(kMarker) + kMarker.size();

  EXPECT_EQ(CheckStamp(path), kStampModified) << "the placeholder does not check";
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  EXPECT_EQ(stamped.size(), original.size());
  EXPECT_EQ(stamped.substr(0, stampAt), original.substr(0, stampAt));
  EXPECT_EQ(stamped.substr(stampAt + 16), original.substr(stampAt + 16));
  EXPECT_EQ(stamped.substr(stampAt, 16), ExpectedStamp(original, stampAt));
  EXPECT_EQ(CheckStamp(path), kStampDone);
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"}) << "no temporary file is left";
}

// The stamp of the master profile example under the default seed, worked out apart from
// this code from the definition of the CRC and the stamp.
TEST_F(StampTest, MasterExampleUnderTheDefaultSeedHasTheKnownStamp) {
  if (std::string_view(vigilor::build::kCrcSeed) != "ABCDEFGH") {
    GTEST_SKIP() << "the stamp was worked out apart from the code for the seed ABCDEFGH alone (the other "
                    "stamp tests check stamps under this build's seed against the bit-by-bit CRC)";
  }
  const std::string path = Write(StoreWrittenProfile());
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  EXPECT_EQ(stamped.substr(stamped.rfind(kMarker) + kMarker.size(), 16), "5841F2D43643D876");
}

// Every single changed byte: outside the stamp the check fails (a broken marker is no
// marker at all), in the content digits it fails, in the head digits it still passes.
TEST_F(StampTest, EachChangedByteIsSeenExceptInTheHeadDigits) {
  const std::string path = Write(StoreWrittenProfile());
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  const std::size_t markerAt = stamped.find(kMarker);
  const std::size_t stampAt = markerAt + kMarker.size();
  for (std::size_t i = 0; i < stamped.size(); ++i) {
    std::string changed = stamped;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    Write(changed);
    int expected = kStampModified;
    if (i >= markerAt && i < stampAt) expected = kStampNoMarker;
    if (i >= stampAt + 8 && i < stampAt + 16) expected = kStampDone;
    ASSERT_EQ(CheckStamp(path), expected) << "byte " << i;
  }
}

TEST_F(StampTest, StoredValueIsReadAsAHexadecimalNumber) {
  const std::string path = Write(StoreWrittenProfile());
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  const std::size_t stampAt = stamped.find(kMarker) + kMarker.size();
  const std::string content = stamped.substr(stampAt, 8);
  auto withContent = [&](const std::string& digits) {
    std::string changed = stamped;
    changed.replace(stampAt, 8, digits);
    return changed;
  };
  std::string lower = content;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const struct {
    std::string file;
    int status;
  } cases[] = {
      {withContent(lower), kStampDone},
      {withContent("ZZZZZZZZ"), kStampModified},
      {withContent(" " + content.substr(0, 7)), kStampModified},
  };
  for (const auto& c : cases) {
    Write(c.file);
    EXPECT_EQ(CheckStamp(path), c.status) << c.file.substr(stampAt, 16);
  }
}

TEST_F(StampTest, FilesWithoutAStampableMarker) {
  const struct {
    const char* what;
    std::string bytes;
    int set;
    int check;
  } cases[] = {
      {"empty", "", kStampNoMarker, kStampNoMarker},
      {"no marker", Filler(3000), kStampNoMarker, kStampNoMarker},
      {"marker cut short at the end", Filler(100) + "CRCVMAR", kStampNoMarker, kStampNoMarker},
      {"lower-case marker", Filler(100) + "crcvmark1111111111111111\r\n", kStampNoMarker, kStampNoMarker},
      {"ten bytes", "CRCVMARK12", kStampReadFailed, kStampModified},
      {"23 bytes", "CRCVMARK111111111111111", kStampReadFailed, kStampModified},
      // no room for 16 digits behind the marker: stamping would lengthen the file
      {"digits cut short at the end", Filler(100) + "CRCVMARK1111", kStampReadFailed, kStampModified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    EXPECT_EQ(CheckStamp(path), c.check);
    EXPECT_EQ(SetStamp(path), c.set);
    EXPECT_EQ(Read(), c.bytes) << "the file is left as it was";
    EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  }
}

TEST_F(StampTest, TwentyFourBytesAreEnough) {
  const std::string bytes = "CRCVMARK1111111111111111";
  const std::string path = Write(bytes);
  ASSERT_EQ(SetStamp(path), kStampDone);
  EXPECT_EQ(Read().substr(8), ExpectedStamp(bytes, 8));
  EXPECT_EQ(CheckStamp(path), kStampDone);
}

// Markers around the end of the first block (49152 bytes): whole in the block, straddling
// it with the marker or with its digits, and whole in the overlap after it.
TEST_F(StampTest, MarkerAcrossTheBlockBoundaryIsFoundAndItsDigitsLeftOut) {
  for (std::size_t offset : {49152u - 30, 49152u - 24, 49152u - 23, 49152u - 16, 49152u - 12, 49152u - 8,
                             49152u - 7, 49152u - 3, 49152u - 1, 49152u, 49152u + 5, 2 * 49152u - 4}) {
    SCOPED_TRACE(offset);
    const std::string original = FileWithMarkerAt(offset);
    const std::string path = Write(original);
    ASSERT_EQ(SetStamp(path), kStampDone);
    const std::string stamped = Read();
    ASSERT_EQ(stamped.size(), original.size());
    EXPECT_EQ(stamped.substr(offset + 8, 16), ExpectedStamp(original, offset + 8));
    EXPECT_EQ(stamped.substr(0, offset + 8), original.substr(0, offset + 8));
    EXPECT_EQ(CheckStamp(path), kStampDone);
  }
}

// The file's length around the size of one read (a block and the overlap).
TEST_F(StampTest, FileLengthsAroundOneRead) {
  for (std::size_t length : {49152u + 22, 49152u + 23, 49152u + 24, 2 * 49152u + 23}) {
    SCOPED_TRACE(length);
    const std::size_t tail = 26;  // marker, digits, CR LF
    const std::string original = FileWithMarkerAt(length - tail, 0);
    ASSERT_EQ(original.size(), length);
    const std::string path = Write(original);
    ASSERT_EQ(SetStamp(path), kStampDone);
    EXPECT_EQ(Read().substr(length - tail + 8, 16), ExpectedStamp(original, length - tail + 8));
    EXPECT_EQ(CheckStamp(path), kStampDone);
  }
}

TEST_F(StampTest, RestampingWithTheStampPastTheHeadWritesTheSameDigits) {
  const std::string path = Write(StoreWrittenProfile());
  ASSERT_GT(StoreWrittenProfile().find(kMarker), 512u);
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string first = Read();
  ASSERT_EQ(SetStamp(path), kStampDone);
  EXPECT_EQ(Read(), first);
}

// Inside the first 512 bytes the old digits are part of the head value, so the head digits
// change with each stamping; the content value stays and the profile still checks.
TEST_F(StampTest, RestampingWithTheStampInTheHeadKeepsTheContentValue) {
  const std::string original = FileWithMarkerAt(100);
  const std::string path = Write(original);
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string first = Read();
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string second = Read();
  EXPECT_EQ(second.substr(108, 8), first.substr(108, 8));
  EXPECT_EQ(second.substr(108, 16), ExpectedStamp(first, 108));
  EXPECT_EQ(CheckStamp(path), kStampDone);
}

TEST_F(StampTest, HeadValueDependsOnlyOnLengthAndFirstBytes) {
  std::string a = Filler(600) + FileWithMarkerAt(10);
  std::string b = a;
  b[700] = 'Z';  // past the first 512 bytes
  const std::string pathA = Write(a, "a.vgp");
  const std::string pathB = Write(b, "b.vgp");
  ASSERT_EQ(SetStamp(pathA), kStampDone);
  ASSERT_EQ(SetStamp(pathB), kStampDone);
  const std::size_t stampAt = 618;
  EXPECT_EQ(dir.Read("a.vgp").substr(stampAt + 8, 8), dir.Read("b.vgp").substr(stampAt + 8, 8));
  EXPECT_NE(dir.Read("a.vgp").substr(stampAt, 8), dir.Read("b.vgp").substr(stampAt, 8));
}

// With several markers the last one is stamped and the others stay as they are. Each
// block leaves out the digits of the last marker known by its end: of two markers in one
// block only the later one's, of markers in different blocks each one's.
TEST_F(StampTest, LastMarkerCounts) {
  const std::string sameBlock = FileWithMarkerAt(50, 100) + FileWithMarkerAt(500, 40);
  const std::string twoBlocks = FileWithMarkerAt(50, 100) + FileWithMarkerAt(70000, 40);
  const struct {
    const char* what;
    std::string file;
    std::vector<std::size_t> leftOut;
  } cases[] = {
      {"one block", sameBlock, {sameBlock.rfind(kMarker) + 8}},
      {"two blocks", twoBlocks, {58, twoBlocks.rfind(kMarker) + 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t lastStamp = c.file.rfind(kMarker) + 8;
    const std::string path = Write(c.file);
    ASSERT_EQ(SetStamp(path), kStampDone);
    const std::string stamped = Read();
    EXPECT_EQ(stamped.substr(0, lastStamp), c.file.substr(0, lastStamp));
    EXPECT_EQ(stamped.substr(lastStamp, 16), ExpectedStamp(c.file, lastStamp, c.leftOut));
    EXPECT_EQ(CheckStamp(path), kStampDone);
  }
}

TEST_F(StampTest, CallersBufferOfAnyBlockSizeGivesTheSameStamp) {
  const std::string original = FileWithMarkerAt(1000, 3000);
  const std::string path = Write(original);
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string expected = Read();
  for (std::size_t block : {1u, 7u, 16u, 17u, 100u, 512u, 4096u}) {
    SCOPED_TRACE(block);
    std::vector<unsigned char> room(block + 23);
    StampBuffer buffer{room.data(), block, 23};
    EXPECT_EQ(CheckStamp(path, &buffer), kStampDone);
    Write(original);
    ASSERT_EQ(SetStamp(path, &buffer), kStampDone);
    EXPECT_EQ(Read(), expected);
  }
}

// A caller's buffer with room for several blocks and the overlap.
struct Room {
  Room(std::size_t block, std::size_t blocksPerRead)
      : bytes(blocksPerRead * block + kStampOverlap), buffer{bytes.data(), block, bytes.size() - block} {}
  std::vector<unsigned char> bytes;
  StampBuffer buffer;
};

// A buffer with room for several blocks takes them in one read. Whatever the file holds
// and wherever its markers fall (across a block, across a read, several of them, stamped or
// not), the check gives what one block a read gives.
TEST_F(StampTest, ReadsOfSeveralBlocksGiveTheResultsOfOneBlockARead) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    const std::size_t block = 1 + random() % 40;
    const std::size_t blocksPerRead = 1 + random() % 5;
    std::string file = Filler(random() % (3 * blocksPerRead * block + 80));
    for (int markers = 1 + random() % 3; markers > 0; --markers) {
      file.insert(random() % (file.size() + 1), kMarker + "1111111111111111");
    }
    const std::string path = Write(file);
    if (random() % 2) {
      ASSERT_NE(SetStamp(path), kStampNoMarker);
    }
    Room room(block, blocksPerRead);
    ASSERT_EQ(CheckStamp(path, &room.buffer), test::ExpectedCheck(Read(), block))
        << "block " << block << " blocks per read " << blocksPerRead << " file " << Read();
  }
  // The standard block, four to a read as vigprof reads, with the stamp around the end of
  // the first read.
  for (std::size_t offset : {4 * kStampBlockSize - 20, 4 * kStampBlockSize - 3, 4 * kStampBlockSize + 10}) {
    SCOPED_TRACE(offset);
    const std::string path = Write(FileWithMarkerAt(offset, 100));
    ASSERT_EQ(SetStamp(path), kStampDone);
    Room room(kStampBlockSize, 4);
    EXPECT_EQ(CheckStamp(path, &room.buffer), kStampDone);
    std::string changed = Read();
    changed[offset - 1] ^= 1;
    Write(changed);
    EXPECT_EQ(CheckStamp(path, &room.buffer), kStampModified);
  }
}

// A read that fails after the first one ends the check with status 4, although a marker was
// found before it. A file that one read takes whole needs no second read.
TEST_F(StampTest, FailedReadAfterTheFirstOne) {
  const std::string path = Write(FileWithMarkerAt(100, 3 * kStampBlockSize));
  ASSERT_EQ(SetStamp(path), kStampDone);
  const struct {
    std::size_t blocksPerRead;
    int status;
  } cases[] = {{1, kStampReadFailed}, {3, kStampReadFailed}, {4, kStampDone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocksPerRead);
    Room room(kStampBlockSize, c.blocksPerRead);
    test::ReadsFail fail(1);
    EXPECT_EQ(CheckStamp(path, &room.buffer), c.status);
  }
}

// The contents of a whole file, read once into memory, give the file's check: markers
// anywhere, across blocks and at the ends, stamped or not.
TEST_F(StampTest, ContentsInMemoryGiveTheChecksAnswer) {
  std::mt19937 random(38);
  const CrcTablePtr table = BuildCrcTable();
  ASSERT_TRUE(table);
  for (int round = 0; round < 60; ++round) {
    std::string file = Filler(random() % (3 * kStampBlockSize + 80));
    for (int markers = static_cast<int>(random() % 3); markers > 0; --markers) {
      std::size_t at = random() % 4 == 0 ? kStampBlockSize * (1 + random() % 2) - random() % 30 : random() % (file.size() + 1);
      file.insert(std::min(at, file.size()), kMarker + "1111111111111111");
    }
    const std::string path = Write(file);
    if (random() % 2) SetStamp(path);
    const std::string stored = Read();
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << stored.size() << " bytes");
    const int fromMemory =
        CheckStampOfContents(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), *table);
    EXPECT_EQ(fromMemory, CheckStamp(path));
    EXPECT_EQ(fromMemory, test::ExpectedCheck(stored, kStampBlockSize));
  }
}

// Another program changes the file while it is checked: the check gives the result of the
// file as its reads found it, without a crash or a hang, however many blocks a read takes.
TEST_F(StampTest, FileThatShrinksOrGrowsWhileItIsChecked) {
  const std::string path = Write(FileWithMarkerAt(60000, 100000));
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  const struct {
    const char* what;
    std::string seen;  // the file as the reads after the first one find it
    std::size_t changedFrom;
  } cases[] = {
      {"cut short", stamped.substr(0, 120000), 120000},
      {"cut just behind the stamp", stamped.substr(0, 60026), 60026},
      {"grown", stamped + Filler(70000), stamped.size()},
      {"changed in place", stamped.substr(0, 140000) + "X" + stamped.substr(140001), 140000},
      {"cut before the stamp", stamped.substr(0, 55000), 55000},
      {"written again as it was", stamped, stamped.size()},
  };
  for (const auto& c : cases) {
    for (std::size_t blocksPerRead : {1u, 2u}) {
      // The change comes after the first read, which must not have seen its place.
      if (blocksPerRead * kStampBlockSize + kStampOverlap > c.changedFrom) continue;
      SCOPED_TRACE(testing::Message() << c.what << ", blocks per read " << blocksPerRead);
      Write(stamped);
      Room room(kStampBlockSize, blocksPerRead);
      test::BetweenReads change(1, [&] { Write(c.seen); });
      EXPECT_EQ(CheckStamp(path, &room.buffer), test::ExpectedCheck(c.seen, kStampBlockSize));
    }
  }
}

// A check in parts with the given plan, the parts scanned in the order given (every
// order must give the same answer), each in a buffer of its own.
int CheckInParts(const std::string& path, const StampPartsPlan& plan, std::vector<std::size_t> order = {},
                 std::function<void()> afterOpen = {}) {
  const CrcTablePtr table = BuildCrcTable();
  if (!table) return kStampNoTable;
  StampCheckInParts check(*table);
  if (check.Open(path, plan) == kStampDone) {
    if (afterOpen) afterOpen();
    if (order.empty()) {
      for (std::size_t i = 0; i < check.Parts(); ++i) order.push_back(i);
    }
    std::vector<Room> rooms;
    rooms.reserve(check.Parts());
    for (std::size_t i = 0; i < check.Parts(); ++i) rooms.emplace_back(plan.blockSize, 1 + i % 3);
    for (std::size_t i : order) {
      if (i < check.Parts()) check.ScanPart(i, rooms[i].buffer);
    }
  }
  return check.Finish();
}

// However a file is divided, the parts joined give what one reading from start to end
// gives: markers anywhere, and in particular just before a part's start (their digits
// reach into it), straddling it, or first in it; stamped or not; parts scanned in any order.
TEST_F(StampTest, CheckInPartsGivesTheAnswerOfOneReading) {
  std::mt19937 random(37);
  for (int round = 0; round < 250; ++round) {
    const std::size_t block = 1 + random() % 40;
    const StampPartsPlan plan{1 + random() % 6, block, 1 + random() % (4 * block)};
    std::string file = Filler(random() % (12 * block + 60));
    for (int markers = static_cast<int>(random() % 4); markers > 0; --markers) {
      // Near a multiple of the block, where parts begin, or anywhere.
      const std::size_t near = block * (random() % 12) + random() % 48;
      const std::size_t at = random() % 2 ? near - std::min<std::size_t>(near, 24) : random() % (file.size() + 1);
      file.insert(std::min(at, file.size()), kMarker + "1111111111111111");
    }
    const std::string path = Write(file);
    if (random() % 2) SetStamp(path);
    const std::string stored = Read();
    std::vector<std::size_t> order(plan.parts);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    ASSERT_EQ(CheckInParts(path, plan, order), test::ExpectedCheck(stored, block))
        << "round " << round << ", block " << block << ", parts " << plan.parts << ", file " << stored;
  }
}

// Another file written in the place of one between the opening and the reading of its
// parts, shorter or longer: the check gives the answer of the file as the parts found it,
// wherever its end falls (in a part, at a part's start, in the overlap behind a part, which
// the next part must not count again). A read that fails gives status 4.
TEST_F(StampTest, CheckInPartsOfAFileChangedMeanwhile) {
  const std::size_t block = 10;
  const StampPartsPlan plan{4, block, 1};
  const std::string original = FileWithMarkerAt(57, 60);  // 143 bytes: parts from 0, 30, 60 and 90
  const std::string path = Write(original);
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  for (std::size_t length : {0u, 20u, 30u, 35u, 53u, 60u, 65u, 83u, 90u, 113u, 120u, 200u}) {
    SCOPED_TRACE(length);
    // A sealed file of that length, its stamp at the end; shorter ones only cut.
    std::string replacement = stamped.substr(0, length);
    if (length >= 26) {
      ASSERT_EQ(SetStamp(Write(FileWithMarkerAt(length - 26, 0), "other.vgp")), kStampDone);
      replacement = Read("other.vgp");
      ASSERT_EQ(test::ExpectedCheck(replacement, block), kStampDone);
    }
    Write(stamped);
    EXPECT_EQ(CheckInParts(path, plan, {3, 1, 0, 2}, [&] { Write(replacement); }),
              test::ExpectedCheck(replacement, block));
  }
  for (int readsLeft : {0, 1, 3, 6}) {
    SCOPED_TRACE(readsLeft);
    Write(stamped);
    test::ReadsFail fail(readsLeft);
    EXPECT_EQ(CheckInParts(path, plan), kStampReadFailed);
  }
}

// A file that cannot be opened, and a buffer of another block size than the plan's.
TEST_F(StampTest, CheckInPartsRefusals) {
  EXPECT_EQ(CheckInParts(dir.Path("none.vgp"), {}), kStampCannotOpen);
  EXPECT_EQ(CheckInParts(dir.path(), {}), kStampCannotOpen);
  const std::string path = Write(FileWithMarkerAt(100, 3 * kStampBlockSize));
  ASSERT_EQ(SetStamp(path), kStampDone);
  const CrcTablePtr table = BuildCrcTable();
  ASSERT_TRUE(table);
  StampCheckInParts check(*table);
  ASSERT_EQ(check.Open(path, {2, kStampBlockSize, kStampBlockSize}), kStampDone);
  ASSERT_EQ(check.Parts(), 2u);
  Room right(kStampBlockSize, 1), other(kStampBlockSize / 2, 2);
  check.ScanPart(0, right.buffer);
  check.ScanPart(1, other.buffer);
  EXPECT_EQ(check.Finish(), kStampBufferTooSmall);
}

// The head half of a stamp worked out apart from the code: the length and the CRC of the
// first 512 bytes.
std::string ExpectedHeadDigits(const std::string& file) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X",
                static_cast<std::uint32_t>(file.size()) + test::ReferenceCrc(Polynomial(), 0, file.substr(0, 512)));
  return digits;
}

// The seal writes its copy read by read as it folds. Markers at each edge of a read (its
// end, its overlap, the start of the next) and anywhere else give what the block rules
// give, for the check and for the seal, whose copy is then the file with the last marker's
// 16 characters replaced.
TEST_F(StampTest, SealsCopyKeepsTheBlockRulesAtEachEdgeOfARead) {
  std::mt19937 random(37);
  for (int round = 0; round < 200; ++round) {
    const std::size_t block = 1 + random() % 40;
    const std::size_t blocksPerRead = 1 + random() % 5;
    const std::size_t step = block * blocksPerRead;
    const std::size_t reads = 17 + random() % 24;
    std::string file = Filler(reads * step + random() % step);
    for (int markers = 1 + random() % 3; markers > 0; --markers) {
      const std::size_t edge = step * (1 + random() % (reads - 1));
      const std::size_t at = random() % 2 ? edge - std::min<std::size_t>(edge, random() % 32) : edge + random() % 24;
      file.insert(std::min(at, file.size()), kMarker + "1111111111111111");
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", block " << block << ", blocks per read "
                                    << blocksPerRead << ", " << file.size() << " bytes");
    const std::string path = Write(file);
    Room room(block, blocksPerRead);
    ASSERT_EQ(CheckStamp(path, &room.buffer), test::ExpectedCheck(file, block));
    const int sealed = SetStamp(path, &room.buffer);
    const std::size_t last = file.rfind(kMarker);
    if (last + 8 + 16 > file.size()) {
      EXPECT_EQ(sealed, kStampReadFailed);
      EXPECT_EQ(Read(), file);
      continue;
    }
    ASSERT_EQ(sealed, kStampDone);
    const std::string stamped = Read();
    ASSERT_EQ(stamped.size(), file.size());
    EXPECT_EQ(stamped.substr(0, last + 8), file.substr(0, last + 8));
    EXPECT_EQ(stamped.substr(last + 24), file.substr(last + 24));
    EXPECT_EQ(stamped.substr(last + 16, 8), ExpectedHeadDigits(file));
    EXPECT_EQ(test::ExpectedCheck(stamped, block), kStampDone) << "the content value by the block rules";
    EXPECT_EQ(CheckStamp(path, &room.buffer), kStampDone);
    EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  }
}

// A file changed by another program while it is sealed: the seal's copy is the file as its
// one pass read it, stamped on those bytes (never the stamp of one version on the bytes of
// another), or, where that has nothing to stamp, the file is left as the change made it.
TEST_F(StampTest, FileChangedWhileSealedIsStampedAsItsReadsFoundIt) {
  const std::string original = FileWithMarkerAt(60000, 100000);
  const std::size_t block = 4096;
  const struct {
    const char* what;
    std::string seen;  // the file as the reads after the first one find it
  } cases[] = {
      {"cut short", original.substr(0, 120000)},
      {"cut just behind the stamp", original.substr(0, 60026)},
      {"grown", original + Filler(70000)},
      {"changed in place", original.substr(0, 140000) + "X" + original.substr(140001)},
      {"cut before the stamp", original.substr(0, 55000)},
      {"written again as it was", original},
  };
  for (const auto& c : cases) {
    for (std::size_t blocksPerRead : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.what << ", blocks per read " << blocksPerRead);
      const std::string path = Write(original);
      Room room(block, blocksPerRead);
      const bool stampable = c.seen.size() >= 60000 + 8 + 16;
      {
        test::BetweenReads change(1, [&] { Write(c.seen); });
        EXPECT_EQ(SetStamp(path, &room.buffer), stampable ? kStampDone : kStampNoMarker);
      }
      const std::string after = Read();
      if (stampable) {
        EXPECT_EQ(after.substr(60008, 16), ExpectedStamp(c.seen, 60008));
        EXPECT_EQ(after.substr(0, 60008) + after.substr(60024), c.seen.substr(0, 60008) + c.seen.substr(60024));
      } else {
        EXPECT_EQ(after, c.seen);
      }
      EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
    }
  }
}

// A read of the seal's pass that fails, the first or any later one, after some of the copy
// was written: status 4, the profile stays as it was and nothing is left beside it.
TEST_F(StampTest, FailedReadWhileTheCopyIsWritten) {
  const std::string original = FileWithMarkerAt(60000, 100000);
  const std::string path = Write(original);
  Room room(4096, 2);
  for (int readsBefore : {0, 1, 2, 3, 16, 17}) {
    SCOPED_TRACE(readsBefore);
    {
      test::ReadsFail fail(readsBefore);
      EXPECT_EQ(CheckStamp(path, &room.buffer), kStampReadFailed);
    }
    {
      test::ReadsFail fail(readsBefore);
      EXPECT_EQ(SetStamp(path, &room.buffer), kStampReadFailed);
    }
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  }
}

// The seal's own buffer: a file of several MiB in reads of four blocks, the stamp near the
// end of a read.
TEST_F(StampTest, LargeFileIsSealedInOnePassWithItsOwnBuffer) {
  const std::size_t stampAt = 20 * kStampLargeBufferSize - kStampBlockSize - 5;
  const std::string original = FileWithMarkerAt(stampAt - 8, 3 * kStampLargeBufferSize);
  const std::string path = Write(original);
  ASSERT_EQ(SetStamp(path), kStampDone);
  const std::string stamped = Read();
  ASSERT_EQ(stamped.size(), original.size());
  EXPECT_EQ(stamped.substr(stampAt, 16), ExpectedStamp(original, stampAt));
  EXPECT_EQ(stamped.substr(0, stampAt), original.substr(0, stampAt));
  EXPECT_EQ(stamped.substr(stampAt + 16), original.substr(stampAt + 16));
  EXPECT_EQ(CheckStamp(path), kStampDone);
}

// Offsets beyond 4 GiB: a sparse file whose stamp lies past them checks, and a change behind
// the stamp is seen. The holes read as zeros, which leave a CRC of 0 at 0, so the content
// value is the CRC of the bytes behind the holes. (On a memory file system the holes take
// no room when they are read.)
TEST_F(StampTest, FileOfMoreThanFourGibibytes) {
  const bool memory = std::filesystem::is_directory("/dev/shm");
  test::TempDir sparse(memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
  const std::uint64_t holes = (std::uint64_t{1} << 32) + 1000;
  const std::string before = "\r\nAD_MASTER.1\r\nZZ_CRC." + kMarker, after = "\r\n";
  char content[9];
  std::snprintf(content, sizeof content, "%08X", test::ReferenceCrc(Polynomial(), 0, before + after));
  for (const auto& [digits, status] : {std::pair{std::string(content), kStampDone}, {"0000000" + std::string(content[0] == '0' ? "1" : "0"), kStampModified}}) {
    SCOPED_TRACE(digits);
    const std::string path = sparse.Path("large.vgp");
    const std::string tail = before + digits + "00000000" + after;
    std::filesystem::remove(path);
    std::filesystem::resize_file(sparse.Write("large.vgp", ""), holes);
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
    ASSERT_EQ(std::filesystem::file_size(path), holes + tail.size());
    EXPECT_EQ(CheckStamp(path), status);
  }
}

TEST_F(StampTest, CallersBufferWithTooLittleSpareRoom) {
  const std::string path = Write(StoreWrittenProfile());
  std::vector<unsigned char> room(1000);
  StampBuffer tooLittle{room.data(), 978, 22};
  StampBuffer noBlock{room.data(), 0, 1000};
  for (const StampBuffer* buffer : {&tooLittle, &noBlock}) {
    EXPECT_EQ(CheckStamp(path, buffer), kStampBufferTooSmall);
    EXPECT_EQ(SetStamp(path, buffer), kStampBufferTooSmall);
  }
  EXPECT_EQ(Read(), StoreWrittenProfile());
}

TEST_F(StampTest, MissingProfileCannotBeOpened) {
  EXPECT_EQ(CheckStamp(dir.Path("none.vgp")), kStampCannotOpen);
  EXPECT_EQ(SetStamp(dir.Path("none.vgp")), kStampCannotOpen);
  EXPECT_EQ(CheckStamp(dir.path()), kStampCannotOpen) << "a directory is no profile";
}

// This process's memory file opens but fails every read at offset 0.
TEST_F(StampTest, FailedReadBeforeAnyMarker) {
  if (!dos::Exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  EXPECT_EQ(CheckStamp("/proc/self/mem"), kStampReadFailed);
  EXPECT_EQ(SetStamp("/proc/self/mem"), kStampReadFailed);
}

// A file size limit below the profile's length makes the copy's writes fail; the limit
// holds only in a child process, so the test program itself can go on writing.
TEST_F(StampTest, FailedWriteOfTheTemporaryCopyKeepsTheProfile) {
  const std::string original = FileWithMarkerAt(100000);
  const std::string path = Write(original);
  EXPECT_EQ(test::RunWithFileSizeLimit(50000, [&] { return SetStamp(path); }), kStampWriteFailed);
  EXPECT_EQ(Read(), original);
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
}

// Each call takes its work buffer first, then its table; without either nothing changes.
TEST_F(StampTest, WithoutMemoryForTheBufferOrTheTable) {
  const std::string original = StoreWrittenProfile();
  const std::string path = Write(original);
  const struct {
    int allocationsLeft;
    int status;
  } cases[] = {{0, kStampNoBuffer}, {1, kStampNoTable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allocationsLeft);
    {
      test::CrcTablesFail fail(c.allocationsLeft);
      EXPECT_EQ(CheckStamp(path), c.status);
    }
    {
      test::CrcTablesFail fail(c.allocationsLeft);
      EXPECT_EQ(SetStamp(path), c.status);
    }
    EXPECT_EQ(Read(), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  }
  // A buffer of the caller's needs no allocation: only the table can be missing.
  std::vector<unsigned char> own(kStampBufferSize);
  StampBuffer given{own.data(), kStampBlockSize, kStampOverlap};
  test::CrcTablesFail fail;
  EXPECT_EQ(CheckStamp(path, &given), kStampNoTable);
}

// The stamp shares no name with other stamps or saves: what older programs left under
// their fixed names ("setcrc.sav", "setcrc.tmp", also as a link to a file elsewhere or a
// directory) neither blocks it nor is touched, and a profile of either name is stamped.
TEST_F(StampTest, NamesOfOtherStampsNeitherBlockNorAreTouched) {
  test::TempDir elsewhere;
  const std::string victim = elsewhere.Write("victim", "precious");
  const std::string path = Write(StoreWrittenProfile());
  dir.Write("setcrc.sav", "older");
  std::filesystem::create_symlink(victim, dir.Path("setcrc.tmp"));
  ASSERT_EQ(SetStamp(path), kStampDone);
  EXPECT_EQ(CheckStamp(path), kStampDone);
  EXPECT_EQ(dir.Read("setcrc.sav"), "older");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("setcrc.tmp")));
  EXPECT_EQ(elsewhere.Read("victim"), "precious");
  EXPECT_EQ(Names(), (std::vector<std::string>{"profile.vgp", "setcrc.sav", "setcrc.tmp"}));

  for (const char* name : {"setcrc.tmp", "setcrc.sav"}) {
    SCOPED_TRACE(name);
    test::TempDir own;
    const std::string named = own.Write(name, StoreWrittenProfile());
    EXPECT_EQ(SetStamp(named), kStampDone);
    EXPECT_EQ(CheckStamp(named), kStampDone);
  }
}

// A leftover of a stamp or save that died under the profile's temporary name is removed
// (the dead save's lock file shows it); a temporary name that cannot be removed (a
// directory) is passed over.
TEST_F(StampTest, LeftoversOfDeadSavesAreRemovedAndTakenNamesPassedOver) {
  const std::string path = Write(StoreWrittenProfile());
  dir.Write("~profile.vgp.lck", "");
  dir.Write("~profile.vgp.1.tmp", "a whole copy with its password code");
  dir.Write("~profile.vgp.99.tmp", "another");
  std::filesystem::create_directory(dir.Path("~profile.vgp.tmp"));
  dir.Write("~profile.vgp.x.tmp", "not one of its names");
  ASSERT_EQ(SetStamp(path), kStampDone);
  EXPECT_EQ(CheckStamp(path), kStampDone);
  EXPECT_EQ(Names(), (std::vector<std::string>{"profile.vgp", "~profile.vgp.tmp", "~profile.vgp.x.tmp"}));
}

// Only a plain file is sealed: a pipe, a device and a directory are refused at once. Each
// is tried in a child with a deadline: a pipe opened waits for a writer and a device read
// never ends, which would stop the rest of the tests.
TEST_F(StampTest, PipesDevicesAndDirectoriesAreRefusedAtOnce) {
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> refused = {fifo, dir.path(), dir.Device("zero")};
  constexpr std::chrono::seconds kDeadline{20};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(test::RunInChild([&] { return SetStamp(path); }, kDeadline), kStampCannotOpen) << "-1: no end";
    EXPECT_EQ(test::RunInChild([&] { return StampNewVersion(path); }, kDeadline), kStampCannotOpen) << "-1: no end";
  }
}

// The stamped copy takes over the profile's permissions; a read-only profile is not
// stamped at all and leaves nothing behind that would block the next stamp.
TEST_F(StampTest, PermissionsAreKeptAndReadOnlyProfilesRefused) {
  const std::string path = Write(StoreWrittenProfile());
  ::chmod(path.c_str(), 0600);
  ASSERT_EQ(SetStamp(path), kStampDone);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ::chmod(path.c_str(), 0444);
  const std::string before = Read();
  EXPECT_EQ(SetStamp(path), kStampCannotOpen);
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
}

// When the stamped copy cannot take the profile's name, the profile stays as it was and
// nothing is left beside it.
TEST_F(StampTest, FailedRenameKeepsTheProfile) {
  const std::string path = Write(StoreWrittenProfile());
  int status;
  {
    test::OneRenameFails fail(0);
    status = SetStamp(path);
  }
  EXPECT_EQ(status, kStampRenameFailed);
  EXPECT_EQ(Read(), StoreWrittenProfile());
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  EXPECT_EQ(SetStamp(path), kStampDone);
}

// A profile reached through a link is stamped where the link leads, with the names beside
// it there; the link stays a link.
TEST_F(StampTest, ProfileBehindALinkIsStampedWhereTheLinkLeads) {
  test::TempDir elsewhere;
  const std::string target = elsewhere.Write("real.vgp", StoreWrittenProfile());
  const std::string link = dir.Path("profile.vgp");
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(SetStamp(link), kStampDone);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(CheckStamp(target), kStampDone);
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
  EXPECT_FALSE(std::filesystem::exists(elsewhere.Path("~real.vgp.tmp")));
}

TEST_F(StampTest, ProfileInTheCurrentDirectory) {
  const std::string original = StoreWrittenProfile();
  Write(original);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  int set = SetStamp("profile.vgp");
  int check = CheckStamp("profile.vgp");
  std::filesystem::current_path(previous);
  EXPECT_EQ(set, kStampDone);
  EXPECT_EQ(check, kStampDone);
  EXPECT_EQ(Names(), std::vector<std::string>{"profile.vgp"});
}

}  // namespace
