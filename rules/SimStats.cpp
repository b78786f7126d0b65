/*
 * Converts scenario statistics between SimStatsRecord and a little-endian file image held in
 * memory. Lookup and storing both take their record count from SimStatsRecordCount, so neither
 * goes past the bytes present. Storing builds a new image in the caller's vector; no file is
 * opened here.
 */
#include "rules/SimStats.h"

#include <cstring>

namespace {

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// The cursor is a reference and moves on four bytes, so the order of calls in Write sets the
// layout, and Read must keep the same order.
void PutFloat(uint8_t*& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
  out += 4;
}

float GetFloat(const uint8_t*& in) {
  const uint32_t bits = GetU32(in);
  in += 4;
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

void SimStatsRecord::Write(uint8_t* out) const {
  PutU32(out, SimVersion);
  PutU32(out + 4, Key);
  out += 8;
  for (float v : {SimulatedTime, TimeStep, MaxFireStrength, FuelBurnt, AreaScorched}) PutFloat(out, v);
  for (float v : FuelTypeBurnt) PutFloat(out, v);
  for (float v : {EarlyTime, EarlyMaxFireStrength, EarlyFuelBurnt, EarlyAreaScorched}) PutFloat(out, v);
  for (float v : EarlyFuelTypeBurnt) PutFloat(out, v);
}

void SimStatsRecord::Read(const uint8_t* in) {
  SimVersion = GetU32(in);
  Key = GetU32(in + 4);
  in += 8;
  for (float* v : {&SimulatedTime, &TimeStep, &MaxFireStrength, &FuelBurnt, &AreaScorched}) *v = GetFloat(in);
  for (float& v : FuelTypeBurnt) v = GetFloat(in);
  for (float* v : {&EarlyTime, &EarlyMaxFireStrength, &EarlyFuelBurnt, &EarlyAreaScorched}) *v = GetFloat(in);
  for (float& v : EarlyFuelTypeBurnt) v = GetFloat(in);
}

uint32_t SimStatsRecordCount(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kSimStatsHeaderSize) return 0;
  // Whole records only: 466 bytes less the header's 8 hold 2 records, so a stored count of 5 is
  // cut to 2.
  const size_t fits = (size - kSimStatsHeaderSize) / kSimStatsRecordSize;
  const uint32_t count = GetU32(data + 4);
  return count < fits ? count : uint32_t(fits);
}

bool FindSimStatsRecord(const uint8_t* data, size_t size, uint32_t key, SimStatsRecord* out) {
  const uint32_t count = SimStatsRecordCount(data, size);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = data + kSimStatsHeaderSize + size_t(i) * kSimStatsRecordSize;
    if (GetU32(at + 4) != key) continue;
    if (out != nullptr) out->Read(at);
    return true;
  }
  return false;
}

void StoreSimStatsRecord(const uint8_t* data, size_t size, const SimStatsRecord& record,
                         std::vector<uint8_t>& out) {
  const uint32_t count = SimStatsRecordCount(data, size);
  // A slot equal to count means the key was not found: with 3 records, a match at index 1 rewrites
  // slot 1, and no match writes slot 3 and makes 4.
  uint32_t slot = count;
  for (uint32_t i = 0; i < count && slot == count; ++i) {
    if (GetU32(data + kSimStatsHeaderSize + size_t(i) * kSimStatsRecordSize + 4) == record.Key) slot = i;
  }
  const uint32_t newCount = slot == count ? count + 1 : count;
  // This overwrites out before data is copied, so data must not point into out.
  out.assign(kSimStatsHeaderSize + size_t(newCount) * kSimStatsRecordSize, 0);
  PutU32(out.data(), 1);
  PutU32(out.data() + 4, newCount);
  // A count of zero also covers null data, which must not reach memcpy.
  if (count > 0) {
    std::memcpy(out.data() + kSimStatsHeaderSize, data + kSimStatsHeaderSize,
                size_t(count) * kSimStatsRecordSize);
  }
  record.Write(out.data() + kSimStatsHeaderSize + size_t(slot) * kSimStatsRecordSize);
}
