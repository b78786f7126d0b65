#include "core/settings/Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/settings/SystemProbe.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr uint32_t kBaseVersion = 33;
constexpr uint32_t kBaseActionCount = 56;
constexpr size_t kMaxSettingsFileSize = kSettingsHeaderSize + sizeof(CBindingRecord) * kMaxBindingCount;

// The performance test: a warm-up run, then ten timed runs of which the two
// longest are dropped to keep a stray interruption out of the result.
constexpr int kTestRuns = 11;

constexpr uint64_t kLowPhysicalMemory = 70000000;
constexpr uint64_t kHighPhysicalMemory = 150000000;
constexpr uint32_t kLowTestTime = 20;
constexpr uint32_t kHighTestTime = 5;
constexpr uint64_t kLowVideoMemory = 25000000;
constexpr uint64_t kHighVideoMemory = 48000000;
// What the video memory counts as when no device can be made for the test.
constexpr uint64_t kNoDeviceVideoMemory = 16000000;

CSettings*& SettingsInstance() {
  static CSettings* settings = nullptr;
  return settings;
}

template <typename T>
void Append(std::vector<uint8_t>& buffer, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  buffer.insert(buffer.end(), bytes, bytes + sizeof(T));
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// Test time: the sum of the eight shortest of the ten runs after the warm-up.
uint32_t RunPerformanceTest(CSystemProbe& probe) {
  uint32_t runs[kTestRuns];
  for (uint32_t& run : runs) run = probe.TimeWorkloadRun();
  std::sort(runs + 1, runs + kTestRuns);
  uint32_t total = 0;
  for (int i = 1; i < kTestRuns - 2; ++i) total += runs[i];
  return total;
}

}  // namespace

CSettings* GetSettings() {
  return SettingsInstance();
}

CSettingsData* GetSettingsData() {
  CSettings* settings = SettingsInstance();
  return settings != nullptr ? &settings->GetData() : nullptr;
}

void SetSettings(CSettings* settings) {
  SettingsInstance() = settings;
}

CSettings::CSettings() = default;

CSettings::~CSettings() = default;

void CSettings::OnDefaultsChosen() {}

void CSettings::ApplyBindings(CBindingTarget& input) {
  input.ClearBindings();
  input.SetMouseSensitivityX(m_Audio.m_MouseSensitivity);
  input.SetMouseSensitivityY(m_Audio.m_InvertMouse != 0 ? -m_Audio.m_MouseSensitivity
                                                        : m_Audio.m_MouseSensitivity);
  for (uint32_t action = 0; action < m_Bindings.size(); ++action) {
    for (uint32_t slot = 0; slot < kBindingSlots; ++slot) {
      uint32_t code = m_Bindings[action].m_Codes[slot];
      if (code != 0) input.AddBinding(slot, code, action);
    }
  }
}

uint32_t CSettings::GetBinding(uint32_t deviceSlot, uint32_t action) const {
  // A file from an older build may carry fewer actions than the game asks for.
  if (action >= m_Bindings.size() || deviceSlot >= kBindingSlots) return 0;
  return m_Bindings[action].m_Codes[deviceSlot];
}

void CSettings::SetBinding(uint32_t deviceSlot, uint32_t action, uint32_t code, bool exclusive) {
  if (action >= m_Bindings.size() || deviceSlot >= kBindingSlots) return;
  uint32_t old = m_Bindings[action].m_Codes[deviceSlot];
  // Unbinding is not a code anyone holds: swapping on 0 would hand the old
  // code to every unbound action.
  if (exclusive && code != 0) {
    for (CBindingRecord& record : m_Bindings) {
      if (record.m_Codes[deviceSlot] == code) record.m_Codes[deviceSlot] = old;
    }
  }
  m_Bindings[action].m_Codes[deviceSlot] = code;
}

uint32_t CSettings::GetDefaultActionCount() const {
  return kBaseActionCount;
}

bool CSettings::ProbeDisplay() {
  CSystemProbe& probe = GetSystemProbe();
  uint32_t count = 0;
  if (!probe.GetAdapterCount(&count)) return false;
  bool found = false;
  for (uint32_t adapter = 0; adapter < count; ++adapter) {
    uint32_t depth = probe.GetFullscreenDepth(adapter);
    if (depth != 16 && depth != 32) continue;
    // The last adapter that passes wins.
    m_Data.m_BitsPerPixel = depth;
    m_Data.m_Adapter = static_cast<int32_t>(adapter);
    m_Data.m_Fullscreen = 1;
    found = true;
  }
  if (!found) return false;
  m_Data.m_Width = 800;
  m_Data.m_Height = 600;
  m_Data.m_TextureMode = 0;
  return true;
}

void CSettings::ChooseDefaults() {
  m_Data.m_Width = 1024;
  m_Data.m_Height = 768;
  m_Data.m_TextureMode = 0;
  m_Data.m_BitsPerPixel = 32;
  m_Data.m_Adapter = 0;
  m_Data.m_FeatureFlags =
      (m_Data.m_FeatureFlags & ~kFeatureOption) | kFeatureShadowDetail | kFeatureHighPreset;
  m_Data.m_TerrainDetail = 0.0f;

  CSystemProbe& probe = GetSystemProbe();
  uint32_t testTime = RunPerformanceTest(probe);
  char line[64];
  std::snprintf(line, sizeof(line), "%i ms for performance test.  \n", static_cast<int>(testTime));
  plat::debug::OutputDebugString(line);

  uint64_t physicalMemory = probe.GetPhysicalMemory();
  uint64_t videoMemory = kNoDeviceVideoMemory;
  uint64_t available = 0;
  if (probe.GetVideoMemory(&available)) {
    videoMemory = available;
    DebugPrintf("VideoMemoryAvailable: %d\n", static_cast<int>(std::min<uint64_t>(available, INT_MAX)));
  }

  enum class Preset { Low, Medium, High } preset;
  if (physicalMemory < kLowPhysicalMemory || testTime > kLowTestTime || videoMemory < kLowVideoMemory) {
    preset = Preset::Low;
    DebugPrintf("Default Settings Set To Low!\n");
  } else if (physicalMemory >= kHighPhysicalMemory && testTime <= kHighTestTime &&
             videoMemory >= kHighVideoMemory) {
    preset = Preset::High;
    DebugPrintf("Default Settings Set To High!\n");
  } else {
    preset = Preset::Medium;
    DebugPrintf("Default Settings Set To Medium!\n");
  }

  float detail = preset == Preset::High ? 1.0f : preset == Preset::Medium ? 0.5f : 0.0f;
  m_Data.m_TerrainDetail = detail;
  m_Data.m_LightingDetail = detail;
  m_Data.m_Detail4 = detail;
  m_Data.m_Detail5 = detail;
  m_Data.m_TextureDetail = detail;
  m_Data.m_Detail2 = 1.0f;
  m_Data.m_FeatureFlags &= ~kFeaturePresetBits;
  switch (preset) {
    case Preset::High:
      m_Data.m_FeatureFlags |= kFeaturePresetBits;
      m_Data.m_BitsPerPixel = 32;
      m_Data.m_Width = 1024;
      m_Data.m_Height = 768;
      break;
    case Preset::Medium:
      m_Data.m_FeatureFlags |= kFeatureOption | kFeatureShadowDetail;
      m_Data.m_BitsPerPixel = 16;
      m_Data.m_Width = 1024;
      m_Data.m_Height = 768;
      break;
    case Preset::Low:
      m_Data.m_BitsPerPixel = 16;
      m_Data.m_Width = 800;
      m_Data.m_Height = 600;
      m_Audio.m_Volume1 = 0.0f;
      m_Audio.m_Volume2 = 0.0f;
      break;
  }
}

void CSettings::ResetBindings(uint32_t count) {
  m_Bindings.assign(count, CBindingRecord{});
}

void CSettings::SetDefaultBindings() {
  // The engine alone binds nothing; a game's settings supply its table.
  ResetBindings(GetDefaultActionCount());
}

uint32_t CSettings::GetVersion() const {
  return kBaseVersion;
}

void CSettings::Serialize(std::vector<uint8_t>& buffer) const {
  buffer.reserve(buffer.size() + kSettingsHeaderSize + sizeof(CBindingRecord) * m_Bindings.size());
  Append(buffer, m_Version);
  Append(buffer, m_Data);
  Append(buffer, m_Audio);
  Append(buffer, static_cast<uint32_t>(m_Bindings.size()));
  for (const CBindingRecord& record : m_Bindings) Append(buffer, record);
}

bool CSettings::Deserialize(std::span<const uint8_t> data) {
  if (data.size() < kSettingsHeaderSize) return false;
  uint32_t version = ReadU32(data.data());
  if (version != GetVersion()) return false;
  uint32_t count = ReadU32(data.data() + 96);
  if (count > kMaxBindingCount) return false;
  if (data.size() < kSettingsHeaderSize + sizeof(CBindingRecord) * count) return false;

  m_Version = version;
  std::memcpy(&m_Data, data.data() + 4, sizeof(m_Data));
  std::memcpy(&m_Audio, data.data() + 60, sizeof(m_Audio));
  ResetBindings(count);
  if (count != 0) {
    std::memcpy(m_Bindings.data(), data.data() + kSettingsHeaderSize, sizeof(CBindingRecord) * count);
  }
  return true;
}

bool CSettings::Load() {
  std::vector<uint8_t> image;
  plat::fs::File file;
  m_KeepFile = false;
  if (!file.Open(kSettingsFileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    // No file is a first start: the defaults are written without a word.
    // A file that is there but cannot be read still holds the user's
    // settings: this session runs on the defaults and never saves over it.
    if (plat::fs::Exists(kSettingsFileName)) {
      int error = plat::fs::GetLastError();
      DebugPrintf("CSettings::Load - '%s' cannot be read (%s); using defaults for this session, the file is "
                  "left as it is.\n",
                  kSettingsFileName, plat::fs::IsDirectory(kSettingsFileName) ? "it is a folder"
                                     : error != 0                              ? std::strerror(error)
                                                                               : "unknown error");
      m_KeepFile = true;
    }
    SetDefaults();
    return false;
  }
  int64_t size = file.Size();
  if (size > 0) {
    // Nothing valid is longer than the largest table; bytes beyond it are
    // never looked at.
    image.resize(static_cast<size_t>(std::min<int64_t>(size, kMaxSettingsFileSize)));
    plat::fs::ClearLastError();
    size_t read = file.Read(image.data(), image.size());
    if (read != image.size() && plat::fs::GetLastError() != 0) {
      DebugPrintf("CSettings::Load - '%s' cannot be read (%s); using defaults for this session, the file is "
                  "left as it is.\n",
                  kSettingsFileName, std::strerror(plat::fs::GetLastError()));
      file.Close();
      m_KeepFile = true;
      SetDefaults();
      return false;
    }
    image.resize(read);
  }
  file.Close();

  if (!Deserialize(image)) {
    // Kept beside under its own name, so the user's old settings can still
    // be looked at or brought back; the defaults then take the file's place.
    std::string bad = std::string(kSettingsFileName) + ".bad";
    bool kept = plat::fs::RenameFile(kSettingsFileName, bad);
    DropCachedFile(kSettingsFileName);
    DebugPrintf("CSettings::Load - '%s' is damaged or of another version, %s, using defaults.\n",
                kSettingsFileName, kept ? ("kept as '" + bad + "'").c_str() : "it could not be kept");
    // A damaged file that could not be moved aside is not written over.
    m_KeepFile = !kept;
    SetDefaults();
    return false;
  }
  return true;
}

void CSettings::SetDefaults() {
  m_Version = GetVersion();
  m_Audio.SetDefaults();
  m_Data.m_Fullscreen = 1;
  ChooseDefaults();
  SetDefaultBindings();
  OnDefaultsChosen();
  Save();
}

bool CSettings::Save() {
  if (m_KeepFile) return false;
  std::vector<uint8_t> image;
  Serialize(image);
  // Written beside the file and put in place in one step: a failed or short
  // write leaves the earlier settings untouched.
  return ReplaceFileContents(kSettingsFileName, image.data(), static_cast<uint32_t>(image.size()));
}
