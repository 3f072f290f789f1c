// check: whether each profile's stamp still matches its contents.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/crc_stamp.h"
#include "tools/vigprof/verbs.h"

namespace {

constexpr int kExitModified = 1;
constexpr int kExitFailed = 2;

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

// Prints the file's line; the exit status this file asks for.
int CheckOne(const std::string& file, const StampBuffer* buffer) {
  int status = CheckStamp(file, buffer);
  if (status == kStampDone) {
    std::printf("%s: valid\n", file.c_str());
    return kExitOk;
  }
  if (status == kStampModified) {
    std::printf("%s: modified\n", file.c_str());
    return kExitModified;
  }
  std::printf("%s: error %d: %s\n", file.c_str(), status, CheckFailureText(status));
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
  // One work buffer for every file, so that a check allocates none of its own; without
  // one, each check takes its own as usual.
  std::unique_ptr<unsigned char[]> owned(new (std::nothrow) unsigned char[kStampBufferSize]);
  const StampBuffer shared{owned.get(), kStampBlockSize, kStampBufferSize - kStampBlockSize};
  const StampBuffer* buffer = owned ? &shared : nullptr;
  int exit = kExitOk;
  for (const std::string& file : files) {
    int one = CheckOne(file, buffer);
    if (one > exit) exit = one;
  }
  return exit;
}
