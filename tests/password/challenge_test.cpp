// The determine-password dialogs of the three administrators: the checks before a challenge
// is shown, the hand-over to the new-password flow, and the challenge itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "build_settings.h"
#include "core/challenge.h"
#include "tests/password/password_fixture.h"
#include "tests/support/table_failure.h"

namespace {

using test::ExpectedReply;
using test::kSecret;
using A = Administrator;
using F = PasswordField;
using FS = test::FileState;
using S = BoxStyle;
using V = PasswordVerdict;

// Drives the determine-password dialog for each of the three administrators against a password
// file put in a chosen state. BeginDeterminePassword opens the dialog and ConfirmChallenge judges
// what was typed; when that calls for a new password first, the store's new-password steps run and
// ResumeChallenge finishes the attempt. The replies are compared whole: verdict, message, focus,
// emptied fields and challenge. The challenge comes from the input alone, so ChallengeOf can work
// out the expected one without a store.
const char kInput[] = "2024/03/07";

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value; on failure the
// test goes on with whatever challenge was made.
std::string ChallengeOf(const char* input) {
  std::string challenge;
  EXPECT_EQ(MakeChallenge(input, challenge), kCodeOk);
  return challenge;
}

class Determine : public test::PasswordDirectory {
 protected:
  // Opens the dialog as the flow does, then presses OK.
  PasswordReply Confirm(TPasswordStore& store, const std::string& input, const std::string& password) {
    // The opening step comes first because it can already fail for GuardD, which reads the
    // password file there. A wrong dialog is noted, but the confirmation still runs.
    EXPECT_EQ(BeginDeterminePassword(store).dialog, PasswordDialog::DeterminePassword);
    return ConfirmChallenge(store, input, password);
  }
};

TEST(MakeChallenge, IgnoresSurroundingBlanksAndLetterCase) {
  EXPECT_EQ(ChallengeOf("  2024/03/07 "), ChallengeOf(kInput));
  EXPECT_EQ(ChallengeOf("abc"), ChallengeOf("ABC"));
  EXPECT_NE(ChallengeOf("2024/03/08"), ChallengeOf(kInput));
}

// One row of the table: the state of password.dat before the dialog opens, the two typed fields,
// and the reply expected. The expected challenge is not part of it, as it follows from the
// verdict.
struct ConfirmCase {
  A administrator;
  FS file;
  std::string input, password;
  ExpectedReply reply;
};

TEST_F(Determine, ChecksInputPasswordAndAdministratorInEachAdministratorsOrder) {
  const std::string installation = vigilor::build::kInstallationPassword;
  // Rows with two things wrong fix the order of the checks. In the first, input and password are
  // both blank and the input is reported. With the installation state and the password "anything",
  // GuardW asks for a new password, while GuardD calls a wrong password invalid. Admin reports a
  // missing file where GuardW starts the new-password flow.
  const ConfirmCase cases[] = {
      {A::GuardW, FS::Secret, "  ", "", {V::Stay, S::Error, "An input string needs to be specified", F::Input}},
      {A::GuardW, FS::Secret, kInput, " ", {V::Stay, S::Error, "The password has to be specified.", F::Password}},
      {A::GuardW, FS::Secret, kInput, "wrong", {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::GuardW, FS::Secret, kInput, "SECRET1", {V::Accepted, S::None, ""}},
      {A::GuardW, FS::SecretLower, kInput, "secret1", {V::Accepted, S::None, ""}},
      // Without a usable password.dat, whatever was typed, a password is set up first.
      {A::GuardW, FS::Installation, kInput, "anything",
       {V::NewPasswordFirst, S::Information, "A new password has to be specified."}},
      {A::GuardW, FS::Missing, kInput, "anything",
       {V::NewPasswordFirst, S::Information, "A new password has to be specified."}},
      {A::GuardW, FS::Empty, kInput, "anything",
       {V::NewPasswordFirst, S::Information, "A new password has to be specified."}},
      {A::GuardD, FS::Secret, "", "x", {V::Stay, S::Error, "Please enter your input.", F::Input}},
      {A::GuardD, FS::Secret, kInput, "  ",
       {V::Stay, S::Error, "Please enter your password.", F::Password, {F::Password, F::Challenge}}},
      {A::GuardD, FS::Secret, kInput, "wrong",
       {V::Stay, S::Error, "Password is invalid.", F::Password, {F::Password, F::Challenge}}},
      {A::GuardD, FS::SecretLower, kInput, "Secret1", {V::Accepted, S::None, ""}},
      // Only the installation password itself leads GUARDD to the new-password flow.
      {A::GuardD, FS::Installation, kInput, test::Lower(installation),
       {V::NewPasswordFirst, S::Information, "A new password has to be specified."}},
      {A::GuardD, FS::Installation, kInput, "other",
       {V::Stay, S::Error, "Password is invalid.", F::Password, {F::Password, F::Challenge}}},
      {A::Admin, FS::Secret, " ", "x",
       {V::Stay, S::ErrorInformationIcon, "An input string needs to be specified", F::Input}},
      {A::Admin, FS::Secret, kInput, "",
       {V::Stay, S::ErrorInformationIcon, "The password needs to be specified", F::Password}},
      {A::Admin, FS::Missing, kInput, "x",
       {V::Stay, S::Error, "Cannot find the PASSWORD.DAT file. Create a new password.", F::Password}},
      {A::Admin, FS::SecretLineEnd, kInput, kSecret,
       {V::Stay, S::Error, "PASSWORD.DAT file format is invalid. Create a new password.", F::Password}},
      {A::Admin, FS::Installation, kInput, "anything",
       {V::NewPasswordFirst, S::ErrorInformationIcon, "A new password has to be specified"}},
      {A::Admin, FS::Secret, kInput, "wrong", {V::Stay, S::Error, "An invalid password was specified", F::Password}},
      {A::Admin, FS::SecretLower, kInput, " Secret1 ", {V::Accepted, S::None, ""}},
  };
  for (const ConfirmCase& c : cases) {
    // The distance from the start of the array is the row number, which names the failing row in
    // the output.
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    // The file is written before the store is made, and each row gets a new store, so nothing
    // carries over from the row before.
    Prepare(c.file);
    TPasswordStore store(c.administrator, ProgramDirectory());
    PasswordReply reply = Confirm(store, c.input, c.password);
    test::ExpectReply(reply, c.reply, PasswordPath());
    // A challenge may appear only with an accepted password; with every other verdict the field
    // must be empty, or the check would give away its result.
    bool shown = c.reply.verdict == V::Accepted;
    EXPECT_EQ(reply.challenge, shown ? ChallengeOf(kInput) : "");
    // Only GuardD moves the focus back, by three steps, and only once the challenge is shown.
    EXPECT_EQ(reply.focusStepsBack, shown && c.administrator == A::GuardD ? 3 : 0);
    // The password text is filled in only after the new-password flow, which ends in
    // ResumeChallenge and not here.
    EXPECT_FALSE(reply.passwordText.has_value());
  }
}

TEST_F(Determine, GuardDOpensNoDialogWhenItCannotReadThePasswordFile) {
  Prepare(FS::Short);
  TPasswordStore guardd(A::GuardD, ProgramDirectory());
  PasswordStepStart start = BeginDeterminePassword(guardd);
  EXPECT_EQ(start.dialog, PasswordDialog::None);
  EXPECT_EQ(start.message.text, "Unexpected end of file in: " + PasswordPath());
  // The same short file does not keep the other two from opening their dialog.
  for (A other : {A::GuardW, A::Admin}) {
    TPasswordStore store(other, ProgramDirectory());
    EXPECT_EQ(BeginDeterminePassword(store).dialog, PasswordDialog::DeterminePassword);
  }
}

// With no password set up, OK asks for a new password first; once one is saved the challenge
// is shown and the password field shows what each administrator shows.
TEST_F(Determine, ShowsTheChallengeOnlyAfterANewPasswordIsSaved) {
  const std::string installation = vigilor::build::kInstallationPassword;
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    SCOPED_TRACE(static_cast<int>(administrator));
    Prepare(FS::Installation);
    TPasswordStore store(administrator, ProgramDirectory());
    // The installation password is typed because GuardD accepts nothing else as the way into the
    // new-password flow; the other two would take any text.
    PasswordReply first = Confirm(store, kInput, installation);
    ASSERT_EQ(first.verdict, V::NewPasswordFirst);
    EXPECT_EQ(first.challenge, "");

    // The new-password flow cancelled: the attempt ends at the password field.
    test::ExpectReply(ResumeChallenge(store, kInput, false), {V::Stay, S::None, "", F::Password}, PasswordPath());

    ASSERT_EQ(store.BeginNewPassword().dialog, PasswordDialog::NewPassword);
    // The new password and its repetition differ only in surrounding blanks, which do not count,
    // so they agree.
    ASSERT_EQ(store.ChangePassword(installation, " Fresh ", "Fresh").verdict, V::Accepted);
    // The password is not typed or checked again: the true says that a new one was saved. The
    // leading blank of the input does not change the challenge.
    PasswordReply shown = ResumeChallenge(store, " 2024/03/07", true);
    EXPECT_EQ(shown.verdict, V::Accepted);
    EXPECT_EQ(shown.challenge, ChallengeOf(kInput));
    EXPECT_FALSE(shown.message.Shown());
    // GuardW clears the password field, while the other two put the new password there without the
    // blanks it was typed with.
    if (administrator == A::GuardW) {
      EXPECT_EQ(shown.emptied, std::vector<F>{F::Password});
      EXPECT_FALSE(shown.passwordText.has_value());
    } else {
      EXPECT_EQ(shown.passwordText.value_or("<none>"), "Fresh");
      EXPECT_TRUE(shown.emptied.empty());
    }
    // The saved password now works through the normal path as well, in lower case too.
    EXPECT_EQ(Confirm(store, kInput, "fresh").verdict, V::Accepted);
  }
}

TEST_F(Determine, TheChallengeDependsOnlyOnTheInput) {
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    Prepare(FS::Secret);
    // One store serves the whole sequence, so the last confirmations also show that it goes by the
    // new password and not by one it read earlier.
    TPasswordStore store(administrator, ProgramDirectory());
    PasswordReply before = Confirm(store, kInput, kSecret);
    ASSERT_EQ(store.ChangePassword(kSecret, "Fresh", "Fresh").verdict, V::Accepted);
    PasswordReply after = Confirm(store, kInput, "Fresh");
    EXPECT_EQ(Confirm(store, kInput, kSecret).verdict, V::Stay) << "the old password no longer opens the way";
    // Both attempts must have been accepted before the challenges are compared; two refused ones
    // would both be empty and so equal.
    ASSERT_EQ(before.verdict, V::Accepted);
    ASSERT_EQ(after.verdict, V::Accepted);
    EXPECT_EQ(before.challenge, after.challenge);
  }
}

// The challenge of one input under the default seed, worked out apart from this code from
// the definition of the CRC: the same in each administrator, whatever the password.
TEST_F(Determine, KnownChallengeOfTheDefaultSeed) {
  // The seed enters into every CRC, so the fixed values hold for this seed alone. The skip leaves
  // the test at once, and a build with another seed is not reported as failing.
  if (std::string_view(vigilor::build::kCrcSeed) != "ABCDEFGH") {
    GTEST_SKIP() << "the challenge was worked out apart from the code for the seed ABCDEFGH alone (the CRC "
                    "tests check it with that seed under every build)";
  }
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    SCOPED_TRACE(static_cast<int>(administrator));
    Prepare(FS::Secret);
    TPasswordStore store(administrator, ProgramDirectory());
    PasswordReply reply = Confirm(store, " 2024/03/07 ", kSecret);
    ASSERT_EQ(reply.verdict, V::Accepted);
    EXPECT_EQ(reply.challenge, "E55AFCA2");
    // The input is upper-cased first, so this is the value for ABC.
    EXPECT_EQ(Confirm(store, "abc", kSecret).challenge, "B8FE1622");
  }
}

// The CRC table is built once per code: GUARDW and ADMIN build the installation password's,
// then the typed password's, then the input's.
TEST_F(Determine, WithoutACrcTableForTheInputEachAdministratorDoesWhatItsPartSays) {
  Prepare(FS::Secret);
  TPasswordStore guardw(A::GuardW, ProgramDirectory());
  TPasswordStore guardd(A::GuardD, ProgramDirectory());
  TPasswordStore admin(A::Admin, ProgramDirectory());
  // GuardD opens its dialog before any failure is set up, while tables can still be built.
  ASSERT_EQ(BeginDeterminePassword(guardd).dialog, PasswordDialog::DeterminePassword);
  {
    // The argument lets two tables through, so the password is checked as usual and only the table
    // for the input is lacking. The failure lasts as long as this object, hence the separate
    // blocks.
    test::CrcTablesFail third(2);
    PasswordReply reply = ConfirmChallenge(guardw, kInput, kSecret);
    EXPECT_EQ(reply.verdict, V::Accepted);
    // GuardW accepts all the same and shows the zeros that stand for a code without a table.
    EXPECT_EQ(reply.challenge, "00000000");
  }
  {
    test::CrcTablesFail third(2);
    // Admin stays in the dialog instead, empties the challenge field and sends the focus to the
    // input, the field whose table could not be built.
    test::ExpectReply(ConfirmChallenge(admin, kInput, kSecret),
                      {V::Stay, S::ErrorInformationIcon, "Settings cannot be saved - you are out of memory", F::Input,
                       {F::Challenge}},
                      PasswordPath());
  }
  {
    // Without an argument the very first table fails, so the check stops at the password: GuardD
    // ends with its out-of-memory verdict, and Admin puts the focus on the password and leaves the
    // challenge field alone.
    test::CrcTablesFail none;
    EXPECT_EQ(ConfirmChallenge(guardd, kInput, kSecret).verdict, V::OutOfMemory);
    test::ExpectReply(ConfirmChallenge(admin, kInput, kSecret),
                      {V::Stay, S::ErrorInformationIcon, "Settings cannot be saved - you are out of memory",
                       F::Password},
                      PasswordPath());
  }
}

}  // namespace
