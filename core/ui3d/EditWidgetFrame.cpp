#include "core/ui3d/EditWidgetFrame.h"

#include "core/math/Orientation.h"

COrientation GetEditWidgetWorldFrame(C3DUIContainer*) {
  return COrientation();
}
