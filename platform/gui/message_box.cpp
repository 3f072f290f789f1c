#include "platform/gui/message_box.h"

#include <algorithm>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <QScreen>

#include "platform/gui/charset.h"
#include "platform/gui/engine.h"
#include "platform/gui/main_window.h"
#include "platform/gui/window_system.h"

namespace gui {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// A line feed and a carriage return next to it are one line break, as is either alone;
// the box would otherwise show the carriage return as a blank at the next line's start.
QString OneBreakPerLine(const QString& text) {
  QString out;
  for (int at = 0; at < text.size(); ++at) {
    QChar c = text[at];
    if (c != '\n' && c != '\r') {
      out += c;
      continue;
    }
    out += '\n';
    QChar partner = c == '\n' ? '\r' : '\n';
    if (at + 1 < text.size() && text[at + 1] == partner) ++at;
  }
  return out;
}

// A run with no place to break in it is cut off where the box meets the screen's edge;
// Windows breaks such a run where the line is full. A zero-width space after each of its
// characters lets the box do the same; shorter runs stay as they are.
constexpr int kLongestUnbrokenRun = 40;
constexpr QChar kBreakHere(0x200B);

QString BreakableText(const QString& text) {
  QString out;
  for (int at = 0; at < text.size();) {
    int end = at;
    while (end < text.size() && !text[end].isSpace()) ++end;
    bool isLong = end - at > kLongestUnbrokenRun;
    for (; at < end; ++at) {
      out += text[at];
      if (isLong) out += kBreakHere;
    }
    if (at < text.size()) out += text[at++];
  }
  return out;
}

// What a window manager's title bar gives besides the caption: the window's icon and
// buttons, margins. The caption is measured in a font larger than the boxes' own, since the
// title bar's font is the window manager's.
constexpr int kTitleBarRoom = 120;
constexpr int kTitleFontPoints = 11;

int CaptionWidth(const QString& caption) {
  QFont font = DialogFont();
  font.setPointSize(kTitleFontPoints);
  return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarRoom;
}

}  // namespace

MessageBox::MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                       BoxIcon icon, BoxButton button)
    : QMessageBox(owner), text_(ToUnicode(text)), icon_(icon), button_(button), chosen_(button) {
  setFont(DialogFont());
  setTextFormat(Qt::PlainText);  // texts carry file names and typed input, never markup
  setText(BreakableText(OneBreakPerLine(text_)));
  setWindowTitle(ToUnicode(caption));
  setIcon(QtIcon(icon));
  if (button == BoxButton::Yes || button == BoxButton::No) {
    theButton_ = addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    noButton_ = addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    setDefaultButton(static_cast<QPushButton*>(theButton_));
    setEscapeButton(noButton_);
    chosen_ = BoxButton::No;
    connect(this, &QMessageBox::buttonClicked, this,
            [this](QAbstractButton* clicked) { chosen_ = clicked == theButton_ ? BoxButton::Yes : BoxButton::No; });
  } else {
    bool ok = button == BoxButton::Ok;
    theButton_ = addButton(ok ? QStringLiteral("OK") : QStringLiteral("Cancel"),
                           ok ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    setDefaultButton(static_cast<QPushButton*>(theButton_));
    setEscapeButton(theButton_);
  }
  setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  // A dialog to the window manager with Move and Close alone (after the modality, for which
  // the box would make itself a sheet with every decoration).
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
}

void MessageBox::Answer() { theButton_->click(); }

bool MessageBox::Answer(BoxButton which) {
  if (which == BoxButton::No && noButton_) {
    noButton_->click();
    return true;
  }
  if (which != (noButton_ ? BoxButton::Yes : button_)) return false;
  theButton_->click();
  return true;
}

// The window manager is told that the box takes no focus: openbox hands the keyboard to a
// new box whatever Qt says of its activation. The user turns to it with a click on it (its
// button is pressed by one alone), after which it is a box like any other.
void MessageBox::ComeUnasked() {
  unasked_ = true;
  setWindowModality(Qt::NonModal);  // before the flags, which a change of modality resets
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

// Qt's X platform activates a modal window as it maps it, with or without a window manager:
// the box runs a loop of its own without being modal.
void MessageBox::RunUnasked() {
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  loop.exec();
}

void MessageBox::TurnTo() {
  if (!unasked_) return;
  unasked_ = false;
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (QWindow* handle = windowHandle()) handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  TakeFocus(this);
}

bool MessageBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) TurnTo();
  return QMessageBox::eventFilter(watched, event);
}

void MessageBox::showEvent(QShowEvent* event) {
  WidenForCaption();
  QMessageBox::showEvent(event);
  KeepDialogState(this, event);
  if (!unasked_) return TakeFocus(this);
  raise();
  installEventFilter(this);
  for (QWidget* part : findChildren<QWidget*>()) part->installEventFilter(this);
}

// The attention is asked for once the box is on the screen (a window manager hears nothing
// of a window it has not taken on).
void MessageBox::paintEvent(QPaintEvent* event) {
  QMessageBox::paintEvent(event);
  if (!unasked_ || attentionAsked_) return;
  attentionAsked_ = true;
  QTimer::singleShot(0, this, [this] { AskForAttention(this); });
}


void MessageBox::resizeEvent(QResizeEvent* event) {
  QMessageBox::resizeEvent(event);
  KeepDialogState(this, event);
}

void MessageBox::changeEvent(QEvent* event) {
  QMessageBox::changeEvent(event);
  KeepDialogState(this, event);
}

// A box is at least as wide as its caption, which tells an error from a message: sized to
// its text alone, a short text left the window manager a title bar too narrow for it.
void MessageBox::WidenForCaption() {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (widened_ || !grid) return;
  widened_ = true;
  int wanted = CaptionWidth(windowTitle());
  if (screen()) wanted = std::min(wanted, screen()->availableGeometry().width());
  QMargins margins = grid->contentsMargins();
  // The box sizes itself to its layout when it is shown: a row as wide as the caption needs.
  grid->addItem(new QSpacerItem(wanted - margins.left() - margins.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

BoxButton ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         BoxIcon icon, BoxButton button, bool unasked) {
  ShowWaitingOwner(owner);
  QWidget* parent = ModalParent(owner);
  FocusHandOver handOver(parent);
  MessageBox box(parent, text, caption, icon, button);
  box.SetOwner(owner);
  if (unasked) {
    box.ComeUnasked();
    box.RunUnasked();
  } else {
    box.exec();
  }
  return box.Chosen();
}

}  // namespace gui
