/*
 * Builds in code the menu, accelerators, strings, dialog templates and icon that GUARDW asks for
 * by name or number. Small helpers fill the template structures, one function makes each menu,
 * table or dialog, and MakeResources gathers the results. GuardWResources runs this on its first
 * call and returns the same object from then on. Control texts stay empty in the templates, and
 * the button captions stand in the string table.
 */
#include "guardw/resources.h"

#include "platform/win/owl.h"

namespace {

using gui::ControlKind;
using gui::ControlTemplate;
using gui::DialogTemplate;
using gui::MenuItem;
using win::AcceleratorEntry;
using win::FCONTROL;
using win::FSHIFT;
using win::FVIRTKEY;

MenuItem Item(const char* text, int command) { return MenuItem{text, command, {}, false, false, false}; }
// A popup carries command 0, because choosing it opens its items; only the items inside carry
// command numbers.
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
  return MenuItem{text, 0, std::move(items), false, false, false};
}
MenuItem Separator() { return MenuItem{"", 0, {}, true, false, false}; }

// The key after each \t is only text in the menu. The key works through AdminAccelerators, so a
// change to one needs the same change in the other.
std::vector<MenuItem> CommandsMenu() {
  return {
      Popup("&File", {Item("&Open...\tCtrl+O", cmOpenProfile), Item("E&xit\tF3", win::CM_EXIT)}),
      Popup("&Password", {Item("&New...\tCtrl+N", cmNewPassword),
                          Item("&Determine...\tCtrl+D", cmDeterminePassword)}),
      Popup("&Help", {Item("Help &index...\tCtrl+I", cmHelpIndex), Item("&General help...\tCtrl+G", cmGeneralHelp),
                      Item("&Administrator's guide...\tCtrl+A", cmAdministratorsGuide),
                      Item("&Using help...\tCtrl+U", cmUsingHelp), Item("&Keys help...\tCtrl+K", cmKeysHelp),
                      Separator(), Item("&Product information...\tCtrl+P", cmProductInformation)}),
  };
}

// Each letter with Ctrl, and with Ctrl and Shift.
void AddCtrlLetter(std::vector<AcceleratorEntry>& table, char letter, int command) {
  // With FVIRTKEY the key is a virtual key code, which for a letter equals its capital's character
  // code. The letter must therefore be passed in upper case.
  auto key = static_cast<win::WORD>(letter);
  auto cmd = static_cast<win::WORD>(command);
  table.push_back({static_cast<win::BYTE>(FVIRTKEY | FCONTROL), key, cmd});
  // An accelerator matches the exact state of Shift, so Ctrl+Shift+O needs an entry of its own
  // beside Ctrl+O.
  table.push_back({static_cast<win::BYTE>(FVIRTKEY | FCONTROL | FSHIFT), key, cmd});
}

std::vector<AcceleratorEntry> AdminAccelerators() {
  std::vector<AcceleratorEntry> table;
  AddCtrlLetter(table, 'O', cmOpenProfile);
  AddCtrlLetter(table, 'X', win::CM_EXIT);
  // F3 and F1 work without Ctrl. They send the same commands as Ctrl+X and Ctrl+I, so each pair
  // ends in one handler.
  table.push_back({FVIRTKEY, win::VK_F3, static_cast<win::WORD>(win::CM_EXIT)});
  table.push_back({FVIRTKEY, win::VK_F1, cmHelpIndex});
  AddCtrlLetter(table, 'N', cmNewPassword);
  AddCtrlLetter(table, 'D', cmDeterminePassword);
  AddCtrlLetter(table, 'I', cmHelpIndex);
  AddCtrlLetter(table, 'G', cmGeneralHelp);
  AddCtrlLetter(table, 'U', cmUsingHelp);
  AddCtrlLetter(table, 'K', cmKeysHelp);
  AddCtrlLetter(table, 'P', cmProductInformation);
  AddCtrlLetter(table, 'A', cmAdministratorsGuide);
  return table;
}

ControlTemplate Control(ControlKind kind, int id, int x, int y, int cx, int cy, unsigned style = 0) {
  return ControlTemplate{kind, id, x, y, cx, cy, style, ""};
}

ControlTemplate Button(int id, int x, int y, int cx, int cy, unsigned style = 0) {
  return Control(ControlKind::PushButton, id, x, y, cx, cy, style);
}

// The edits whose text goes on through AnsiToOem (passwords, challenge input, command) are
// kOemConvert: they take only what both character sets hold.
DialogTemplate OpenDialog() {
  // Three buttons of 60 and four gaps of 5 fill the width of 200. The other rows of three buttons
  // are reckoned the same way.
  return {"OPENDLG", 5, 25, 200, 45, "",
          {Control(ControlKind::Edit, 601, 65, 10, 130, 12, gui::kAutoScroll),
           Control(ControlKind::Static, 602, 7, 10, 55, 12),
           Button(603, 5, 30, 60, 12, gui::kDefault), Button(win::IDCANCEL, 70, 30, 60, 12),
           Button(605, 135, 30, 60, 12)}};
}

DialogTemplate NewTypeDialog() {
  return {"NEWTYPEDLG", 5, 5, 170, 50, "",
          {Control(ControlKind::RadioButton, 501, 5, 5, 160, 12, gui::kGroup),
           Control(ControlKind::RadioButton, 502, 5, 20, 160, 12),
           Button(503, 5, 35, 50, 12, gui::kDefault), Button(win::IDCANCEL, 60, 35, 50, 12),
           Button(505, 115, 35, 50, 12)}};
}

// The master and user dialogs share one layout; the user dialog numbers its controls
// 500 higher and has three-state boxes and no Default settings button.
DialogTemplate ProfileDialog(const char* name, int base, bool user) {
  // The third state exists only in the user dialog; the master dialog's boxes are plain on or off.
  unsigned box = user ? gui::kThreeState : 0u;
  auto check = [&](int id, int x, int y) {
    // The width follows from the column: boxes at x 10 end at 140 and boxes at x 155 end at 290,
    // each 5 short of its group's right edge. A box at another x would get the width 135.
    return Control(ControlKind::CheckBox, base + id, x, y, x == 10 ? 130 : 135, 12, box);
  };
  auto group = [&](int id, int x, int y, int cx, int cy) {
    return Control(ControlKind::GroupBox, base + id, x, y, cx, cy);
  };
  DialogTemplate dialog{name, -30, -30, 300, 170, "", {}};
  // Groups and boxes share one run of numbers, so the boxes are not consecutive: they are base + 2
  // to 7, 9, 11, 12, 14, 15 and 17. The first is 302 in the master dialog and 802 in the user
  // dialog. The command edit is base + 20.
  dialog.controls = {
      group(1, 5, 5, 140, 85), check(2, 10, 15), check(3, 10, 27), check(4, 10, 39), check(5, 10, 51),
      check(6, 10, 63), check(7, 10, 75), group(8, 5, 95, 140, 25), check(9, 10, 105),
      group(10, 150, 5, 145, 40), check(11, 155, 15), check(12, 155, 30), group(13, 150, 50, 145, 40),
      check(14, 155, 60), check(15, 155, 75), group(16, 150, 95, 145, 25), check(17, 155, 105),
      group(18, 5, 125, 290, 25), Control(ControlKind::Static, base + 19, 10, 137, 65, 12),
      Control(ControlKind::Edit, base + 20, 80, 135, 210, 12, gui::kAutoScroll | gui::kOemConvert)};
  // The button numbers are written out and do not follow base, so `user` and `base` must be passed
  // as a matching pair.
  if (user) {
    dialog.controls.push_back(Button(821, 5, 155, 93, 12, gui::kDefault));
    dialog.controls.push_back(Button(win::IDCANCEL, 103, 155, 94, 12));
    dialog.controls.push_back(Button(822, 202, 155, 93, 12));
  } else {
    dialog.controls.push_back(Button(321, 5, 155, 69, 12, gui::kDefault));
    dialog.controls.push_back(Button(win::IDCANCEL, 79, 155, 69, 12));
    // 321 and 322 match the user dialog's 821 and 822; 323 has no partner there and is the Default
    // settings button. It is listed before 322 to come before it in the tab order as well as on
    // the screen.
    dialog.controls.push_back(Button(323, 153, 155, 69, 12));
    dialog.controls.push_back(Button(322, 227, 155, 69, 12));
  }
  return dialog;
}

DialogTemplate PasswordDialog() {
  return {"PASSWRDDLG", 5, 25, 170, 45, "",
          {Control(ControlKind::Edit, 701, 85, 10, 80, 12, gui::kPassword | gui::kAutoScroll | gui::kOemConvert),
           Control(ControlKind::Static, 702, 7, 10, 75, 12), Button(703, 5, 30, 50, 12, gui::kDefault),
           Button(win::IDCANCEL, 60, 30, 50, 12), Button(705, 115, 30, 50, 12)}};
}

DialogTemplate NewPasswordDialog() {
  // The list runs down the rows, which is not the order of the numbers: label 406 with edit 405,
  // then 401 with 402, then 403 with 404.
  return {"NEWPASSDLG", 5, 25, 210, 65, "",
          {Control(ControlKind::Static, 406, 5, 7, 95, 12),
           Control(ControlKind::Edit, 405, 105, 5, 100, 12, gui::kPassword | gui::kOemConvert),
           Control(ControlKind::Static, 401, 5, 22, 95, 12),
           Control(ControlKind::Edit, 402, 105, 20, 100, 12, gui::kPassword | gui::kOemConvert),
           Control(ControlKind::Static, 403, 5, 37, 95, 12),
           Control(ControlKind::Edit, 404, 105, 35, 100, 12, gui::kPassword | gui::kOemConvert),
           Button(407, 5, 50, 63, 12, gui::kDefault), Button(win::IDCANCEL, 73, 50, 64, 12),
           Button(409, 142, 50, 63, 12)}};
}

// The input field comes last in the tab order although it stands at the top.
DialogTemplate DeterminePasswordDialog() {
  // The order of this list is the tab order, so moving 102 to the front would change which edit
  // comes first. 106 is a bordered static, so it can show a text but cannot be typed in.
  return {"DETPASSDLG", 0, 25, 200, 65, "Determine password",
          {Control(ControlKind::Static, 103, 5, 22, 85, 12),
           Control(ControlKind::Edit, 104, 95, 20, 100, 12, gui::kPassword | gui::kOemConvert),
           Control(ControlKind::Static, 105, 5, 37, 85, 12),
           Control(ControlKind::Static, 106, 95, 35, 100, 12, gui::kBorder),
           Button(107, 5, 50, 60, 12, gui::kDefault), Button(win::IDCANCEL, 70, 50, 60, 12),
           Button(109, 135, 50, 60, 12), Control(ControlKind::Static, 101, 5, 7, 85, 12),
           Control(ControlKind::Edit, 102, 95, 5, 100, 12, gui::kAutoScroll | gui::kOemConvert)}};
}

DialogTemplate AboutDialog() {
  DialogTemplate dialog{"ABOUTDLG", 0, 0, 220, 135, "", {}};
  // The lines get the numbers 201 to 210 and stand at y 10 to 100. The last ends at 108, above the
  // button at 115; an eleventh would reach 118 and overlap it.
  for (int line = 0; line < kInfoLineCount; ++line) {
    dialog.controls.push_back(
        Control(ControlKind::Static, kFirstInfoLine + line, 15, 10 + 10 * line, 190, 8, gui::kCenter));
  }
  dialog.controls.push_back(Button(win::IDOK, 84, 115, 52, 15));
  return dialog;
}

win::Resources MakeResources() {
  win::Resources resources;
  resources.menus = {{"COMMANDS", CommandsMenu()}};
  resources.accelerators = {{"ADMIN", AdminAccelerators()}};
  resources.strings = {{kStringOk, "&OK"},
                       {kStringDefaultSettings, "&Default settings"},
                       {kStringSave, "&Save..."},
                       {kStringCancel, "&Cancel"},
                       {kStringHelp, "&Help"}};
  // The bases 300 and 800 give the two profile dialogs their separate control numbers from one
  // layout.
  resources.dialogs = {OpenDialog(), NewTypeDialog(), ProfileDialog("MASTERDLG", 300, false),
                       ProfileDialog("USERDLG", 800, true), PasswordDialog(), NewPasswordDialog(),
                       DeterminePasswordDialog(), AboutDialog()};
  resources.icons = {{"MSCOPE", "mscope.xpm"}};
  return resources;
}

}  // namespace

const win::Resources& GuardWResources() {
  // The static lives until the program ends, so callers may keep the reference.
  static const win::Resources resources = MakeResources();
  return resources;
}
