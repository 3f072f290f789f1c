// ADMIN's resources: the identifiers of its menu, dialogs, controls, strings and help
// tables, and the resources themselves.
#pragma once

#include "platform/pm/resources.h"

// The main window's resources: menu, accelerator table, icon, help window.
inline constexpr pm::USHORT ID_MAINWND = 1000;
// This table ties the main window to the subtable below and to PANEL_GENERAL as its general panel.
inline constexpr pm::USHORT ID_HELPTABLE = 1014;
inline constexpr pm::USHORT ID_HELPSUBTABLE = 1015;

// Menu items
inline constexpr pm::USHORT IDM_FILE = 1001;
inline constexpr pm::USHORT IDM_PASSWORD = 1002;
inline constexpr pm::USHORT IDM_OPEN = 1003;
inline constexpr pm::USHORT IDM_EXIT = 1004;
inline constexpr pm::USHORT IDM_HELP = 1005;
inline constexpr pm::USHORT IDM_HELPINDEX = 1006;
inline constexpr pm::USHORT IDM_GENERALHELP = 1007;
inline constexpr pm::USHORT IDM_USINGHELP = 1008;
inline constexpr pm::USHORT IDM_KEYSHELP = 1009;
inline constexpr pm::USHORT IDM_PRODUCTINFO = 1010;
inline constexpr pm::USHORT IDM_NEWPASSWORD = 1011;
inline constexpr pm::USHORT IDM_DETERMINE = 1012;
// The help subtable is filled by a loop from IDM_FILE to IDM_GUIDE that gives each item the panel
// of its own number, 1001 to 1013. Keep the range unbroken, and extend the loop when an item is
// added beyond it.
inline constexpr pm::USHORT IDM_GUIDE = 1013;

// Help panels of the main window's commands
inline constexpr pm::USHORT PANEL_GENERAL = 1000;
// Lies above the menu items and the help tables, since 1001 to 1013 already serve as the items'
// own panels.
inline constexpr pm::USHORT PANEL_GUIDE = 1016;
inline constexpr pm::USHORT PANEL_KEYS = 1017;

// Dialogs
inline constexpr pm::USHORT IDD_OPENFILE = 3000;
inline constexpr pm::USHORT IDD_MASTER = 4000;
// Must stay IDD_MASTER + kUserOffset: one function builds both profile dialogs and computes this
// number, 4000 + 1000.
inline constexpr pm::USHORT IDD_USER = 5000;
inline constexpr pm::USHORT IDD_PROFILETYPE = 6000;
inline constexpr pm::USHORT IDD_PASSWORD = 7000;
inline constexpr pm::USHORT IDD_NEWPASSWORD = 8000;
inline constexpr pm::USHORT IDD_DETERMINE = 9000;
inline constexpr pm::USHORT IDD_PRODUCTINFO = 10000;

// Controls. A user profile's are the master profile's plus kUserOffset.
inline constexpr pm::USHORT IDC_OK = 1;
// OK and Cancel have PM's standard values 1 and 2, and Esc in a dialog sends 2. The user profile
// dialog does not add kUserOffset to them.
inline constexpr pm::USHORT IDC_CANCEL = 2;
inline constexpr pm::USHORT IDC_OPEN_HELP = 3001, IDC_OPEN_LABEL = 3002, IDC_OPEN_NAME = 3003;
inline constexpr int kFileNameFieldLimit = 10240;  // what the file name field takes
inline constexpr pm::USHORT IDC_TYPE_HELP = 6001, IDC_TYPE_MASTER = 6002, IDC_TYPE_USER = 6003;
// The Default settings button exists in the master profile dialog alone, so 5022 is no control.
inline constexpr pm::USHORT IDC_PROFILE_HELP = 4001, IDC_DEFAULTS = 4022;
inline constexpr pm::USHORT IDC_COMMAND_LABEL = 4020, IDC_COMMAND = 4021;
inline constexpr pm::USHORT kUserOffset = 1000;
// The dialog templates do not carry this limit; their password fields leave it at 0, unlike the
// file name field.
inline constexpr int kPasswordFieldLimit = 256;  // what every password field takes
inline constexpr pm::USHORT IDC_PASSWORD_HELP = 7001, IDC_PASSWORD_LABEL = 7002, IDC_PASSWORD = 7003;
// The numbers do not follow the screen: the old password, 8007, is the top row and comes first in
// the template, so it is also first in the tab order.
inline constexpr pm::USHORT IDC_NEW_HELP = 8001, IDC_NEW_LABEL = 8002, IDC_NEW = 8003, IDC_AGAIN_LABEL = 8004,
                            IDC_AGAIN = 8005, IDC_OLD_LABEL = 8006, IDC_OLD = 8007;
// The challenge field is read-only and shows the result; input and key are the two fields typed
// in.
inline constexpr pm::USHORT IDC_DETERMINE_HELP = 9001, IDC_INPUT_LABEL = 9002, IDC_INPUT = 9003,
                            IDC_CHALLENGE_LABEL = 9004, IDC_CHALLENGE = 9005, IDC_KEY_LABEL = 9006,
                            IDC_KEY = 9007;
// The nine lines run downwards in steps of 10 units: 10010 at y 105, 10002 at 95, and so on to
// 10009 at 25, just above the OK button.
inline constexpr pm::USHORT IDC_INFO_FIRST = 10010;  // then 10002 to 10009

// Help panels of the dialogs
inline constexpr pm::USHORT PANEL_OPENFILE = 3001;
// Equals the Help button of the user profile, 4001 + 1000. The master's button is 4001, so there
// the button's number is not the panel's.
inline constexpr pm::USHORT PANEL_PROFILE = 5001;
inline constexpr pm::USHORT PANEL_PROFILETYPE = 6001;
inline constexpr pm::USHORT PANEL_PASSWORD = 7001;
inline constexpr pm::USHORT PANEL_NEWPASSWORD = 8001;
inline constexpr pm::USHORT PANEL_DETERMINE = 9001;

// Strings
enum StringId : pm::USHORT {
  // Has the same text as IDS_WINDOW_TITLE. The program's name is also written out in strings 2029,
  // 2036 and 2072.
  IDS_SWITCH_TITLE = 2000,
  IDS_WINDOW_TITLE = 2001,
  IDS_OK = 2002,
  IDS_CANCEL = 2003,
  IDS_HELP = 2004,
  IDS_OPEN_FILE = 2005,
  IDS_FILENAME = 2006,
  IDS_OPTIONS = 2007,
  // The setting texts are not one run: 2019 is a dialog title, and more of them stand at 2020,
  // 2021 and 2030 to 2035.
  IDS_SETTINGS_FIRST = 2008,  // the profile dialogs' group and check box texts
  IDS_NEW_PROFILE_TYPE = 2019,
  IDS_SAVE = 2022,
  IDS_MASTER_PROFILE = 2023,
  IDS_USER_PROFILE = 2024,
  // Both suffixes begin with a space and a dash, so they can be appended to a title as they are.
  IDS_MASTER_SUFFIX = 2025,
  IDS_USER_SUFFIX = 2026,
  IDS_INVALID_FILE = 2028,
  IDS_ERROR_CAPTION = 2029,
  IDS_MESSAGE_CAPTION = 2036,
  IDS_SAVED = 2037,
  IDS_NOT_SAVED = 2038,
  IDS_CANNOT_OPEN_SETTINGS = 2039,
  IDS_PASSWORD_CAPTION = 2040,
  IDS_PASSWORD_LABEL = 2041,
  // A file name, not a message. Strings 2051 and 2084 spell the same name out, so a change here
  // concerns them too.
  IDS_PASSWORD_FILE = 2042,
  IDS_INVALID_PASSWORD = 2043,
  IDS_AGAIN_LABEL = 2044,
  IDS_NEW_LABEL = 2045,
  IDS_NEW_PASSWORD_CAPTION = 2046,
  IDS_NOT_A_PROFILE = 2047,
  IDS_DETERMINE_CAPTION = 2048,
  IDS_INPUT_LABEL = 2049,
  IDS_NEW_PASSWORD_SAVED = 2050,
  IDS_NO_PASSWORD_FILE = 2051,
  IDS_NO_FILENAME = 2052,
  IDS_NEW_PASSWORD_NEEDED = 2053,
  // The text of this string and of IDS_MASTER_OLD_PASSWORD comes from the build settings, not from
  // the string table's own literals.
  IDS_INSTALLATION_PASSWORD = 2054,
  IDS_OLD_LABEL = 2055,
  IDS_INVALID_OLD_PASSWORD = 2056,
  IDS_AGAIN_NEEDED = 2057,
  IDS_NO_MATCH = 2058,
  IDS_OLD_PASSWORD_NEEDED = 2059,
  IDS_DEFAULT_SETTINGS = 2060,
  IDS_MASTER_OLD_PASSWORD = 2061,
  IDS_INVALID_PATH = 2062,
  IDS_CHECK_HARDDRIVE = 2063,
  IDS_OUT_OF_MEMORY = 2064,
  IDS_INPUT_NEEDED = 2066,
  IDS_PRODUCT_FILE = 2067,
  IDS_PRODUCT_CAPTION = 2068,
  IDS_NO_PRODUCT_INFO = 2069,
  IDS_HELP_LIBRARY = 2070,
  IDS_GUIDE_LIBRARY = 2071,
  IDS_HELP_TITLE = 2072,
  IDS_HELP_NOT_AVAILABLE = 2073,
  IDS_HELP_CREATION_ERROR = 2074,
  IDS_HELP_TERMINATED = 2075,
  IDS_CHALLENGE_LABEL = 2076,
  IDS_PASSWORD_NEEDED = 2077,
  IDS_INVALID_CHALLENGE_PASSWORD = 2078,
  IDS_MODIFIED = 2079,
  IDS_HEADER_1 = 2080,
  IDS_HEADER_2 = 2081,
  IDS_INSTALLATION_REFUSED = 2082,
  // 2083 is skipped here but taken in the string table, so a new string starts at 2085.
  IDS_BAD_PASSWORD_FILE = 2084,
};

// Built on the first call and kept until the program ends; later calls return the same object.
const pm::Resources& AdminResources();
