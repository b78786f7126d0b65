/*
 * Plays a particle system at a mesh joint, driven by a trigger value. Attach decodes the record
 * and tries the resource early; Tick evaluates the trigger, makes the system when first needed and
 * afterwards feeds it the value as its emission scale. Render only draws what Tick has made, while
 * the bounds come from the record and the joint, so they exist before any system does. The carrier
 * and instance are kept as plain pointers and must outlive the effect's use.
 */
#include "framework/attach/AttachParticleSystem.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "framework/world/GameWorld.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/MeshInstance.h"

CAttachParticleSystem::CAttachParticleSystem() = default;
CAttachParticleSystem::~CAttachParticleSystem() = default;

void CAttachParticleSystem::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint,
                                   const uint8_t* record, size_t size) {
  m_Carrier = carrier;
  m_Instance = instance;
  m_Joint = joint;
  m_System.reset();
  // Cleared before the size test, so a failed second Attach leaves the effect idle instead of
  // running on old data.
  m_HasRecord = false;
  const char* meshName = instance != nullptr ? instance->GetSourceMeshName() : "";
  // The 92 bytes are the 24-byte trigger reference, a 4-byte radius and the 64-byte name.
  if (record == nullptr || size < kAttachParticleRecordSize) {
    DebugPrintf("CAttachParticleSystem: record in %s is cut short\n", meshName);
    return;
  }
  m_Ref.FromBytes(record, size);
  m_Radius = attachbytes::F32(record + 24);
  // The name's last byte is always taken as its end.
  char name[kParticleNameSize];
  std::memcpy(name, record + 28, kParticleNameSize);
  name[kParticleNameSize - 1] = 0;
  m_FileName = name;
  m_HasRecord = true;

  CGameWorld* world = GetGameWorld();
  CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
  // A failed load is only logged; the record still counts as read.
  if (resources == nullptr || resources->Load(m_FileName.c_str()) == nullptr)
    DebugPrintf("Error - missing particle system %s on mesh %s!\n", m_FileName.c_str(), meshName);
}

void CAttachParticleSystem::Tick(float seconds) {
  if (!m_HasRecord || m_Instance == nullptr) return;
  const float v = m_Ref.Evaluate(GetGameWorld(), m_Carrier, m_Instance);
  if (m_System == nullptr) {
    if (v > 0.0f) {
      // The emitter rides on the joint's node, at its origin.
      COrientation local;
      m_System = std::make_unique<CParticleSystem>();
      m_System->CreateByName(m_FileName.c_str(), m_Instance->GetSkeletonNode(m_Joint), local, v, true);
    }
    // A new system is not ticked in the frame that made it.
    m_PreviousValue = v;
    return;
  }
  // With values 0.5, 0, 0.5 the first makes the system, the second still ticks it at scale 0, and
  // the third resets its clock.
  if (const ParticleSystemRecord* definition = m_System->GetDefinition()) {
    // The timing functions that run on the system's clock start over.
    if (v > 0.0f && m_PreviousValue == 0.0f) m_System->elapsedTime = 0.0f;
    m_System->emissionScale = v;
    if (definition->EmitterReference.ShadeWithEmitterColor != 0 && m_Carrier != nullptr)
      m_Carrier->GetTintColor(m_System->emitterColor.value);
    m_System->Tick(seconds);
  }
  m_PreviousValue = v;
}

void CAttachParticleSystem::Render(CRenderContext* context) {
  if (m_System != nullptr) m_System->Render(context);
}

CBox CAttachParticleSystem::GetBounds() {
  CBox box;
  if (!m_HasRecord || m_Instance == nullptr) return box;
  C3DVector position;
  m_Instance->GetJointPosition(position, m_Joint);
  return box.SetFromCenterRadius(position, m_Radius);
}

// Id 0 is left out: the base carrier answers it with a constant 1.0.
void CAttachParticleSystem::CollectLocalTriggerIds(std::set<uint32_t>& ids) {
  if (m_HasRecord && m_Ref.m_LocalId != 0) ids.insert(static_cast<uint32_t>(m_Ref.m_LocalId));
}

bool CAttachParticleSystem::Serialize(std::vector<uint8_t>& out, const char* text,
                                      const CShadedMesh* markerMesh, const COrientation&) {
  if (text == nullptr) return false;
  TriggerEventRef ref;
  ref.Read(text);
  ref.AppendTo(out);
  attachbytes::PutF32(out, markerMesh != nullptr ? markerMesh->GetRadius() : 0.0f);
  char name[kParticleNameSize] = {};
  const char* source = GetKeyValueString(text, "source");
  // Copying at most 63 characters into a zeroed array keeps the terminator; longer names are cut.
  // Without a source key an empty name is written.
  if (source != nullptr) std::strncpy(name, source, kParticleNameSize - 1);
  out.insert(out.end(), name, name + kParticleNameSize);
  return true;
}
