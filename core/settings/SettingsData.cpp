/*
 * Gives the display and audio blocks their starting values in memory; neither routine chooses a
 * display mode or touches the file.
 */
#include "core/settings/SettingsData.h"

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
  // Assigns the whole word instead of adding bits: 1 | 2 | 4 gives 7.
  m_FeatureFlags = kFeaturePresetBits;
}

void CAudioSettingsData::SetDefaults() {
  m_Volume1 = 1.0f;
  m_Volume2 = 0.7f;
  m_Volume3 = 0.9f;
  m_SoundQuality = 1.0f;
  m_Plain3DSound = 1;
  m_Flag2 = 1;
  m_InvertMouse = 1;
  m_Flag4 = 1;
  m_MouseSensitivity = 1.0f;
  m_NetworkRate = 100000;
  m_ReducedDetail = 0;
  m_OverallDetail = 1.0f;
}
