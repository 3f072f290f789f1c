#include "core/outcomes.h"

namespace {

struct Texts {
  const char* guardw;
  const char* guardd;
  const char* admin;
};

const char* Pick(const Texts& texts, Administrator administrator) {
  switch (administrator) {
    case Administrator::GuardW: return texts.guardw;
    case Administrator::GuardD: return texts.guardd;
    case Administrator::Admin: return texts.admin;
  }
  return nullptr;
}

Texts OpenTexts(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::NoName:
      return {"A filename has to be specified.", "Please enter a file name.",
              "A filename has to be specified"};
    case OpenOutcome::BlankInName: return {nullptr, "Blanks are illegal in file names.", nullptr};
    case OpenOutcome::NoDrive: return {"Full path needs to be specified.", nullptr, nullptr};
    case OpenOutcome::BadPath:
      return {"An invalid filename was specified.", "%s is an invalid path.",
              "An invalid path was specified"};
    case OpenOutcome::AccessDenied: return {nullptr, "Access denied", nullptr};
    case OpenOutcome::CannotRead: return {nullptr, nullptr, "Invalid file specification"};
    case OpenOutcome::NotAProfile:
      return {"File is not a valid profile.", "File format is invalid.",
              "File is not a valid profile"};
    case OpenOutcome::StampMismatch:
      return {"The profile has been modified and can no longer be used by Vigilor.  Save the "
              "profile again to make it valid.",
              "The profile has been modified and can no longer be used by Vigilor. Save the "
              "profile again to make it valid.",
              "The profile has been modified with and can no longer be used by Vigilor. Save "
              "the profile again to make it valid."};
    default: return {nullptr, nullptr, nullptr};
  }
}

Texts SaveTexts(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::ValueRefused:
      return {"Settings cannot be saved - a value contains a line feed, carriage return, NUL "
              "or Ctrl+Z character.",
              "Settings cannot be saved - a value contains a line feed, carriage return, NUL "
              "or Ctrl+Z character.",
              "Settings cannot be saved - a value contains a line feed, carriage return, NUL "
              "or Ctrl+Z character"};
    case SaveOutcome::PasswordNotConfirmed:
      return {"Current settings could not be saved.", nullptr, nullptr};
    case SaveOutcome::WriteFailed:
      return {"Settings cannot be saved - please check your harddrive.", nullptr,
              "Current settings could not be saved"};
    case SaveOutcome::StampOutOfMemory:
      return {"Settings cannot be saved - you are out of memory.",
              "Cannot set the CRC check sum. %s may be unusable.",
              "Settings cannot be saved - you are out of memory"};
    case SaveOutcome::StampFailed:
      return {"Settings cannot be saved - please check your harddrive.",
              "Cannot set the CRC check sum. %s may be unusable.",
              "Settings cannot be saved - please check your harddrive"};
    case SaveOutcome::Saved:
      return {"Current settings saved.", "Current settings saved.", "Current settings saved"};
  }
  return {nullptr, nullptr, nullptr};
}

}  // namespace

const char* OpenOutcomeText(Administrator administrator, OpenOutcome outcome) {
  return Pick(OpenTexts(outcome), administrator);
}

const char* SaveOutcomeText(Administrator administrator, SaveOutcome outcome) {
  return Pick(SaveTexts(outcome), administrator);
}
