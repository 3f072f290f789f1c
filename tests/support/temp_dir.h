// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace test {

class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  // Under a directory of the test's choosing, for a test that needs a kind of file system.
  explicit TempDir(const std::filesystem::path& under) {
    std::string pattern = (under / "vigilor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so on success pattern holds the name of the directory
    // made; on failure path_ is empty.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken the owner's permissions off the directory; without them its entries
    // could not be listed or removed. Errors go into the code, since a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    return WriteFile(Path(name), bytes);
  }

  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }

  static std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
  }

  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // What a script writes into the file at once (`echo $? > status`), once it is there: the
  // shell makes the file before it writes, so an empty file is waited for too. Empty when
  // nothing came within the deadline.
  std::string WaitForContent(const std::string& name, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      std::string content = Read(name);
      if (!content.empty() || std::chrono::steady_clock::now() >= until) return content;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A character device under the name, for the refusals of what is no plain file: a node
  // of the test's own (the zero device's numbers) where the test may make one, else a link
  // to the system's zero device, which a user who is not root cannot change. Its path.
  std::string Device(const std::string& name) const {
    const std::string path = Path(name);
    if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) std::filesystem::create_symlink("/dev/zero", path);
    return path;
  }

  bool Has(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The iterator gives entries in no set order and does not descend into subdirectories.
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

}  // namespace test
