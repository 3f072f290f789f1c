// The DOS run-time's error numbers and their standard texts.
#pragma once

namespace dos {

// Number of entries in the run-time library's table of error texts.
inline constexpr int kErrorTextCount = 48;

inline constexpr int kErrorInvalidFunction = 1;
inline constexpr int kErrorNoSuchFile = 2;   // "No such file or directory"
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorPermissionDenied = 5;
inline constexpr int kErrorBadFileNumber = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorInvalidData = 13;
inline constexpr int kErrorInvalidArgument = 19;
inline constexpr int kErrorFileExists = 35;

// Failures the DOS table has no fitting text for: a full disk, a quota, a file size limit.
// Their numbers lie past the table and they carry the system's own text, so a full disk is
// never called "Invalid data".
inline constexpr int kErrorNoSpace = 100;
inline constexpr int kErrorQuotaExceeded = 101;
inline constexpr int kErrorFileTooLarge = 102;
// Another program holds the lock of the file's saves.
inline constexpr int kErrorBeingSaved = 103;

// The standard text of an error number, or nullptr when it lies outside the table (and is
// none of the system's own above). Numbers inside the table without a text give "".
const char* ErrorText(int number);

// The error number of the last failed file operation (the run-time's errno).
int LastError();
void SetLastError(int number);

// Maps a POSIX errno value to the DOS error number that stands for it.
int FromErrno(int posixError);

// Records errno as the last error and returns the DOS number.
int SetLastErrorFromErrno();

}  // namespace dos
