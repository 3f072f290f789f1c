// The messages of the password and determine-password dialogs, byte for byte as each
// administrator shows them.
#pragma once

namespace password_texts {

namespace guardw {
// The three groups share most of their names but not their wording: an empty password reads
// differently in each one, so a text has to be taken from the namespace of its own administrator.
inline constexpr char kEmptyPassword[] = "A password needs to be specified.";
// A missing file and a file with no password in it have separate texts. Both name the file
// themselves, so no path is appended.
inline constexpr char kNoPasswordFile[] = "Cannot find file PASSWORD.DAT.";
inline constexpr char kEmptyPasswordFile[] = "No password set up in file PASSWORD.DAT.";
// There is no full stop here, although kInvalidOld below ends in one. The difference is part of
// the text and has to stay.
inline constexpr char kInvalidPassword[] = "Invalid password";
inline constexpr char kEmptyOld[] = "The old password has to be specified.";
inline constexpr char kEmptyNew[] = "A new password has to be specified.";
inline constexpr char kEmptyAgain[] = "The new password needs to be entered again.";
inline constexpr char kInvalidOld[] = "Invalid old password.";
inline constexpr char kNoMatch[] = "The entries for the new password do not match.";
inline constexpr char kInstallationRefused[] =
    "Cannot use the installation password as your password.";
inline constexpr char kCannotWrite[] = "Settings cannot be saved - please check your harddrive.";
inline constexpr char kSaved[] =
    "New password was saved and will be used in all the master profiles created from now on.";
inline constexpr char kEmptyInput[] = "An input string needs to be specified";
// This group words the challenge password's empty case, where the other two groups word an invalid
// one.
inline constexpr char kEmptyChallengePassword[] = "The password has to be specified.";
// The bytes equal those of kEmptyNew, but the constant is separate, so an edit to one leaves the
// other unchanged.
inline constexpr char kNewPasswordNeeded[] = "A new password has to be specified.";
}  // namespace guardw

namespace guardd {
inline constexpr char kEmptyPassword[] = "Please enter your password.";
inline constexpr char kInvalidPassword[] = "Invalid password.";
inline constexpr char kEmptyOld[] = "Please enter your old password.";
inline constexpr char kEmptyNew[] = "Please enter your new password.";
inline constexpr char kEmptyAgain[] = "Please enter your new password again for verification.";
inline constexpr char kNoMatch[] = "New passwords don't match.";
// The trailing blank belongs to the text: with the path appended directly, "Cannot find: " and
// "/a/password.dat" give "Cannot find: /a/password.dat".
inline constexpr char kCannotFind[] = "Cannot find: ";  // followed by the path
inline constexpr char kInvalidOld[] = "Old password is invalid.";
inline constexpr char kInstallationRefused[] =
    "You cannot use the installation password as your new password.";
// This text says "administrative profiles" where the other two groups say "master profiles".
inline constexpr char kSaved[] =
    "New password was saved and will be used in all administrative profiles created from now on.";
inline constexpr char kEmptyInput[] = "Please enter your input.";
inline constexpr char kChallengePasswordInvalid[] = "Password is invalid.";
// Unlike in guardw, this wording differs from the group's own kEmptyNew, so the two are not
// interchangeable.
inline constexpr char kNewPasswordNeeded[] = "A new password has to be specified.";
// The reader and writer of password.dat: each is followed by the path.
inline constexpr char kCannotOpen[] = "Cannot open: ";
inline constexpr char kErrorReading[] = "Error reading: ";
inline constexpr char kErrorWriting[] = "Error writing: ";
inline constexpr char kCannotClose[] = "Cannot close: ";
// A file that ends too early has its own text, apart from kErrorReading.
inline constexpr char kUnexpectedEnd[] = "Unexpected end of file in: ";
}  // namespace guardd

namespace admin {
inline constexpr char kEmptyPassword[] = "The password needs to be specified";
inline constexpr char kInvalidPassword[] = "Invalid password";
// A missing file and a malformed one are told apart, but both texts end by asking for a new
// password. They keep their full stops, which most texts of this group lack.
inline constexpr char kNoPasswordFile[] =
    "Cannot find the PASSWORD.DAT file. Create a new password.";
inline constexpr char kBadPasswordFile[] =
    "PASSWORD.DAT file format is invalid. Create a new password.";
inline constexpr char kNewPasswordNeeded[] = "A new password has to be specified";
// Only this group has a text for running out of memory.
inline constexpr char kOutOfMemory[] = "Settings cannot be saved - you are out of memory";
inline constexpr char kEmptyOld[] = "The old password has to be specified";
inline constexpr char kEmptyNew[] = "A new password has to be specified";
inline constexpr char kEmptyAgain[] = "The new password needs to be entered again";
inline constexpr char kInstallationRefused[] =
    "You cannot use the installation password as your password.";
inline constexpr char kNoMatch[] = "The entries for the new password do not match";
inline constexpr char kInvalidOld[] = "Invalid old password";
// The program has no message of its own for an unwritable password.dat; this is its text
// for a disk that cannot take a file.
inline constexpr char kCannotWrite[] = "Settings cannot be saved - please check your harddrive";
inline constexpr char kSaved[] =
    "New password was saved and will be used in all the master profiles created from now on";
// The text is the same, byte for byte, as the one in guardw, which has no full stop either.
inline constexpr char kEmptyInput[] = "An input string needs to be specified";
inline constexpr char kChallengePasswordInvalid[] = "An invalid password was specified";
}  // namespace admin

}  // namespace password_texts
