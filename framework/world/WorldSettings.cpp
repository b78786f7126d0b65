/*
 * Forwards the world's few needs to the settings object; the two reads check for null, the
 * process-wide setter passes the pointer on.
 */
#include "framework/world/WorldSettings.h"

#include "core/settings/GameSettings.h"

void MakeProcessSettings(CGameSettings* settings) {
  SetSettings(settings);
}

float GetTextureDetailSetting(CGameSettings* settings) {
  return settings != nullptr ? settings->GetData().m_TextureDetail : 1.0f;
}

void ApplySettingsBindings(CGameSettings* settings, CBindingTarget& target) {
  if (settings != nullptr) settings->ApplyBindings(target);
}
