/*
 * Builds effect markers byte by byte, so that tests can load attached effects without a mesh file.
 * The record builders write a trigger reference followed by the fields of one kind, EffectMarker
 * packs such records under their kind names, and EffectMesh hangs the block on a joint for a
 * carrier to load. The field order and sizes here must match what the loading code reads, because
 * tests also patch blocks at fixed positions.
 */
#pragma once
// Builders of effect marker blocks and their records, and a carrier whose
// local trigger values a test sets.

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/attach/AttachObject.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "render/scene/MeshInstance.h"
#include "tests/framework/triggers/TriggerTestSupport.h"

namespace vntest {

// The defaults describe an effect that is always on: no ids and a version that is read in full.
struct Ref {
  int32_t global = 0;
  int32_t local = 0;
  int32_t animation = 0;
  int32_t version = 1000;
};

// Writes 24 bytes: the three ids, the version and two zero words. Every record starts with them,
// so its own fields begin at 24.
inline void PutRef(std::vector<uint8_t>& out, const Ref& ref) {
  Put(out, ref.global);
  Put(out, ref.local);
  Put(out, ref.animation);
  Put(out, ref.version);
  Put(out, uint32_t{0});
  Put(out, uint32_t{0});
}

inline std::vector<uint8_t> EffectMarker(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, uint32_t version = 1000) {
  std::vector<uint8_t> out;
  Put(out, version);
  Put(out, static_cast<uint32_t>(entries.size()));
  // Offsets count from the start of the block, past the 8 byte header and the table. With two
  // entries the first lies at 8 + 4 x 2 = 16.
  uint32_t offset = 8 + 4 * static_cast<uint32_t>(entries.size());
  for (const auto& entry : entries) {
    Put(out, offset);
    offset += static_cast<uint32_t>(entry.first.size() + 1 + entry.second.size());
  }
  for (const auto& entry : entries) {
    PutBytes(out, entry.first.c_str(), entry.first.size() + 1);
    out.insert(out.end(), entry.second.begin(), entry.second.end());
  }
  return out;
}

inline std::vector<uint8_t> TextRecord(const Ref& ref, int32_t line, float wait, uint32_t maxCount,
                                       const std::string& text) {
  std::vector<uint8_t> out;
  PutRef(out, ref);
  Put(out, line);
  Put(out, wait);
  Put(out, maxCount);
  PutBytes(out, text.c_str(), text.size() + 1);
  return out;
}

inline std::vector<uint8_t> SpriteRecord(const Ref& ref, float halfWidth, float halfHeight, float forward,
                                         uint32_t off, uint32_t on, int32_t orient, uint32_t texture = 0) {
  std::vector<uint8_t> out;
  PutRef(out, ref);
  Put(out, texture);
  Put(out, halfWidth);
  Put(out, halfHeight);
  Put(out, forward);
  Put(out, off);
  Put(out, on);
  Put(out, orient);
  return out;
}

inline std::vector<uint8_t> ParticleRecord(const Ref& ref, float radius, const std::string& name) {
  std::vector<uint8_t> out;
  PutRef(out, ref);
  Put(out, radius);
  char field[64] = {};
  // A name of 64 or more letters fills the field without a terminator, and shorter ones are padded
  // with zeros.
  std::memcpy(field, name.c_str(), name.size() < 64 ? name.size() : 64);
  PutBytes(out, field, 64);
  return out;
}

// A carrier whose local ids answer what the test sets (id 0 always 1.0).
class TestCarrier : public CAttachObjectCarrier {
 public:
  float GetLocalTriggerValue(int32_t id) override {
    if (id == 0) return 1.0f;
    auto it = m_Values.find(id);
    return it != m_Values.end() ? it->second : 0.0f;
  }
  void GetTintColor(uint32_t& out) override { out = m_Tint; }
  std::map<int32_t, float> m_Values;
  uint32_t m_Tint = 0xFFFFFFFFu;
};

// A mesh with effect markers; joints at the given positions.
struct EffectMesh {
  // The instance points at the mesh beside it, so the mesh is declared first and destroyed last. A
  // copy of this struct would still point at the original's mesh.
  CShadedMesh mesh;
  CMeshInstance instance;
  explicit EffectMesh(const char* name) {
    mesh.m_FileName = name;
    instance.m_pSourceMesh = &mesh;
  }
  // Returns the new joint's index. A type other than the default makes a joint that is not loaded
  // as an effect.
  int32_t AddMarker(std::vector<uint8_t> block, const C3DVector& position = C3DVector(),
                    uint32_t type = kAttachEffectJointType) {
    MeshJointRecord joint;
    joint.m_Type = type;
    joint.m_Transform.position = position;
    joint.m_Data = std::move(block);
    mesh.m_JointRecords.push_back(std::move(joint));
    return static_cast<int32_t>(mesh.m_JointRecords.size()) - 1;
  }
};

}  // namespace vntest
