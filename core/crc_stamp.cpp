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

// What the seal keeps of the bytes the pass counted, in order and each once: their number,
// the first 512 (the head value) and, where there is a copy, the bytes themselves written
// to it. So the stamped copy holds exactly the bytes its stamp was worked out on, however
// the file changes meanwhile.
struct PassedBytes {
  dos::File* copy = nullptr;
  std::uint64_t length = 0;
  std::array<unsigned char, kHeadLength> head{};
  bool writeFailed = false;

  void Take(const unsigned char* data, std::size_t count) {
    if (length < kHeadLength) {
      const std::size_t inHead = std::min<std::size_t>(count, kHeadLength - static_cast<std::size_t>(length));
      std::memcpy(head.data() + length, data, inHead);
    }
    length += count;
    // After a failed write the pass goes on without writing, so that a file the seal must
    // refuse anyway (no marker, a failed read) is refused for that.
    if (copy && !writeFailed && count > 0 && !copy->Write(data, count)) writeFailed = true;
  }

  // The file length plus the CRC of its first 512 bytes, modulo 2^32.
  std::uint32_t HeadValue(const CrcTable& table) const {
    const std::size_t inHead = static_cast<std::size_t>(std::min<std::uint64_t>(length, kHeadLength));
    return static_cast<std::uint32_t>(length) + UpdateCrc(table, 0, head.data(), inHead);
  }
};

// One pass over the file in overlapping blocks: the last marker, the value stored behind
// it and the CRC of everything but its 16 characters; every counted byte goes to passed
// where there is one. A buffer with room for more than one block and the overlap takes as
// many whole blocks in each read as it holds; the passes over them are those of one block a
// read.
int ScanFile(const std::string& fileName, const CrcTable& table, const WorkBuffer& work, StampScan& scan,
             PassedBytes* passed = nullptr) {
  if (work.spareRoom < kStampOverlap || work.blockSize == 0 || !work.data) return kStampBufferTooSmall;
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadPlainBinary)) return kStampCannotOpen;
  const std::size_t want = work.blockSize + kStampOverlap;
  const std::size_t blocksPerRead = (work.Size() - kStampOverlap) / work.blockSize;
  const std::size_t step = blocksPerRead * work.blockSize;
  const std::size_t readSize = step + kStampOverlap;
  std::uint64_t readStart = 0;
  bool readFailed = false;
  for (bool atEnd = false; !atEnd; readStart += step) {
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
    // The overlap behind a whole read is counted by the next one.
    if (passed) passed->Take(work.data, atEnd ? valid : step);
  }
  file.Close();
  // A failed read leaves the value unknown, whether or not a marker was seen before it.
  if (readFailed) return kStampReadFailed;
  return scan.found ? kStampDone : kStampNoMarker;
}

std::string StampDigits(const StampScan& scan, std::uint32_t head) {
  char digits[kStampDigits + 1];
  std::snprintf(digits, sizeof digits, "%08lX%08lX", static_cast<unsigned long>(scan.computed),
                static_cast<unsigned long>(head));
  return digits;
}

// Whether what the pass found can be stamped: a file of 24 bytes at least, and room for
// the 16 characters behind the marker (writing them past the end would make the file
// longer than it is).
int StampableStatus(const StampScan& scan, const PassedBytes& passed) {
  if (passed.length < kShortestStampable) return kStampReadFailed;
  if (scan.position + kStampDigits > passed.length) return kStampReadFailed;
  return kStampDone;
}

// The 16 characters overwritten in a file no one else reads yet: a save's new version, or
// the seal's copy.
bool OverwriteDigits(dos::File& file, const StampScan& scan, std::uint32_t head) {
  return file.Seek(static_cast<long>(scan.position)) && file.Write(StampDigits(scan, head));
}

// What one call holds from start to end: its work buffer, its table (the caller's, or one
// of its own), what the pass found.
struct StampCall {
  WorkBuffer work;
  CrcTablePtr ownTable;
  const CrcTable* table = nullptr;
  StampScan scan;

  // Work buffer and table, which every operation takes first.
  int Prepare(const StampBuffer* given, const CrcTable* givenTable = nullptr) {
    int status = PrepareBuffer(given, work);
    if (status != kStampDone) return status;
    if (!givenTable) ownTable = BuildCrcTable();
    table = givenTable ? givenTable : ownTable.get();
    return table ? kStampDone : kStampNoTable;
  }

  int Scan(const std::string& fileName, PassedBytes* passed = nullptr) {
    return ScanFile(fileName, *table, work, scan, passed);
  }

  // The pass of a stamp: the file read once, its counted bytes into passed; then whether it
  // can be stamped.
  int ScanForStamp(const std::string& fileName, PassedBytes& passed) {
    int status = Scan(fileName, &passed);
    return status == kStampDone ? StampableStatus(scan, passed) : status;
  }
};

// The seal's own buffer, unless the caller hands one in: reads of the size vigprof check
// makes.
StampBuffer SealBuffer(std::unique_ptr<unsigned char[]>& owned, const StampBuffer* given) {
  if (given) return *given;
  owned.reset(new (std::nothrow) unsigned char[kStampLargeBufferSize]);
  return {owned.get(), kStampBlockSize, kStampLargeBufferSize - kStampBlockSize};
}

}  // namespace

// One pass: each read is searched and folded and its counted bytes written to the stamped
// copy at once; the digits go into the copy at the end, where the last marker was.
int SetStamp(const std::string& linkedName, const StampBuffer* buffer) {
  // Stamping replaces the file: where links lead, the file they lead to.
  const std::string fileName = dos::FollowLinks(linkedName);
  // Only a plain file can be sealed: a pipe would block and a device never ends.
  if (!dos::IsRegularFile(fileName)) return kStampCannotOpen;
  std::unique_ptr<unsigned char[]> owned;
  const StampBuffer sealBuffer = SealBuffer(owned, buffer);
  if (!sealBuffer.data) return kStampNoBuffer;
  StampCall call;
  int status = call.Prepare(&sealBuffer);
  if (status != kStampDone) return status;
  TFileReplacement replacement(fileName);
  dos::File copy;
  // A read-only profile may not change; that, like a copy that cannot be made, counts
  // after what the pass finds, as when the file was read before the copy was made.
  const bool copyMade = replacement.CanReplace() && replacement.Create(copy);
  PassedBytes passed;
  passed.copy = copyMade ? &copy : nullptr;
  status = call.ScanForStamp(fileName, passed);
  if (status != kStampDone) return status;
  if (!copyMade) return kStampCannotOpen;
  const std::uint32_t head = passed.HeadValue(*call.table);
  if (passed.writeFailed || !OverwriteDigits(copy, call.scan, head) || !copy.Close()) return kStampWriteFailed;
  return replacement.Commit() ? kStampDone : kStampRenameFailed;
}

int StampNewVersion(const std::string& fileName, const StampBuffer* buffer) {
  if (!dos::IsRegularFile(fileName)) return kStampCannotOpen;
  StampCall call;
  int status = call.Prepare(buffer);
  if (status != kStampDone) return status;
  PassedBytes passed;
  status = call.ScanForStamp(fileName, passed);
  if (status != kStampDone) return status;
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadWriteBinary)) return kStampCannotOpen;
  if (!OverwriteDigits(file, call.scan, passed.HeadValue(*call.table)) || !file.Close()) return kStampWriteFailed;
  return kStampDone;
}

int CheckStamp(const std::string& fileName, const StampBuffer* buffer, const CrcTable* table) {
  StampCall call;
  int status = call.Prepare(buffer, table);
  if (status == kStampDone) status = call.Scan(fileName);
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
