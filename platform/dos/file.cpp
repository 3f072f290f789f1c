#include "platform/dos/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/dos/errors.h"
#include "platform/dos/system_text.h"

namespace dos {
namespace {

constexpr std::size_t kBufferSize = 16384;
constexpr char kCtrlZ = 0x1A;

// Gives false so that callers can write "return Fail();". It reads errno, so no other system call
// may come between the failure and this.
bool Fail() {
  SetLastErrorFromErrno();
  return false;
}

// Every call below reaches the file system with the name in the system's encoding.
bool SystemPath(const std::string& path, std::string& systemPath) {
  if (ToSystemName(path, systemPath)) return true;
  SetLastError(kErrorInvalidArgument);  // the locale's encoding cannot write the name
  return false;
}

// Follows links. A failed stat is not recorded in LastError, because the queries built on this
// take false as a plain answer.
bool Stat(const std::string& path, struct stat& info) {
  std::string systemPath;
  return SystemPath(path, systemPath) && ::stat(systemPath.c_str(), &info) == 0;
}

bool Access(const std::string& path, int mode) {
  std::string systemPath;
  if (!SystemPath(path, systemPath)) return false;
  if (::access(systemPath.c_str(), mode) == 0) return true;
  return Fail();
}

}  // namespace

File::~File() {
  if (fd_ >= 0) {
    // A destructor cannot report a failed write; callers that need the outcome call Close first.
    Flush();
    ::close(fd_);
  }
}

// The member initialisers have already set fd_ to -1, so the assignment finds no descriptor to
// close.
File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    inMemory_ = std::exchange(other.inMemory_, false);
    lengthAtOpen_ = other.lengthAtOpen_;
    modifiedAtOpen_ = other.modifiedAtOpen_;
    text_ = other.text_;
    atEnd_ = other.atEnd_;
    readBuffer_ = std::move(other.readBuffer_);
    readPos_ = other.readPos_;
    writeBuffer_ = std::move(other.writeBuffer_);
  }
  return *this;
}

void File::OpenContents(const std::string& contents) {
  if (fd_ >= 0) Close();
  inMemory_ = true;
  lengthAtOpen_ = contents.size();
  text_ = true;
  atEnd_ = true;  // nothing more to read once the buffer is used up
  readBuffer_.assign(contents.begin(), contents.end());
  readPos_ = 0;
  writeBuffer_.clear();
}

bool File::Open(const std::string& path, OpenMode mode) {
  if (fd_ >= 0) Close();
  inMemory_ = false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadText:
    case OpenMode::ReadBinary: flags |= O_RDONLY; break;
    // The open itself must not wait for a pipe's writer or take a terminal.
    case OpenMode::ReadPlainBinary: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    case OpenMode::ReadWriteBinary: flags |= O_RDWR; break;
    case OpenMode::WriteText:
    case OpenMode::CreateBinary: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::CreateNewBinary: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  bool writes = mode != OpenMode::ReadText && mode != OpenMode::ReadBinary && mode != OpenMode::ReadPlainBinary;
  if (writes && mode != OpenMode::CreateNewBinary && IsReadOnly(path)) {
    SetLastError(kErrorPermissionDenied);
    return false;
  }
  std::string systemPath;
  if (!SystemPath(path, systemPath)) return false;
  // Once for each file opened for writing rather than before each write, which was a
  // measurable part of a large save.
  if (writes) LetWritesFailPastTheFileSizeLimit();
  fd_ = ::open(systemPath.c_str(), flags, 0666);
  if (fd_ < 0) return Fail();
  struct stat info {};
  const bool known = ::fstat(fd_, &info) == 0;
  const bool refused = known && (S_ISDIR(info.st_mode) || (mode == OpenMode::ReadPlainBinary && !S_ISREG(info.st_mode)));
  if (refused || (!known && mode == OpenMode::ReadPlainBinary)) {
    ::close(fd_);
    fd_ = -1;
    SetLastError(known && S_ISDIR(info.st_mode) ? kErrorPermissionDenied : kErrorInvalidData);
    return false;
  }
  lengthAtOpen_ = known ? static_cast<std::uint64_t>(info.st_size) : 0;
  modifiedAtOpen_ = known ? info.st_mtim.tv_sec : 0;
  text_ = mode == OpenMode::ReadText || mode == OpenMode::WriteText;
  atEnd_ = false;
  readBuffer_.clear();
  readPos_ = 0;
  writeBuffer_.clear();
  return true;
}

bool File::CreateUnique(const std::string& directory, const std::string& prefix, const std::string& suffix,
                        std::string& path) {
  if (fd_ >= 0) Close();
  inMemory_ = false;
  // 48 random bits a name: a name that is taken is met by chance once in many years of saves.
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string name = JoinPath(directory, prefix + RandomNamePart() + suffix), systemPath;
    if (!SystemPath(name, systemPath)) return false;
    fd_ = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      if (errno == EEXIST) continue;
      return Fail();
    }
    path = name;
    lengthAtOpen_ = 0;
    text_ = false;
    atEnd_ = false;
    readBuffer_.clear();
    readPos_ = 0;
    writeBuffer_.clear();
    return true;
  }
  errno = EEXIST;
  return Fail();
}

bool CanCreateUniqueIn(const std::string& directory, const std::string& prefix, const std::string& suffix) {
  std::string systemDirectory, systemName;
  if (!SystemPath(directory, systemDirectory) || !ToSystemName(prefix + RandomNamePart() + suffix, systemName)) {
    SetLastError(kErrorInvalidArgument);
    return false;
  }
  if (systemName.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return Fail();
  }
  // A file without a name: nothing is left under any name, however the program ends.
  const int fd = ::open(systemDirectory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail();
  File probe;  // a file system that makes no such file: one of the names, removed at once
  std::string made;
  if (!probe.CreateUnique(directory, prefix, suffix, made)) return false;
  probe.Close();
  Remove(made);
  return true;
}

void File::TakeRights(const FileRights& rights, const std::string& directory) {
  if (fd_ < 0) return;
  std::string systemDirectory;
  if (rights.known)
    GiveRights(fd_, rights);
  else if (SystemPath(directory, systemDirectory))
    GiveNewFileRights(fd_, systemDirectory);
}

// Reaching the end is a success that sets atEnd_ and leaves the buffer empty, so ReadLine tests
// atEnd_ again after a true result.
bool File::Fill() {
  readBuffer_.resize(kBufferSize);
  readPos_ = 0;
  ssize_t got;
  do {
    got = ::read(fd_, readBuffer_.data(), readBuffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // The buffer was resized before the read; left that way, its filler bytes would pass for data.
    readBuffer_.clear();
    return Fail();
  }
  readBuffer_.resize(static_cast<std::size_t>(got));
  if (got == 0) atEnd_ = true;
  return true;
}

namespace {

// One line of text being read, by the rules of text mode: CR LF and a lone LF end it, a
// lone CR is an ordinary character, a NUL drops the rest of the line.
class LineAssembler {
 public:
  explicit LineAssembler(std::string& line) : line_(line) { line_.clear(); }
  // Takes the next character; true when it ended the line.
  bool Take(char c) {
    any_ = true;
    if (c == '\n') return true;
    if (pendingCr_) Append('\r');
    pendingCr_ = c == '\r';
    if (!pendingCr_) Append(c);
    return false;
  }
  // The input has ended: a last line without a line end is still a line.
  ReadResult Finish() {
    if (pendingCr_) Append('\r');
    return any_ ? ReadResult::Line : ReadResult::End;
  }

 private:
  void Append(char c) {
    if (c == '\0') cut_ = true;
    if (!cut_) line_.push_back(c);
  }

  std::string& line_;
  bool any_ = false;
  bool pendingCr_ = false;
  bool cut_ = false;
};

}  // namespace

ReadResult File::ReadLine(std::string& line) {
  LineAssembler assembler(line);
  for (;;) {
    if (readPos_ >= readBuffer_.size()) {
      if (atEnd_) break;
      if (!Fill()) return ReadResult::Failed;
      if (atEnd_) break;
    }
    char c = readBuffer_[readPos_++];
    if (text_ && c == kCtrlZ) {
      atEnd_ = true;
      readBuffer_.clear();
      readPos_ = 0;
      break;
    }
    if (assembler.Take(c)) return ReadResult::Line;
  }
  return assembler.Finish();
}

bool TextLines::Next(std::string& line) {
  LineAssembler assembler(line);
  while (position_ < text_.size()) {
    char c = text_[position_++];
    if (c == kCtrlZ) {
      position_ = text_.size();
      break;
    }
    if (assembler.Take(c)) return true;
  }
  return assembler.Finish() == ReadResult::Line;
}

namespace {

// Reads until size bytes are there, the end, or a failure (-1), one call of readOnce at a
// time from done bytes on; enough(done) may end it early.
template <typename ReadOnce, typename Enough>
long ReadUntilFull(char* out, std::size_t done, std::size_t size, ReadOnce readOnce, Enough enough) {
  // One read may give fewer bytes than asked, so the loop goes on until size is reached. A failure
  // gives -1 even when earlier rounds brought bytes.
  while (done < size) {
    ssize_t got = readOnce(out + done, size - done, done);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail();
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (enough(done)) break;
  }
  return static_cast<long>(done);
}

}  // namespace

long File::Read(void* buffer, std::size_t size) {
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  // The descriptor already stands past the bytes that ReadLine buffered, so these come first. With
  // 100 of them left and a size of 300, 100 are copied and 200 are asked of the system.
  if (readPos_ < readBuffer_.size()) {
    done = std::min(size, readBuffer_.size() - readPos_);
    std::memcpy(out, readBuffer_.data() + readPos_, done);
    readPos_ += done;
  }
  return ReadUntilFull(
      out, done, size, [&](char* at, std::size_t count, std::size_t) { return ::read(fd_, at, count); },
      [](std::size_t) { return false; });
}

long File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  return ReadUntilFull(
      static_cast<char*>(buffer), 0, size,
      [&](char* at, std::size_t count, std::size_t done) {
        return ::pread(fd_, at, count, static_cast<off_t>(offset + done));
      },
      // A plain file's read comes back short only at its end: one more read would give 0.
      [&](std::size_t done) { return offset + done >= lengthAtOpen_; });
}

// The setting holds for the whole process and remains after the write.
void LetWritesFailPastTheFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool File::Write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    SetLastError(kErrorBadFileNumber);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  // A large piece goes out as it is, without a copy into the buffer.
  if (writeBuffer_.empty() && size >= kBufferSize) return WriteAll(fd_, bytes, size);
  writeBuffer_.insert(writeBuffer_.end(), bytes, bytes + size);
  if (writeBuffer_.size() >= kBufferSize) return Flush();
  return true;
}

// The CR LF is added whatever the open mode, and Write itself translates no line ends.
bool File::WriteLine(const std::string& text) { return Write(text) && Write("\r\n", 2); }


bool File::Flush() {
  if (writeBuffer_.empty()) return true;
  const bool written = WriteAll(fd_, writeBuffer_.data(), writeBuffer_.size());
  writeBuffer_.clear();
  return written;
}

bool File::Seek(long offset) {
  // Pending bytes belong at the old position, so they go out before the move.
  if (!Flush()) return false;
  // These characters came from the old position and would otherwise be returned after the move.
  readBuffer_.clear();
  readPos_ = 0;
  atEnd_ = false;
  if (::lseek(fd_, offset, SEEK_SET) < 0) return Fail();
  return true;
}

long File::Length() {
  if (inMemory_) return static_cast<long>(lengthAtOpen_);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    Fail();
    return -1;
  }
  return static_cast<long>(info.st_size);
}

bool File::Close() {
  if (inMemory_) {
    inMemory_ = false;
    readBuffer_.clear();
    return true;
  }
  if (fd_ < 0) {
    SetLastError(kErrorBadFileNumber);
    return false;
  }
  bool flushed = Flush();
  int savedError = LastError();
  int result = ::close(std::exchange(fd_, -1));
  if (!flushed) {
    SetLastError(savedError);
    return false;
  }
  if (result != 0) return Fail();
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return Stat(path, info);
}

bool IsNamed(const std::string& path) {
  std::string systemPath;
  struct stat info {};
  return SystemPath(path, systemPath) && ::lstat(systemPath.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return Stat(path, info) && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return Stat(path, info) && S_ISREG(info.st_mode);
}

bool IsPipeOrDevice(const std::string& path) {
  struct stat info {};
  // A missing name gives false too, since stat must succeed first.
  return Stat(path, info) && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool CanWrite(const std::string& path) {
  if (IsReadOnly(path)) {
    SetLastError(kErrorPermissionDenied);
    return false;
  }
  return Access(path, W_OK);
}

bool IsReadOnly(const std::string& path) {
  struct stat info {};
  // One write bit for anyone is enough to make a file writable: 0444 gives true, 0464 false. A
  // missing file gives false, which lets the open modes that create files go on.
  return Stat(path, info) && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

bool CanReadAndWrite(const std::string& path) {
  if (IsReadOnly(path)) {
    SetLastError(kErrorPermissionDenied);
    return false;
  }
  return Access(path, R_OK | W_OK);
}

bool Remove(const std::string& path) {
  // unlink asks for write permission on the directory, not on the file, so the system alone would
  // remove a read-only file.
  if (IsReadOnly(path)) {
    SetLastError(kErrorPermissionDenied);
    return false;
  }
  std::string systemPath;
  if (!SystemPath(path, systemPath)) return false;
  if (::unlink(systemPath.c_str()) == 0) return true;
  return Fail();
}

bool Rename(const std::string& from, const std::string& to) {
  std::string systemFrom, systemTo;
  if (!SystemPath(from, systemFrom) || !SystemPath(to, systemTo)) return false;
  // DOS refuses to rename onto an existing name; keep that rule.
  struct stat info {};
  // lstat looks at the name itself, so a link whose target is gone still counts as existing.
  if (::lstat(systemTo.c_str(), &info) == 0) {
    SetLastError(kErrorFileExists);
    return false;
  }
  if (::rename(systemFrom.c_str(), systemTo.c_str()) == 0) return true;
  return Fail();
}

bool CopyPermissions(const std::string& from, const std::string& to) {
  std::string systemTo;
  struct stat info {};
  if (!SystemPath(to, systemTo)) return false;
  if (!Stat(from, info)) return Fail();
  // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
  // that st_mode also holds.
  if (::chmod(systemTo.c_str(), info.st_mode & 07777) != 0) return Fail();
  return true;
}

FileRights RightsOf(const std::string& path) {
  std::string systemPath;
  if (!SystemPath(path, systemPath)) return {};
  return RightsOfSystemPath(systemPath);
}

namespace {

// Whether the system's protection of links would follow this one: in a directory that
// everyone may write and that has the sticky bit, only a link of the user's own or of the
// directory's owner is followed (a stranger's link there could send a save anywhere).
bool FollowedAsTheSystemWould(const std::string& systemLink) {
  struct stat link {}, directory {};
  if (::lstat(systemLink.c_str(), &link) != 0 || ::stat(DirectoryOf(systemLink).c_str(), &directory) != 0) return true;
  const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

// Follows the links of a path in the system's encoding, hop by hop, as far as the system's
// protection of links allows: refused receives the first link it would not follow.
std::string FollowSystemLinks(std::string current, std::string* refused) {
  // The system's own limit of links in a row; a longer chain is a loop, left as it is.
  for (int hop = 0; hop < 40; ++hop) {
    std::vector<char> target(4096);
    ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) >= target.size()) break;
    if (!FollowedAsTheSystemWould(current)) {
      if (refused) *refused = current;
      break;
    }
    std::string next(target.data(), static_cast<std::size_t>(size));
    // A relative link is read from the directory that holds it.
    current = next[0] == '/' ? next : JoinPath(DirectoryOf(current), next);
  }
  return current;
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current;
  if (!SystemPath(path, current)) return path;
  current = FollowSystemLinks(current, nullptr);
  std::string followed;
  // A target that the program's set cannot name stays behind its link: the program
  // writes the link's own name rather than some other file's.
  return FromSystemName(current, followed) ? followed : path;
}

std::string RefusedLink(const std::string& path) {
  std::string systemPath, refused, named;
  if (!SystemPath(path, systemPath)) return "";
  FollowSystemLinks(systemPath, &refused);
  if (refused.empty()) return "";
  return FromSystemName(refused, named) ? named : refused;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  std::string systemFrom, systemTo;
  if (!SystemPath(from, systemFrom) || !SystemPath(to, systemTo)) return false;
  // Both names must lie on the same file system; otherwise rename fails with EXDEV, recorded as
  // 22.
  if (::rename(systemFrom.c_str(), systemTo.c_str()) == 0) return true;
  return Fail();
}

bool CanCreateIn(const std::string& directory) {
  // A directory that does not exist passes this test and fails in Access, with kErrorNoSuchFile.
  if (Exists(directory) && !IsDirectory(directory)) {
    SetLastError(FromErrno(ENOTDIR));  // a file where the path wants a directory
    return false;
  }
  return Access(directory, W_OK | X_OK);
}

bool SyncToDisk(const std::string& path) {
  std::string systemPath;
  if (!SystemPath(path, systemPath)) return false;
  // Opening for reading is enough for fsync, and it is the way a directory can be opened at all.
  int fd = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail();
  int result = ::fsync(fd);
  // close may change errno, so the value from fsync is kept and put back before Fail reads it.
  int error = errno;
  ::close(fd);
  if (result == 0) return true;
  errno = error;
  return Fail();
}

// The names come in the order readdir gives them, which is not sorted.
std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::string systemPath;
  DIR* dir = SystemPath(directory, systemPath) ? ::opendir(systemPath.c_str()) : nullptr;
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string systemName = entry->d_name, name;
    // A name the program's set cannot show is no name the program gave.
    if (systemName != "." && systemName != ".." && FromSystemName(systemName, name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool EntriesIn(const std::string& directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  std::string systemPath;
  DIR* dir = SystemPath(directory, systemPath) ? ::opendir(systemPath.c_str()) : nullptr;
  if (!dir) return Fail();
  while (dirent* entry = ::readdir(dir)) {
    std::string systemName = entry->d_name, name;
    if (systemName == "." || systemName == ".." || !FromSystemName(systemName, name)) continue;
    EntryKind kind = entry->d_type == DT_REG ? EntryKind::File : entry->d_type == DT_DIR ? EntryKind::Directory : EntryKind::Other;
    // Where the directory does not say, or the entry is a link: what the name stands for,
    // links followed for a file only, so that a walk never runs in a circle.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info {};
      std::string path = systemPath + "/" + systemName;
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) kind = EntryKind::Directory;
      else if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) kind = EntryKind::File;
      else kind = EntryKind::Other;
    }
    entries.push_back({std::move(name), kind});
  }
  ::closedir(dir);
  return true;
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  // Two missing files compare equal, both having the default values.
  if (!Stat(path, info)) return {};
  FileIdentity identity;
  identity.exists = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  identity.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  // The status change time also moves when the mode changes or the modification time is set by
  // hand, so such a change shows even with size and modified equal.
  identity.changed = info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
  return identity;
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".", so the result is not empty unless a path
// begins with two slashes and has no more.
std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  // A path that ends in a slash has an empty last name: "a/b/" gives "".
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  // Avoids a doubled slash: "/" and "a" give "/a".
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace dos
