#include "guardd/profile_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "core/profile_settings.h"
#include "guardd/commands.h"
#include "guardd/failure.h"
#include "guardd/message_box.h"
#include "guardd/password_dialogs.h"
#include "guardd/program_state.h"
#include "guardd/trace.h"
#include "platform/dos/errors.h"
#include "platform/tv/program.h"

namespace guardd {
namespace {

constexpr char kVerifyTrace[] = "Verify password request";
constexpr char kMasterTitle[] = " - Master profile";
constexpr char kUserTitle[] = " - User profile";
// A small square in code page 437, the DOS screen's character set.
constexpr tv::uchar kThirdStateMark = 0xFE;

// Both accessors dereference pointers in the program state, so the store and the workflow must
// exist before a dialog here is built or handles an event.
TProfileStore& Store() { return *State().profileStore; }
TProfileWorkflow& Workflow() { return *State().workflow; }

// The five check-box groups: their titles and which of the twelve settings they hold, in
// the order of the settings.
struct GroupLayout {
  const char* title;
  int firstSetting;
  int count;
};
// The ranges follow on without gaps, 0 to 11, and each count equals the number of rows GroupBounds
// gives that group. A setting moved between groups needs both tables changed.
constexpr GroupLayout kGroups[5] = {
    {"Allow user actions", 0, 6},  {"Action when infected", 6, 1},
    {"Allow user to save settings", 7, 2}, {"List objects in log", 9, 2},
    {"Time-out message", 11, 1},
};

// Where each group stands in a dialog of width w: the left column, then the right one.
tv::TRect GroupBounds(int group, int w) {
  // The right and bottom edges are exclusive. At w = 80 the left column covers x 3 to 38 and the
  // right one 41 to 76, which leaves room between them for the frames that Around adds.
  switch (group) {
    case 0: return tv::TRect(3, 3, w / 2 - 1, 9);
    case 1: return tv::TRect(3, 11, w / 2 - 1, 12);
    case 2: return tv::TRect(w / 2 + 1, 3, w - 3, 5);
    case 3: return tv::TRect(w / 2 + 1, 7, w - 3, 9);
    default: return tv::TRect(w / 2 + 1, 11, w - 3, 12);
  }
}

// A box of the given kind with an OK button; the text may take the profile name.
void ShowOutcome(const char* text, tv::ushort kind, const std::string& name) {
  // An outcome without a text shows no box.
  if (text) MessageBoxFormat(kind | tv::mfOKButton, text, name.c_str());
}

// A message in the store's words, with the system's text for the last error.
void ShowStoreMessage(const char* format, const std::string& name) {
  // The error is fetched before any other work, so that it still belongs to the failed call. The
  // format receives the name first and the system text second; a result over 499 characters is
  // cut.
  const char* systemText = dos::ErrorText(dos::LastError());
  char text[500];
  std::snprintf(text, sizeof text, format, name.c_str(), systemText ? systemText : "");
  ReportStoreFailure(text);
}

// The profile dialogs span the desktop (never narrower than their controls need).
int ProfileDialogWidth(int desktopWidth) { return std::max(desktopWidth, kMinProfileDialogWidth); }

// Without a desktop the width is taken as 80 columns.
tv::TRect FullWidthDialog() {
  tv::TDeskTop* desk = tv::TProgram::deskTop;
  return CentredInDesktop(ProfileDialogWidth(desk ? desk->size.x : 80), kProfileDialogHeight);
}

tv::TRect Around(const tv::TRect& r) { return tv::TRect(r.a.x - 1, r.a.y - 1, r.b.x + 1, r.b.y + 1); }

}  // namespace

// ---- TGroupBox

TGroupBox::TGroupBox(const tv::TRect& controlBounds, const std::string& title)
    : tv::TView(tv::TRect(controlBounds.a.x - 1, controlBounds.a.y - 1, controlBounds.b.x + 1,
                          controlBounds.b.y + 1)),
      title_(title) {}

const tv::TPalette& TGroupBox::getPalette() const {
  // Entry 1 colours the frame and entry 2 the title; draw asks for them by these numbers.
  static const tv::TPalette palette("\x07\x09", 2);
  return palette;
}

void TGroupBox::draw() {
  const int w = size.x, h = size.y;
  const tv::uchar line = static_cast<tv::uchar>(getColor(1));
  const tv::uchar titleColor = static_cast<tv::uchar>(getColor(2));
  tv::TDrawBuffer b(w);
  // Builds one horizontal edge in the shared buffer: blanks, the line, then the corners over its
  // ends. The title starts at column 2 and is left out whole when it would not fit with a piece of
  // line on each side: a box 38 wide takes up to 34 characters.
  auto edge = [&](int y, tv::uchar left, tv::uchar right, bool withTitle) {
    b.moveChar(0, ' ', line, w);
    if (w > 2) b.moveChar(1, 0xC4, line, w - 2);
    b.moveChar(0, left, line, 1);
    b.moveChar(w - 1, right, line, 1);
    if (withTitle && w > 2 && w - 4 >= static_cast<int>(title_.size())) b.moveStr(2, title_, titleColor);
    writeLine(0, y, w, 1, b);
  };
  edge(0, 0xDA, 0xBF, true);
  if (h > 1) edge(h - 1, 0xC0, 0xD9, false);
  // Only the two side columns are written between the edges; the inside belongs to the control
  // that the box surrounds.
  for (int y = 1; y < h - 1; ++y) {
    writeChar(0, y, 0xB3, 1, 1);
    writeChar(w - 1, y, 0xB3, 1, 1);
  }
}

// ---- TTriStateBoxes

TTriStateBoxes::TTriStateBoxes(const tv::TRect& bounds, const std::vector<std::string>& items,
                               bool threeState)
    : tv::TCheckBoxes(bounds, items), threeState_(threeState) {}

// A marked bit wins over the third-state bit, and in two-state mode state2 is not looked at.
int TTriStateBoxes::ItemState(int item) const {
  const bool marked = (value >> item) & 1;
  if (!threeState_) return marked ? kFlagSet : kFlagCleared;
  if (marked) return kFlagSet;
  return ((state2 >> item) & 1) ? kFlagNotSet : kFlagCleared;
}

// Updates both words together, so an item is never marked and in the third state at once;
// kFlagCleared clears both bits. For item 2 the bit is 4. The owner is not told, which lets
// LoadControls fill the boxes without a write to the store.
void TTriStateBoxes::SetItemState(int item, int itemState) {
  const auto bit = static_cast<tv::ushort>(1u << item);
  value = static_cast<tv::ushort>(itemState == kFlagSet ? value | bit : value & ~bit);
  state2 = static_cast<tv::ushort>(itemState == kFlagNotSet ? state2 | bit : state2 & ~bit);
  drawView();
}

// The third state counts as unmarked here, so the inherited drawing shows such an item as clear
// until draw puts the square in.
bool TTriStateBoxes::mark(int item) { return ItemState(item) == kFlagSet; }

void TTriStateBoxes::press(int item) {
  if (threeState_) {
    // marked, then the third state, then clear, then marked again
    const int next[3] = {kFlagSet, kFlagNotSet, kFlagCleared};  // by the present state
    // The table is indexed by the state's own number: 0 (clear) gives marked, 1 (marked) gives the
    // third state, 2 gives clear. Renumbering the flags would break it.
    SetItemState(item, next[ItemState(item)]);
  } else {
    value ^= static_cast<tv::ushort>(1u << item);
    drawView();
  }
  // Sent after the new state is in place, because the dialog handles the message during this call
  // and reads the states to store them.
  tv::message(owner, tv::evCommand, cmBoxChanged, this);
}

void TTriStateBoxes::draw() {
  tv::TCheckBoxes::draw();
  for (int i = 0; i < itemCount(); ++i) {
    if (ItemState(i) != kFlagNotSet) continue;
    const bool focusedItem = i == sel && (state & tv::sfFocused);
    tv::TPoint p = itemPosition(i);
    // Column 2 of an item is the place between its brackets, where the inherited drawing left a
    // blank.
    writeChar(p.x + 2, p.y, kThirdStateMark, focusedItem ? 2 : 1, 1);
  }
}

// ---- TOpenFileDialog

TOpenFileDialog::TOpenFileDialog() : TGuardDialog(CentredInDesktop(48, 7), "Open file") {
  helpCtx = hcOpenFileDialog;
  // The button sends cmAccept instead of the framework's cmOK, which would close the dialog before
  // the name has been tried.
  insert(new tv::TButton(tv::TRect(2, 4, 16, 6), "O~K~", cmAccept, tv::bfDefault));
  insert(new tv::TButton(tv::TRect(17, 4, 31, 6), "~C~ancel", tv::cmCancel, tv::bfNormal));
  insert(new tv::TButton(tv::TRect(32, 4, 46, 6), "~H~elp", cmHelp, tv::bfNormal));
  fileName = new tv::TInputLine(tv::TRect(18, 2, 45, 3), kFileNameLength);
  insert(fileName);
  insert(new tv::TLabel(tv::TRect(2, 2, 17, 3), "File name", fileName));
}

void TOpenFileDialog::handleEvent(tv::TEvent& event) {
  TGuardDialog::handleEvent(event);
  if (event.what == tv::evCommand && event.message.command == cmAccept) {
    // Cleared first, since Accept runs further modal dialogs before it returns.
    clearEvent(event);
    Accept();
  }
}

void TOpenFileDialog::Accept() {
  const std::string name = fileName->data;
  OpenResult opened = Workflow().Open(name);
  if (!OpensDialog(opened.outcome)) {
    // Nothing opens: the dialog stays for another name.
    ShowOutcome(OpenOutcomeText(Administrator::GuardD, opened.outcome), tv::mfError, name);
    // Only this outcome empties the field; after the others the name stays to be corrected.
    if (opened.outcome == OpenOutcome::NotAProfile) fileName->setText("");
    return;
  }
  // A stamp mismatch is only a warning: the profile still opens once the box is closed.
  if (opened.stampMismatch) {
    ShowOutcome(OpenOutcomeText(Administrator::GuardD, OpenOutcome::StampMismatch), tv::mfWarning,
                name);
  }
  const bool newFile = opened.outcome == OpenOutcome::NewMaster || opened.outcome == OpenOutcome::NewUser;
  const bool master = opened.outcome == OpenOutcome::NewMaster || opened.outcome == OpenOutcome::OpenedMaster;
  // Returns when the profile dialog has closed. The name dialog then closes too, with cmQuit if
  // the user asked to leave the program meanwhile.
  ProfileFlow(name, master ? ProfileKind::Master : ProfileKind::User, newFile);
  endModal(State().quitRequested ? tv::cmQuit : tv::cmCancel);
}

// ---- TNewTypeDialog

TNewTypeDialog::TNewTypeDialog() : TGuardDialog(CentredInDesktop(48, 8), "New profile type") {
  helpCtx = hcNewTypeDialog;
  insert(new tv::TButton(tv::TRect(2, 5, 16, 7), "O~K~", cmAccept, tv::bfDefault));
  insert(new tv::TButton(tv::TRect(17, 5, 31, 7), "~C~ancel", tv::cmCancel, tv::bfNormal));
  insert(new tv::TButton(tv::TRect(32, 5, 46, 7), "~H~elp", cmHelp, tv::bfNormal));
  kind = new tv::TRadioButtons(tv::TRect(3, 2, 45, 4), {"Master profile", "User profile"});
  insert(kind);
}

void TNewTypeDialog::handleEvent(tv::TEvent& event) {
  if (event.what == tv::evCommand && event.message.command == cmAccept) {
    // The choice travels through the store: the first radio button (value 0) writes "1" for
    // master, the second "0". It must be written before the dialog ends, because AskKind reads the
    // record afterwards.
    Store().SetValue(record::kMaster, kind->value == 0 ? "1" : "0");
    endModal(cmAccept);
    clearEvent(event);
    return;
  }
  TGuardDialog::handleEvent(event);
}

// ---- TProfileDialog

TProfileDialog::TProfileDialog(const std::string& name, const char* kindTitle, bool threeState)
    : TGuardDialog(FullWidthDialog(), name + kindTitle), path(name), threeState_(threeState) {
  helpCtx = hcProfileDialog;
}

// Called from the constructors of the concrete dialogs, not from the base constructor, because
// Buttons, ButtonBounds and AbsentFlag are pure virtual and cannot be reached until the derived
// part is under construction.
void TProfileDialog::Build() {
  for (int g = 0; g < 5; ++g) {
    std::vector<std::string> items;
    for (int i = 0; i < kGroups[g].count; ++i) items.push_back(kSettings[kGroups[g].firstSetting + i].label);
    // Each frame goes in before its group, so that the group lies in front of it. All bounds are
    // empty until PlaceControls sets them.
    boxes_[g] = new TGroupBox(tv::TRect(), kGroups[g].title);
    insert(boxes_[g]);
    groups[g] = new TTriStateBoxes(tv::TRect(), items, threeState_);
    insert(groups[g]);
  }
  boxes_[5] = new TGroupBox(tv::TRect(), kCommandSetting.group);
  insert(boxes_[5]);
  command = new tv::TInputLine(tv::TRect(), static_cast<int>(kMaxCommandLength));
  insert(command);
  commandLabel_ = new tv::TLabel(tv::TRect(), kCommandSetting.label, command);
  insert(commandLabel_);
  for (const ButtonSpec& b : Buttons()) {
    buttons_.push_back(new tv::TButton(tv::TRect(), b.title, b.command, b.flags));
    insert(buttons_.back());
  }
  // Needs every control to exist, as it follows the pointers unchecked. The store is then prepared
  // for the profile's kind before LoadControls reads it.
  PlaceControls();
  if (threeState_) GuardDOpenUser(Store());
  else GuardDOpenMaster(Store());
  LoadControls();
  groups[0]->select();
  loading_ = false;
}

// Every control where the dialog's width puts it: the groups in two columns of half the
// width, the command line and the buttons along the bottom.
void TProfileDialog::PlaceControls() {
  const int w = size.x, h = size.y;
  for (int g = 0; g < 5; ++g) {
    const tv::TRect bounds = GroupBounds(g, w);
    boxes_[g]->changeBounds(Around(bounds));
    groups[g]->changeBounds(bounds);
  }
  // Counted from the bottom: with a height of 19 the command line is on row 14, its frame covers
  // rows 13 to 15 and the buttons begin on row 16.
  const tv::TRect commandBounds(18, h - 5, w - 3, h - 4);
  boxes_[5]->changeBounds(Around(commandBounds));
  command->changeBounds(commandBounds);
  commandLabel_->changeBounds(tv::TRect(2, h - 5, 17, h - 4));
  const std::vector<tv::TRect> places = ButtonBounds(w, h);
  for (std::size_t i = 0; i < buttons_.size() && i < places.size(); ++i) buttons_[i]->changeBounds(places[i]);
}

// After a resize the dialog spans the desktop again and its controls follow its width.
void TProfileDialog::calcBounds(tv::TRect& bounds, tv::TPoint delta) {
  TGuardDialog::calcBounds(bounds, delta);  // without an owner: as the framework has it
  if (!owner) return;
  const int w = ProfileDialogWidth(owner->size.x);
  // On a desktop of 80 by 23 the dialog gets top 2 and bottom 21. The limit of 0 keeps the title
  // line on a desktop lower than the dialog.
  const int top = std::max(0, (owner->size.y - kProfileDialogHeight) / 2);
  bounds = tv::TRect(0, top, w, top + kProfileDialogHeight);
}

void TProfileDialog::changeBounds(const tv::TRect& bounds) {
  // The base goes first: PlaceControls works from the new size and overrides the positions that
  // the framework's own resizing gave the controls.
  TGuardDialog::changeBounds(bounds);
  PlaceControls();
}

int TProfileDialog::SettingOf(int group, int item) const { return kGroups[group].firstSetting + item; }

void TProfileDialog::LoadControls() {
  for (int g = 0; g < 5; ++g) {
    for (int i = 0; i < kGroups[g].count; ++i) {
      const int setting = SettingOf(g, i);
      const char* value = Store().FindValue(kSettings[setting].key);
      // A missing key takes the dialog's AbsentFlag; otherwise only the first character counts,
      // and anything but '1' is clear.
      groups[g]->SetItemState(i, !value ? AbsentFlag(setting) : value[0] == '1' ? kFlagSet : kFlagCleared);
    }
  }
  const char* text = Store().FindValue(record::kCommand);
  if (text && *text) command->setText(text);
  else command->setText(std::string(command->data.size(), ' '));
}

void TProfileDialog::handleEvent(tv::TEvent& event) {
  TGuardDialog::handleEvent(event);
  if (event.what != tv::evCommand) return;
  switch (event.message.command) {
    case cmBoxChanged: {
      if (loading_) break;
      for (int g = 0; g < 5; ++g)
        if (groups[g] == event.message.infoPtr) StoreGroup(g);
      break;
    }
    case cmSaveSettings: SaveSettings(); break;
    // Returns without clearing the event, so that TMasterDialog can still find cmDefaultSettings
    // in it.
    default: return;
  }
  clearEvent(event);
}

void TProfileDialog::SaveSettings() {
  Store().SetValue(record::kCommand, command->data.c_str());
  Store().SetValue(record::kPassword, "1");
  TraceLine(kVerifyTrace);
  const ProfileKind kind = threeState_ ? ProfileKind::User : ProfileKind::Master;
  const ProfileSettings settings = kind == ProfileKind::Master ? ReadMasterSettings(Store(), Administrator::GuardD)
                                         : ReadUserSettings(Store(), Administrator::GuardD);
  const int reportsBefore = State().storeReports;
  SaveResult saved = Workflow().Save(kind, settings);
  const char* text = SaveOutcomeText(Administrator::GuardD, saved.outcome);
  switch (saved.outcome) {
    case SaveOutcome::PasswordNotConfirmed:  // the password step has said why
    case SaveOutcome::OverwriteDeclined: return;  // the user chose to keep the other's save
    case SaveOutcome::WriteFailed:
      // The store keeps quiet about a file whose directory is missing; a save must never
      // fail unseen, so its own words are shown for it here.
      if (State().storeReports == reportsBefore) {
        ShowStoreMessage(kGuardDStoreMessages.openForOutput, path);
      }
      return;
    case SaveOutcome::ValueRefused: ShowOutcome(text, tv::mfError, saved.refusedRecord); return;
    case SaveOutcome::Busy:
    case SaveOutcome::StampOutOfMemory:
    case SaveOutcome::StampFailed:
      // Nothing was written: the profile on disk is the one before this save.
      ShowOutcome(text, tv::mfError, path);
      return;
    case SaveOutcome::LockRefused:
    case SaveOutcome::DirectoryNotWritable:
    case SaveOutcome::LinkRefused:
      ShowOutcome("%s", tv::mfError, SaveResultText(Administrator::GuardD, saved, path));
      return;
    case SaveOutcome::Saved: ShowOutcome(text, tv::mfInformation, path); return;
    case SaveOutcome::SavedUnconfirmed: ShowOutcome(text, tv::mfWarning, path); return;
  }
}

// ---- TMasterDialog

TMasterDialog::TMasterDialog(const std::string& name) : TProfileDialog(name, kMasterTitle, false) { Build(); }

std::vector<TProfileDialog::ButtonSpec> TMasterDialog::Buttons() const {
  return {{"~S~ave settings", cmSaveSettings, tv::bfDefault},
          {"~C~ancel", tv::cmCancel, tv::bfNormal},
          {"~D~efault settings", cmDefaultSettings, tv::bfNormal},
          {"~H~elp", cmHelp, tv::bfNormal}};
}

std::vector<tv::TRect> TMasterDialog::ButtonBounds(int w, int h) const {
  // The third button takes up the remainder of the division. At w = 80, v is 18 and the buttons
  // span 2-20, 21-39, 40-59 and 60-78, right edges exclusive, with one column between them.
  const int v = (w - 6) / 4;
  return {tv::TRect(2, h - 3, v + 2, h - 1), tv::TRect(v + 3, h - 3, 2 * v + 3, h - 1),
          tv::TRect(2 * v + 4, h - 3, w - v - 3, h - 1), tv::TRect(w - 2 - v, h - 3, w - 2, h - 1)};
}

int TMasterDialog::AbsentFlag(int setting) const { return kSettings[static_cast<std::size_t>(setting)].defaultValue; }

void TMasterDialog::StoreGroup(int group) {
  // Writes the whole group, so one press also gives a stored value to neighbours whose keys were
  // missing and only showed their defaults.
  for (int i = 0; i < kGroups[group].count; ++i) {
    const bool marked = groups[group]->ItemState(i) == kFlagSet;
    Store().SetValue(kSettings[SettingOf(group, i)].key, marked ? "1" : "0");
  }
}

void TMasterDialog::handleEvent(tv::TEvent& event) {
  TProfileDialog::handleEvent(event);
  if (event.what == tv::evCommand && event.message.command == cmDefaultSettings) {
    // The defaults go into the store first and the controls are then reloaded from it. That
    // includes the command line, so text typed there since the last save is replaced. The file is
    // untouched until a save.
    GuardDDefaultSettings(Store());
    loading_ = true;
    LoadControls();
    loading_ = false;
    clearEvent(event);
  }
}

// ---- TUserDialog

TUserDialog::TUserDialog(const std::string& name) : TProfileDialog(name, kUserTitle, true) { Build(); }

std::vector<TProfileDialog::ButtonSpec> TUserDialog::Buttons() const {
  return {{"~S~ave settings", cmSaveSettings, tv::bfDefault},
          {"~C~ancel", tv::cmCancel, tv::bfNormal},
          {"~H~elp", cmHelp, tv::bfNormal}};
}

std::vector<tv::TRect> TUserDialog::ButtonBounds(int w, int h) const {
  // At w = 80, v is 24 and the buttons span 2-26, 28-52 and 54-78; the remainder of the division
  // goes into the gap before the last one.
  const int v = (w - 6) / 3;
  return {tv::TRect(2, h - 3, v + 2, h - 1), tv::TRect(v + 4, h - 3, 2 * v + 4, h - 1),
          tv::TRect(w - 2 - v, h - 3, w - 2, h - 1)};
}

int TUserDialog::AbsentFlag(int) const { return kFlagNotSet; }

void TUserDialog::StoreGroup(int group) {
  for (int i = 0; i < kGroups[group].count; ++i) {
    const char* key = kSettings[SettingOf(group, i)].key;
    switch (groups[group]->ItemState(i)) {
      // Removing the key is how the third state is kept: on the next load the missing key comes
      // back through AbsentFlag as kFlagNotSet.
      case kFlagNotSet: Store().RemoveRecord(key); break;
      case kFlagSet: Store().SetValue(key, "1"); break;
      default: Store().SetValue(key, "0"); break;
    }
  }
}

// ---- The workflow's dialogs

bool TGuardWorkflowDialogs::AskKind(ProfileKind& kind) {
  TNewTypeDialog dialog;
  if (ExecDialog(&dialog) == tv::cmCancel) return false;
  const char* master = Store().FindValue(record::kMaster);
  kind = master && master[0] == '1' ? ProfileKind::Master : ProfileKind::User;
  return true;
}

void TGuardWorkflowDialogs::ShowPasswordMessage(const PasswordMessage& message) {
  // The qualifier is essential: without it the member would call itself without end.
  guardd::ShowPasswordMessage(message);
}

// A question box with Yes and No; No (or Esc) keeps the dialog open with its values.
bool TGuardWorkflowDialogs::ConfirmOverwrite() {
  return MessageBoxFormat(tv::mfConfirmation | tv::mfYesButton | tv::mfNoButton,
                          OverwriteQuestionText(Administrator::GuardD), Workflow().ProfileName().c_str()) == tv::cmYes;
}

bool TGuardWorkflowDialogs::RunPasswordDialog(PasswordDialog dialog, std::string& code) {
  bool confirmed = dialog == PasswordDialog::NewPassword ? NewPasswordFlow() : guardd::RunPasswordDialog();
  // The code is filled in only on success; otherwise the caller's string stays as it was.
  if (confirmed) code = State().passwords->StoredCode();
  return confirmed;
}

// ---- Flows

void OpenFileFlow() {
  TOpenFileDialog dialog;
  ExecDialog(&dialog);
}

tv::ushort ProfileFlow(const std::string& name, ProfileKind kind, bool newFile) {
  // Must come before the dialog is constructed, because its constructor already loads the controls
  // from the store. For an existing file the store is kept as the workflow left it.
  if (newFile) Store().Clear();
  if (kind == ProfileKind::Master) {
    TMasterDialog dialog(name);
    return ExecDialog(&dialog);
  }
  TUserDialog dialog(name);
  return ExecDialog(&dialog);
}

}  // namespace guardd
