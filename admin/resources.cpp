#include "admin/resources.h"

#include "build_settings.h"

namespace {

using namespace pm;

constexpr ULONG kTab = WS_TABSTOP;

ControlTemplate Text(USHORT id, int x, int y, int cx, int cy, ULONG style = SS_TEXT) {
  return {ControlClass::Static, id, x, y, cx, cy, style};
}
ControlTemplate Group(USHORT id, int x, int y, int cx, int cy) {
  return {ControlClass::Static, id, x, y, cx, cy, SS_GROUPBOX};
}
ControlTemplate Entry(USHORT id, int x, int y, int cx, int cy, ULONG style = 0, int limit = 0) {
  return {ControlClass::EntryField, id, x, y, cx, cy, style | kTab, limit};
}
ControlTemplate Button(USHORT id, int x, int y, int cx, int cy, ULONG style = BS_PUSHBUTTON) {
  return {ControlClass::Button, id, x, y, cx, cy, style | kTab};
}

DialogTemplate OpenFileDialog() {
  return {IDD_OPENFILE, 60, 200, 230, 50,
          {Text(IDC_OPEN_LABEL, 6, 30, 40, 8), Entry(IDC_OPEN_NAME, 70, 30, 152, 8, ES_MARGIN | ES_AUTOSCROLL, kFileNameFieldLimit),
           Button(IDC_OK, 5, 4, 70, 12, BS_DEFAULT), Button(IDC_CANCEL, 80, 4, 70, 12),
           Button(IDC_OPEN_HELP, 155, 4, 70, 12, BS_HELP)}};
}

DialogTemplate ProfileTypeDialog() {
  return {IDD_PROFILETYPE, 70, 200, 200, 55,
          {Button(IDC_TYPE_MASTER, 6, 40, 180, 10, BS_AUTORADIOBUTTON | WS_GROUP),
           Button(IDC_TYPE_USER, 6, 25, 180, 10, BS_AUTORADIOBUTTON), Button(IDC_OK, 5, 4, 60, 12, BS_DEFAULT),
           Button(IDC_CANCEL, 70, 4, 60, 12), Button(IDC_TYPE_HELP, 135, 4, 60, 12, BS_HELP)}};
}

// The master profile dialog, or the user profile dialog with identifiers 1000 higher,
// three-state boxes and no Default settings button.
DialogTemplate ProfileDialog(bool user) {
  USHORT d = user ? kUserOffset : 0;
  ULONG box = user ? BS_AUTO3STATE : BS_AUTOCHECKBOX;
  // The first box of each group is its tab stop; the arrow keys move within the group.
  auto check = [&](USHORT id, int x, int y, int cx, ULONG extra = 0) {
    return ControlTemplate{ControlClass::Button, static_cast<USHORT>(id + d), x, y, cx, 10, box | extra};
  };
  DialogTemplate dialog{static_cast<USHORT>(IDD_MASTER + d), 20, 100, 380, 165,
                        {Group(4002 + d, 10, 85, 180, 75), check(4003, 15, 139, 170, WS_GROUP | kTab),
                         check(4004, 15, 129, 170), check(4005, 15, 119, 170), check(4006, 15, 109, 170),
                         check(4016, 15, 99, 170), check(4007, 15, 89, 170), Group(4017 + d, 10, 55, 180, 25),
                         check(4018, 15, 60, 170, kTab), Group(4008 + d, 200, 125, 170, 35), check(4009, 205, 140, 155, kTab),
                         check(4010, 205, 130, 155), Group(4011 + d, 200, 85, 170, 35), check(4012, 205, 99, 155, kTab),
                         check(4013, 205, 89, 155), Group(4014 + d, 200, 55, 170, 25), check(4015, 205, 60, 155, kTab),
                         Group(4019 + d, 10, 25, 360, 25), Text(IDC_COMMAND_LABEL + d, 15, 30, 60, 8),
                         Entry(IDC_COMMAND + d, 80, 30, 280, 8, 0, 256)}};
  if (user) {
    dialog.controls.push_back(Button(IDC_OK, 10, 4, 117, 12, BS_DEFAULT));
    dialog.controls.push_back(Button(IDC_CANCEL, 132, 4, 117, 12));
    dialog.controls.push_back(Button(IDC_PROFILE_HELP + d, 253, 4, 117, 12, BS_HELP));
  } else {
    dialog.controls.push_back(Button(IDC_OK, 10, 4, 80, 12, BS_DEFAULT));
    dialog.controls.push_back(Button(IDC_CANCEL, 95, 4, 80, 12));
    dialog.controls.push_back(Button(IDC_DEFAULTS, 180, 4, 110, 12));
    dialog.controls.push_back(Button(IDC_PROFILE_HELP, 295, 4, 75, 12, BS_HELP));
  }
  return dialog;
}

DialogTemplate PasswordDialog() {
  return {IDD_PASSWORD, 100, 200, 170, 50,
          {Text(IDC_PASSWORD_LABEL, 6, 30, 80, 8), Entry(IDC_PASSWORD, 60, 30, 95, 8, ES_UNREADABLE),
           Button(IDC_OK, 5, 4, 50, 12, BS_DEFAULT), Button(IDC_CANCEL, 60, 4, 50, 12),
           Button(IDC_PASSWORD_HELP, 115, 4, 50, 12, BS_HELP)}};
}

DialogTemplate NewPasswordDialog() {
  return {IDD_NEWPASSWORD, 80, 180, 230, 90,
          {Text(IDC_OLD_LABEL, 6, 70, 105, 8), Entry(IDC_OLD, 125, 70, 97, 8, ES_UNREADABLE),
           Text(IDC_NEW_LABEL, 6, 50, 105, 8), Entry(IDC_NEW, 125, 50, 97, 8, ES_UNREADABLE),
           Text(IDC_AGAIN_LABEL, 6, 30, 105, 8), Entry(IDC_AGAIN, 125, 30, 97, 8, ES_UNREADABLE),
           Button(IDC_OK, 5, 4, 70, 12, BS_DEFAULT), Button(IDC_CANCEL, 80, 4, 70, 12),
           Button(IDC_NEW_HELP, 155, 4, 70, 12, BS_HELP)}};
}

DialogTemplate DeterminePasswordDialog() {
  return {IDD_DETERMINE, 70, 180, 250, 90,
          {Text(IDC_INPUT_LABEL, 6, 70, 115, 8), Entry(IDC_INPUT, 130, 70, 112, 8),
           Text(IDC_KEY_LABEL, 6, 50, 115, 8), Entry(IDC_KEY, 130, 50, 112, 8, ES_UNREADABLE),
           Text(IDC_CHALLENGE_LABEL, 6, 30, 115, 8), Entry(IDC_CHALLENGE, 130, 30, 112, 8, ES_READONLY),
           Button(IDC_OK, 5, 4, 70, 12, BS_DEFAULT), Button(IDC_CANCEL, 90, 4, 70, 12),
           Button(IDC_DETERMINE_HELP, 175, 4, 70, 12, BS_HELP)}};
}

DialogTemplate ProductInfoDialog() {
  DialogTemplate dialog{IDD_PRODUCTINFO, 100, 105, 260, 130, {}};
  const USHORT fields[] = {10010, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009};
  int row = 105;
  for (USHORT id : fields) {
    dialog.controls.push_back(Text(id, 5, row, 250, 8, SS_TEXT | DT_CENTER));
    row -= 10;
  }
  dialog.controls.push_back(Button(IDC_OK, 85, 4, 60, 12, BS_DEFAULT));
  return dialog;
}

gui::MenuItem Item(const char* text, USHORT id, std::vector<gui::MenuItem> popup = {}) {
  gui::MenuItem item;
  item.text = text;
  item.command = id;
  item.popup = std::move(popup);
  return item;
}

gui::MenuItem DisabledSeparator() {
  gui::MenuItem item;
  item.separator = true;
  item.grayed = true;
  return item;
}

std::vector<gui::MenuItem> MainMenu() {
  return {
      Item("~File", IDM_FILE, {Item("~Open...\tCtrl+O", IDM_OPEN), Item("E~xit \tF3", IDM_EXIT)}),
      Item("~Password", IDM_PASSWORD,
           {Item("~New...\tCtrl+N", IDM_NEWPASSWORD), Item("~Determine...\tCtrl+D", IDM_DETERMINE)}),
      Item("~Help", IDM_HELP,
           {Item("Help ~index", IDM_HELPINDEX), Item("~General help", IDM_GENERALHELP),
            Item("~Administrator's guide", IDM_GUIDE), Item("~Using help", IDM_USINGHELP),
            Item("~Keys help", IDM_KEYSHELP), DisabledSeparator(),
            Item("~Product information...", IDM_PRODUCTINFO)}),
  };
}

std::vector<StringResource> StringTable() {
  return {
      {2000, "Vigilor/2 Administrator"},
      {2001, "Vigilor/2 Administrator"},
      {2002, "~OK"},
      {2003, "~Cancel"},
      {2004, "~Help"},
      {2005, "Open file"},
      {2006, "Filename:"},
      {2007, "Options"},
      {2008, "Allow user actions"},
      {2009, "Disinfect"},
      {2010, "Erase/Replace"},
      {2011, "Stop checking"},
      {2012, "Force thorough check"},
      {2013, "Allow user to save settings"},
      {2014, "Manual checking"},
      {2015, "Automated protection"},
      {2016, "List objects in log"},
      {2017, "Checked objects"},
      {2018, "Changed and new objects"},
      {2019, "New profile type"},
      {2020, "Time-out message"},
      {2021, "Show time-out message"},
      {2022, "~Save..."},
      {2023, "Master profile"},
      {2024, "User profile"},
      {2025, " - Master profile"},
      {2026, " - User profile"},
      {2028, "Invalid file specification"},
      {2029, "Vigilor/2 Administrator - Error message"},
      {2030, "Check network drives"},
      {2031, "Action when infected"},
      {2032, "Automatic disinfection"},
      {2033, "Lock system in virus incident"},
      {2034, "Command issued when virus is found"},
      {2035, "Command: "},
      {2036, "Vigilor/2 Administrator - Message"},
      {2037, "Current settings saved"},
      {2038, "Current settings could not be saved"},
      {2039, "Current settings file could not be opened"},
      {2040, "Password"},
      {2041, "Password: "},
      {2042, "password.dat"},
      {2043, "Invalid password"},
      {2044, "New password (again): "},
      {2045, "New password: "},
      {2046, "New password"},
      {2047, "File is not a valid profile"},
      {2048, "Determine password"},
      {2049, "Input: "},
      {2050, "New password was saved and will be used in all the master profiles created from now on"},
      {2051, "Cannot find the PASSWORD.DAT file. Create a new password."},
      {2052, "A filename has to be specified"},
      {2053, "A new password has to be specified"},
      {2054, vigilor::build::kInstallationPassword},
      {2055, "Old password: "},
      {2056, "Invalid old password"},
      {2057, "The new password needs to be entered again"},
      {2058, "The entries for the new password do not match"},
      {2059, "The old password has to be specified"},
      {2060, "~Default settings"},
      {2061, vigilor::build::kMasterOldPassword},
      {2062, "An invalid path was specified"},
      {2063, "Settings cannot be saved - please check your harddrive"},
      {2064, "Settings cannot be saved - you are out of memory"},
      {2066, "An input string needs to be specified"},
      {2067, "producta.msg"},
      {2068, "Product information"},
      {2069, "No product information is available."},
      {2070, "adminhlp.hlp"},
      {2071, "admintut.hlp"},
      {2072, "Vigilor/2 Administrator help"},
      {2073, "Help not available"},
      {2074, "Help creation error"},
      {2075, "Help terminated due to error"},
      {2076, "Challenge password: "},
      {2077, "The password needs to be specified"},
      {2078, "An invalid password was specified"},
      {2079,
       "The profile has been modified with and can no longer be used by Vigilor. Save the profile again to make "
       "it valid."},
      {2080, "Please do not edit this file at all.                    "},
      {2081, "If you change it, Vigilor will not be able to run."},
      {2082, "You cannot use the installation password as your password."},
      {2083, "Ignore"},
      {2084, "PASSWORD.DAT file format is invalid. Create a new password."},
  };
}

std::vector<HelpSubtableEntry> MenuHelpPanels() {
  std::vector<HelpSubtableEntry> entries;
  for (USHORT item = IDM_FILE; item <= IDM_GUIDE; ++item) entries.push_back({item, item});
  return entries;
}

Resources MakeResources() {
  Resources resources;
  resources.menus = {{ID_MAINWND, MainMenu()}};
  resources.accelerators = {{ID_MAINWND,
                             {{AF_CHAR | AF_CONTROL, 'o', IDM_OPEN},
                              {AF_CHAR | AF_CONTROL, 'n', IDM_NEWPASSWORD},
                              {AF_CHAR | AF_CONTROL, 'd', IDM_DETERMINE},
                              {AF_CHAR | AF_CONTROL, 'x', IDM_EXIT},
                              {AF_VIRTUALKEY, VK_F3, IDM_EXIT}}}};
  resources.strings = StringTable();
  resources.dialogs = {OpenFileDialog(),    ProfileDialog(false),  ProfileDialog(true),
                       ProfileTypeDialog(), PasswordDialog(),      NewPasswordDialog(),
                       DeterminePasswordDialog(), ProductInfoDialog()};
  resources.pointers = {{ID_MAINWND, "admin.xpm"}};
  resources.helpTables = {{ID_HELPTABLE, {{ID_MAINWND, ID_HELPSUBTABLE, PANEL_GENERAL}}}};
  resources.helpSubtables = {{ID_HELPSUBTABLE, MenuHelpPanels()}};
  return resources;
}

}  // namespace

const pm::Resources& AdminResources() {
  static const pm::Resources resources = MakeResources();
  return resources;
}
