/*
 * Keeps one settings object, built on first use; resetting assigns over it.
 */
#include "render/device/ShadowSettings.h"

CShadowSettings& GetShadowSettings() {
  static CShadowSettings settings;
  return settings;
}

void UseDefaultShadowSettings() {
  GetShadowSettings() = CShadowSettings();
}
