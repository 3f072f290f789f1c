#include "core/crc_stamp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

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
  std::uint64_t folded = 0;     // bytes folded into computed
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
void AddPass(const CrcTable& table, const unsigned char* data, std::uint64_t passStart, std::size_t counted,
             StampScan& scan) {
  std::uint32_t& crc = scan.computed;
  const std::uint64_t passEnd = passStart + counted;
  const std::uint64_t skipFrom = scan.found ? std::clamp(scan.position, passStart, passEnd) : passEnd;
  const std::uint64_t skipTo = scan.found ? std::clamp(scan.position + kStampDigits, passStart, passEnd) : passEnd;
  if (skipFrom > passStart) crc = UpdateCrc(table, crc, data, skipFrom - passStart);
  if (passEnd > skipTo) crc = UpdateCrc(table, crc, data + (skipTo - passStart), passEnd - skipTo);
  scan.folded += counted - (skipTo - skipFrom);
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
  AddPass(table, data, passStart, counted, scan);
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

bool BufferFits(const WorkBuffer& work) {
  return work.data && work.blockSize > 0 && work.spareRoom >= kStampOverlap;
}

// The passes from one offset to another, both multiples of the block size, or to the end of
// the file: a part of the file, or all of it.
struct PassRange {
  std::uint64_t from = 0;
  std::uint64_t to = std::numeric_limits<std::uint64_t>::max();
};

// The passes of a range over overlapping blocks: the last marker, the value stored behind it
// and the CRC of everything but its 16 characters; every counted byte goes to passed where
// there is one. A buffer with room for more than one block and the overlap takes as many
// whole blocks in each read as it holds; the passes over them are those of one block a
// read. reachedEnd tells whether the file ended within the range. kStampDone or
// kStampReadFailed.
int ScanPasses(const dos::File& file, const CrcTable& table, const WorkBuffer& work, PassRange range,
               StampScan& scan, bool& reachedEnd, PassedBytes* passed = nullptr) {
  const std::size_t want = work.blockSize + kStampOverlap;
  const std::size_t step = (work.Size() - kStampOverlap) / work.blockSize * work.blockSize;
  reachedEnd = false;
  for (std::uint64_t readStart = range.from; readStart < range.to && !reachedEnd; readStart += step) {
    // The last read of a part takes what its own passes need and no more.
    const std::size_t readSize = static_cast<std::size_t>(std::min<std::uint64_t>(step, range.to - readStart)) + kStampOverlap;
    const long got = file.ReadAt(readStart, work.data, readSize);
    if (got < 0) return kStampReadFailed;
    if (got == 0) {
      reachedEnd = true;
      break;
    }
    const std::size_t valid = static_cast<std::size_t>(got);
    for (std::size_t offset = 0; offset + want <= readSize; offset += work.blockSize) {
      // A pass that stops short is at the end of the file: all of it counts.
      const std::size_t passValid = std::min(want, valid - offset);
      reachedEnd = passValid < want;
      ScanPass(table, work.data + offset, passValid, reachedEnd ? passValid : work.blockSize, readStart + offset, scan);
      if (reachedEnd) break;
    }
    // The overlap behind a whole read is counted by the next one.
    if (passed) passed->Take(work.data, reachedEnd ? valid : readSize - kStampOverlap);
  }
  return kStampDone;
}

// The whole file in one range.
int ScanFile(const std::string& fileName, const CrcTable& table, const WorkBuffer& work, StampScan& scan,
             PassedBytes* passed = nullptr) {
  if (!BufferFits(work)) return kStampBufferTooSmall;
  dos::File file;
  if (!file.Open(fileName, dos::OpenMode::ReadPlainBinary)) return kStampCannotOpen;
  bool reachedEnd = false;
  const int status = ScanPasses(file, table, work, PassRange{}, scan, reachedEnd, passed);
  file.Close();
  // A failed read leaves the value unknown, whether or not a marker was seen before it.
  if (status != kStampDone) return status;
  return scan.found ? kStampDone : kStampNoMarker;
}

// The check's answer from what the passes found.
int CheckResult(const StampScan& scan) {
  if (!scan.found) return kStampNoMarker;
  return scan.storedReadable && scan.stored == scan.computed ? kStampDone : kStampModified;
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
  return status == kStampDone ? CheckResult(call.scan) : status;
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
  return CheckResult(scan);
}

int CheckStampOfText(const std::string& contents) {
  CrcTablePtr table = BuildCrcTable();
  if (!table) return kStampNoTable;
  return CheckStampOfContents(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), *table);
}

// One part of a check in parts: its range, what its passes found, whether the file ended in
// it.
struct StampCheckInParts::State {
  struct Part {
    PassRange range;
    StampScan scan;
    int status = kStampDone;
    bool reachedEnd = false;

    // A marker of its own, not the one a part before it found.
    bool FoundMarker() const { return scan.found && scan.position >= range.from + kStampMarkerLength; }
  };

  dos::File file;
  int opened = kStampCannotOpen;
  std::size_t blockSize = 0;
  std::vector<Part> parts;

  void Divide(const StampPartsPlan& plan) {
    const std::uint64_t length = file.LengthAtOpen();
    const std::uint64_t bySize = length / std::max<std::uint64_t>(plan.minimumPartSize, 1);
    std::uint64_t count = std::clamp<std::uint64_t>(bySize, 1, std::max<std::size_t>(plan.parts, 1));
    const std::uint64_t partBlocks = length / plan.blockSize / count;
    if (partBlocks == 0) count = 1;
    parts.assign(count, Part{});
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].range.from = i * partBlocks * plan.blockSize;
      if (i + 1 < parts.size()) parts[i].range.to = (i + 1) * partBlocks * plan.blockSize;
    }
  }

  // The marker the passes before a part found, where its digits reach into the part: the
  // last one starting less than 24 bytes before it. The pass that found it left them out
  // of its own bytes; the part leaves out the rest, unless it finds a marker of its own.
  int TakeMarkerBefore(Part& part) const {
    const std::uint64_t from = part.range.from >= kStampOverlap ? part.range.from - kStampOverlap : 0;
    unsigned char bytes[kStampOverlap + kStampMarkerLength];
    const long got = file.ReadAt(from, bytes, sizeof bytes);
    if (got < 0) return kStampReadFailed;
    const std::size_t whole = static_cast<std::size_t>(got) >= kStampMarkerLength ? static_cast<std::size_t>(got) - kStampMarkerLength + 1 : 0;
    const std::size_t limit = std::min<std::size_t>(whole, part.range.from - from);
    const std::size_t at = FindLastMarker(bytes, limit);
    if (at < limit) {
      part.scan.found = true;
      part.scan.position = from + at + kStampMarkerLength;
    }
    return kStampDone;
  }
};

StampCheckInParts::StampCheckInParts(const CrcTable& table) : table_(table), state_(new State) {}

StampCheckInParts::~StampCheckInParts() = default;

int StampCheckInParts::Open(const std::string& fileName, const StampPartsPlan& plan) {
  State& state = *state_;
  state.parts.clear();
  state.blockSize = plan.blockSize;
  if (plan.blockSize == 0) return state.opened = kStampBufferTooSmall;
  if (!state.file.Open(fileName, dos::OpenMode::ReadPlainBinary)) return state.opened = kStampCannotOpen;
  state.Divide(plan);
  return state.opened = kStampDone;
}

std::size_t StampCheckInParts::Parts() const { return state_->parts.size(); }

void StampCheckInParts::ScanPart(std::size_t index, const StampBuffer& buffer) {
  State::Part& part = state_->parts[index];
  const WorkBuffer work{nullptr, buffer.data, buffer.blockSize, buffer.spareRoom};
  if (!BufferFits(work) || work.blockSize != state_->blockSize) {
    part.status = kStampBufferTooSmall;
    return;
  }
  if (part.range.from > 0) part.status = state_->TakeMarkerBefore(part);
  if (part.status == kStampDone) {
    part.status = ScanPasses(state_->file, table_, work, part.range, part.scan, part.reachedEnd);
  }
}

int StampCheckInParts::Finish() {
  state_->file.Close();
  if (state_->opened != kStampDone) return state_->opened;
  StampScan joined;
  for (const State::Part& part : state_->parts) {
    if (part.status != kStampDone) return part.status;
    if (part.FoundMarker()) {
      joined.found = true;
      joined.position = part.scan.position;
      joined.stored = part.scan.stored;
      joined.storedReadable = part.scan.storedReadable;
    }
    joined.computed = joined.folded ? JoinCrc(table_, joined.computed, part.scan.computed, part.scan.folded)
                                    : part.scan.computed;
    joined.folded += part.scan.folded;
    // The parts behind the end the file had when it was read are not part of it.
    if (part.reachedEnd) break;
  }
  return CheckResult(joined);
}
