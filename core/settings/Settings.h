#pragma once
// The user's settings. This is the part the application shell and the world
// need so far: the display and detail block, the process-wide pointer, and
// load, save and bindings as operations. Reading and writing "settings.dat",
// the performance test and the binding table come with the settings issue.

#include <cstdint>

class CInputMan;

// The display and detail block (copied for the user-interface video mode).
struct CSettingsData {
  CSettingsData();
  // Six detail values to 1.0 and the feature flags to 7.
  void SetDetailDefaults();

  float m_TerrainDetail = 1.0f;
  float m_Detail2 = 1.0f;
  float m_LightingDetail = 1.0f;
  float m_Detail4 = 1.0f;
  float m_Detail5 = 1.0f;
  float m_TextureDetail = 1.0f;
  float m_Gamma = 1.0f;
  uint32_t m_FeatureFlags = 0;
  uint8_t m_ForceHardAlpha = 0;
  uint8_t m_Fullscreen = 0;
  uint8_t m_Reserved[2] = {0, 0};
  uint32_t m_Width = 800;
  uint32_t m_Height = 600;
  uint32_t m_BitsPerPixel = 32;
  int32_t m_Adapter = 0;
  uint32_t m_TextureMode = 0;
};

class CSettings {
 public:
  CSettings() = default;
  virtual ~CSettings() = default;
  virtual void OnDefaultsChosen() {}
  virtual void ApplyBindings(CInputMan* input);
  virtual bool Save();
  virtual uint32_t GetVersion() const { return 33; }
  // Reads the settings or falls back to defaults; true when a file was used.
  virtual bool Load();

  CSettingsData* GetSettingsData() { return &m_Data; }

  uint32_t m_FileVersion = 0;
  CSettingsData m_Data;
};

CSettings* GetSettings();
void SetSettings(CSettings* settings);
// The process-wide settings' display and detail block; null without settings.
CSettingsData* GetSettingsData();
