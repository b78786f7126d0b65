/*
 * Checks how settings choose their defaults from the machine, find a display adapter, hand
 * bindings to the input layer and are reached across the process. The machine is described by a
 * probe object that installs itself for its lifetime, so it must exist before SetDefaults or
 * ProbeDisplay is called. Some tests use the fully scripted FakeSystemProbe; others run the
 * built-in probe over a null graphics system to check its own graphics queries. Results are read
 * from the settings data, from the log, or from a target that records the bindings it is given.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "FakeSystemProbe.h"
#include "TestSupport.h"
#include "core/settings/GameSettings.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/null/NullDevice.h"

namespace {

TEST(SettingsPresets, ThresholdsOfMemoryAndTestTime) {
  // The order matters: the values index the log lines and the feature flags below.
  enum Preset { Low, Medium, High };
  struct Case {
    const char* name;
    uint64_t physical;
    bool hasDevice;
    uint64_t video;
    uint32_t testTime;
    Preset expected;
  } cases[] = {
      {"everything at the high marks", 150000000, true, 48000000, 5, High},
      {"6 ms", 150000000, true, 48000000, 6, Medium},
      {"20 ms", 512000000, true, 128000000, 20, Medium},
      {"21 ms", 512000000, true, 128000000, 21, Low},
      {"memory just under high", 149999999, true, 48000000, 5, Medium},
      {"memory just under low", 69999999, true, 128000000, 0, Low},
      {"memory at low", 70000000, true, 128000000, 0, Medium},
      {"video just under high", 512000000, true, 47999999, 0, Medium},
      {"video just under low", 512000000, true, 24999999, 0, Low},
      {"video at low", 512000000, true, 25000000, 0, Medium},
      {"no device for the test", 512000000, false, 1000000000, 0, Low},
  };
  const char* logLines[] = {"Default Settings Set To Low!\n", "Default Settings Set To Medium!\n",
                            "Default Settings Set To High!\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vntest::ScopedTempDir dir;
    vntest::LogCapture log;
    FakeSystemProbe probe;
    probe.m_PhysicalMemory = c.physical;
    probe.m_HasDevice = c.hasDevice;
    probe.m_VideoMemory = c.video;
    // Spreads the total over the eight counted runs: 6 ms becomes six runs of 1 and two of 0. The
    // slow runs of 1000, 500 and 400 would show in the logged time if they were counted.
    probe.SetTestTime(c.testTime);

    CGameSettings settings;
    settings.SetDefaults();
    EXPECT_TRUE(log.Contains(logLines[c.expected]));
    EXPECT_TRUE(log.Contains(std::to_string(c.testTime) + " ms for performance test.  \n"));
    // The video memory line must be missing when there is no device, even though the probe still
    // fills in a figure.
    EXPECT_EQ(log.Contains("VideoMemoryAvailable: " + std::to_string(c.video) + "\n"), c.hasDevice);

    const CSettingsData& data = settings.GetData();
    const CAudioSettingsData& audio = settings.GetAudio();
    float detail = c.expected == High ? 1.0f : c.expected == Medium ? 0.5f : 0.0f;
    for (float value : {data.m_TerrainDetail, data.m_LightingDetail, data.m_Detail4, data.m_Detail5,
                        data.m_TextureDetail}) {
      EXPECT_EQ(value, detail);
    }
    // This detail stays at full in every preset, unlike the five above.
    EXPECT_EQ(data.m_Detail2, 1.0f);
    const uint32_t flags[] = {0, 3, 7};
    EXPECT_EQ(data.m_FeatureFlags, flags[c.expected]);
    EXPECT_EQ(data.m_BitsPerPixel, c.expected == High ? 32u : 16u);
    EXPECT_EQ(data.m_Width, c.expected == Low ? 800u : 1024u);
    EXPECT_EQ(data.m_Height, c.expected == Low ? 600u : 768u);
    EXPECT_EQ(data.m_Adapter, 0);
    EXPECT_EQ(data.m_TextureMode, 0u);
    EXPECT_EQ(data.m_Fullscreen, 1);
    // The low preset silences the first two volumes but leaves the third at 0.9.
    EXPECT_EQ(audio.m_Volume1, c.expected == Low ? 0.0f : 1.0f);
    EXPECT_EQ(audio.m_Volume2, c.expected == Low ? 0.0f : 0.7f);
    EXPECT_EQ(audio.m_Volume3, 0.9f);
  }
}

// The built-in probe over a null graphics system: the video memory is the
// texture memory of a reference device, the adapters and their full-screen
// depths come from the system's modes. Memory and test time are fixed so
// that only the graphics figures decide.
class NullSystemProbe : public CSystemProbe {
 public:
  // Installs itself as the probe the settings ask, and the destructor takes it out again. Declare
  // it after the NullSystem it uses, so that it is gone before the system is released.
  explicit NullSystemProbe(plat::gfx::GfxSystem* system) : CSystemProbe(system) { SetSystemProbe(this); }
  ~NullSystemProbe() override { SetSystemProbe(nullptr); }
  uint64_t GetPhysicalMemory() override { return 512000000; }
  uint32_t TimeWorkloadRun() override { return 0; }
};

// Owns one null graphics system and releases it at the end of the scope. The arrow reaches the
// controls of the null system, while the plain member is what the probe takes.
struct NullSystem {
  NullSystem() : system(plat::gfx::null::CreateNullGfxSystem()) {}
  ~NullSystem() { system->Release(); }
  plat::gfx::null::NullGfxSystem* operator->() { return plat::gfx::null::AsNullSystem(system); }
  plat::gfx::GfxSystem* system;
};

TEST(SettingsPresets, BuiltInProbeTakesTheVideoMemoryFromAReferenceDevice) {
  struct Case {
    const char* name;
    uint32_t textureMemory;
    bool deviceFails;
    const char* memoryLine;  // null: none written
    const char* presetLine;
  } cases[] = {
      {"a 64 MiB card", 64u * 1024 * 1024, false, "VideoMemoryAvailable: 67108864\n",
       "Default Settings Set To High!\n"},
      {"16,000,000 bytes", 16000000, false, "VideoMemoryAvailable: 16000000\n",
       "Default Settings Set To Low!\n"},
      {"no device can be made", 64u * 1024 * 1024, true, nullptr, "Default Settings Set To Low!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vntest::ScopedTempDir dir;
    vntest::LogCapture log;
    NullSystem null;
    // The null system has to be set up before SetDefaults, which is where the reference device is
    // made and asked for its memory.
    null->SetTextureMemory(c.textureMemory);
    null->SetCreateDeviceFails(c.deviceFails);
    NullSystemProbe probe(null.system);
    CGameSettings settings;
    settings.SetDefaults();
    // Looks for the bare label, so that in the failing case a line with any figure would be
    // noticed.
    EXPECT_EQ(log.Contains("VideoMemoryAvailable"), c.memoryLine != nullptr);
    if (c.memoryLine != nullptr) {
      EXPECT_TRUE(log.Contains(c.memoryLine));
    }
    EXPECT_TRUE(log.Contains(c.presetLine));
  }
}

TEST(SettingsProbe, BuiltInProbeReadsAdaptersAndTheirFullscreenFormats) {
  using plat::gfx::DisplayMode;
  using plat::gfx::Format;
  struct Case {
    const char* name;
    uint32_t adapters;
    std::vector<Format> formats;  // one 800 x 600 mode in each
    std::vector<Format> refused;
    bool found;
    int32_t adapter;
    uint32_t bits;
  } cases[] = {
      {"16- and 32-bit modes", 1, {Format::X8R8G8B8, Format::R5G6B5}, {}, true, 0, 16},
      {"only 32-bit modes, the last of two adapters", 2, {Format::X8R8G8B8}, {}, true, 1, 32},
      {"a 15-bit mode counts as 16", 1, {Format::X1R5G5B5}, {}, true, 0, 16},
      {"16-bit format refused as a target",
       1,
       {Format::R5G6B5, Format::X8R8G8B8},
       {Format::R5G6B5},
       true,
       0,
       32},
      {"no modes", 1, {}, {}, false, 0, 0},
      {"no adapters", 0, {Format::R5G6B5}, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NullSystem null;
    null->SetAdapterCount(c.adapters);
    std::vector<DisplayMode> modes;
    for (Format f : c.formats) modes.push_back(DisplayMode{800, 600, 60, f});
    null->SetModes(modes);
    null->SetRefusedFormats(c.refused);
    NullSystemProbe probe(null.system);
    CGameSettings settings;
    CSettingsData& data = settings.GetData();
    // No adapter has the number -1, so finding it afterwards shows that a failed probe did not
    // write to the settings.
    data.m_Adapter = -1;
    EXPECT_EQ(settings.ProbeDisplay(), c.found);
    if (c.found) {
      EXPECT_EQ(data.m_Adapter, c.adapter);
      EXPECT_EQ(data.m_BitsPerPixel, c.bits);
    } else {
      EXPECT_EQ(data.m_Adapter, -1);
    }
  }
}

TEST(SettingsProbe, LastPassingAdapterWins) {
  struct Case {
    const char* name;
    bool hasGraphics;
    std::vector<uint32_t> depths;
    bool found;
    int32_t adapter;
    uint32_t bits;
  } cases[] = {
      {"no graphics layer", false, {16}, false, 0, 0},
      {"no adapter", true, {}, false, 0, 0},
      {"no usable mode", true, {0, 0}, false, 0, 0},
      {"one 16-bit adapter", true, {16}, true, 0, 16},
      {"a later 32-bit adapter wins", true, {16, 0, 32}, true, 2, 32},
      {"a later 16-bit adapter wins", true, {32, 16, 0}, true, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemProbe probe;
    probe.m_HasGraphics = c.hasGraphics;
    probe.m_AdapterDepths = c.depths;
    CGameSettings settings;
    CSettingsData& data = settings.GetData();
    // These values differ from what a successful probe sets, so both an overwrite and an untouched
    // field can be seen.
    data.m_Width = 1280;
    data.m_Height = 1024;
    data.m_TextureMode = 1;
    data.m_Adapter = -1;
    EXPECT_EQ(settings.ProbeDisplay(), c.found);
    if (c.found) {
      EXPECT_EQ(data.m_Adapter, c.adapter);
      EXPECT_EQ(data.m_BitsPerPixel, c.bits);
      EXPECT_EQ(data.m_Fullscreen, 1);
      EXPECT_EQ(data.m_Width, 800u);
      EXPECT_EQ(data.m_Height, 600u);
      EXPECT_EQ(data.m_TextureMode, 0u);
    } else {
      // A failed probe must leave the earlier choice as it was, not half replaced.
      EXPECT_EQ(data.m_Adapter, -1);
      EXPECT_EQ(data.m_Width, 1280u);
      EXPECT_EQ(data.m_TextureMode, 1u);
    }
  }
}

// Stands in for the input layer and keeps what ApplyBindings sends, in order of arrival. Nothing
// is sorted or merged, so wrong order and duplicates remain visible to the comparison.
class RecordingTarget : public CBindingTarget {
 public:
  void ClearBindings() override { m_Bindings.clear(); }
  void SetMouseSensitivityX(float sensitivity) override { m_X = sensitivity; }
  void SetMouseSensitivityY(float sensitivity) override { m_Y = sensitivity; }
  void AddBinding(uint32_t deviceSlot, uint32_t code, uint32_t control) override {
    // The control is stored first, unlike in the argument order, so that entries read as action,
    // slot and code.
    m_Bindings.emplace_back(control, deviceSlot, code);
  }
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> m_Bindings;  // {control, slot, code}
  float m_X = 0.0f;
  float m_Y = 0.0f;
};

TEST(SettingsBindings, ApplyFillsTheInputTableInActionThenSlotOrder) {
  CGameSettings settings;
  settings.SetDefaultBindings();
  CAudioSettingsData& audio = settings.GetAudio();
  audio.m_MouseSensitivity = 1.5f;

  RecordingTarget target;
  target.m_Bindings.emplace_back(99, 1, 1);  // stale entry, must go
  // Applies the bindings twice to the same target. If the second pass did not clear the first,
  // every binding would be there two times.
  for (uint8_t invert : {1, 0}) {
    audio.m_InvertMouse = invert;
    settings.ApplyBindings(target);
    EXPECT_EQ(target.m_X, 1.5f);
    // Inverting the mouse changes only the sign of the vertical sensitivity: 1.5 becomes -1.5
    // while the horizontal one stays.
    EXPECT_EQ(target.m_Y, invert ? -1.5f : 1.5f);
  }

  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
  for (uint32_t action = 0; action < settings.GetBindingCount(); ++action) {
    for (uint32_t slot = 0; slot < kBindingSlots; ++slot) {
      // Code 0 means unbound and is never sent, so the target holds fewer entries than actions
      // times slots.
      if (uint32_t code = settings.GetBinding(slot, action)) expected.emplace_back(action, slot, code);
    }
  }
  EXPECT_EQ(target.m_Bindings, expected);
  ASSERT_GE(target.m_Bindings.size(), 3u);
  EXPECT_EQ(target.m_Bindings[0], std::make_tuple(1u, 1u, 27u));       // Escape
  EXPECT_EQ(target.m_Bindings.back(), std::make_tuple(70u, 1u, 67u));  // C
}

TEST(SettingsGlobals, ConstructionAndProcessWideAccess) {
  CSettingsData data;
  for (float value : {data.m_TerrainDetail, data.m_Detail2, data.m_LightingDetail, data.m_Detail4,
                      data.m_Detail5, data.m_TextureDetail, data.m_Gamma}) {
    EXPECT_EQ(value, 1.0f);
  }
  EXPECT_EQ(data.m_FeatureFlags, 7u);
  EXPECT_EQ(data.m_ForceHardAlpha, 0);

  // Without registered settings the accessor must answer null. This relies on earlier tests
  // leaving none behind.
  EXPECT_EQ(GetSettingsData(), nullptr);
  CGameSettings settings;
  // A new object has no binding table until defaults are set or a file is loaded.
  EXPECT_EQ(settings.GetBindingCount(), 0u);
  SetSettings(&settings);
  EXPECT_EQ(GetSettings(), &settings);
  EXPECT_EQ(GetSettingsData(), &settings.GetData());
  // The registered pointer refers to a local object, so it has to be cleared before that object
  // goes out of scope.
  SetSettings(nullptr);
  EXPECT_EQ(GetSettings(), nullptr);
  EXPECT_EQ(GetSettingsData(), nullptr);
}

}  // namespace
