/*
 * Translates POSIX errno values into DOS error numbers, keeps the latest one for the whole process
 * and supplies the text for a number. A failed system call leaves errno, SetLastErrorFromErrno
 * maps it through FromErrno and stores the result, and LastError hands it back for ErrorText to
 * put into words.
 */
#include "platform/dos/errors.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace dos {
namespace {

// The index is the error number, so the empty strings hold places: the ten after 22 put "Math
// argument" at 33.
const char* const kErrorTexts[kErrorTextCount] = {
    "Error 0",
    "Invalid function number",
    "No such file or directory",
    "Path not found",
    "Too many open files",
    "Permission denied",
    "Bad file number",
    "Memory arena trashed",
    "Not enough memory",
    "Invalid memory block address",
    "Invalid environment",
    "Invalid format",
    "Invalid access code",
    "Invalid data",
    "",
    "No such device",
    "Attempted to remove current directory",
    "Not same device",
    "No more files",
    "Invalid argument",
    "Arg list too big",
    "Exec format error",
    "Cross-device link",
    "", "", "", "", "", "", "", "", "", "",
    "Math argument",
    "Result too large",
    "File already exists",
    "Possible deadlock",
    "", "", "", "", "", "", "", "", "", "", "",
};

// Set by whichever thread failed last (a file read by several threads at once).
std::atomic<int> lastError{0};

}  // namespace

const char* ErrorText(int number) {
  switch (number) {
    // These numbers start at 100, past the 48 table entries, so they must be matched before the
    // range check turns them into nullptr.
    case kErrorNoSpace: return std::strerror(ENOSPC);
    case kErrorQuotaExceeded: return std::strerror(EDQUOT);
    case kErrorFileTooLarge: return std::strerror(EFBIG);
    case kErrorBeingSaved: return "Being saved by another program";
    default: break;
  }
  if (number < 0 || number >= kErrorTextCount) return nullptr;
  return kErrorTexts[number];
}

int LastError() { return lastError; }

void SetLastError(int number) { lastError = number; }

int FromErrno(int posixError) {
  switch (posixError) {
    case 0: return 0;
    case ENOENT: return kErrorNoSuchFile;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kErrorPermissionDenied;
    case EBADF: return kErrorBadFileNumber;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENODEV:
    // Bare numbers here are indexes into kErrorTexts: 15 reads "No such device".
    case ENXIO: return 15;
    case EXDEV: return 22;
    case E2BIG: return 20;
    case ENOEXEC: return 21;
    case EDOM: return 33;
    case ERANGE: return 34;
    case EEXIST: return kErrorFileExists;
    case EDEADLK: return 36;
    case EINVAL: return kErrorInvalidArgument;
    // A full disk has no text in the DOS table that fits: the system's own is used.
    case ENOSPC: return kErrorNoSpace;
    case EDQUOT: return kErrorQuotaExceeded;
    case EFBIG: return kErrorFileTooLarge;
    // A failing disk: the run-time reported it as invalid data.
    case EIO: return kErrorInvalidData;
    // An unlisted errno still becomes a nonzero number, so a failure cannot look like the 0 of
    // success.
    default: return kErrorInvalidFunction;
  }
}

// Call it straight after the failing call, before another one can change errno.
int SetLastErrorFromErrno() {
  const int number = FromErrno(errno);
  lastError = number;
  // The local number is returned because another thread may have overwritten lastError since the
  // store.
  return number;
}

}  // namespace dos
