#include "tools/vigprof/file_batch.h"

#include "tools/vigprof/output.h"
#include "tools/vigprof/progress.h"

namespace {

constexpr int kExitNotDone = 1;

}  // namespace

bool ParseBatchOption(const std::string& arg, BatchOptions& options) {
  if (arg != "--continue" && arg != "--stop") return false;
  options.stopAtFirstFailure = arg == "--stop";
  return true;
}

int ForEachFile(const Arguments& files, const BatchOptions& options, const FileWork& work,
                const std::function<bool()>& passwordFailed, const std::string& refusedText) {
  const bool several = files.size() > 1;
  int exit = kExitOk;
  std::size_t done = 0;
  TProgress progress(files.size());
  for (; done < files.size(); progress.Step(), ++done) {
    const std::string& file = files[done];
    const std::string prefix = several ? file + ": " : "";
    int status = kExitNotDone;
    if (passwordFailed()) {
      WriteLine(prefix + refusedText);
    } else {
      status = work(file, prefix);
    }
    if (status != kExitOk && exit == kExitOk) exit = status;
    if (status != kExitOk && options.stopAtFirstFailure) {
      ++done;
      break;
    }
  }
  if (done < files.size()) {
    WriteLine(stderr, "vigprof: stopped after the first failure: " + std::to_string(files.size() - done) +
                          " more file(s) not tried");
  }
  return exit;
}
