// The seal of a profile: the 16 characters behind the marker "CRCVMARK", two values of
// 8 upper-case hexadecimal digits. The first is the CRC of the file without those 16
// characters (the content value), the second the file length plus the CRC of the first
// 512 bytes (the head value). Only the content value is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CrcTable;

inline constexpr char kStampMarker[] = "CRCVMARK";
inline constexpr std::size_t kStampMarkerLength = 8;
inline constexpr std::size_t kStampDigits = 16;

// Files pass through the work buffer in blocks; each read takes a block and the overlap,
// so that a marker and its digits are seen across the end of a block.
inline constexpr std::size_t kStampBlockSize = 49152;
inline constexpr std::size_t kStampOverlap = 23;
inline constexpr std::size_t kStampBufferSize = 49200;
// Four blocks a read and the overlap: the buffer of the seal and of vigprof check (about
// what the system's own tools read at a time).
inline constexpr std::size_t kStampBlocksPerLargeRead = 4;
inline constexpr std::size_t kStampLargeBufferSize = kStampBlocksPerLargeRead * kStampBlockSize + kStampOverlap;

// Status numbers of SetStamp and CheckStamp.
inline constexpr int kStampDone = 0;            // check: the stamp matches
inline constexpr int kStampModified = 1;        // check: the content value differs
inline constexpr int kStampBufferTooSmall = 2;  // the caller's buffer has too little spare room
inline constexpr int kStampCannotOpen = 3;      // the profile, not a plain file, or the new version
inline constexpr int kStampReadFailed = 4;      // or the file is shorter than 24 bytes
inline constexpr int kStampNoMarker = 5;
inline constexpr int kStampNoTable = 6;         // no memory for the CRC table
inline constexpr int kStampNoBuffer = 7;        // no memory for the work buffer
inline constexpr int kStampWriteFailed = 8;     // writing the new version
inline constexpr int kStampRenameFailed = 9;    // the new version could not take the file's place

// A work buffer of the caller's: room for blockSize + spareRoom bytes, of which at least
// 23 must be spare. Without one, each call allocates and frees its own. Spare room for
// whole blocks beyond the 23 bytes lets each read take more than one block; the results
// are those of one block a read.
struct StampBuffer {
  unsigned char* data = nullptr;
  std::size_t blockSize = 0;
  std::size_t spareRoom = 0;
};

// Replaces the 16 characters behind the last marker by the stamp: a stamped copy is written
// beside the file under a name of its own (core/file_replacement.h, under the file's save
// lock) in the one pass that reads the file, and takes its place in one rename. Without a
// caller's buffer it reads in pieces of kStampLargeBufferSize. kStampDone, or 2 to 9; on any failure the file
// is as it was and nothing is left beside it. A pipe, a device or a directory is refused at
// once (3). A profile reached through symbolic links is stamped where they lead. Names that
// other stamps used ("setcrc.tmp", "setcrc.sav") play no part and are left alone.
int SetStamp(const std::string& fileName, const StampBuffer* buffer = nullptr);

// Stamps the new version of a save, which no one else reads yet, by overwriting its 16
// characters in place. The same statuses as SetStamp but 9.
int StampNewVersion(const std::string& fileName, const StampBuffer* buffer = nullptr);

// Compares the stored content value with the file's. kStampDone, kStampModified, or 2 to 7.
// The file must be a plain file: a pipe, a device or a directory gives kStampCannotOpen at
// once. A caller that checks many files may hand in one table from BuildCrcTable() for all
// of them; without one, each call builds and frees its own (kStampNoTable when it cannot).
int CheckStamp(const std::string& fileName, const StampBuffer* buffer = nullptr, const CrcTable* table = nullptr);

// How a check divides one file into parts: at most `parts` of them, whole blocks of
// blockSize bytes each (the block size of the buffers the parts are scanned in), none
// smaller than minimumPartSize but the last, which runs to the end of the file.
inline constexpr std::uint64_t kStampMinimumPartSize = std::uint64_t{8} << 20;
struct StampPartsPlan {
  std::size_t parts = 1;
  std::size_t blockSize = kStampBlockSize;
  std::uint64_t minimumPartSize = kStampMinimumPartSize;
};

// CheckStamp of one file in parts that the caller may scan at the same time, a thread for
// each, so that one part is read while another is folded; the parts' results are joined in
// order and give CheckStamp's answer. A file that ends early (cut while it is checked) ends
// the check where a part found its end, as one reading from start to end would.
class StampCheckInParts {
 public:
  explicit StampCheckInParts(const CrcTable& table);
  ~StampCheckInParts();
  StampCheckInParts(const StampCheckInParts&) = delete;
  StampCheckInParts& operator=(const StampCheckInParts&) = delete;

  // Opens the file and divides it: kStampDone, or kStampCannotOpen (no parts then).
  int Open(const std::string& fileName, const StampPartsPlan& plan);
  std::size_t Parts() const;
  // Scans one part in a buffer of the plan's block size. Each part once; different parts
  // at the same time, each in a buffer of its own.
  void ScanPart(std::size_t index, const StampBuffer& buffer);
  // Once every part is scanned: closes the file and gives kStampDone, kStampModified, or
  // 2 to 5 as CheckStamp does.
  int Finish();

 private:
  struct State;
  const CrcTable& table_;
  std::unique_ptr<State> state_;
};

// CheckStamp of a file's whole contents already read into memory: kStampDone,
// kStampModified or kStampNoMarker, the same answer as CheckStamp of that file.
int CheckStampOfContents(const unsigned char* data, std::size_t size, const CrcTable& table);
// The same with a table of its own (kStampNoTable when none can be had).
int CheckStampOfText(const std::string& contents);
