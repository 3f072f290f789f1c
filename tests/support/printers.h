// How the tests print the core's named outcomes and choices in a failure: by their names,
// not as the bytes of an object.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "core/crc.h"
#include "core/outcomes.h"
#include "core/stamp_marker.h"
#include "platform/dos/file_lock.h"

inline const char* Name(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::NoName: return "NoName";
    case OpenOutcome::BlankInName: return "BlankInName";
    case OpenOutcome::NoDrive: return "NoDrive";
    case OpenOutcome::BadPath: return "BadPath";
    case OpenOutcome::AccessDenied: return "AccessDenied";
    case OpenOutcome::CannotRead: return "CannotRead";
    case OpenOutcome::NotAProfile: return "NotAProfile";
    case OpenOutcome::TooLarge: return "TooLarge";
    case OpenOutcome::StampMismatch: return "StampMismatch";
    case OpenOutcome::NewMaster: return "NewMaster";
    case OpenOutcome::NewUser: return "NewUser";
    case OpenOutcome::OpenedMaster: return "OpenedMaster";
    case OpenOutcome::OpenedUser: return "OpenedUser";
    case OpenOutcome::Cancelled: return "Cancelled";
  }
  return "an OpenOutcome out of range";
}

inline const char* Name(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::ValueRefused: return "ValueRefused";
    case SaveOutcome::PasswordNotConfirmed: return "PasswordNotConfirmed";
    case SaveOutcome::Busy: return "Busy";
    case SaveOutcome::LockRefused: return "LockRefused";
    case SaveOutcome::DirectoryNotWritable: return "DirectoryNotWritable";
    case SaveOutcome::LinkRefused: return "LinkRefused";
    case SaveOutcome::OverwriteDeclined: return "OverwriteDeclined";
    case SaveOutcome::WriteFailed: return "WriteFailed";
    case SaveOutcome::StampOutOfMemory: return "StampOutOfMemory";
    case SaveOutcome::StampFailed: return "StampFailed";
    case SaveOutcome::Saved: return "Saved";
    case SaveOutcome::SavedUnconfirmed: return "SavedUnconfirmed";
  }
  return "a SaveOutcome out of range";
}

inline const char* Name(CrcFold fold) {
  switch (fold) {
    case CrcFold::Table: return "the table fold";
    case CrcFold::Pclmul: return "the 128-bit carry-less fold";
    case CrcFold::Vpclmul: return "the 256-bit carry-less fold";
    case CrcFold::Vpclmul512: return "the 512-bit carry-less fold";
  }
  return "a fold out of range";
}

inline const char* Name(MarkerSearch search) {
  switch (search) {
    case MarkerSearch::Bytewise: return "the bytewise search";
    case MarkerSearch::Sse2: return "the SSE2 search";
    case MarkerSearch::Avx2: return "the AVX2 search";
    case MarkerSearch::Avx512: return "the AVX-512 search";
  }
  return "a search out of range";
}

inline void PrintTo(OpenOutcome outcome, std::ostream* out) { *out << Name(outcome); }
inline void PrintTo(SaveOutcome outcome, std::ostream* out) { *out << Name(outcome); }

namespace dos {
inline void PrintTo(LockResult result, std::ostream* out) {
  switch (result) {
    case LockResult::Held: *out << "Held"; return;
    case LockResult::Busy: *out << "Busy"; return;
    case LockResult::Refused: *out << "Refused"; return;
  }
  *out << "a LockResult out of range";
}
}  // namespace dos

namespace test {

// Bytes as a C string literal would write them: the printable ones as they are, the others
// as \xNN, so that a case's input reads in the failure as it does in the table.
inline std::string Escaped(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      text += code;
    }
  }
  return text + "\"";
}

}  // namespace test
