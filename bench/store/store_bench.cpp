// How long a profile takes to load through the record store (GUARDW and GUARDD) and the
// OS/2 administrator's reader, by the number of its record lines and their order, and how
// fast a file too large for a profile is refused; each reader's peak memory on the largest
// file it takes. A file in order and one whose lines are shuffled should load alike.
//
// usage: build/bench/store/store_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/os2_profile_file.h"
#include "core/profile_store.h"
#include "core/record_file.h"

namespace {

class Directory {
 public:
  Directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : ".";
  }
  ~Directory() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string path_;
};

Directory& Files() {
  static Directory directory;
  return directory;
}

// A profile of that many record lines (the seal the last of them), shuffled or in order.
std::string Profile(int lines, bool shuffled, std::size_t valueLength = 8) {
  std::vector<std::string> records;
  for (int i = 0; i + 1 < lines; ++i) {
    std::string key = "KEY_" + std::to_string(100000 + i);
    records.push_back(key + "." + std::string(valueLength, 'v'));
  }
  records.push_back("ZZ_CRC.CRCVMARK1111111111111111");
  if (shuffled) std::shuffle(records.begin(), records.end(), std::mt19937(5));
  std::string text;
  for (const std::string& record : records) text += record + "\r\n";
  return text;
}

void LoadThroughTheStore(benchmark::State& state, bool shuffled) {
  const int lines = static_cast<int>(state.range(0));
  const std::string path = Files().Write("store-" + std::to_string(lines) + (shuffled ? "s" : "o"), Profile(lines, shuffled));
  TProfileStore store;
  for (auto _ : state) {
    store.Load(path.c_str());
    benchmark::DoNotOptimize(store.Count());
  }
  state.counters["records"] = store.Count();
  state.counters["too_large"] = store.TooLarge();
}

void BM_StoreLoadsOrderedLines(benchmark::State& state) { LoadThroughTheStore(state, false); }
void BM_StoreLoadsShuffledLines(benchmark::State& state) { LoadThroughTheStore(state, true); }
// 40,000 lines: refused once the 32,768th distinct record is read.
BENCHMARK(BM_StoreLoadsOrderedLines)->Arg(4000)->Arg(16000)->Arg(32767)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoadsShuffledLines)->Arg(4000)->Arg(16000)->Arg(32767)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_Os2ReaderLoadsShuffledLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string path = Files().Write("os2-" + std::to_string(lines), Profile(lines, true));
  Os2ProfileState profile;
  for (auto _ : state) benchmark::DoNotOptimize(ReadProfileFile(profile, path.c_str()).result);
  state.counters["kept_lines"] = static_cast<double>(profile.keptLines.size());
}
BENCHMARK(BM_Os2ReaderLoadsShuffledLines)->Arg(32767)->Arg(40000)->Unit(benchmark::kMillisecond);

// A file of 64 MiB: every reader refuses it by its size, before it reads a line.
void BM_EveryReaderRefusesA64MiBFile(benchmark::State& state) {
  const std::string path = Files().Write("huge", Profile(64 * 1024 * 1024 / 512, true, 500));
  TProfileStore store;
  Os2ProfileState profile;
  for (auto _ : state) {
    store.Load(path.c_str());
    benchmark::DoNotOptimize(ReadProfileFile(profile, path.c_str()).outcome);
  }
  state.counters["store_refused"] = store.TooLarge();
}
BENCHMARK(BM_EveryReaderRefusesA64MiBFile)->Unit(benchmark::kMillisecond);

// The largest profile each reader takes (32,767 records of a line each just under 512
// bytes: just under the size limit): the peak memory of a process of its own that reads it
// (this program, started again to read it and nothing else).
void PeakMemoryOf(benchmark::State& state, const char* reader) {
  const std::string path = Files().Write("largest", Profile(TLineList::kMaxLines, true, 490));
  double peakMiB = 0;
  for (auto _ : state) {
    pid_t child = ::fork();
    if (child == 0) {
      ::execl("/proc/self/exe", "store_bench", "--peak-of", reader, path.c_str(), static_cast<char*>(nullptr));
      ::_exit(255);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    peakMiB = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  state.counters["peak_MiB"] = peakMiB;
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
}
void BM_StorePeakMemoryOnTheLargestProfile(benchmark::State& state) { PeakMemoryOf(state, "store"); }
void BM_Os2ReaderPeakMemoryOnTheLargestProfile(benchmark::State& state) { PeakMemoryOf(state, "os2"); }
BENCHMARK(BM_StorePeakMemoryOnTheLargestProfile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Os2ReaderPeakMemoryOnTheLargestProfile)->Iterations(1)->Unit(benchmark::kMillisecond);

// The child's part: reads the file with one reader; its exit status is its peak memory in MiB.
int ReadForPeakMemory(const std::string& reader, const char* path) {
  if (reader == "os2") {
    Os2ProfileState profile;
    ReadProfileFile(profile, path);
  } else {
    TProfileStore store(path);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<int>(std::min<long>(usage.ru_maxrss / 1024, 254));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak-of") return ReadForPeakMemory(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
