#include "alert/win/resources.h"

const win::Resources& VignetCwResources() {
  static const win::Resources resources = [] {
    win::Resources made;
    // Alerts come in code page 437, as the DOS workstations' scanners send them.
    made.characterSet = gui::CharacterSet::Oem;
    made.icons = {{"VIGNETCW", "vignetcw.xpm"}};
    return made;
  }();
  return resources;
}
