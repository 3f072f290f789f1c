/*
 * Turns an outcome of opening or saving a profile into the message that one of the three
 * administrators shows. A public function builds the row of three wordings for the outcome, and
 * Pick takes the administrator's column from it. The strings are literals and no state is kept, so
 * a returned pointer stays valid for the whole run. Some wordings are printf-style templates,
 * which the caller has to fill in.
 */
#include "core/outcomes.h"

namespace {

// The rows below are filled by position, so the order of these members decides who gets which
// wording. Swapping two of them would still compile and would exchange the messages.
struct Texts {
  const char* guardw;
  const char* guardd;
  const char* admin;
};

// The row may be a temporary: what is returned points to a literal, not into the row.
const char* Pick(const Texts& texts, Administrator administrator) {
  switch (administrator) {
    case Administrator::GuardW: return texts.guardw;
    case Administrator::GuardD: return texts.guardd;
    case Administrator::Admin: return texts.admin;
  }
  // Reached only by a value outside the enumeration. With no default above, a compiler that checks
  // enum switches can report an administrator without a case.
  return nullptr;
}

Texts OpenTexts(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::NoName:
      return {"A filename has to be specified.", "Please enter a file name.",
              "A filename has to be specified"};
    case OpenOutcome::BlankInName: return {nullptr, "Blanks are illegal in file names.", nullptr};
    case OpenOutcome::NoDrive: return {"Full path needs to be specified.", nullptr, nullptr};
    // Only GUARDD's wording has a place for the path; the other two are complete as they stand.
    case OpenOutcome::BadPath:
      return {"An invalid filename was specified.", "%s is an invalid path.",
              "An invalid path was specified"};
    case OpenOutcome::AccessDenied: return {nullptr, "Access denied", nullptr};
    case OpenOutcome::CannotRead: return {nullptr, nullptr, "Invalid file specification"};
    case OpenOutcome::NotAProfile:
      return {"File is not a valid profile.", "File format is invalid.",
              "File is not a valid profile"};
    // The limits are spelled out in the wording, so these three strings must be changed by hand
    // whenever the limits that the readers apply change.
    case OpenOutcome::TooLarge:
      return {"File is too large for a profile (more than 32,767 records or 16 MiB).",
              "File is too large for a profile (more than 32,767 records or 16 MiB).",
              "File is too large for a profile (more than 32,767 records or 16 MiB)"};
    case OpenOutcome::StampMismatch:
      return {"The profile has been modified and can no longer be used by Vigilor.  Save the "
              "profile again to make it valid.",
              "The profile has been modified and can no longer be used by Vigilor. Save the "
              "profile again to make it valid.",
              "The profile has been modified with and can no longer be used by Vigilor. Save "
              "the profile again to make it valid."};

    // Takes the outcomes that open a dialog, and Cancelled. An outcome added to the enumeration
    // also lands here without a warning and shows nothing until it gets a row.
    default: return {nullptr, nullptr, nullptr};
  }
}

// Each outcome has its own case, even the one without any text, so a forgotten one can be noticed
// at compile time. The number of %s can differ within a row: Busy has one for GUARDD and none for
// the others.
Texts SaveTexts(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::ValueRefused:  // %s: the key of the refused value
      return {"Settings cannot be saved - the value of %s contains a line feed, carriage return, "
              "NUL or Ctrl+Z character.",
              "Settings cannot be saved - the value of %s contains a line feed, carriage return, "
              "NUL or Ctrl+Z character.",
              "Settings cannot be saved - the value of %s contains a line feed, carriage return, "
              "NUL or Ctrl+Z character"};
    case SaveOutcome::PasswordNotConfirmed:
      return {"Current settings could not be saved.", nullptr, nullptr};
    case SaveOutcome::Busy:
      return {"Settings cannot be saved - the profile is being saved by another program. Try "
              "again later.",
              "%s is being saved by another program. Settings not saved; try again later.",
              "Settings cannot be saved - the profile is being saved by another program. Try "
              "again later"};
    // Both %s are filled in order, the lock file first and then the reason; a new wording must
    // keep that order in all three columns.
    case SaveOutcome::LockRefused:
      return {"Settings cannot be saved - the lock file %s cannot be used: %s.",
              "Cannot use the lock file %s: %s. Settings not saved.",
              "Settings cannot be saved - the lock file %s cannot be used: %s"};
    case SaveOutcome::DirectoryNotWritable:
      return {"Settings cannot be saved - the directory %s cannot be written: %s.",
              "Cannot write to directory %s: %s. Settings not saved.",
              "Settings cannot be saved - the directory %s cannot be written: %s"};
    case SaveOutcome::LinkRefused:
      return {"Settings cannot be saved - %s is another user's link in a directory that everyone may write, "
              "and is not followed.",
              "%s is another user's link in a directory that everyone may write; it is not followed. Settings "
              "not saved.",
              "Settings cannot be saved - %s is another user's link in a directory that everyone may write, "
              "and is not followed"};
    case SaveOutcome::OverwriteDeclined: return {nullptr, nullptr, nullptr};
    // This row does not tell a file that could not be created from a failed write.
    // WriteProfileFile reports the former separately in its result, and kAdminCannotCreateText
    // words it.
    case SaveOutcome::WriteFailed:
      return {"Settings cannot be saved - please check your harddrive.", nullptr,
              "Current settings could not be saved"};
    // A failed stamp writes nothing: GUARDD says so instead of calling the untouched
    // profile unusable.
    case SaveOutcome::StampOutOfMemory:
      return {"Settings cannot be saved - you are out of memory.",
              "Cannot set the CRC check sum. Settings not saved; %s is as it was.",
              "Settings cannot be saved - you are out of memory"};
    // GUARDW's wording equals that of WriteFailed and GUARDD's that of StampOutOfMemory, so the
    // outcome cannot be told from the text.
    case SaveOutcome::StampFailed:
      return {"Settings cannot be saved - please check your harddrive.",
              "Cannot set the CRC check sum. Settings not saved; %s is as it was.",
              "Settings cannot be saved - please check your harddrive"};
    case SaveOutcome::Saved:
      return {"Current settings saved.", "Current settings saved.", "Current settings saved"};
    // IsSaved counts this as a success, so each wording says first that the settings are saved and
    // then adds the doubt.
    case SaveOutcome::SavedUnconfirmed:
      return {"Current settings saved, but the system could not confirm that they are on the disk.",
              "Current settings saved, but the system could not confirm that %s is on the disk.",
              "Current settings saved, but the system could not confirm that they are on the disk"};
  }
  return {nullptr, nullptr, nullptr};
}

}  // namespace

// Test for nullptr before formatting. BadPath, for example, gives GuardD "%s is an invalid path.",
// while AccessDenied gives GuardW nullptr.
const char* OpenOutcomeText(Administrator administrator, OpenOutcome outcome) {
  return Pick(OpenTexts(outcome), administrator);
}

const char* SaveOutcomeText(Administrator administrator, SaveOutcome outcome) {
  return Pick(SaveTexts(outcome), administrator);
}

// Has a text for each of the three administrators, but only GUARDD's names the profile through %s.
const char* OverwriteQuestionText(Administrator administrator) {
  return Pick({"The profile has been changed and saved by another program since you opened it. "
               "Overwrite those changes?",
               "%s was saved by another program since you opened it. Overwrite those changes?",
               "The profile has been changed and saved by another program since it was opened. "
               "Overwrite those changes?"},
              administrator);
}
