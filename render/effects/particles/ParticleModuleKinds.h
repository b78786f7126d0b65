#pragma once
// What the module kinds share: the base that carries a kind's row of the
// registry, reading and writing particle record fields (records are packed
// bytes, reached by index so that an emit that grows the records never
// leaves a module holding a stale pointer), and the factories of each
// group of kinds.

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/params/ReferenceParamTypes.h"
#include "render/effects/particles/ParticleModuleTable.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"

namespace particles {

inline float ReadFloat(const uint8_t* record, uint32_t offset) {
  return LoadBlock<float>(record + offset);
}
inline void WriteFloat(uint8_t* record, uint32_t offset, float value) {
  StoreBlock(record + offset, value);
}
inline C3DVector ReadVector(const uint8_t* record, uint32_t offset) {
  return LoadBlock<C3DVector>(record + offset);
}
inline void WriteVector(uint8_t* record, uint32_t offset, const C3DVector& value) {
  StoreBlock(record + offset, value);
}
inline ParticleStateRecord ReadHead(const uint8_t* record) {
  return LoadBlock<ParticleStateRecord>(record);
}
inline C3DVector HeadPosition(const ParticleStateRecord& head) {
  return {head.position[0], head.position[1], head.position[2]};
}
// Three floats of a packed record, which may sit at any address.
inline C3DVector ToVector(const void* v) {
  float f[3];
  std::memcpy(f, v, sizeof(f));
  return {f[0], f[1], f[2]};
}
// A uniform number rand() / 32767 in [0, 1].
float Unit();
// Largest absolute component + 0.25 x the sum of the other two.
float FastLength(const C3DVector& v);

// Calls visit(index, record) for every live particle, reaching each record
// by its index; the next index is read before the visit, so a visit may
// kill its particle or emit into the system.
template <typename Visit>
void ForEachLive(CParticleSystem* system, Visit visit) {
  int32_t index = system->GetLiveHead();
  while (index != -1) {
    uint8_t* record = system->GetRecord(index);
    if (record == nullptr) return;
    const int32_t next = ReadHead(record).next;
    visit(index, record);
    index = next;
  }
}

// The parameter value as its record; false when the module has none.
template <typename R>
bool ReadParams(const void* params, R& out) {
  if (params == nullptr) return false;
  out = LoadBlock<R>(params);
  return true;
}

// A kind with its registry row; the behaviour comes from the derived class.
class CModuleKind : public CTableParticleModule {
 public:
  explicit CModuleKind(const ParticleModuleInfo& info) : CTableParticleModule(info) {}
};

// The kinds of each group, by registry index; null for another group's.
std::unique_ptr<CParticleModule> CreateGeneratorKind(uint32_t index);
std::unique_ptr<CParticleModule> CreateForceKind(uint32_t index);
std::unique_ptr<CParticleModule> CreateAppearanceKind(uint32_t index);
std::unique_ptr<CParticleModule> CreateRendererKind(uint32_t index);
std::unique_ptr<CParticleModule> CreateSpawnerKind(uint32_t index);

// What a "ParticleCollision" module asked of the level's spatial index at
// its last update: the box, the flags mask and how many objects were found;
// false for a module of another kind.
bool GetCollisionQuery(const CParticleModule* module, CBox& box, uint32_t& mask, size_t& found);

}  // namespace particles
