#include "platform/gui/dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QApplication>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QValidator>

#include "platform/gui/accessibility.h"
#include "platform/gui/charset.h"
#include "platform/gui/engine.h"
#include "platform/gui/main_window.h"

namespace gui {
namespace {

constexpr char kIdProperty[] = "gui_control_id";
constexpr int kDefaultCommand = 1;  // what Return gives when no button is the default

// A check box whose third state comes after the checked one, and shows as a grayed box,
// as on the old platforms (the classic style would draw it like a checked one).
class CheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (checkState() != Qt::PartiallyChecked) return QCheckBox::paintEvent(event);
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_NoChange | QStyle::State_On);
    option.state |= QStyle::State_Off;
    painter.drawControl(QStyle::CE_CheckBox, option);
    QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.fillRect(box.adjusted(2, 2, -2, -2), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
  }

  void nextCheckState() override {
    if (!isTristate()) return QCheckBox::nextCheckState();
    switch (checkState()) {
      case Qt::Unchecked: setCheckState(Qt::Checked); break;
      case Qt::Checked: setCheckState(Qt::PartiallyChecked); break;
      case Qt::PartiallyChecked: setCheckState(Qt::Unchecked); break;
    }
  }
};

QRect UnitsToPixels(int x, int y, int cx, int cy) {
  return QRect(HorizontalUnitsToPixels(x), VerticalUnitsToPixels(y), HorizontalUnitsToPixels(cx),
               VerticalUnitsToPixels(cy));
}

// The letter after the single & of a text, upper-cased; 0 when it has none.
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '&') {
      if (text[i + 1] != '&') return text[i + 1].toUpper();
      ++i;
    }
  }
  return QChar();
}

Qt::Alignment StaticAlignment(unsigned style) {
  if (style & kCenter) return Qt::AlignHCenter | Qt::AlignTop;
  if (style & kRight) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

QWidget* MakeStatic(const ControlTemplate& control, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Text from files and users is shown as it stands, never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(StaticAlignment(control.style));
  if (control.style & kBorder) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  label->setText(ToUnicode(control.text));
  return label;
}

bool HasControlCharacter(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  }
  return false;
}

// Whether an edit can take what is typed into it: no control characters (a line end or
// NUL has no place in a profile value or a password) and nothing that the edit's set
// lacks (the OEM set, for an edit whose text goes on into it), which would come out as "?".
bool CanTake(const QString& typed, bool oemConvert) {
  return !HasControlCharacter(typed) && SetHolds(typed, oemConvert ? CharacterSet::Oem : CurrentCharacterSet());
}

// What a change of an edit's text brought in: the new text between what it kept of the
// old one at the front and at the back.
QString Inserted(const QString& before, const QString& after) {
  qsizetype front = 0;
  while (front < before.size() && front < after.size() && before[front] == after[front]) ++front;
  qsizetype back = 0;
  while (back < before.size() - front && back < after.size() - front &&
         before[before.size() - 1 - back] == after[after.size() - 1 - back]) {
    ++back;
  }
  return after.mid(front, after.size() - front - back);
}

// An edit takes only what it can keep, refusing the rest with a beep, and one that does
// not scroll no more than fits in it, as on the old platforms. A change is judged by what
// it brings in, never by what the edit held: text the program set (a control character
// read from a file) is not checked, and never lets anything else through.
class EditRule : public QValidator {
 public:
  EditRule(QLineEdit* edit, bool mustFit, bool oemConvert)
      : QValidator(edit), edit_(edit), mustFit_(mustFit), oemConvert_(oemConvert) {}

  bool OemConvert() const { return oemConvert_; }
  // The text the program is about to set.
  void Trust(const QString& text) { held_ = text; }

  State validate(QString& input, int&) const override {
    if (input == held_) return Acceptable;
    if (!CanTake(Inserted(held_, input), oemConvert_)) {
      Beep(BeepKind::Default);
      return Invalid;
    }
    if (mustFit_ && !Fits(input)) return Invalid;
    held_ = input;
    return Acceptable;
  }

 private:
  bool Fits(const QString& input) const {
    QString shown = input;
    if (edit_->echoMode() == QLineEdit::Password) {
      QChar bullet(edit_->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit_));
      shown = QString(input.size(), bullet);
    }
    QStyleOptionFrame option;
    option.initFrom(edit_);
    QRect inside = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
    int room = inside.width() - 2 * kEditMargin;
    return edit_->fontMetrics().horizontalAdvance(shown) <= room;
  }

  static constexpr int kEditMargin = 2;  // what the line edit keeps free on each side
  QLineEdit* edit_;
  bool mustFit_;
  bool oemConvert_;
  mutable QString held_;  // the text as the program set it or the last accepted change left it
};

EditRule* RuleOf(const QLineEdit* edit) { return dynamic_cast<EditRule*>(const_cast<QValidator*>(edit->validator())); }

bool IsOemConvert(const QLineEdit* edit) {
  EditRule* rule = RuleOf(edit);
  return rule && rule->OemConvert();
}

// Text the program sets in an edit, in the edit's own set.
void SetEditText(QLineEdit* edit, const std::string& text) {
  QString unicode = IsOemConvert(edit) ? OemConvertToUnicode(text) : ToUnicode(text);
  if (EditRule* rule = RuleOf(edit)) rule->Trust(unicode);
  edit->setText(unicode);
}

std::string EditText(const QLineEdit* edit) {
  return IsOemConvert(edit) ? OemConvertFromUnicode(edit->text()) : FromUnicode(edit->text());
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  if (control.style & kPassword) edit->setEchoMode(QLineEdit::Password);
  if (control.style & kReadOnly) edit->setReadOnly(true);
  edit->setValidator(
      new EditRule(edit, !(control.style & kAutoScroll), (control.style & kOemConvert) != 0));
  SetEditText(edit, control.text);
  return edit;
}

// Every push button is drawn as the default while it is the default, as the old dialog
// managers drew it: the template's default while the focus is on no push button, the
// focused one otherwise (Return presses that one).
QWidget* MakeButton(const ControlTemplate& control, QWidget* parent) {
  auto* button = new QPushButton(ToUnicode(control.text), parent);
  button->setAutoDefault(true);
  button->setDefault((control.style & kDefault) != 0);
  return button;
}

QWidget* MakeCheckBox(const ControlTemplate& control, QWidget* parent) {
  auto* box = new CheckBox(ToUnicode(control.text), parent);
  box->setTristate((control.style & kThreeState) != 0);
  return box;
}

QWidget* MakeRadio(const ControlTemplate& control, QWidget* parent) {
  auto* radio = new QRadioButton(ToUnicode(control.text), parent);
  radio->setAutoExclusive(false);  // the dialog keeps its groups itself
  return radio;
}

QWidget* MakeGroup(const ControlTemplate& control, QWidget* parent) {
  auto* group = new QGroupBox(ToUnicode(control.text), parent);
  group->setFocusPolicy(Qt::NoFocus);
  return group;
}

QWidget* MakeWidget(const ControlTemplate& control, QWidget* parent) {
  switch (control.kind) {
    case ControlKind::Static: return MakeStatic(control, parent);
    case ControlKind::Edit: return MakeEdit(control, parent);
    case ControlKind::PushButton: return MakeButton(control, parent);
    case ControlKind::CheckBox: return MakeCheckBox(control, parent);
    case ControlKind::RadioButton: return MakeRadio(control, parent);
    case ControlKind::GroupBox: return MakeGroup(control, parent);
  }
  return nullptr;
}

// The window manager's frame round a dialog: as round its owner, if it has one.
QSize FrameOf(QWidget* owner) {
  return owner ? owner->window()->frameGeometry().size() - owner->window()->size() : QSize(0, 0);
}

bool TakesFocus(const QWidget* widget) {
  return widget->focusPolicy() != Qt::NoFocus && widget->isEnabled();
}

// The point that a dialog's own x and y count from: the owner's client area.
QPoint ClientOrigin(QWidget* owner, bool lowerLeft) {
  QWidget* client = owner;
  if (auto* main = dynamic_cast<QMainWindow*>(owner); main && main->centralWidget()) {
    client = main->centralWidget();
  }
  return client->mapToGlobal(lowerLeft ? QPoint(0, client->height()) : QPoint(0, 0));
}

}  // namespace

Dialog::Dialog(const DialogTemplate& dialogTemplate, EventSink* sink)
    : name_(dialogTemplate.name), page_(new QWidget(this)) {
  setSink(sink);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(DialogFont());
  setWindowTitle(ToUnicode(dialogTemplate.caption));
  placement_ = UnitsToPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
  setFixedSize(placement_.size());
  page_->setGeometry(QRect(QPoint(0, 0), placement_.size()));
  lowerLeft_ = dialogTemplate.originLowerLeft;
  onScreen_ = dialogTemplate.placeOnScreen;

  for (const ControlTemplate& control : dialogTemplate.controls) {
    MakeControl(control, dialogTemplate.originLowerLeft ? dialogTemplate.cy : -1);
  }
  GatherIntoGroups();
  QWidget* previousFocusable = nullptr;
  std::vector<QLabel*> waitingForBuddy;
  for (int id : order_) {
    QWidget* widget = controls_[id];
    if (auto* label = dynamic_cast<QLabel*>(widget); label && !MnemonicOf(label->text()).isNull()) {
      waitingForBuddy.push_back(label);
    } else if (TakesFocus(widget)) {
      for (QLabel* label : waitingForBuddy) label->setBuddy(widget);
      waitingForBuddy.clear();
      if (previousFocusable) setTabOrder(previousFocusable, widget);
      previousFocusable = widget;
    }
  }
}

// A template's group box only lies round its members; a screen reader knows them as its
// members only when it holds them (it says the group's caption as the focus comes into it).
// Each control lying wholly within group boxes goes into the smallest of them, keeping its
// place in the dialog; a group box goes only into a larger one. (A disabled group box would
// now gray its members too; no layer disables one.)
void Dialog::GatherIntoGroups() {
  std::map<QWidget*, QRect> places;
  for (const auto& [id, widget] : controls_) places[widget] = widget->geometry();
  for (int id : order_) {
    QWidget* member = controls_[id];
    QGroupBox* holder = nullptr;
    for (const auto& [widget, place] : places) {
      auto* group = dynamic_cast<QGroupBox*>(widget);
      if (!group || place == places[member] || !place.contains(places[member])) continue;
      if (!holder || places[holder].contains(place)) holder = group;
    }
    if (!holder) continue;
    member->setParent(holder);
    member->setGeometry(places[member].translated(-places[holder].topLeft()));
  }
  // under the other controls, and read out in template order
  for (auto id = order_.rbegin(); id != order_.rend(); ++id) {
    if (auto* group = dynamic_cast<QGroupBox*>(controls_[*id])) group->lower();
  }
}

QRect Dialog::PlaceOf(const QWidget* control) const {
  return QRect(control->mapTo(page_, QPoint(0, 0)), control->size());
}

QRect Dialog::ControlPlace(int id) const {
  QWidget* widget = Control(id);
  return widget ? PlaceOf(widget) : QRect();
}

QWidget* Dialog::MakeControl(const ControlTemplate& control, int dialogHeight) {
  QWidget* widget = MakeWidget(control, page_);
  if (!widget) return nullptr;
  int y = dialogHeight >= 0 ? dialogHeight - control.y - control.cy : control.y;
  widget->setGeometry(UnitsToPixels(control.x, y, control.cx, control.cy));
  widget->setFont(DialogFont());
  widget->setProperty(kIdProperty, control.id);
  if (control.style & kNoTabStop) widget->setFocusPolicy(Qt::ClickFocus);
  // A group of radio buttons runs until a control that starts a group or is no radio button.
  bool radio = control.kind == ControlKind::RadioButton;
  if (radio) {
    if (!radioRunOpen_ || (control.style & kGroup)) radioGroups_.emplace_back();
    radioGroups_.back().push_back(widget);
  }
  radioRunOpen_ = radio;
  // Check boxes that the arrow keys move through run the same way; the arrows move the
  // focus only, as they do among check boxes on the old platforms.
  bool checkRun = control.kind == ControlKind::CheckBox && (control.style & kArrowRun);
  if (checkRun) {
    if (!checkRunOpen_ || (control.style & kGroup)) checkRuns_.emplace_back();
    checkRuns_.back().push_back(widget);
  }
  checkRunOpen_ = checkRun;
  if (radio || checkRun) widget->installEventFilter(this);
  controls_[control.id] = widget;
  order_.push_back(control.id);
  ConnectControl(widget, control);
  return widget;
}

void Dialog::ConnectControl(QWidget* widget, const ControlTemplate& control) {
  auto* button = dynamic_cast<QAbstractButton*>(widget);
  if (!button) return;
  int id = control.id;
  bool radio = control.kind == ControlKind::RadioButton;
  connect(button, &QAbstractButton::clicked, this, [this, id, radio, widget] {
    if (radio) CheckRadio(widget);
    if (EventSink* s = sink()) s->ControlNotify(id, kClicked);
  });
}

void Dialog::CheckRadio(QWidget* radio) {
  for (const auto& group : radioGroups_) {
    if (std::find(group.begin(), group.end(), radio) == group.end()) continue;
    for (QWidget* member : group) static_cast<QRadioButton*>(member)->setChecked(member == radio);
  }
}

int Dialog::RunModal(QWidget* owner) {
  ShowWaitingOwner(owner);
  QWidget* parent = ModalParent(owner);
  FocusHandOver handOver(parent);
  SetOwner(owner);
  if (owner) {
    setParent(parent, windowFlags());
    setWindowModality(Qt::WindowModal);
  } else {
    setWindowModality(Qt::ApplicationModal);
  }
  FitOnScreen(owner);
  Place(owner);
  if (EventSink* s = sink()) s->Initialize();
  if (ending_) return result();
  if (!focusWidget()) {
    for (int id : order_) {
      if (TakesFocus(controls_[id])) {
        controls_[id]->setFocus();
        break;
      }
    }
  }
  return exec();
}

// x and y count from the owner's client area (the screen without an owner, or when the
// template says so): right and down from its upper left corner, or right and up from its
// lower left corner.
void Dialog::Place(QWidget* owner) {
  QPoint origin;
  if (owner && !onScreen_) {
    origin = ClientOrigin(owner, lowerLeft_);
  } else if (lowerLeft_ && screen()) {
    origin = screen()->geometry().bottomLeft();
  }
  QPoint offset = lowerLeft_ ? QPoint(placement_.left(), -placement_.top() - placement_.height())
                             : placement_.topLeft();
  move(OnScreen(BesideOwner(origin + offset, owner), owner));
}

// A place the template gives for a screen of the old platforms' size lands on a large screen
// (or where the window manager put the owner elsewhere) far from the owner, at worst in
// another corner of the screen: a dialog that would not touch its owner at all is centred
// on it instead, on the owner's screen.
QPoint Dialog::BesideOwner(QPoint at, QWidget* owner) const {
  if (!owner) return at;
  QRect ownerFrame = owner->window()->frameGeometry();
  QRect outer(at, size() + FrameOf(owner));
  if (outer.intersects(ownerFrame)) return at;
  outer.moveCenter(ownerFrame.center());
  return outer.topLeft();
}

// A dialog larger than the screen shows as much of itself as the screen takes and scrolls
// the rest into view, following the focus, so that every control stays in reach (the
// profile dialogs are wider than a 640 by 480 screen in this font).
void Dialog::FitOnScreen(QWidget* owner) {
  QScreen* where = owner && owner->screen() ? owner->screen() : screen();
  if (!where || dynamic_cast<QScrollArea*>(page_->parentWidget())) return;
  QSize room = where->availableGeometry().size() - FrameOf(owner);
  QSize size = page_->size();
  if (size.width() <= room.width() && size.height() <= room.height()) return;
  auto* scroller = new QScrollArea(this);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setWidget(page_);  // page_ keeps its size
  // The scroll bar of one direction takes room of the other, where there is room for it.
  int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize fit = size;
  if (size.width() > room.width()) fit.rheight() += bar;
  if (size.height() > room.height()) fit.rwidth() += bar;
  setFixedSize(fit.boundedTo(room));
  scroller->setGeometry(rect());
  scroller->show();
  connect(qApp, &QApplication::focusChanged, scroller, [this, scroller](QWidget*, QWidget* now) {
    if (now && page_->isAncestorOf(now)) scroller->ensureWidgetVisible(now);
  });
}

// A dialog that its place would put past an edge of the screen is moved onto it whole, as
// the old platforms' dialog managers did: no control of it may be out of reach.
QPoint Dialog::OnScreen(QPoint at, QWidget* owner) const {
  QScreen* where = owner && owner->screen() ? owner->screen() : screen();
  if (!where) return at;
  QRect area = where->availableGeometry();
  QSize outer = size() + FrameOf(owner);
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
  return at;
}

void Dialog::End(int value) {
  ending_ = true;
  setResult(value);
  done(value);
}

QWidget* Dialog::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

int Dialog::IdOf(const QWidget* control) const {
  for (const auto& [id, widget] : controls_) {
    if (widget == control) return id;
  }
  return -1;
}

bool Dialog::SetText(int id, const std::string& text) {
  QWidget* widget = Control(id);
  QString unicode = ToUnicode(text);
  if (auto* edit = dynamic_cast<QLineEdit*>(widget)) {
    SetEditText(edit, text);
  } else if (auto* label = dynamic_cast<QLabel*>(widget)) {
    label->setText(unicode);
    if (isVisible()) NameFields();
  } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
    button->setText(unicode);
  } else if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
    group->setTitle(unicode);
  } else {
    return false;
  }
  return true;
}

std::string Dialog::Text(int id) const {
  QWidget* widget = Control(id);
  if (auto* edit = dynamic_cast<QLineEdit*>(widget)) return EditText(edit);
  if (auto* label = dynamic_cast<QLabel*>(widget)) return FromUnicode(label->text());
  if (auto* button = dynamic_cast<QAbstractButton*>(widget)) return FromUnicode(button->text());
  if (auto* group = dynamic_cast<QGroupBox*>(widget)) return FromUnicode(group->title());
  return std::string();
}

void Dialog::SetCaption(const std::string& caption) { setWindowTitle(ToUnicode(caption)); }
std::string Dialog::Caption() const { return FromUnicode(windowTitle()); }

bool Dialog::SetCheck(int id, int state) {
  QWidget* widget = Control(id);
  if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
    if (state == kIndeterminate && !box->isTristate()) state = kChecked;
    box->setCheckState(state == kChecked         ? Qt::Checked
                       : state == kIndeterminate ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
    return true;
  }
  if (auto* radio = dynamic_cast<QRadioButton*>(widget)) {
    radio->setChecked(state != kUnchecked);
    return true;
  }
  return false;
}

int Dialog::Check(int id) const {
  QWidget* widget = Control(id);
  if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
    switch (box->checkState()) {
      case Qt::Checked: return kChecked;
      case Qt::PartiallyChecked: return kIndeterminate;
      case Qt::Unchecked: return kUnchecked;
    }
  }
  if (auto* radio = dynamic_cast<QRadioButton*>(widget)) return radio->isChecked() ? kChecked : kUnchecked;
  return kUnchecked;
}

bool Dialog::SetTextLimit(int id, int limit) {
  auto* edit = dynamic_cast<QLineEdit*>(Control(id));
  if (!edit) return false;
  edit->setMaxLength(limit > 0 ? limit : 32767);
  return true;
}

bool Dialog::FocusControl(int id) {
  QWidget* widget = Control(id);
  if (!widget) return false;
  widget->setFocus(Qt::OtherFocusReason);
  return true;
}

int Dialog::FocusedControl() const {
  const QWidget* focus = focusWidget();
  return focus ? IdOf(focus) : -1;
}

bool Dialog::EnableControl(int id, bool enable) {
  QWidget* widget = Control(id);
  if (!widget) return false;
  widget->setEnabled(enable);
  return true;
}

// An arrow key in a group of radio buttons moves to the next one and selects it, the
// program hearing the click, as with automatic radio buttons of the old platforms; in a
// run of check boxes it moves the focus alone.
bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int step = 0;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left: step = -1; break;
      case Qt::Key_Down:
      case Qt::Key_Right: step = 1; break;
      default: break;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (step && (MoveInGroup(radioGroups_, widget, step, true) || MoveInGroup(checkRuns_, widget, step, false)))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// True when the member is in one of the groups: the focus then goes to the next enabled
// member, round the end, which is clicked when select is set.
bool Dialog::MoveInGroup(const std::vector<std::vector<QWidget*>>& groups, QWidget* member, int step,
                         bool select) {
  for (const auto& group : groups) {
    auto at = std::find(group.begin(), group.end(), member);
    if (at == group.end()) continue;
    int count = static_cast<int>(group.size());
    int index = static_cast<int>(at - group.begin());
    for (int moved = 1; moved < count; ++moved) {
      QWidget* next = group[static_cast<std::size_t>(((index + step * moved) % count + count) % count)];
      if (!next->isEnabled()) continue;
      next->setFocus(Qt::TabFocusReason);
      if (select) static_cast<QAbstractButton*>(next)->click();
      break;
    }
    return true;
  }
  return false;
}

// Return chooses the focused push button, else the default one; Escape cancels.
void Dialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      PressDefault();
      return;
    case Qt::Key_Escape:
      reject();
      return;
    default:
      if (!PressMnemonic(event)) QDialog::keyPressEvent(event);
  }
}

// A letter or digit alone, while the focus is not in an edit, presses the button that has
// it underlined (a check box or radio button also takes the focus), as the old dialog
// managers did; with Alt it is Qt's own shortcut.
bool Dialog::PressMnemonic(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (dynamic_cast<QLineEdit*>(focusWidget())) return false;
  int key = event->key();
  if (!(key >= Qt::Key_A && key <= Qt::Key_Z) && !(key >= Qt::Key_0 && key <= Qt::Key_9)) return false;
  for (int id : order_) {
    auto* button = dynamic_cast<QAbstractButton*>(controls_[id]);
    if (!button || !button->isEnabled() || MnemonicOf(button->text()) != QChar(key)) continue;
    if (!dynamic_cast<QPushButton*>(button)) button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
  }
  return false;
}

void Dialog::PressDefault() {
  if (auto* focused = dynamic_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
    focused->click();
    return;
  }
  for (int id : order_) {
    auto* button = dynamic_cast<QPushButton*>(controls_[id]);
    if (button && button->isDefault()) {
      if (button->isEnabled()) button->click();
      return;
    }
  }
  if (EventSink* s = sink()) s->ControlNotify(kDefaultCommand, kClicked);
}

// The label a field is known by: the static text on its row that begins to its left, nearest
// first, else the one just above it. Its text without the mnemonic mark.
QString Dialog::LabelOf(const QWidget* field) const {
  const QLabel* best = nullptr;
  int bestDistance = 0;
  QRect place = PlaceOf(field);
  for (const auto& [id, widget] : controls_) {
    auto* label = dynamic_cast<const QLabel*>(widget);
    if (!label || label->text().isEmpty()) continue;
    QRect at = PlaceOf(label);
    // a label may run on under its field (a template's label is often wider than the gap)
    bool onRow = at.center().y() >= place.top() && at.center().y() <= place.bottom() && at.left() < place.left();
    bool above = at.bottom() <= place.top() && at.left() < place.right() && at.right() > place.left();
    if (!onRow && !above) continue;
    int distance = onRow ? place.left() - at.left() : 10000 + place.top() - at.bottom();
    if (!best || distance < bestDistance) {
      best = label;
      bestDistance = distance;
    }
  }
  return best ? SpokenText(best->text()) : QString();
}

// A screen reader knows each edit by the label beside it, which the program may set only
// once the dialog is made; Qt names an edit only by the label whose mnemonic points at it.
void Dialog::NameFields() {
  for (const auto& [id, widget] : controls_) {
    if (dynamic_cast<QLineEdit*>(widget)) widget->setAccessibleName(LabelOf(widget));
  }
}

void Dialog::showEvent(QShowEvent* event) {
  NameFields();
  QDialog::showEvent(event);
  KeepDialogState(this, event);
  TakeFocus(this);
}

void Dialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  KeepDialogState(this, event);
}

void Dialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  KeepDialogState(this, event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  if (ending_) return QDialog::closeEvent(event);
  event->ignore();
  reject();
}

void Dialog::reject() {
  if (ending_) return;
  if (EventSink* s = sink()) {
    s->CancelRequested();
  } else {
    End(0);
  }
}

}  // namespace gui
