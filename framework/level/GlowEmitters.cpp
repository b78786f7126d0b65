#include "framework/level/GlowEmitters.h"

#include <algorithm>

#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/StandInLog.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

std::vector<CGlowEmitter*>& EmitterList() {
  static std::vector<CGlowEmitter*> list;
  return list;
}

constexpr int kMaxAttachDepth = 64;

void ScanInstance(CGameLevel& level, CMeshInstance* instance, int depth);

}  // namespace

bool IsGlowMarkerText(const char* text) {
  static constexpr char kPattern[] = "glow=";
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    int k = 0;
    while (kPattern[k] != '\0' && p[k] != '\0' && (p[k] | 0x20) == (kPattern[k] | 0x20)) ++k;
    if (kPattern[k] == '\0') return true;
  }
  return false;
}

CGlowEmitter::~CGlowEmitter() {
  auto& list = EmitterList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool CGlowEmitter::Init(int, CMeshInstance* instance, int32_t joint, const char* text) {
  CGameWorld* world = GetGameWorld();
  COctree* octree = world != nullptr ? world->GetOctree() : nullptr;
  if (octree == nullptr || octree->GetRoot() == nullptr || instance == nullptr) return false;

  if (const char* glow = GetKeyValueString(text, "glow"); glow != nullptr)
    m_Texture = std::string("data\\textures\\") + glow;
  m_Fov = GetKeyValueFloat(text, "fov", m_Fov);
  m_Size = GetKeyValueFloat(text, "size", m_Size);
  m_Colour = GetKeyValueColor(text, "RGBA", m_Colour);
  m_Instance = instance;
  m_Joint = joint;

  COrientation place;
  instance->GetJointTransform(joint, place);
  m_LocalTransform.position = place.position;
  const float half = m_Size > 0.0f ? m_Size * 0.5f : 0.5f;
  m_Bounds.SetFromCenterRadius(place.position, half);
  m_Flags |= kBoundedRenderable;
  octree->Add(this, true);
  EmitterList().push_back(this);
  return true;
}

const std::vector<CGlowEmitter*>& GetGlowEmitters() {
  return EmitterList();
}

void UpdateGlowEmitters(CRenderContext* context) {
  for (CGlowEmitter* emitter : EmitterList()) {
    if (emitter->m_SeenThisFrame && context != nullptr && GetStandInLog() != nullptr)
      LogStandInCall("DrawGlow " + emitter->m_Texture);
    emitter->m_SeenThisFrame = false;
  }
}

namespace {

void ScanInstance(CGameLevel& level, CMeshInstance* instance, int depth) {
  if (instance == nullptr || depth > kMaxAttachDepth) return;
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh != nullptr) {
    const auto& joints = mesh->m_JointRecords;
    for (size_t index = 0; index < joints.size(); ++index) {
      const CMeshJoint joint = joints[index];
      if (joint.m_Type != kGlowMarkerJoint || joint.m_Text.empty() || !IsGlowMarkerText(joint.m_Text.c_str()))
        continue;
      auto* emitter = new CGlowEmitter();
      // An emitter that found no octree has no one to delete it later.
      if (!emitter->Init(0, instance, static_cast<int32_t>(index), joint.m_Text.c_str())) delete emitter;
    }
  }
  // Copied: an emitter's placement must not see the list change under it.
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached)
    ScanInstance(level, entry.m_pInstance, depth + 1);
}

}  // namespace

void CGameLevel::ScanGlowMarkers(CMeshInstance* instance) {
  ScanInstance(*this, instance, 0);
}
