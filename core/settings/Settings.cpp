#include "core/settings/Settings.h"

#include "platform/debug/Debug.h"

namespace {
CSettings* g_Settings = nullptr;
}

CSettingsData::CSettingsData() {
  m_FeatureFlags = 0;
  SetDetailDefaults();
  m_Gamma = 1.0f;
  m_ForceHardAlpha = 0;
}

void CSettingsData::SetDetailDefaults() {
  m_TerrainDetail = 1.0f;
  m_Detail2 = 1.0f;
  m_LightingDetail = 1.0f;
  m_Detail4 = 1.0f;
  m_Detail5 = 1.0f;
  m_TextureDetail = 1.0f;
  m_FeatureFlags = 7;
}

void CSettings::ApplyBindings(CInputMan*) {}

bool CSettings::Save() {
  return true;
}

bool CSettings::Load() {
  // Without the file reader every start takes the defaults; windowed play
  // until the performance test can choose.
  m_FileVersion = GetVersion();
  m_Data.m_Fullscreen = 0;
  m_Data.m_Width = 800;
  m_Data.m_Height = 600;
  m_Data.m_BitsPerPixel = 32;
  OnDefaultsChosen();
  return false;
}

CSettings* GetSettings() {
  return g_Settings;
}

void SetSettings(CSettings* settings) {
  g_Settings = settings;
}

CSettingsData* GetSettingsData() {
  return g_Settings != nullptr ? g_Settings->GetSettingsData() : nullptr;
}
