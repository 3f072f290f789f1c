// Each administrator's text for each outcome of Open and Save, written out as the programs
// show them (nullptr where an administrator has no text of its own for the outcome).
#include <gtest/gtest.h>

#include <string>

#include "core/outcomes.h"
#include "tests/support/printers.h"

namespace {

// One expected text for each administrator. A nullptr means the text function has to return null
// itself; an empty string would fail.
struct Texts {
  const char* guardw;
  const char* guardd;
  const char* admin;
};

// Checks one outcome against all three administrators. Outcome is deduced from the function passed
// in, so OpenOutcomeText and SaveOutcomeText share this helper.
template <typename Outcome>
void ExpectTexts(const char* (*textOf)(Administrator, Outcome), Outcome outcome, const Texts& texts) {
  // Pairs each administrator with its field by name, so the order of the enumerators does not
  // matter here.
  const struct {
    Administrator who;
    const char* text;
  } each[] = {{Administrator::GuardW, texts.guardw}, {Administrator::GuardD, texts.guardd},
              {Administrator::Admin, texts.admin}};
  for (const auto& e : each) {
    // The checks below sit on the same lines for each administrator; the trace adds the
    // enumerator's number to tell failures apart.
    SCOPED_TRACE(static_cast<int>(e.who));
    const char* shown = textOf(e.who, outcome);
    if (!e.text) {
      // The streamed value is evaluated only when the check fails, and shown is not null then.
      EXPECT_EQ(shown, nullptr) << shown;
    } else {
      // Must be an ASSERT: building a std::string from null is undefined. It leaves this helper
      // only, so the caller still goes on to its next outcome.
      ASSERT_NE(shown, nullptr);
      // Compares characters, not pointers, so even a doubled space or a final period counts.
      EXPECT_EQ(std::string(shown), e.text);
    }
  }
}

// The texts are compared before any file name is filled in, so "%s" stands in the expected text as
// it is.
TEST(OutcomeTexts, OpenOutcomes) {
  const struct {
    OpenOutcome outcome;
    Texts texts;
  } cases[] = {
      {OpenOutcome::NoName,
       {"A filename has to be specified.", "Please enter a file name.", "A filename has to be specified"}},
      {OpenOutcome::BlankInName, {nullptr, "Blanks are illegal in file names.", nullptr}},
      {OpenOutcome::NoDrive, {"Full path needs to be specified.", nullptr, nullptr}},
      {OpenOutcome::BadPath,
       {"An invalid filename was specified.", "%s is an invalid path.", "An invalid path was specified"}},
      {OpenOutcome::AccessDenied, {nullptr, "Access denied", nullptr}},
      {OpenOutcome::CannotRead, {nullptr, nullptr, "Invalid file specification"}},
      {OpenOutcome::NotAProfile,
       {"File is not a valid profile.", "File format is invalid.", "File is not a valid profile"}},
      {OpenOutcome::StampMismatch,
       {"The profile has been modified and can no longer be used by Vigilor.  Save the profile "
        "again to make it valid.",
        "The profile has been modified and can no longer be used by Vigilor. Save the profile "
        "again to make it valid.",
        "The profile has been modified with and can no longer be used by Vigilor. Save the "
        "profile again to make it valid."}},
      // The outcomes that open a dialog, and a cancelled kind question, show nothing.
      {OpenOutcome::NewMaster, {nullptr, nullptr, nullptr}},
      {OpenOutcome::OpenedUser, {nullptr, nullptr, nullptr}},
      {OpenOutcome::Cancelled, {nullptr, nullptr, nullptr}},
  };
  // Only outcomes with a row above are checked; a new outcome needs its own row.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    ExpectTexts(OpenOutcomeText, c.outcome, c.texts);
  }
}

// GuardD has one text for both stamp failures, while GuardW and Admin tell lack of memory from a
// disk error. GuardW in turn words StampFailed exactly like WriteFailed.
TEST(OutcomeTexts, SaveOutcomes) {
  const struct {
    SaveOutcome outcome;
    Texts texts;
  } cases[] = {
      {SaveOutcome::PasswordNotConfirmed, {"Current settings could not be saved.", nullptr, nullptr}},
      {SaveOutcome::WriteFailed,
       {"Settings cannot be saved - please check your harddrive.", nullptr, "Current settings could not be saved"}},
      {SaveOutcome::StampOutOfMemory,
       {"Settings cannot be saved - you are out of memory.", "Cannot set the CRC check sum. Settings not saved; %s is as it was.",
        "Settings cannot be saved - you are out of memory"}},
      {SaveOutcome::StampFailed,
       {"Settings cannot be saved - please check your harddrive.", "Cannot set the CRC check sum. Settings not saved; %s is as it was.",
        "Settings cannot be saved - please check your harddrive"}},
      {SaveOutcome::Saved, {"Current settings saved.", "Current settings saved.", "Current settings saved"}},
      {SaveOutcome::Busy,
       {"Settings cannot be saved - the profile is being saved by another program. Try again later.",
        "%s is being saved by another program. Settings not saved; try again later.",
        "Settings cannot be saved - the profile is being saved by another program. Try again later"}},
      {SaveOutcome::OverwriteDeclined, {nullptr, nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    ExpectTexts(SaveOutcomeText, c.outcome, c.texts);
  }
  // This text is a constant of its own and not the answer to an outcome, so the table cannot cover
  // it.
  EXPECT_STREQ(kAdminCannotCreateText, "Current settings file could not be opened");
  EXPECT_STREQ(OverwriteQuestionText(Administrator::GuardD),
               "%s was saved by another program since you opened it. Overwrite those changes?");
}

}  // namespace
