/*
 * Reads the widget's own node transform through the hooks; a null widget or failed read gives a
 * fresh default frame.
 */
#include "core/ui3d/EditWidgetFrame.h"

#include "core/math/Orientation.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/UI3DHooks.h"

COrientation GetEditWidgetWorldFrame(C3DUIContainer* widget) {
  COrientation frame;
  if (widget == nullptr || !UINodeWorldTransform(widget->GetNode(), false, frame)) return COrientation();
  return frame;
}
