#include "core/crc_stamp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/crc.h"
#include "core/file_replacement.h"
#include "core/stamp_marker.h"
#include "platform/dos/file.h"

namespace {

constexpr std::size_t kHeadLength = 512;
constexpr std::size_t kShortestStampable = 24;

// The buffer one call works in: the caller's, or one of its own that the call frees.
struct WorkBuffer {
  std::unique_ptr<unsigned char[]> owned;
  unsigned char* data = nullptr;
  std::size_t blockSize = 0;
  std::size_t spareRoom = 0;

  std::size_t Size() const { return blockSize + spareRoom; }
};

int PrepareBuffer(const StampBuffer* given, WorkBuffer& work) {
  if (given) {
    work.data = given->data;
    work.blockSize = given->blockSize;
    work.spareRoom = given->spareRoom;
    return kStampDone;
  }
  work.owned.reset(new (std::nothrow) unsigned char[kStampBufferSize]);
  if (!work.owned) return kStampNoBuffer;
  work.data = work.owned.get();
  work.blockSize = kStampBlockSize;
  work.spareRoom = kStampOverlap;
  return kStampDone;
}

// What the pass over the file found.
struct StampScan {
  bool found = false;
  bool storedReadable = false;  // the characters behind the marker begin with a hex digit
  std::uint32_t stored = 0;
  std::uint32_t computed = 0;
  std::uint64_t position = 0;   // file offset of the first stamp digit
};

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The stored content value: up to 8 hexadecimal digits, of those the file holds.
void ReadStoredValue(const unsigned char* digits, std::size_t available, StampScan& scan) {
  scan.stored = 0;
  scan.storedReadable = false;
  for (std::size_t i = 0; i < std::min<std::size_t>(available, 8); ++i) {
    int value = HexDigitValue(digits[i]);
    if (value < 0) break;
    scan.stored = scan.stored << 4 | static_cast<std::uint32_t>(value);
    scan.storedReadable = true;
  }
}

// Adds a pass's counted bytes to the CRC, leaving out those of the stamp known so far.
std::uint32_t AddPass(const CrcTable& table, std::uint32_t crc, const unsigned char* data,
                      std::uint64_t passStart, std::size_t counted, const StampScan& scan) {
  const std::uint64_t passEnd = passStart + counted;
  if (!scan.found) return counted ? UpdateCrc(table, crc, data, counted) : crc;
  const std::uint64_t skipFrom = std::clamp(scan.position, passStart, passEnd);
  const std::uint64_t skipTo = std::clamp(scan.position + kStampDigits, passStart, passEnd);
  if (skipFrom > passStart) crc = UpdateCrc(table, crc, data, skipFrom - passStart);
  if (passEnd > skipTo) crc = UpdateCrc(table, crc, data + (skipTo - passStart), passEnd - skipTo);
  return crc;
}

// One pass: the positions of one block, with the overlap behind it where the file has one.
// valid bytes are there, counted of them belong to this pass.
void ScanPass(const CrcTable& table, const unsigned char* data, std::size_t valid, std::size_t counted,
              std::uint64_t passStart, StampScan& scan) {
  // A marker counts only when all of it was read in this pass.
  const std::size_t limit = std::min(counted, valid >= kStampMarkerLength ? valid - kStampMarkerLength + 1 : 0);
  std::size_t at = FindLastMarker(data, limit);
  if (at < limit) {
    scan.found = true;
    scan.position = passStart + at + kStampMarkerLength;
    ReadStoredValue(data + at + kStampMarkerLength, valid - at - kStampMarkerLength, scan);
  }
  scan.computed = AddPass(table, scan.computed, data, passStart, counted, scan);
}

// One pass over the file in overlapping blocks: the last marker, the value stored behind
// it and the CRC of everything but its 16 characters. A buffer with room for more than one
// block and the overlap takes as many whole blocks in each read as it holds; the passes
// over them are those of one block a read.
int ScanFile(const std::string& fileName, const CrcTable& table, const WorkBuffer& work, StampScan& scan) {
  if (work.spareRoom < kStampOverlap || work.blockSize == 0 || !work.data) return kStampBufferTooSmall;
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadPlainBinary)) return kStampCannotOpen;
  const std::size_t want = work.blockSize + kStampOverlap;
  const std::size_t blocksPerRead = (work.Size() - kStampOverlap) / work.blockSize;
  const std::size_t readSize = blocksPerRead * work.blockSize + kStampOverlap;
  std::uint64_t readStart = 0;
  bool readFailed = false;
  for (bool atEnd = false; !atEnd; readStart += blocksPerRead * work.blockSize) {
    const long got = file.ReadAt(readStart, work.data, readSize);
    if (got <= 0) {
      readFailed = got < 0;
      break;
    }
    const std::size_t valid = static_cast<std::size_t>(got);
    for (std::size_t offset = 0; offset + want <= readSize; offset += work.blockSize) {
      // A pass that stops short is at the end of the file: all of it counts.
      const std::size_t passValid = std::min(want, valid - offset);
      atEnd = passValid < want;
      ScanPass(table, work.data + offset, passValid, atEnd ? passValid : work.blockSize, readStart + offset, scan);
      if (atEnd) break;
    }
  }
  file.Close();
  // A failed read leaves the value unknown, whether or not a marker was seen before it.
  if (readFailed) return kStampReadFailed;
  return scan.found ? kStampDone : kStampNoMarker;
}

// The file length plus the CRC of its first 512 bytes, modulo 2^32.
int HeadValue(const std::string& fileName, const CrcTable& table, std::uint32_t& head, long& length) {
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadBinary)) return kStampCannotOpen;
  length = file.Length();
  std::array<unsigned char, kHeadLength> first{};
  long got = length < 0 ? -1 : file.Read(first.data(), first.size());
  file.Close();
  if (got < static_cast<long>(kShortestStampable)) return kStampReadFailed;
  head = static_cast<std::uint32_t>(length) + UpdateCrc(table, 0, first.data(), static_cast<std::size_t>(got));
  return kStampDone;
}

constexpr std::uint64_t kToTheEnd = UINT64_MAX;

// Copies count bytes, or everything up to the end with kToTheEnd, in pieces that fit the
// work buffer and a block.
int CopyBytes(dos::File& from, dos::File& to, std::uint64_t count, const WorkBuffer& work) {
  const std::size_t pieceSize = std::min(work.Size(), kStampBlockSize);
  while (count > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, pieceSize));
    const long got = from.Read(work.data, want);
    if (got < 0) return kStampReadFailed;
    if (got == 0) return count == kToTheEnd ? kStampDone : kStampReadFailed;
    if (!to.Write(work.data, static_cast<std::size_t>(got))) return kStampWriteFailed;
    if (count != kToTheEnd) count -= static_cast<std::uint64_t>(got);
  }
  return kStampDone;
}

std::string StampDigits(const StampScan& scan, std::uint32_t head) {
  char digits[kStampDigits + 1];
  std::snprintf(digits, sizeof digits, "%08lX%08lX", static_cast<unsigned long>(scan.computed),
                static_cast<unsigned long>(head));
  return digits;
}

// The profile with the new digits, written to the new version's open file.
int WriteStampedCopy(const std::string& fileName, dos::File& copy, const StampScan& scan,
                     const std::string& digits, const WorkBuffer& work) {
  dos::File profile;
  if (!profile.Open(fileName, dos::OpenMode::ReadBinary)) return kStampCannotOpen;
  int status = CopyBytes(profile, copy, scan.position, work);
  if (status == kStampDone && !copy.Write(digits)) status = kStampWriteFailed;
  if (status == kStampDone && !profile.Seek(static_cast<long>(scan.position + kStampDigits))) status = kStampReadFailed;
  if (status == kStampDone) status = CopyBytes(profile, copy, kToTheEnd, work);
  if (!copy.Close() && status == kStampDone) status = kStampWriteFailed;
  return status;
}

// A stamped copy takes the profile's place in one rename; until then the profile is
// untouched, and no name is shared with any other stamp or save.
int ReplaceWithStampedCopy(const std::string& fileName, const StampScan& scan, std::uint32_t head,
                           const WorkBuffer& work) {
  TFileReplacement replacement(fileName);
  // A read-only profile may not change.
  if (!replacement.CanReplace()) return kStampCannotOpen;
  dos::File copy;
  if (!replacement.Create(copy)) return kStampCannotOpen;
  int status = WriteStampedCopy(fileName, copy, scan, StampDigits(scan, head), work);
  if (status != kStampDone) return status;
  return replacement.Commit() ? kStampDone : kStampRenameFailed;
}

// The 16 characters overwritten in the file itself: only for a file no one else reads yet.
int OverwriteStamp(const std::string& fileName, const StampScan& scan, std::uint32_t head) {
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadWriteBinary)) return kStampCannotOpen;
  if (!file.Seek(static_cast<long>(scan.position)) || !file.Write(StampDigits(scan, head)) || !file.Close())
    return kStampWriteFailed;
  return kStampDone;
}

// What one call holds from start to end: its work buffer, its table (the caller's, or one
// of its own), what the pass found.
struct StampCall {
  WorkBuffer work;
  CrcTablePtr ownTable;
  const CrcTable* table = nullptr;
  StampScan scan;

  // The steps both operations begin with: work buffer, table, the pass over the file.
  int Scan(const std::string& fileName, const StampBuffer* given, const CrcTable* givenTable = nullptr) {
    int status = PrepareBuffer(given, work);
    if (status != kStampDone) return status;
    if (!givenTable) ownTable = BuildCrcTable();
    table = givenTable ? givenTable : ownTable.get();
    if (!table) return kStampNoTable;
    return ScanFile(fileName, *table, work, scan);
  }
};

// The steps before either way of writing the stamp: the pass, the head value, the room.
int PrepareStamp(const std::string& fileName, const StampBuffer* buffer, StampCall& call, std::uint32_t& head) {
  // Only a plain file can be sealed: a pipe would block and a device never ends.
  if (!dos::IsRegularFile(fileName)) return kStampCannotOpen;
  int status = call.Scan(fileName, buffer);
  if (status != kStampDone) return status;
  long length = 0;
  status = HeadValue(fileName, *call.table, head, length);
  if (status != kStampDone) return status;
  // A marker whose 16 characters run past the end of the file has no room for the stamp:
  // writing it would make the file longer than it is.
  if (call.scan.position + kStampDigits > static_cast<std::uint64_t>(length)) return kStampReadFailed;
  return kStampDone;
}

}  // namespace

int SetStamp(const std::string& linkedName, const StampBuffer* buffer) {
  // Stamping replaces the file: where links lead, the file they lead to.
  const std::string fileName = dos::FollowLinks(linkedName);
  StampCall call;
  std::uint32_t head = 0;
  int status = PrepareStamp(fileName, buffer, call, head);
  if (status != kStampDone) return status;
  return ReplaceWithStampedCopy(fileName, call.scan, head, call.work);
}

int StampNewVersion(const std::string& fileName, const StampBuffer* buffer) {
  StampCall call;
  std::uint32_t head = 0;
  int status = PrepareStamp(fileName, buffer, call, head);
  if (status != kStampDone) return status;
  return OverwriteStamp(fileName, call.scan, head);
}

int CheckStamp(const std::string& fileName, const StampBuffer* buffer, const CrcTable* table) {
  StampCall call;
  int status = call.Scan(fileName, buffer, table);
  if (status != kStampDone) return status;
  return call.scan.storedReadable && call.scan.stored == call.scan.computed ? kStampDone : kStampModified;
}

int CheckStampOfContents(const unsigned char* data, std::size_t size, const CrcTable& table) {
  // The passes of a file read in one piece: whole blocks with the overlap behind each,
  // then the rest.
  StampScan scan;
  const std::size_t want = kStampBlockSize + kStampOverlap;
  for (std::size_t offset = 0;; offset += kStampBlockSize) {
    const std::size_t passValid = std::min(want, size - offset);
    const bool atEnd = passValid < want;
    ScanPass(table, data + offset, passValid, atEnd ? passValid : kStampBlockSize, offset, scan);
    if (atEnd) break;
  }
  if (!scan.found) return kStampNoMarker;
  return scan.storedReadable && scan.stored == scan.computed ? kStampDone : kStampModified;
}

int CheckStampOfText(const std::string& contents) {
  CrcTablePtr table = BuildCrcTable();
  if (!table) return kStampNoTable;
  return CheckStampOfContents(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), *table);
}
