// Modal message boxes: a text, a caption, one icon and one button, or the two buttons of a
// question (Yes, the default, and No, which Escape chooses).
#pragma once

#include <string>

#include <QMessageBox>

#include "platform/gui/engine.h"
#include "platform/gui/sink.h"

namespace gui {

enum class BoxIcon { None, Stop, Exclamation, Information, Question };
enum class BoxButton { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class MessageBox : public QMessageBox, public SinkHolder, public OwnedModal {
 public:
  MessageBox(QWidget* owner, const std::string& text, const std::string& caption, BoxIcon icon,
             BoxButton button);

  // The text as the program gave it (what is shown may carry break opportunities too).
  const QString& Text() const { return text_; }
  BoxIcon Icon() const { return icon_; }
  BoxButton Button() const { return button_; }
  // Chooses the box's default button (Yes in a question), as a click on it does; or the
  // button given, when the box has it.
  void Answer();
  bool Answer(BoxButton which);
  BoxButton Chosen() const { return chosen_; }

  // A box that comes to a user who did not ask for it (an alert of a program sitting as an
  // icon) is put above every window and asks for attention, but does not take the keyboard
  // from the window the user is typing in: it has it once the user turns to it (a click, the
  // window manager's switch). Keys typed meanwhile go where they were going.
  void ComeUnasked();
  bool Unasked() const { return unasked_; }
  // Shows the box and waits until it is answered, as exec does for a modal box.
  void RunUnasked();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void WidenForCaption();
  void TurnTo();

  QString text_;
  bool unasked_ = false;
  bool attentionAsked_ = false;
  BoxIcon icon_;
  BoxButton button_;
  QAbstractButton* theButton_ = nullptr;
  bool widened_ = false;
  QAbstractButton* noButton_ = nullptr;  // a question's second button
  BoxButton chosen_;
};

// Shows the box modally on the owner (nullptr: on the whole application) and returns the
// button that ended it; Escape chooses the one button too, or No in a question (button Yes).
// An unasked box comes as ComeUnasked says.
BoxButton ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         BoxIcon icon, BoxButton button = BoxButton::Ok, bool unasked = false);

}  // namespace gui
