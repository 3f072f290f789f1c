/*
 * Builds the icon table on the first call; later calls share it.
 */
#include "alert/win/resources.h"

const win::Resources& VignetCwResources() {
  static const win::Resources resources = [] {
    win::Resources made;
    made.icons = {{"VIGNETCW", "vignetcw.xpm"}};
    return made;
  }();
  return resources;
}
