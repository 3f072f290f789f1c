// The seal of a profile: the 16 characters behind the marker "CRCVMARK", two values of
// 8 upper-case hexadecimal digits. The first is the CRC of the file without those 16
// characters (the content value), the second the file length plus the CRC of the first
// 512 bytes (the head value). Only the content value is checked.
#pragma once

#include <cstddef>
#include <string>

inline constexpr char kStampMarker[] = "CRCVMARK";
inline constexpr std::size_t kStampMarkerLength = 8;
inline constexpr std::size_t kStampDigits = 16;

// Files pass through the work buffer in blocks; each read takes a block and the overlap,
// so that a marker and its digits are seen across the end of a block.
inline constexpr std::size_t kStampBlockSize = 49152;
inline constexpr std::size_t kStampOverlap = 23;
inline constexpr std::size_t kStampBufferSize = 49200;

inline constexpr char kStampTemporaryName[] = "setcrc.tmp";
inline constexpr char kStampSavedName[] = "setcrc.sav";

// Status numbers of SetStamp and CheckStamp.
inline constexpr int kStampDone = 0;            // check: the stamp matches
inline constexpr int kStampModified = 1;        // check: the content value differs
inline constexpr int kStampBufferTooSmall = 2;  // the caller's buffer has too little spare room
inline constexpr int kStampCannotOpen = 3;      // the profile or the temporary file
inline constexpr int kStampReadFailed = 4;      // or the file is shorter than 24 bytes
inline constexpr int kStampNoMarker = 5;
inline constexpr int kStampNoTable = 6;         // no memory for the CRC table
inline constexpr int kStampNoBuffer = 7;        // no memory for the work buffer
inline constexpr int kStampWriteFailed = 8;     // writing the temporary file
inline constexpr int kStampRenameFailed = 9;

// A work buffer of the caller's: room for blockSize + spareRoom bytes, of which at least
// 23 must be spare. Without one, each call allocates and frees its own.
struct StampBuffer {
  unsigned char* data = nullptr;
  std::size_t blockSize = 0;
  std::size_t spareRoom = 0;
};

// Replaces the 16 characters behind the last marker by the stamp, through "setcrc.tmp" and
// "setcrc.sav" in the profile's directory. kStampDone, or 2 to 9; on any failure the
// profile is as it was and neither name is left behind by the call. A profile reached
// through symbolic links is stamped where they lead.
int SetStamp(const std::string& fileName, const StampBuffer* buffer = nullptr);

// Whether SetStamp could use its two names beside the file: kStampDone; kStampRenameFailed
// when "setcrc.sav" is there already; kStampCannotOpen when "setcrc.tmp" cannot be made
// (the directory takes no new file, or a directory has that name).
int CheckStampNames(const std::string& fileName);

// Compares the stored content value with the file's. kStampDone, kStampModified, or 2 to 7.
int CheckStamp(const std::string& fileName, const StampBuffer* buffer = nullptr);
