/*
 * Turns the numeric status of a stamp check into words, failure reasons, JSON and run totals. Two
 * statuses, valid and modified, are results of a finished check; any other value is treated as an
 * error throughout, so the words, the JSON and the counts agree. StampCounts collects one status
 * per file and derives the summary and exit status from its totals.
 */
#include "tools/vigprof/stamp_words.h"

#include "core/crc_stamp.h"
#include "platform/dos/file.h"

namespace {

constexpr int kExitModified = 1;
constexpr int kExitFailed = 2;

const char* CheckFailureText(int status) {
  switch (status) {
    case kStampBufferTooSmall: return "work buffer too small";
    case kStampCannotOpen: return "cannot open the file";
    case kStampReadFailed: return "cannot read the file";
    case kStampNoMarker: return "no CRCVMARK seal in the file";
    case kStampNoTable: return "no memory for the CRC table";
    case kStampNoBuffer: return "no memory for the work buffer";
    default: return "unexpected status";
  }
}

// Why a name that is there could not be opened: the check takes only plain files, and
// refuses the others at once.
const char* RefusalReason(const std::string& file, int status) {
  // Only a failed open is explained by what the name stands for; other failures skip these file
  // system queries.
  if (status != kStampCannotOpen) return "";
  if (dos::IsDirectory(file)) return ": a directory, not a profile";
  if (dos::IsPipeOrDevice(file)) return ": a pipe or a device, not a profile";
  return "";
}

}  // namespace

const char* StampWord(int status) {
  return status == kStampDone ? "valid" : status == kStampModified ? "modified" : "error";
}

std::string StampFailureText(const std::string& file, int status) {
  return std::string(CheckFailureText(status)) + RefusalReason(file, status);
}

Json StampJson(const std::string& file, int status) {
  Json object = {{"file", file}, {"stamp", StampWord(status)}};
  if (status != kStampDone && status != kStampModified) {
    object["error"] = status;
    object["reason"] = StampFailureText(file, status);
  }
  return object;
}

void StampCounts::Add(int status) {
  // Counts calls, one per file. A caller may add unreadable directories straight to errors, so the
  // three results can add up to more than files.
  ++files;
  if (status == kStampDone) ++valid;
  else if (status == kStampModified) ++modified;
  else ++errors;
}

std::string StampCounts::Text() const {
  return std::to_string(files) + " files: " + std::to_string(valid) + " valid, " + std::to_string(modified) +
         " modified, " + std::to_string(errors) + " errors";
}

Json StampCounts::ToJson() const {
  return {{"files", files}, {"valid", valid}, {"modified", modified}, {"errors", errors}};
}

int StampCounts::ExitStatus() const {
  // Errors outrank modifications: five modified files and one error give 2, not 1.
  if (errors > 0) return kExitFailed;
  return modified > 0 ? kExitModified : 0;
}
