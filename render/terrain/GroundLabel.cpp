/*
 * Keeps one program-wide label drawer, null until set; each set replaces it.
 */
#include "render/terrain/GroundLabel.h"

namespace {
GroundLabelDrawer s_Drawer = nullptr;
}

void SetGroundLabelDrawer(GroundLabelDrawer drawer) {
  s_Drawer = drawer;
}

GroundLabelDrawer GetGroundLabelDrawer() {
  return s_Drawer;
}
