// check: whether each profile's stamp still matches its contents; with -r, of every
// profile under directories, and a summary.
#include <algorithm>
#include <atomic>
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

// Checks files: many at the same time, a thread for each of a few, in batches whose lines
// are then written in the order given; a large one in parts at the same time, a thread and
// a buffer for each, so that while one part's bytes are copied from the system another's
// are folded. The table, the buffers and a divided check for each thread serve every
// file, so that a check allocates none of its own. Each buffer takes four blocks a read
// (192 KiB, about what the system's own tools read at a time, and within the processor's
// second-level cache while the block is searched and folded).
// fn(0) here and fn(1) to fn(count - 1) each on a thread of its own (here too when the
// system gives no thread); all of them are done on return.
template <typename Function>
void RunOnThreads(std::size_t count, Function fn) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(fn, i);
    } catch (const std::system_error&) {
      fn(i);
    }
  }
  fn(0);
  for (std::thread& thread : threads) thread.join();
}

class TFileChecker {
 public:
  TFileChecker() : table_(BuildCrcTable()) {
    while (buffers_.size() < MostThreads() && AddBuffer()) {
    }
    for (std::size_t i = 0; table_ && i < buffers_.size(); ++i) {
      checks_.push_back(std::make_unique<StampCheckInParts>(*table_));
    }
  }

  // The statuses of the files from `first` on, as many as statuses holds: each file is
  // taken by the next thread free (a list too short to share is checked here alone), and a
  // file of more than one part is checked afterwards, in parts.
  template <typename FileAt>
  void CheckBatch(FileAt fileAt, std::size_t first, std::vector<int>& statuses) {
    const std::size_t count = statuses.size();
    if (count < 2 * checks_.size()) {
      for (std::size_t i = 0; i < count; ++i) statuses[i] = Check(fileAt(first + i));
      return;
    }
    std::atomic<std::size_t> next{0};
    RunOnThreads(checks_.size(), [&](std::size_t thread) {
      for (std::size_t i; (i = next++) < count;) statuses[i] = CheckAlone(fileAt(first + i), thread);
    });
    for (std::size_t i = 0; i < count; ++i) {
      if (statuses[i] == kInParts) statuses[i] = Check(fileAt(first + i));
    }
  }

  int Check(const std::string& file) {
    // Without memory for them, each check tries for a table and a buffer of its own.
    if (checks_.empty()) return CheckStamp(file, nullptr, table_.get());
    StampCheckInParts& check = *checks_[0];
    if (check.Open(file, Plan()) == kStampDone) {
      RunOnThreads(check.Parts(), [&](std::size_t part) { check.ScanPart(part, buffers_[part]); });
    }
    return check.Finish();
  }

 private:
  static constexpr std::size_t kBufferSize = kStampLargeBufferSize;
  static constexpr int kInParts = -1;

  // A thread for each processor, up to a few: more only share the memory's bandwidth. Asked
  // once, since the system answers by reading a file.
  static std::size_t MostThreads() {
    static const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    return most;
  }

  StampPartsPlan Plan() const { return {buffers_.size(), kStampBlockSize}; }

  bool AddBuffer() {
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[kBufferSize]);
    if (!bytes) return false;
    buffers_.push_back({bytes.get(), kStampBlockSize, kBufferSize - kStampBlockSize});
    owned_.push_back(std::move(bytes));
    return true;
  }

  // A file of one part, by one thread in its own buffer; kInParts for a larger one.
  int CheckAlone(const std::string& file, std::size_t thread) {
    StampCheckInParts& check = *checks_[thread];
    if (check.Open(file, Plan()) == kStampDone) {
      if (check.Parts() > 1) {
        check.Finish();
        return kInParts;
      }
      check.ScanPart(0, buffers_[thread]);
    }
    return check.Finish();
  }

  CrcTablePtr table_;
  std::vector<std::unique_ptr<unsigned char[]>> owned_;
  std::vector<StampBuffer> buffers_;
  std::vector<std::unique_ptr<StampCheckInParts>> checks_;  // one for each buffer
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
    // A batch is a few milliseconds of work on profiles: its threads cost little beside
    // it, and the first lines come soon.
    constexpr std::size_t kBatch = 1024;
    std::vector<int> statuses;
    for (std::size_t first = 0; first < count; first += kBatch) {
      statuses.assign(std::min(kBatch, count - first), 0);
      checker.CheckBatch(fileAt, first, statuses);
      for (std::size_t i = 0; i < statuses.size(); ++i) {
        PrintResult(fileAt(first + i), statuses[i], request.json);
        counts.Add(statuses[i]);
        progress.Step();
      }
    }
  }
  if (request.recursive) {
    if (request.json) WriteJson({{"summary", counts.ToJson()}});
    else WriteLine(counts.Text());
  }
  return counts.ExitStatus();
}
