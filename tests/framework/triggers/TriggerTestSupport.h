/*
 * Packs a box, a radius and texts into a marker block's bytes, hangs such a block on a mesh joint,
 * and answers a trigger environment's questions from public fields. A test passes the bytes from
 * TriggerMarker to MarkerMesh, and sets the fields of TestTriggerEnvironment before the code under
 * test asks. The octree and script camera are borrowed pointers, so the test keeps them alive.
 */
#pragma once
// Builders for trigger marker blocks and trigger files, and an environment
// whose camera, avatar and octree a test sets.

#include <cstring>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "framework/triggers/TriggerEnvironment.h"
#include "render/scene/MeshInstance.h"

namespace vntest {

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  // Appends the value's own bytes, so its type fixes the width: cast counts first, as
  // TriggerMarker does with uint32_t.
  PutBytes(out, &value, sizeof value);
}
inline void PutBox(std::vector<uint8_t>& out, const CBox& box) {
  for (int i = 0; i < 3; ++i) Put(out, box.min[i]);
  for (int i = 0; i < 3; ++i) Put(out, box.max[i]);
}

// A trigger marker block: box, radius, the texts.
inline std::vector<uint8_t> TriggerMarker(const CBox& box, float radius,
                                          const std::vector<std::string>& texts) {
  std::vector<uint8_t> out;
  PutBox(out, box);
  Put(out, radius);
  Put(out, static_cast<uint32_t>(texts.size()));
  // The extra byte is the terminating zero: "ab" takes three bytes and an empty text one.
  for (const std::string& text : texts) PutBytes(out, text.c_str(), text.size() + 1);
  return out;
}

class TestTriggerEnvironment : public CTriggerEnvironment {
 public:
  bool GetCameraPosition(C3DVector& out) override {
    // The position is written even when the result is false, so only the result tells whether
    // there is a camera.
    out = m_Camera;
    return m_HasCamera;
  }
  bool GetLocalAvatarPoint(C3DVector& out) override {
    out = m_Avatar;
    return m_HasAvatar;
  }
  CSpacialHeirarchy* GetOctree() override {
    // Counted even when the octree is null, so a test can tell whether it was asked for.
    ++m_OctreeAsks;
    return m_Octree;
  }
  float GetGameWorldTriggerValue(int32_t id) override { return id == 1000 ? m_Wind : 0.0f; }
  CScriptCam* FindScriptCameraById(int32_t id) override {
    return m_ScriptCam != nullptr && m_ScriptCam->GetScriptId() == id ? m_ScriptCam : nullptr;
  }

  bool m_HasCamera = false;
  C3DVector m_Camera;
  bool m_HasAvatar = false;
  C3DVector m_Avatar;
  CSpacialHeirarchy* m_Octree = nullptr;
  int m_OctreeAsks = 0;
  float m_Wind = 0.0f;
  CScriptCam* m_ScriptCam = nullptr;
};

class TestScriptCam : public CScriptCam {
 public:
  explicit TestScriptCam(int32_t id) : m_Id(id) {}
  int32_t GetScriptId() const override { return m_Id; }
  float GetScriptTime() const override { return m_Time; }
  int32_t m_Id;
  float m_Time = 0.0f;
};

// A level mesh with one joint at a position, carrying a data block.
struct MarkerMesh {
  CShadedMesh mesh;
  CMeshInstance instance;
  MarkerMesh(uint32_t type, const C3DVector& jointPosition, std::vector<uint8_t> data) {
    mesh.m_FileName = "level.mesh";
    MeshJointRecord joint;
    joint.m_Type = type;
    joint.m_Transform.position = jointPosition;
    joint.m_Data = std::move(data);
    mesh.m_JointRecords.push_back(std::move(joint));
    // Points into this same object: a copied or moved MarkerMesh would still refer to the old
    // one's mesh.
    instance.m_pSourceMesh = &mesh;
  }
};

}  // namespace vntest
