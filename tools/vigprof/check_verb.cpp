// check: whether each profile's stamp still matches its contents; with -r, of every
// profile under directories, and a summary.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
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

// Checks files one after the other, a large one in parts at the same time, a thread and a
// buffer for each: while one part's bytes are copied from the system, another's are folded.
// One table and the buffers serve every file, so that a check allocates neither of its own.
// Each buffer takes four blocks a read (192 KiB, about what the system's own tools read at
// a time, and within the processor's second-level cache while the block is searched and
// folded).
class TFileChecker {
 public:
  TFileChecker() : table_(BuildCrcTable()) {
    while (buffers_.size() < MostParts() && AddBuffer()) {
    }
    if (table_) check_ = std::make_unique<StampCheckInParts>(*table_);
  }

  int Check(const std::string& file) {
    // Without memory for them, each check tries for a table and a buffer of its own.
    if (!check_ || buffers_.empty()) return CheckStamp(file, nullptr, table_.get());
    if (check_->Open(file, {buffers_.size(), kStampBlockSize}) == kStampDone) ScanParts();
    return check_->Finish();
  }

 private:
  static constexpr std::size_t kBufferSize = kStampLargeBufferSize;

  // One part for each processor, up to a few: more only share the memory's bandwidth. Asked
  // once, since the system answers by reading a file.
  static std::size_t MostParts() {
    static const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    return most;
  }

  bool AddBuffer() {
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[kBufferSize]);
    if (!bytes) return false;
    buffers_.push_back({bytes.get(), kStampBlockSize, kBufferSize - kStampBlockSize});
    owned_.push_back(std::move(bytes));
    return true;
  }

  // The first part here, each other one on a thread of its own (here too when the system
  // gives no thread).
  void ScanParts() {
    StampCheckInParts& check = *check_;
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < check.Parts(); ++i) {
      try {
        threads.emplace_back([&check, this, i] { check.ScanPart(i, buffers_[i]); });
      } catch (const std::system_error&) {
        check.ScanPart(i, buffers_[i]);
      }
    }
    check.ScanPart(0, buffers_[0]);
    for (std::thread& thread : threads) thread.join();
  }

  CrcTablePtr table_;
  std::vector<std::unique_ptr<unsigned char[]>> owned_;
  std::vector<StampBuffer> buffers_;
  std::unique_ptr<StampCheckInParts> check_;
};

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
  TFileChecker checker;
  StampCounts counts;
  counts.errors = list.unreadable;
  {
    TProgress progress(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& file = fileAt(i);
      int status = checker.Check(file);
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
