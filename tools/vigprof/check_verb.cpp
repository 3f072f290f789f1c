// check: whether each profile's stamp still matches its contents.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/crc.h"
#include "core/crc_stamp.h"
#include "platform/dos/file.h"
#include "tools/vigprof/verbs.h"

namespace {

constexpr int kExitModified = 1;
constexpr int kExitFailed = 2;
constexpr std::size_t kBlocksPerRead = 4;

const char* CheckFailureText(int status) {
  switch (status) {
    case kStampBufferTooSmall: return "work buffer too small";
    case kStampCannotOpen: return "cannot open the file";
    case kStampReadFailed: return "cannot read the file";
    case kStampNoMarker: return "no CRCVMARK seal in the file";
    case kStampNoTable: return "no memory for the CRC table";
    case kStampNoBuffer: return "no memory for the work buffer";
    default: return "unexpected status";
  }
}

// Why a name that is there could not be opened: the check takes only plain files, and
// refuses the others at once.
const char* RefusalReason(const std::string& file, int status) {
  if (status != kStampCannotOpen) return "";
  if (dos::IsDirectory(file)) return ": a directory, not a profile";
  if (dos::IsPipeOrDevice(file)) return ": a pipe or a device, not a profile";
  return "";
}

// Prints the file's line; the exit status this file asks for.
int CheckOne(const std::string& file, const StampBuffer* buffer, const CrcTable* table) {
  int status = CheckStamp(file, buffer, table);
  if (status == kStampDone || status == kStampModified) {
    // Written out as they are: formatting is a measurable part of a check of many small files.
    std::fputs(file.c_str(), stdout);
    std::fputs(status == kStampDone ? ": valid\n" : ": modified\n", stdout);
    return status == kStampDone ? kExitOk : kExitModified;
  }
  std::printf("%s: error %d: %s%s\n", file.c_str(), status, CheckFailureText(status), RefusalReason(file, status));
  return kExitFailed;
}

}  // namespace

int RunCheck(const Arguments& args) {
  Arguments files;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return UsageError("check: unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return UsageError("check takes one FILE or more");
  // One work buffer and one table for every file, so that a check allocates neither of its
  // own; without them, each check takes its own as usual. The buffer takes four blocks a
  // read (192 KiB, about what the system's own tools read at a time, and within the
  // processor's second-level cache while the block is searched and folded).
  constexpr std::size_t kBufferSize = kBlocksPerRead * kStampBlockSize + kStampOverlap;
  std::unique_ptr<unsigned char[]> owned(new (std::nothrow) unsigned char[kBufferSize]);
  const StampBuffer shared{owned.get(), kStampBlockSize, kBufferSize - kStampBlockSize};
  const StampBuffer* buffer = owned ? &shared : nullptr;
  const CrcTablePtr table = BuildCrcTable();
  int exit = kExitOk;
  for (const std::string& file : files) {
    int one = CheckOne(file, buffer, table.get());
    if (one > exit) exit = one;
  }
  return exit;
}
