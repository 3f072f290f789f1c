// Dialogs for the workflow that answer from a script, as a user would type.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/profile_workflow.h"

namespace test {

struct TypedPasswords {
  std::string password;                  // the password dialog
  std::string oldPassword, newPassword;  // the new-password dialog (typed twice)
};

class FakeDialogs : public TWorkflowDialogs {
 public:
  explicit FakeDialogs(TPasswordStore& passwords) : passwords_(passwords) {}

  bool AskKind(ProfileKind& kind) override {
    ++kindQuestions;
    if (cancelKind) return false;
    kind = newKind;
    return true;
  }
  void ShowPasswordMessage(const PasswordMessage& message) override {
    messages.push_back(message.text);
  }
  // Each OK takes the next typed entry; the dialog is cancelled when none is left.
  bool RunPasswordDialog(PasswordDialog dialog, std::string& code) override {
    dialogs.push_back(dialog);
    while (!typed.empty()) {
      TypedPasswords entry = typed.front();
      typed.pop_front();
      PasswordReply reply =
          dialog == PasswordDialog::Password
              ? passwords_.VerifyPassword(entry.password)
              : passwords_.ChangePassword(entry.oldPassword, entry.newPassword, entry.newPassword);
      if (reply.message.Shown()) messages.push_back(reply.message.text);
      if (reply.verdict == PasswordVerdict::Accepted) {
        code = reply.code;
        if (onAccepted) onAccepted();
        return true;
      }
      if (reply.verdict != PasswordVerdict::Stay) return false;
    }
    return false;
  }

  // The question before overwriting another program's save: counted, answered by overwrite.
  bool ConfirmOverwrite() override {
    ++overwriteQuestions;
    return overwrite;
  }

  ProfileKind newKind = ProfileKind::Master;
  bool overwrite = false;
  int overwriteQuestions = 0;
  bool cancelKind = false;
  int kindQuestions = 0;
  std::deque<TypedPasswords> typed;
  std::vector<PasswordDialog> dialogs;
  std::vector<std::string> messages;
  std::function<void()> onAccepted;  // runs when the password step has succeeded

 private:
  TPasswordStore& passwords_;
};

}  // namespace test
