// What a screen reader hears of the windows: the accessible names and roles that Qt does not
// take from what the templates and menus already say.
#pragma once

#include <QString>

namespace gui {

// A control's or menu item's text as it is read out: without its mnemonic mark ("&&" is one
// "&"), without a menu item's key text (what follows the tab) and blanks at the ends.
QString SpokenText(const QString& text);

// Makes each menu item known by its text without the key text, which becomes its shortcut;
// once, after the application is made.
void InstallAccessibility();

}  // namespace gui
