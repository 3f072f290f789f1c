// A program directory with password.dat in a chosen state, and the check of a dialog's reply.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "build_settings.h"
#include "core/password.h"
#include "tests/support/build_passwords.h"
#include "tests/support/temp_dir.h"

namespace test {

// The administrator's password of the tests.
inline constexpr char kSecret[] = "Secret1";

enum class FileState {
  Missing,
  Empty,
  Short,              // "ABC": fewer than 8 characters
  Installation,       // the code of the installation password: no password set up
  InstallationLower,  // the same in lower-case digits
  Secret,             // the code of kSecret
  SecretLower,        // the code of kSecret in lower-case digits
  SecretLineEnd,      // the code of kSecret and a line end: 9 bytes
  Directory,          // password.dat is a directory: it can be neither read nor written
};

inline std::string Code(const char* password) {
  std::string text = password;
  std::string code;
  MakePasswordCode(text, code);
  return code;
}

class PasswordDirectory : public ::testing::Test {
 protected:
  std::string PasswordPath() const { return dir_.Path("password.dat"); }
  const std::string& ProgramDirectory() const { return dir_.path(); }
  std::string FileBytes() const { return dir_.Read("password.dat"); }
  bool HasFile() const { return dir_.Has("password.dat"); }
  void WriteFile(const std::string& bytes) const { dir_.Write("password.dat", bytes); }

  void Prepare(FileState state) const {
    std::filesystem::remove_all(PasswordPath());
    switch (state) {
      case FileState::Missing: break;
      case FileState::Empty: WriteFile(""); break;
      case FileState::Short: WriteFile("ABC"); break;
      case FileState::Installation: WriteFile(Code(vigilor::build::kInstallationPassword)); break;
      case FileState::InstallationLower:
        WriteFile(Lower(Code(vigilor::build::kInstallationPassword)));
        break;
      case FileState::Secret: WriteFile(Code(kSecret)); break;
      case FileState::SecretLower: WriteFile(Lower(Code(kSecret))); break;
      case FileState::SecretLineEnd: WriteFile(Code(kSecret) + "\n"); break;
      case FileState::Directory: std::filesystem::create_directory(PasswordPath()); break;
    }
  }

  // The bytes of password.dat, or "<missing>" / "<directory>".
  std::string Snapshot() const {
    if (std::filesystem::is_directory(PasswordPath())) return "<directory>";
    return HasFile() ? FileBytes() : "<missing>";
  }

 private:
  TempDir dir_;
};

// What a dialog must do; "{path}" in the text stands for the path of password.dat.
struct ExpectedReply {
  PasswordVerdict verdict;
  BoxStyle style;
  std::string text;
  PasswordField focus = PasswordField::None;
  std::vector<PasswordField> emptied = {};
};

inline std::string WithPath(std::string text, const std::string& path) {
  auto at = text.find("{path}");
  if (at != std::string::npos) text.replace(at, 6, path);
  return text;
}

inline void ExpectReply(const PasswordReply& reply, const ExpectedReply& expected,
                        const std::string& path) {
  EXPECT_EQ(static_cast<int>(reply.verdict), static_cast<int>(expected.verdict)) << "verdict";
  EXPECT_EQ(static_cast<int>(reply.message.style), static_cast<int>(expected.style)) << "box style";
  EXPECT_EQ(reply.message.text, WithPath(expected.text, path));
  EXPECT_EQ(static_cast<int>(reply.focus), static_cast<int>(expected.focus)) << "focus";
  EXPECT_EQ(reply.emptied, expected.emptied) << "emptied fields";
}

}  // namespace test
