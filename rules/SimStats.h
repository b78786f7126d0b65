#pragma once
// Scenario statistics: how far a challenge's fire burns unfought, per
// challenge file and game number, as the level simulation records them in
// "data/simstats.dat" (u32 version 1, u32 count, then records of 204 bytes,
// little-endian). The results and the music scale by them.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char* kSimStatsFile = "data/simstats.dat";
inline constexpr uint32_t kSimStatsRecordSize = 204;
inline constexpr uint32_t kSimStatsHeaderSize = 8;
inline constexpr uint32_t kSimStatsFuelSlots = 20;
inline constexpr float kSimStep = 0.099f;

struct SimStatsRecord {
  uint32_t SimVersion = 0;
  uint32_t Key = 0;
  float SimulatedTime = 0.0f;
  float TimeStep = 0.0f;
  float MaxFireStrength = 0.0f;
  float FuelBurnt = 0.0f;
  float AreaScorched = 0.0f;  // scorched area x 0.01
  float FuelTypeBurnt[kSimStatsFuelSlots] = {};
  float EarlyTime = 0.0f;
  float EarlyMaxFireStrength = 0.0f;
  float EarlyFuelBurnt = 0.0f;
  float EarlyAreaScorched = 0.0f;
  float EarlyFuelTypeBurnt[kSimStatsFuelSlots] = {};

  void Write(uint8_t* out) const;
  void Read(const uint8_t* in);
};

// The records a file image really holds: its count, clamped to what fits
// after the header (none under 8 bytes), so a short or foreign file is never
// read past its end.
uint32_t SimStatsRecordCount(const uint8_t* data, size_t size);
// The first record with the key; false (out untouched) when none.
bool FindSimStatsRecord(const uint8_t* data, size_t size, uint32_t key, SimStatsRecord* out);
// The image after storing the record: header (version 1, count), the
// records present with the one of the same key replaced, else the record
// appended after them. Bytes beyond the last whole record are dropped.
void StoreSimStatsRecord(const uint8_t* data, size_t size, const SimStatsRecord& record,
                         std::vector<uint8_t>& out);
