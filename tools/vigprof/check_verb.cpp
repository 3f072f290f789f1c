// check: whether each profile's stamp still matches its contents; with -r, of every
// profile under directories, and a summary.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/crc_stamp.h"
#include "platform/dos/file.h"
#include "tools/vigprof/output.h"
#include "tools/vigprof/profile_walk.h"
#include "tools/vigprof/progress.h"
#include "tools/vigprof/stamp_words.h"
#include "tools/vigprof/verbs.h"

namespace {

struct CheckRequest {
  bool recursive = false;
  bool json = false;
  // The operands where the argument list holds them: a check of 100,000 names holds the
  // names once.
  std::vector<const std::string*> operands;
};

bool ParseCheck(const Arguments& args, CheckRequest& request, std::string& error) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-r" || arg == "--recursive")) {
      request.recursive = true;
    } else if (!optionsEnded && arg == "--json") {
      request.json = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return error = "check: unknown option '" + arg + "'", false;
    } else {
      request.operands.push_back(&arg);
    }
  }
  if (request.operands.empty()) return error = "check takes one FILE or more", false;
  return true;
}

// Prints the file's line or object.
void PrintResult(const std::string& file, int status, bool json) {
  if (json) {
    WriteJson(StampJson(file, status));
  } else if (status == kStampDone || status == kStampModified) {
    // Written out as they are: formatting is a measurable part of a check of many small files.
    std::string line = file;
    line += status == kStampDone ? ": valid" : ": modified";
    WriteLine(line);
  } else {
    WriteLine(file + ": error " + std::to_string(status) + ": " + StampFailureText(file, status));
  }
}

}  // namespace

int RunCheck(const Arguments& args) {
  CheckRequest request;
  std::string error;
  if (!ParseCheck(args, request, error)) return UsageError(error);
  // Without -r the files are the operands themselves; with it, the profiles under them.
  ProfileList list;
  if (request.recursive) {
    Arguments operands;
    for (const std::string* operand : request.operands) operands.push_back(*operand);
    list = ListProfiles(operands, true);
  }
  const std::size_t count = request.recursive ? list.files.size() : request.operands.size();
  auto fileAt = [&](std::size_t i) -> const std::string& {
    return request.recursive ? list.files[i] : *request.operands[i];
  };
  // One work buffer and one table for every file, so that a check allocates neither of its
  // own; without them, each check takes its own as usual. The buffer takes four blocks a
  // read (192 KiB, about what the system's own tools read at a time, and within the
  // processor's second-level cache while the block is searched and folded).
  constexpr std::size_t kBufferSize = kStampLargeBufferSize;
  std::unique_ptr<unsigned char[]> owned(new (std::nothrow) unsigned char[kBufferSize]);
  const StampBuffer shared{owned.get(), kStampBlockSize, kBufferSize - kStampBlockSize};
  const StampBuffer* buffer = owned ? &shared : nullptr;
  const CrcTablePtr table = BuildCrcTable();
  StampCounts counts;
  counts.errors = list.unreadable;
  {
    TProgress progress(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& file = fileAt(i);
      int status = CheckStamp(file, buffer, table.get());
      PrintResult(file, status, request.json);
      counts.Add(status);
      progress.Step();
    }
  }
  if (request.recursive) {
    if (request.json) WriteJson({{"summary", counts.ToJson()}});
    else WriteLine(counts.Text());
  }
  return counts.ExitStatus();
}
