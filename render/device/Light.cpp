/*
 * Turns a light's numeric kind into a fixed label, a string literal the caller must not free.
 */
#include "render/device/Light.h"

const char* CLight::GetTypeName() const {
  switch (m_Type) {
    case kLightAmbient:
      return "Light_AMBIENT";
    case kLightDirectional:
      return "Light_DIRECT";
    case kLightPoint:
      return "Light_POINT";
    case kLightSpot:
      return "Light_SPOT";
    default:
      return "Light_NULL";
  }
}
