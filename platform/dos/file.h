// Files as the DOS run-time offers them: one open file per object, text or binary,
// every failure leaving its DOS error number in LastError().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_rights.h"

namespace dos {

enum class OpenMode {
  ReadText,         // existing file, lines ended by CR LF
  WriteText,        // created or cut to length 0, lines written with CR LF
  ReadBinary,       // existing file, bytes as stored
  // Existing plain file, bytes as stored: a pipe or a device is refused at once
  // (kErrorInvalidData), never waited for or read without end.
  ReadPlainBinary,
  ReadWriteBinary,  // existing file, read and written in place
  CreateBinary,     // created or cut to length 0
  CreateNewBinary,  // created only when no file or link of that name exists
};

enum class ReadResult { Line, End, Failed };

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  bool Open(const std::string& path, OpenMode mode);
  // Stands for a file whose bytes were read already, read again as text (ReadLine) without
  // the system: what is parsed is exactly what was read once.
  void OpenContents(const std::string& contents);
  // Creates a new file for writing under a name of its own in a directory: prefix, random
  // letters, suffix, made exclusively (never a name that is there, never through a link),
  // readable by its owner alone until TakeRights; path receives its name. A stranger can
  // neither guess the name nor fill the names in advance.
  bool CreateUnique(const std::string& directory, const std::string& prefix, const std::string& suffix,
                    std::string& path);
  // Gives the open file the rights of the file it replaces (see GiveRights), or, with
  // rights unknown, those of a new file in its directory (see GiveNewFileRights).
  void TakeRights(const FileRights& rights, const std::string& directory);
  bool IsOpen() const { return fd_ >= 0 || inMemory_; }

  // Text mode: the characters up to the next line end; CR LF and a lone LF end a line
  // and are consumed, a lone CR is an ordinary character, and Ctrl+Z ends the file as
  // DOS text mode does. A last line without a line end is still a line. A NUL byte
  // ends the text of its line (the rest up to the line end is dropped), as it would
  // in the run-time's NUL-terminated buffer.
  ReadResult ReadLine(std::string& line);

  // Binary reads: the number of bytes read (0 at the end), or -1 on failure.
  long Read(void* buffer, std::size_t size);
  // The same from an offset, leaving the file position alone. A read that reaches the
  // length the file had when it was opened ends there without asking for more. Several
  // threads may read one file so at the same time.
  long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

  bool Write(const void* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  bool WriteLine(const std::string& text);  // the text and CR LF

  // Writes out what is buffered; false when that write failed.
  bool Flush();
  bool Seek(long offset);
  long Length();
  bool Close();  // flushes; false when a buffered write or the close failed
  // The file's length and its time of last change (seconds since 1970, UTC) when it was
  // opened.
  std::uint64_t LengthAtOpen() const { return lengthAtOpen_; }
  std::int64_t ModifiedAtOpen() const { return modifiedAtOpen_; }

 private:
  bool Fill();

  int fd_ = -1;
  bool inMemory_ = false;  // OpenContents: the bytes are all in readBuffer_
  std::uint64_t lengthAtOpen_ = 0;
  std::int64_t modifiedAtOpen_ = 0;
  bool text_ = false;
  bool atEnd_ = false;
  std::vector<char> readBuffer_;
  std::size_t readPos_ = 0;
  std::vector<char> writeBuffer_;
};

// The lines of a text already read into memory, by the rules of File::ReadLine in text mode.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  bool Next(std::string& line);  // false at the end

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool Exists(const std::string& path);      // a file or directory of that name
bool IsNamed(const std::string& path);     // anything has the name, a link that leads nowhere too
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);  // links followed
// A name that is there but is neither a file nor a directory: a pipe, which would block
// whoever opens it, or a device, which never ends.
bool IsPipeOrDevice(const std::string& path);

// On DOS a write that finds no room fails and says so. Here a file size limit would end
// the program with SIGXFSZ in the middle of a save; ignored when a file is opened for
// writing, the write fails with EFBIG, which reads as a full disk.
void LetWritesFailPastTheFileSizeLimit();
bool CanWrite(const std::string& path);    // the access test for writing
// The access test for reading and writing; false with LastError() set when it fails.
bool CanReadAndWrite(const std::string& path);
// A file without any write permission bit stands for the DOS read-only attribute, which
// refuses writing whoever asks.
bool IsReadOnly(const std::string& path);
bool Remove(const std::string& path);      // refuses a read-only file; sets LastError on failure
bool Rename(const std::string& from, const std::string& to);
// Gives `to` the permission bits of `from`.
bool CopyPermissions(const std::string& from, const std::string& to);
// The owner, group and permission bits of a file, its links followed; unknown without one.
FileRights RightsOf(const std::string& path);

// The file a path stands for once its symbolic links are followed (a link to a name that
// does not exist yet gives that name); a path that is no link is itself. Writing a new
// version of the file goes there, so the links stay. Links are followed only as the
// system's protection of links would (see RefusedLink): the walk stops at the first one it
// would refuse.
std::string FollowLinks(const std::string& path);
// The first link on the way of a path that the system's protection of links refuses to
// follow: in a directory that everyone may write and that has the sticky bit, a link whose
// owner is neither the user nor the directory's owner. Empty when there is none.
std::string RefusedLink(const std::string& path);
// Puts `from` in the place of `to` in one step, replacing the file of that name: no moment
// without a file under `to`. Unlike Rename, the name may exist.
bool ReplaceFile(const std::string& from, const std::string& to);
// Whether new files can be made in a directory; false with LastError() set.
bool CanCreateIn(const std::string& directory);
// Whether a file named prefix, a random part and suffix could be made in the directory,
// false with LastError() as the create would fail. Where the file system makes files
// without a name, one is made and dropped, so that nothing can be left even when the
// program is killed meanwhile; elsewhere a file of such a name is made and removed at once.
bool CanCreateUniqueIn(const std::string& directory, const std::string& prefix, const std::string& suffix);
// Has the system write out to the disk what it holds of a file, or of a directory's list of
// names (where a rename is kept). False with LastError() when the disk reports a failure.
bool SyncToDisk(const std::string& path);
// The names in a directory, without "." and ".."; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string& directory);

// The entries of a directory, without "." and "..", in the order the system gives them.
// A link counts as the file it leads to; a link to a directory is neither (Other), so that
// a walk through directories never follows one. False with LastError() when the directory
// cannot be read.
enum class EntryKind { File, Directory, Other };
struct DirectoryEntry {
  std::string name;
  EntryKind kind;
};
bool EntriesIn(const std::string& directory, std::vector<DirectoryEntry>& entries);

// What tells one version of a file from another without reading it: a file replaced by a
// rename, or written to, has another identity.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

// The directory part of a path ("." when it has none), its last name, and a path joined to
// a name.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace dos
