// password.dat as each administrator reads and writes it, and the three administrators'
// password and new-password dialogs: the order of their checks, their texts, the focus and
// the fields they empty.
#include <gtest/gtest.h>

#include "platform/dos/file.h"

#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include <string>
#include <vector>

#include "core/password.h"
#include "platform/dos/errors.h"
#include "tests/password/password_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/table_failure.h"
#include "tests/support/temp_dir.h"

namespace {

using test::ExpectedReply;
using test::FileState;
using test::kSecret;
using A = Administrator;
using F = PasswordField;
using FS = FileState;
using S = BoxStyle;
using V = PasswordVerdict;

// Runs the password store on a real password.dat in a temporary directory, mostly from tables
// whose rows name an administrator, a prepared file state and the expected outcome. Prepare resets
// the file, then the test goes through ReadPasswordFile and WritePasswordFile directly or through
// a TPasswordStore, and compares the result with the row. A Snapshot of the bytes taken before and
// after shows whether the file was touched. Where a table row breaks two rules at once, the reply
// reveals which check comes first. The expected texts are compared whole, because the
// administrators differ down to a final full stop.
const char* Name(Administrator administrator) {
  switch (administrator) {
    case A::GuardW: return "GUARDW";
    case A::GuardD: return "GUARDD";
    case A::Admin: return "ADMIN";
  }
  return "?";
}

class PasswordStore : public test::PasswordDirectory {};

// The same bytes can mean different things to the three administrators. The 9 bytes of
// SecretLineEnd are a set-up password to GUARDW, which takes the first line, and to GUARDD, which
// takes 8 characters, but a bad file to ADMIN, which refuses the extra byte. Short is the reverse
// for GUARDW: it accepts the 3 characters that the other two refuse.
TEST_F(PasswordStore, ReadsTheStateInEachAdministratorsWay) {
  using PS = PasswordState;
  // A row with style None expects a reading without a message, so its text is empty. In the other
  // rows {path} is replaced by the path of password.dat before the comparison.
  struct Case {
    A administrator;
    FS file;
    PS state;
    S style;
    std::string text;
  } cases[] = {
      {A::GuardW, FS::Missing, PS::NoPasswordFile, S::Error, "Cannot find file PASSWORD.DAT."},
      {A::GuardW, FS::Directory, PS::NoPasswordFile, S::Error, "Cannot find file PASSWORD.DAT."},
      {A::GuardW, FS::Empty, PS::BadPasswordFile, S::Error, "No password set up in file PASSWORD.DAT."},
      {A::GuardW, FS::Short, PS::SetUp, S::None, ""},  // GUARDW only needs a first line
      {A::GuardW, FS::Installation, PS::NotSetUp, S::None, ""},
      {A::GuardW, FS::InstallationLower, PS::NotSetUp, S::None, ""},
      {A::GuardW, FS::Secret, PS::SetUp, S::None, ""},
      {A::GuardW, FS::SecretLineEnd, PS::SetUp, S::None, ""},
      {A::GuardD, FS::Missing, PS::NoPasswordFile, S::SystemError, "Cannot open: {path}\n"},
      {A::GuardD, FS::Directory, PS::NoPasswordFile, S::SystemError, "Cannot open: {path}\n"},
      {A::GuardD, FS::Empty, PS::BadPasswordFile, S::Error, "Unexpected end of file in: {path}"},
      {A::GuardD, FS::Short, PS::BadPasswordFile, S::Error, "Unexpected end of file in: {path}"},
      {A::GuardD, FS::Installation, PS::NotSetUp, S::None, ""},
      {A::GuardD, FS::InstallationLower, PS::NotSetUp, S::None, ""},
      {A::GuardD, FS::SecretLower, PS::SetUp, S::None, ""},
      {A::GuardD, FS::SecretLineEnd, PS::SetUp, S::None, ""},  // exactly 8 characters are read
      {A::Admin, FS::Missing, PS::NoPasswordFile, S::Error,
       "Cannot find the PASSWORD.DAT file. Create a new password."},
      {A::Admin, FS::Empty, PS::BadPasswordFile, S::Error,
       "PASSWORD.DAT file format is invalid. Create a new password."},
      {A::Admin, FS::Short, PS::BadPasswordFile, S::Error,
       "PASSWORD.DAT file format is invalid. Create a new password."},
      {A::Admin, FS::SecretLineEnd, PS::BadPasswordFile, S::Error,
       "PASSWORD.DAT file format is invalid. Create a new password."},
      {A::Admin, FS::Installation, PS::NotSetUp, S::None, ""},
      {A::Admin, FS::InstallationLower, PS::NotSetUp, S::None, ""},
      {A::Admin, FS::SecretLower, PS::SetUp, S::None, ""},
  };
  for (const Case& c : cases) {
    // The difference of the addresses is the row's index, counted from 0, so a failure can be
    // found in the table: "GUARDD case 8" is the first GUARDD row, the one with the missing file.
    SCOPED_TRACE(std::string(Name(c.administrator)) + " case " + std::to_string(&c - cases));
    Prepare(c.file);
    PasswordReading reading = ReadPasswordFile(c.administrator, PasswordPath());
    EXPECT_EQ(reading.state, c.state);
    EXPECT_EQ(static_cast<int>(reading.failure.style), static_cast<int>(c.style));
    EXPECT_EQ(reading.failure.text, test::WithPath(c.text, PasswordPath()));
    // Only the sign of the system error number is checked. Missing and Directory share this branch
    // for GUARDD but fail for different reasons, so one fixed number would not suit both rows.
    if (reading.failure.style == S::SystemError) {
      EXPECT_GT(reading.failure.systemError, 0);
    }
    // A failing state must hand back no code. Otherwise the code is the file's first 8 bytes with
    // their letter case kept: SecretLineEnd loses its line end, SecretLower stays in lower-case
    // digits, and GUARDW's Short file gives "ABC", because substr takes no more than there is.
    std::string stored = IsFailing(c.state) ? std::string() : Snapshot().substr(0, 8);
    EXPECT_EQ(reading.storedCode, stored);
  }
}

// One GUARDD store lives through four file states, Missing, Secret, Installation and Secret again,
// because the test is about what the object remembers between calls. CodeRead must be false after
// the failed first reading, true after the good one, and false again once the file underneath has
// been replaced.
TEST_F(PasswordStore, GuardDReadsItsCodeAgainOnlyWhenPasswordDatChanged) {
  Prepare(FS::Missing);
  TPasswordStore guardd(A::GuardD, ProgramDirectory());
  TPasswordStore guardw(A::GuardW, ProgramDirectory());
  EXPECT_EQ(guardd.ReadPasswordState(), PasswordState::NoPasswordFile);
  EXPECT_FALSE(guardd.CodeRead());

  Prepare(FS::Secret);
  EXPECT_EQ(guardd.ReadPasswordState(), PasswordState::SetUp);
  EXPECT_EQ(guardd.StoredCode(), test::Code(kSecret));

  // GUARDD keeps its code while password.dat stays as it was read; a password.dat that
  // another program replaced is read again, so the old password stops working at once.
  EXPECT_TRUE(guardd.CodeRead());
  // The replacement is also a code of 8 bytes, so the size of the file alone cannot reveal the
  // change to CodeRead.
  Prepare(FS::Installation);
  EXPECT_FALSE(guardd.CodeRead());
  EXPECT_EQ(guardd.ReadPasswordState(), PasswordState::NotSetUp);
  EXPECT_EQ(guardw.ReadPasswordState(), PasswordState::NotSetUp);
  // No ReadPasswordState follows this change, so VerifyPassword has to notice it by itself. With
  // the installation code still held from the last reading, kSecret would be refused here.
  Prepare(FS::Secret);
  EXPECT_EQ(guardd.VerifyPassword(kSecret).verdict, V::Accepted);
  EXPECT_EQ(guardd.VerifyPassword("other").verdict, V::Stay);
}

// The file starts with 9 bytes, one more than the code. A write that overwrote the old bytes
// without cutting the file would leave "0123ABCD" and a line end, and the comparison of the whole
// file would catch it.
TEST_F(PasswordStore, WritesExactlyTheEightCharactersOfTheCode) {
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    SCOPED_TRACE(Name(administrator));
    Prepare(FS::SecretLineEnd);
    PasswordMessage failure;
    ASSERT_TRUE(WritePasswordFile(administrator, PasswordPath(), "0123ABCD", failure));
    EXPECT_EQ(Snapshot(), "0123ABCD");
    // A successful write must leave the failure message unset, since a caller may use Shown to
    // decide whether a box appears.
    EXPECT_FALSE(failure.Shown());
  }
}

// A directory under the name password.dat stops the write whatever rights the tests run with,
// where permission bits would not hold back a privileged user. GUARDW and ADMIN use the same
// sentence, but only GUARDW ends it with a full stop.
TEST_F(PasswordStore, ReportsAPasswordFileThatCannotBeWrittenInEachAdministratorsWords) {
  struct Case {
    A administrator;
    S style;
    std::string text;
  } cases[] = {
      {A::GuardW, S::Error, "Settings cannot be saved - please check your harddrive."},
      {A::GuardD, S::SystemError, "Cannot open: {path}\n"},
      {A::Admin, S::Error, "Settings cannot be saved - please check your harddrive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.administrator));
    Prepare(FS::Directory);
    PasswordMessage failure;
    EXPECT_FALSE(WritePasswordFile(c.administrator, PasswordPath(), "0123ABCD", failure));
    EXPECT_EQ(static_cast<int>(failure.style), static_cast<int>(c.style));
    EXPECT_EQ(failure.text, test::WithPath(c.text, PasswordPath()));
    // The failed write must not have removed the directory or put a file in its place.
    EXPECT_EQ(Snapshot(), "<directory>");
  }
}

// A full disk shows when the code is written out: the DOS administrator says so with its
// write message, and every administrator keeps the old code.
TEST_F(PasswordStore, AFailedWriteKeepsTheOldCode) {
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    SCOPED_TRACE(Name(administrator));
    Prepare(FS::SecretLineEnd);
    const std::string before = Snapshot();
    // GUARDD is expected to report the writing here, not the opening as it does for a directory,
    // because with a size limit the failure comes only when bytes are written. The other two use
    // one text for both failures.
    std::string expected = administrator == A::GuardD ? "Error writing: " + PasswordPath() + "\n"
                           : administrator == A::GuardW
                               ? "Settings cannot be saved - please check your harddrive."
                               : "Settings cannot be saved - please check your harddrive";
    // The limit of 0 bytes takes the place of a full disk. The two conditions are folded into the
    // lambda's result, so reported is 1 only if the write failed and also gave the expected text.
    int reported = test::RunWithFileSizeLimit(0, [&] {
      PasswordMessage failure;
      bool written = WritePasswordFile(administrator, PasswordPath(), "0123ABCD", failure);
      return !written && failure.text == expected;
    });
    EXPECT_EQ(reported, 1);
    // The old content must survive byte for byte, including the line end that SecretLineEnd adds
    // after the code. A write that shortened the file before failing would show up here.
    EXPECT_EQ(Snapshot(), before);
    // The distance from the first directory entry to the end iterator is the number of entries.
    // Exactly 1 is wanted, password.dat itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(PasswordPath()).parent_path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file is left
  }
}

// password.dat reached through a link is replaced where the link leads; the link stays.
TEST_F(PasswordStore, APasswordFileBehindALinkIsWrittenWhereTheLinkLeads) {
  // The target lies in another directory and under another name, so a new file put beside the
  // link, or in place of it, cannot pass for a file written at the target.
  test::TempDir elsewhere;
  const std::string target = elsewhere.Write("codes", "OLDCODE1");
  ::chmod(target.c_str(), 0640);
  // create_symlink throws if the name is already taken, so the path is cleared first. Removing a
  // path that does not exist is no error.
  std::filesystem::remove(PasswordPath());
  std::filesystem::create_symlink(target, PasswordPath());
  PasswordMessage failure;
  ASSERT_TRUE(WritePasswordFile(A::GuardD, PasswordPath(), "0123ABCD", failure));
  EXPECT_TRUE(std::filesystem::is_symlink(PasswordPath()));
  EXPECT_EQ(elsewhere.Read("codes"), "0123ABCD");
  // The mode 0640 was set on the target before the write and must still be there after it. A file
  // created anew would get its mode from the process's mask instead, for example 0644 under a mask
  // of 022. The mask with perms::all leaves only the read, write and execute bits in the
  // comparison.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

// GUARDW turns a missing or empty file into the new-password dialog without a word, while GUARDD
// and ADMIN show the reading failure and open no dialog. For a readable file the state decides:
// NotSetUp leads to the new-password dialog and SetUp to the password dialog.
TEST_F(PasswordStore, SaveOpensThePasswordOrTheNewPasswordDialogByTheState) {
  using D = PasswordDialog;
  struct Case {
    A administrator;
    FS file;
    D dialog;
    std::string text;  // the reading failure shown instead of a dialog
  } cases[] = {
      {A::GuardW, FS::Missing, D::NewPassword, ""},
      {A::GuardW, FS::Empty, D::NewPassword, ""},
      {A::GuardW, FS::Installation, D::NewPassword, ""},
      {A::GuardW, FS::Secret, D::Password, ""},
      {A::GuardW, FS::SecretLineEnd, D::Password, ""},
      {A::GuardD, FS::Missing, D::None, "Cannot open: {path}\n"},
      {A::GuardD, FS::Short, D::None, "Unexpected end of file in: {path}"},
      {A::GuardD, FS::InstallationLower, D::NewPassword, ""},
      {A::GuardD, FS::Secret, D::Password, ""},
      {A::Admin, FS::Missing, D::None, "Cannot find the PASSWORD.DAT file. Create a new password."},
      {A::Admin, FS::SecretLineEnd, D::None, "PASSWORD.DAT file format is invalid. Create a new password."},
      {A::Admin, FS::Installation, D::NewPassword, ""},
      {A::Admin, FS::SecretLower, D::Password, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.administrator)) + " case " + std::to_string(&c - cases));
    Prepare(c.file);
    // A new store for each row keeps a code read in one row from influencing the next.
    TPasswordStore store(c.administrator, ProgramDirectory());
    PasswordStepStart start = store.BeginSavePasswordStep();
    EXPECT_EQ(start.dialog, c.dialog);
    EXPECT_EQ(start.message.text, test::WithPath(c.text, PasswordPath()));
  }
}

// BeginNewPassword is more lenient than BeginSavePasswordStep: for a missing file the Save step
// gives GUARDD no dialog, but here the dialog opens. A file that opens but is too short still
// blocks it, since that is a failure of the content and not of the opening.
TEST_F(PasswordStore, GuardDOpensTheNewPasswordDialogOnlyAfterAGoodReading) {
  struct Case {
    FS file;
    PasswordDialog dialog;
  } cases[] = {
      {FS::Missing, PasswordDialog::NewPassword},    // the master old password can create it
      {FS::Directory, PasswordDialog::NewPassword},  // cannot be opened for reading and writing
      {FS::Short, PasswordDialog::None},
      {FS::Secret, PasswordDialog::NewPassword},
  };
  for (const Case& c : cases) {
    Prepare(c.file);
    TPasswordStore store(A::GuardD, ProgramDirectory());
    // The number printed on a failure is the position in FileState counted from 0, so 2 stands for
    // Short.
    EXPECT_EQ(store.BeginNewPassword().dialog, c.dialog) << static_cast<int>(c.file);
  }
  // The same short file that stops GUARDD does not stop GUARDW.
  Prepare(FS::Short);
  EXPECT_EQ(TPasswordStore(A::GuardW, ProgramDirectory()).BeginNewPassword().dialog,
            PasswordDialog::NewPassword);
}

// The expected code is not part of a row, because the test derives it from the verdict and from
// the bytes of the prepared file.
struct VerifyCase {
  A administrator;
  FS file;
  std::string typed;
  ExpectedReply reply;
};

// The blank rows show that an empty entry is refused before the password is compared. ADMIN
// refuses the installation password in its exact letters as invalid even when password.dat holds
// its code, while the same password in lower case gets through to the message that a new password
// is needed. A reading failure ends ADMIN's dialog with Abandoned, whereas GUARDW's stays open.
TEST_F(PasswordStore, VerifiesATypedPasswordInEachAdministratorsOrder) {
  const VerifyCase cases[] = {
      {A::GuardW, FS::Secret, "   ", {V::Stay, S::Error, "A password needs to be specified.", F::Password}},
      {A::GuardW, FS::Missing, "x", {V::Stay, S::Error, "Cannot find file PASSWORD.DAT.", F::Password}},
      {A::GuardW, FS::Empty, "x", {V::Stay, S::Error, "No password set up in file PASSWORD.DAT.", F::Password}},
      {A::GuardW, FS::Secret, "wrong", {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::GuardW, FS::Secret, "  SECRET1 ", {V::Accepted, S::None, ""}},
      {A::GuardW, FS::SecretLower, "secret1", {V::Accepted, S::None, ""}},
      {A::GuardD, FS::Secret, "", {V::Stay, S::Error, "Please enter your password.", F::Password, {F::Password}}},
      {A::GuardD, FS::Secret, "wrong", {V::Stay, S::Error, "Invalid password.", F::Password, {F::Password}}},
      {A::GuardD, FS::Secret, " secret1", {V::Accepted, S::None, ""}},
      // GUARDD's password dialog compares the codes as texts, letter case counting.
      {A::GuardD, FS::SecretLower, "secret1", {V::Stay, S::Error, "Invalid password.", F::Password, {F::Password}}},
      {A::Admin, FS::Secret, " ", {V::Stay, S::Error, "The password needs to be specified", F::Password}},
      {A::Admin, FS::Secret, vigilor::build::kInstallationPassword, {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::Admin, FS::Installation, vigilor::build::kInstallationPassword,
       {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::Admin, FS::Secret, vigilor::build::kMasterOldPassword, {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::Admin, FS::Missing, "x", {V::Abandoned, S::Error, "Cannot find the PASSWORD.DAT file. Create a new password."}},
      {A::Admin, FS::SecretLineEnd, kSecret,
       {V::Abandoned, S::Error, "PASSWORD.DAT file format is invalid. Create a new password."}},
      {A::Admin, FS::Installation, test::Lower(vigilor::build::kInstallationPassword),
       {V::Stay, S::Error, "A new password has to be specified", F::Password}},
      {A::Admin, FS::Secret, "wrong", {V::Stay, S::Error, "Invalid password", F::Password}},
      {A::Admin, FS::SecretLower, "SECRET1", {V::Accepted, S::None, ""}},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(std::string(Name(c.administrator)) + " case " + std::to_string(&c - cases));
    Prepare(c.file);
    std::string before = Snapshot();
    TPasswordStore store(c.administrator, ProgramDirectory());
    // The Save step comes first, as it does before a password dialog opens, and its result is not
    // needed. GUARDD may thus verify with a code it already holds.
    store.BeginSavePasswordStep();
    PasswordReply reply = store.VerifyPassword(c.typed);
    test::ExpectReply(reply, c.reply, PasswordPath());
    // An accepted reply carries the code as the file holds it, not one worked out from the typed
    // text: GUARDW's row with SecretLower expects lower-case digits. A refused password must hand
    // out no code.
    EXPECT_EQ(reply.code, c.reply.verdict == V::Accepted ? before.substr(0, 8) : "");
    EXPECT_EQ(Snapshot(), before);
  }
}

// The three texts are the dialog's fields in order: the old password, the new one and its
// repetition. They are passed on untrimmed, because dealing with the blanks belongs to what is
// tested.
struct ChangeCase {
  A administrator;
  FS file;
  std::string oldPassword, newPassword, again;
  ExpectedReply reply;
};

// The three success texts differ only slightly: GUARDD speaks of administrative profiles where the
// others say master profiles, and ADMIN leaves out the final full stop. They must not be merged
// into one constant.
const char kGuardWSaved[] =
    "New password was saved and will be used in all the master profiles created from now on.";
const char kGuardDSaved[] =
    "New password was saved and will be used in all administrative profiles created from now on.";
const char kAdminSaved[] =
    "New password was saved and will be used in all the master profiles created from now on";

// The rows with two mistakes fix the order of the checks. With a wrong old password and unequal
// new ones, GUARDW complains about the old password, GUARDD and ADMIN about the new ones. When
// ADMIN also finds the installation password as the new one, it reports that before the mismatch.
TEST_F(PasswordStore, SetsANewPasswordInEachAdministratorsOrder) {
  const std::string master = vigilor::build::kMasterOldPassword;
  const std::string installation = vigilor::build::kInstallationPassword;
  // The lower-case spelling separates the administrators: GUARDW and GUARDD accept it as the
  // master old password, but ADMIN compares exact letters, goes on to read password.dat and
  // reports the missing file.
  const std::string masterLower = test::Lower(master);
  const std::string installationLower = test::Lower(installation);
  // The master old password lets a dialog get past a missing file, which is how a first
  // password.dat is created. With Directory it also passes, so the failure reported is that of the
  // write or the opening. GUARDD still refuses a Short file, master old password or not.
  const ChangeCase cases[] = {
      // GUARDW: codes compared, so letter case never counts.
      {A::GuardW, FS::Secret, " ", "n", "n", {V::Stay, S::Error, "The old password has to be specified.", F::OldPassword}},
      {A::GuardW, FS::Secret, "o", "", "n", {V::Stay, S::Error, "A new password has to be specified.", F::NewPassword}},
      {A::GuardW, FS::Secret, "o", "n", "  ",
       {V::Stay, S::Error, "The new password needs to be entered again.", F::NewPasswordAgain}},
      {A::GuardW, FS::Missing, "secret1", "Fresh", "Fresh", {V::Stay, S::Error, "Cannot find file PASSWORD.DAT.", F::OldPassword}},
      {A::GuardW, FS::Empty, "secret1", "Fresh", "Fresh",
       {V::Stay, S::Error, "No password set up in file PASSWORD.DAT.", F::OldPassword}},
      {A::GuardW, FS::Secret, "wrong", "Fresh", "other", {V::Stay, S::Error, "Invalid old password.", F::OldPassword}},
      {A::GuardW, FS::Secret, "secret1", "Fresh", "other",
       {V::Stay, S::Error, "The entries for the new password do not match.", F::NewPassword}},
      {A::GuardW, FS::Secret, "secret1", installationLower, installation,
       {V::Stay, S::Error, "Cannot use the installation password as your password.", F::NewPassword}},
      {A::GuardW, FS::Missing, masterLower, "Fresh", " FRESH ", {V::Accepted, S::Information, kGuardWSaved}},
      {A::GuardW, FS::Installation, installation, "Fresh", "fresh", {V::Accepted, S::Information, kGuardWSaved}},
      {A::GuardW, FS::SecretLower, " SECRET1", "Fresh", "Fresh", {V::Accepted, S::Information, kGuardWSaved}},
      {A::GuardW, FS::Directory, master, "Fresh", "Fresh",
       {V::Stay, S::Error, "Settings cannot be saved - please check your harddrive.", F::OldPassword}},
      // GUARDD: texts compared ignoring case; refused fields are emptied.
      {A::GuardD, FS::Secret, "", "n", "n",
       {V::Stay, S::Error, "Please enter your old password.", F::OldPassword, {F::OldPassword}}},
      {A::GuardD, FS::Secret, "o", " ", "n",
       {V::Stay, S::Error, "Please enter your new password.", F::NewPassword, {F::NewPassword}}},
      {A::GuardD, FS::Secret, "o", "n", "",
       {V::Stay, S::Error, "Please enter your new password again for verification.", F::NewPasswordAgain,
        {F::NewPasswordAgain}}},
      {A::GuardD, FS::Secret, "wrong", "Fresh", "other",
       {V::Stay, S::Error, "New passwords don't match.", F::NewPassword, {F::NewPassword, F::NewPasswordAgain}}},
      {A::GuardD, FS::Secret, "wrong", "Fresh", "FRESH",
       {V::Stay, S::Error, "Old password is invalid.", F::OldPassword, {F::OldPassword}}},
      {A::GuardD, FS::Missing, "wrong", "Fresh", "fresh",
       {V::Stay, S::Error, "Cannot find: {path}", F::OldPassword, {F::OldPassword}}},
      {A::GuardD, FS::Secret, "secret1", test::MixedCase(installation), installationLower,
       {V::Stay, S::Error, "You cannot use the installation password as your new password.", F::NewPassword,
        {F::NewPassword, F::NewPasswordAgain}}},
      {A::GuardD, FS::Short, master, "Fresh", "Fresh", {V::Stay, S::Error, "Unexpected end of file in: {path}"}},
      {A::GuardD, FS::Missing, masterLower, "Fresh", "fresh", {V::Accepted, S::Information, kGuardDSaved}},
      {A::GuardD, FS::SecretLower, "Secret1", "Fresh", "Fresh", {V::Accepted, S::Information, kGuardDSaved}},
      {A::GuardD, FS::Directory, master, "Fresh", "Fresh", {V::Stay, S::SystemError, "Cannot open: {path}\n"}},
      // ADMIN: texts compared exactly, letter case counting.
      {A::Admin, FS::Secret, " ", "n", "n", {V::Stay, S::Error, "The old password has to be specified", F::OldPassword}},
      {A::Admin, FS::Secret, "o", "", "n", {V::Stay, S::Error, "A new password has to be specified", F::NewPassword}},
      {A::Admin, FS::Secret, "o", "n", "",
       {V::Stay, S::Error, "The new password needs to be entered again", F::NewPasswordAgain}},
      {A::Admin, FS::Secret, "wrong", installation, "other",
       {V::Stay, S::Error, "You cannot use the installation password as your password.", F::NewPassword}},
      {A::Admin, FS::Secret, "wrong", "Fresh", "fresh",
       {V::Stay, S::Error, "The entries for the new password do not match", F::NewPasswordAgain}},
      {A::Admin, FS::Missing, masterLower, "Fresh", "Fresh",
       {V::Stay, S::Error, "Cannot find the PASSWORD.DAT file. Create a new password."}},
      {A::Admin, FS::SecretLineEnd, kSecret, "Fresh", "Fresh",
       {V::Stay, S::Error, "PASSWORD.DAT file format is invalid. Create a new password."}},
      {A::Admin, FS::Secret, "wrong", "Fresh", "Fresh", {V::Stay, S::Error, "Invalid old password", F::OldPassword}},
      {A::Admin, FS::Missing, master, "Fresh", "Fresh", {V::Accepted, S::PlainMessage, kAdminSaved}},
      {A::Admin, FS::SecretLower, "SECRET1", "Fresh", "Fresh", {V::Accepted, S::PlainMessage, kAdminSaved}},
      // The installation password in other letters is a new password to ADMIN.
      {A::Admin, FS::Installation, installation, installationLower, installationLower,
       {V::Accepted, S::PlainMessage, kAdminSaved}},
      {A::Admin, FS::Directory, master, "Fresh", "Fresh",
       {V::Stay, S::Error, "Settings cannot be saved - please check your harddrive", F::OldPassword}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(std::string(Name(c.administrator)) + " case " + std::to_string(&c - cases));
    Prepare(c.file);
    const std::string before = Snapshot();
    // The store is new for each row, so its last new password starts out empty and a value left by
    // an earlier row cannot hide a mistake.
    TPasswordStore store(c.administrator, ProgramDirectory());
    PasswordReply reply = store.ChangePassword(c.oldPassword, c.newPassword, c.again);
    test::ExpectReply(reply, c.reply, PasswordPath());
    if (c.reply.verdict == V::Accepted) {
      // Blanks around the entry do not belong to the password, so the expected code is made from
      // the trimmed text.
      std::string trimmed = c.newPassword;
      TrimBlanks(trimmed);
      const std::string code = test::Code(trimmed.c_str());
      EXPECT_EQ(Snapshot(), code);
      EXPECT_EQ(reply.code, code);
      EXPECT_EQ(store.StoredCode(), code);
      // The first entry is the one kept, with its letters as typed: the GUARDW row that repeats
      // the password as " FRESH " still expects "Fresh".
      EXPECT_EQ(store.LastNewPassword(), trimmed);
    } else {
      EXPECT_EQ(Snapshot(), before) << "a refused new password leaves password.dat alone";
      EXPECT_EQ(store.LastNewPassword(), "");
      // Only inequality is asked for, because the store may hold the old code or none, depending
      // on how far the checks got before the refusal. It must not hold the code of the refused
      // password, or a later verification could accept it.
      EXPECT_NE(store.StoredCode(), test::Code(c.newPassword.c_str()));
    }
  }
}

// The file is missing at first, so the master old password is what opens the way. The same store
// is then used on, which shows that the change reaches its own later steps: Save asks for a
// password instead of a new one, kSecret is refused and "Fresh" is accepted.
TEST_F(PasswordStore, ANewPasswordIsTheOneTheNextVerificationWants) {
  for (A administrator : {A::GuardW, A::GuardD, A::Admin}) {
    SCOPED_TRACE(Name(administrator));
    Prepare(FS::Missing);
    TPasswordStore store(administrator, ProgramDirectory());
    ASSERT_EQ(store.ChangePassword(vigilor::build::kMasterOldPassword, "Fresh", "Fresh").verdict, V::Accepted);
    EXPECT_EQ(store.BeginSavePasswordStep().dialog, PasswordDialog::Password);
    EXPECT_EQ(store.VerifyPassword(kSecret).verdict, V::Stay);
    PasswordReply reply = store.VerifyPassword("Fresh");
    EXPECT_EQ(reply.verdict, V::Accepted);
    EXPECT_EQ(reply.code, test::Code("Fresh"));
  }
}

TEST_F(PasswordStore, WithoutACrcTableEachAdministratorDoesWhatItsPartSays) {
  Prepare(FS::Secret);
  TPasswordStore guardw(A::GuardW, ProgramDirectory());
  TPasswordStore guardd(A::GuardD, ProgramDirectory());
  TPasswordStore admin(A::Admin, ProgramDirectory());
  ASSERT_EQ(guardd.ReadPasswordState(), PasswordState::SetUp);
  const std::string stored = Snapshot();
  // This must come after Prepare and the first reading: Prepare needs a working MakePasswordCode
  // to write the code of kSecret, and GUARDD should already hold a good code, so that its failures
  // below come from coding the typed password.
  test::CrcTablesFail noTable;
  // GUARDW: nothing matches.
  test::ExpectReply(guardw.VerifyPassword(kSecret), {V::Stay, S::Error, "Invalid password", F::Password},
                    PasswordPath());
  // GUARDD: the program's out-of-memory handling.
  EXPECT_EQ(guardd.VerifyPassword(kSecret).verdict, V::OutOfMemory);
  EXPECT_EQ(guardd.ChangePassword(kSecret, "Fresh", "Fresh").verdict, V::OutOfMemory);
  // ADMIN: its out-of-memory box, and the dialog stays.
  const ExpectedReply outOfMemory = {V::Stay, S::ErrorInformationIcon,
                                     "Settings cannot be saved - you are out of memory", F::Password};
  test::ExpectReply(admin.VerifyPassword(kSecret), outOfMemory, PasswordPath());
  // ADMIN's box is the same in both dialogs; only the field that gets the focus differs.
  ExpectedReply onNew = outOfMemory;
  onNew.focus = F::NewPassword;
  test::ExpectReply(admin.ChangePassword(vigilor::build::kMasterOldPassword, "Fresh", "Fresh"), onNew,
                    PasswordPath());
  // Neither of the two attempts to change the password may have written a code that could not be
  // worked out.
  EXPECT_EQ(Snapshot(), stored);
}

}  // namespace
