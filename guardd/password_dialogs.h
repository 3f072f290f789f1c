// The administrator's password in the DOS administrator: the password dialog that guards
// every save, the new-password dialog and the determine-password dialog that answers a
// workstation's challenge. The rules and their order are the core's password store; these
// dialogs ask, show its replies and put the focus where it says.
#pragma once

#include <map>
#include <string>

#include "core/password.h"
#include "guardd/guard_dialog.h"
#include "platform/tv/controls.h"

namespace guardd {

inline constexpr int kPasswordLength = 256;

// An input line that shows one "*" for every character; its text stays as typed.
class TPasswordLine : public tv::TInputLine {
 public:
  explicit TPasswordLine(const tv::TRect& bounds);
  void draw() override;
};

// The challenge password: a field that looks like an input line without the focus and
// cannot be edited.
class TResultText : public tv::TStaticText {
 public:
  explicit TResultText(const tv::TRect& bounds);
  const tv::TPalette& getPalette() const override;
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
};

// What the three dialogs share: OK runs the check, and its reply is put into effect.
class TPasswordDialogBase : public TGuardDialog {
 public:
  void handleEvent(tv::TEvent& event) override;
  tv::TInputLine* Line(PasswordField field) const;

 protected:
  TPasswordDialogBase(int width, int height, const std::string& title, tv::ushort helpContext);
  virtual void Check() = 0;
  // Empties the reply's fields, shows its message, sets the password text and moves the
  // focus; out of memory ends the program.
  void Apply(const PasswordReply& reply);
  tv::TInputLine* AddLine(tv::TInputLine* line, PasswordField field, const tv::TRect& labelBounds,
                          const char* label);
  void AddButtons(int row, int width, int gap);

  std::map<PasswordField, tv::TInputLine*> lines_;
  TResultText* result_ = nullptr;
};

class TPasswordDialog : public TPasswordDialogBase {
 public:
  TPasswordDialog();
  bool verified = false;

 protected:
  void Check() override;
};

class TNewPasswordDialog : public TPasswordDialogBase {
 public:
  TNewPasswordDialog();
  bool saved = false;

 protected:
  void Check() override;
};

class TDeterminePasswordDialog : public TPasswordDialogBase {
 public:
  TDeterminePasswordDialog();
  const std::string& challenge() const { return result_->text(); }

 protected:
  void Check() override;
};

// A message of the password store in the program's boxes.
void ShowPasswordMessage(const PasswordMessage& message);

// The password check of Save settings, once the core has said which dialog it takes:
// true when verified (AD_PASSWORD_STRING of the profile store then holds the code).
bool RunPasswordDialog();
// Password, New... (also from a save and from the determine dialog): true when a new
// password was saved.
bool NewPasswordFlow();
// Password, Determine...
void DeterminePasswordFlow();

}  // namespace guardd
