#pragma once
// The two value blocks of the user's settings. Both are stored in
// "settings.dat" exactly as they lie in memory, and other code indexes the
// display block by offset, so their layouts are fixed and checked below.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "settings.dat stores the blocks as little-endian images");

// Bits of CSettingsData::m_FeatureFlags.
constexpr uint32_t kFeatureOption = 0x1;        // switched by the options screen
constexpr uint32_t kFeatureShadowDetail = 0x2;  // enables the level's shadow detail settings
constexpr uint32_t kFeatureHighPreset = 0x4;    // set only by the high preset
constexpr uint32_t kFeaturePresetBits = kFeatureOption | kFeatureShadowDetail | kFeatureHighPreset;

// Display and detail block (56 bytes).
struct CSettingsData {
  // Feature flags 0, the detail defaults, gamma 1.0 and no hard alpha; the
  // display mode stays zero until the settings are loaded.
  CSettingsData();
  // Six detail values 1.0 and feature flags 7.
  void SetDetailDefaults();

  float m_TerrainDetail = 0.0f;   // 0.0 to 1.0
  float m_Detail2 = 0.0f;         // kept at 1.0 by every preset
  float m_LightingDetail = 0.0f;  // compared with thresholds by the level's lighting
  float m_Detail4 = 0.0f;
  float m_Detail5 = 0.0f;
  float m_TextureDetail = 0.0f;
  float m_Gamma = 0.0f;
  uint32_t m_FeatureFlags = 0;
  uint8_t m_ForceHardAlpha = 0;  // rewritten at every level load
  uint8_t m_Fullscreen = 0;
  uint8_t m_Reserved[2] = {0, 0};
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_BitsPerPixel = 0;  // 16 or 32
  int32_t m_Adapter = 0;
  uint32_t m_TextureMode = 0;  // 1: texture loader skips decoding
};

// Audio and input block (36 bytes).
struct CAudioSettingsData {
  float m_Volume1 = 0.0f;  // three sound categories, 0.0 to 1.0
  float m_Volume2 = 0.0f;
  float m_Volume3 = 0.0f;
  float m_SoundQuality = 0.0f;
  uint8_t m_Plain3DSound = 0;  // 1: 3D sound without head-related virtualisation
  uint8_t m_Flag2 = 0;
  uint8_t m_InvertMouse = 0;
  uint8_t m_Flag4 = 0;
  float m_MouseSensitivity = 0.0f;
  uint32_t m_NetworkRate = 0;  // spaces the multiplayer state updates
  uint8_t m_ReducedDetail = 0;
  uint8_t m_Reserved[3] = {0, 0, 0};
  float m_OverallDetail = 0.0f;  // 0.4 low, 0.5 medium, 1.0 high

  // The values a fresh installation starts with.
  void SetDefaults();
};

static_assert(sizeof(CSettingsData) == 56);
static_assert(offsetof(CSettingsData, m_Gamma) == 24);
static_assert(offsetof(CSettingsData, m_FeatureFlags) == 28);
static_assert(offsetof(CSettingsData, m_ForceHardAlpha) == 32);
static_assert(offsetof(CSettingsData, m_Fullscreen) == 33);
static_assert(offsetof(CSettingsData, m_Width) == 36);
static_assert(offsetof(CSettingsData, m_TextureMode) == 52);
static_assert(sizeof(CAudioSettingsData) == 36);
static_assert(offsetof(CAudioSettingsData, m_Plain3DSound) == 16);
static_assert(offsetof(CAudioSettingsData, m_MouseSensitivity) == 20);
static_assert(offsetof(CAudioSettingsData, m_NetworkRate) == 24);
static_assert(offsetof(CAudioSettingsData, m_ReducedDetail) == 28);
static_assert(offsetof(CAudioSettingsData, m_OverallDetail) == 32);

// Number of device slots of a binding record: 0 none, 1 keyboard (virtual-key
// codes), 2 a second keyboard column, 3 mouse, 4 and 5 the joysticks, 6 and 7
// none.
constexpr uint32_t kBindingSlots = 8;
constexpr uint32_t kSlotKeyboard = 1;
constexpr uint32_t kSlotKeyboard2 = 2;
constexpr uint32_t kSlotMouse = 3;
constexpr uint32_t kSlotJoystick1 = 4;
constexpr uint32_t kSlotJoystick2 = 5;

// The codes of one action, indexed by device slot; 0 is unbound.
struct CBindingRecord {
  uint32_t m_Codes[kBindingSlots] = {};
};
static_assert(sizeof(CBindingRecord) == 32);
