#pragma once
// The user's settings: display mode, detail levels, gamma, sound volumes,
// mouse and the key bindings of every action, kept in one process-wide object
// and in the file "settings.dat" of the current folder.
//
// "settings.dat", little-endian, parts following each other directly:
//   0   u32        file version (GetVersion)
//   4   56 bytes   display and detail block (CSettingsData)
//   60  36 bytes   audio and input block (CAudioSettingsData)
//   96  u32        binding count N
//   100 32 x N     binding records

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/settings/BindingTarget.h"
#include "core/settings/SettingsData.h"

constexpr const char* kSettingsFileName = "settings.dat";
constexpr size_t kSettingsHeaderSize = 100;
// No build of the game has more than a few dozen actions; a count beyond this
// marks a damaged or foreign file.
constexpr uint32_t kMaxBindingCount = 1024;

class CSettings {
 public:
  // The display block as CSettingsData constructs it; no bindings. The rest
  // is set by Load.
  CSettings();
  virtual ~CSettings();
  CSettings(const CSettings&) = delete;
  CSettings& operator=(const CSettings&) = delete;

  // Called after the default bindings have been built.
  virtual void OnDefaultsChosen();
  // Empties the input manager's binding table and fills it from ours.
  virtual void ApplyBindings(CBindingTarget& input);
  // The code of an action on a device slot; 0 for an action or slot the
  // table does not have.
  virtual uint32_t GetBinding(uint32_t deviceSlot, uint32_t action) const;
  // With exclusive, an action that held the code on that slot takes this
  // action's old code (the two swap).
  virtual void SetBinding(uint32_t deviceSlot, uint32_t action, uint32_t code, bool exclusive);
  virtual uint32_t GetDefaultActionCount() const;
  // Looks for a display adapter with a fullscreen mode; on success sets the
  // adapter, its depth, fullscreen and 800 x 600.
  virtual bool ProbeDisplay();
  // The performance and video-memory test that picks the display and detail
  // presets.
  virtual void ChooseDefaults();
  virtual void SetDefaultBindings();
  // Writes "settings.dat"; false when it could not be written completely, in
  // which case an earlier file stays as it was, and false without writing
  // when Load found a file it could not read (it is never written over).
  virtual bool Save();
  virtual uint32_t GetVersion() const;
  // Reads "settings.dat"; true when its values were taken. Without a usable
  // file the defaults are chosen and the result is false: a missing file is
  // a first start (the defaults are saved, nothing is logged); a damaged one
  // is kept as "settings.dat.bad" and the defaults are saved; one that cannot
  // be read is left alone and this session never saves over it.
  virtual bool Load();
  // Takes the fields from a file image. Everything is checked before
  // anything is copied: on false nothing has changed.
  virtual bool Deserialize(std::span<const uint8_t> data);
  // Appends the file image.
  virtual void Serialize(std::vector<uint8_t>& buffer) const;

  // Version, audio defaults, fullscreen, the preset test, the default
  // bindings; then saves.
  void SetDefaults();

  uint32_t GetFileVersion() const { return m_Version; }
  CSettingsData& GetData() { return m_Data; }
  const CSettingsData& GetData() const { return m_Data; }
  CAudioSettingsData& GetAudio() { return m_Audio; }
  const CAudioSettingsData& GetAudio() const { return m_Audio; }
  uint32_t GetBindingCount() const { return static_cast<uint32_t>(m_Bindings.size()); }

 protected:
  // Replaces the table by count unbound records.
  void ResetBindings(uint32_t count);

  uint32_t m_Version = 0;
  CSettingsData m_Data;
  CAudioSettingsData m_Audio;
  std::vector<CBindingRecord> m_Bindings;
  // Load found a file it could not read or move aside: Save leaves it be.
  bool m_KeepFile = false;
};

// The process-wide settings; null until SetSettings.
CSettings* GetSettings();
// The display and detail block of the process-wide settings; null without them.
CSettingsData* GetSettingsData();
void SetSettings(CSettings* settings);
