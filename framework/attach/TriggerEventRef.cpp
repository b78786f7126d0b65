/*
 * Reads, stores and evaluates the reference that ties an attach object to its triggers. A positive
 * id switches a source on, and the result is the product of those sources, so a reference without
 * ids gives 1.0.
 */
#include <cstring>

#include "core/text/KeyValueParser.h"
#include "framework/attach/AttachObject.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerManager.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"

bool TriggerEventRef::FromBytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kTriggerEventRefSize) return false;
  m_GlobalId = attachbytes::I32(data);
  m_LocalId = attachbytes::I32(data + 4);
  m_AnimationId = attachbytes::I32(data + 8);
  m_Version = attachbytes::I32(data + 12);
  return true;
}

// Writes 24 bytes, the last eight zero; FromBytes does not read those back, but records that
// follow the reference count on them in their offsets.
void TriggerEventRef::AppendTo(std::vector<uint8_t>& out) const {
  attachbytes::PutI32(out, m_GlobalId);
  attachbytes::PutI32(out, m_LocalId);
  attachbytes::PutI32(out, m_AnimationId);
  attachbytes::PutI32(out, m_Version);
  attachbytes::PutU32(out, 0);
  attachbytes::PutU32(out, 0);
}

void TriggerEventRef::Read(const char* text) {
  m_GlobalId = ReadMarkerInt(text, "globalTriggerID");
  // The first of the three keys with a non-zero value wins.
  if (m_GlobalId == 0) m_GlobalId = ReadMarkerInt(text, "triggerID");
  if (m_GlobalId == 0) m_GlobalId = ReadMarkerInt(text, "trigger");
  m_LocalId = HasKey(text, "eventType") ? ReadMarkerInt(text, "eventType") : 0;
  // This key overrides eventType even when its value is 0.
  if (HasKey(text, "localTriggerID")) m_LocalId = ReadMarkerInt(text, "localTriggerID");
  m_AnimationId = HasKey(text, "animTriggerID") ? ReadMarkerInt(text, "animTriggerID") : 0;
  m_Version = kTriggerEventRefVersion;
}

// A global value of 0.5 and a local one of 0.4 give 0.2. A source that is asked for but has no
// manager, carrier or instance counts as 0.0.
float TriggerEventRef::Evaluate(CGameWorld* world, CAttachObjectCarrier* carrier,
                                CMeshInstance* instance) const {
  float v = 1.0f;
  if (m_GlobalId > 0) {
    CTriggerManager* manager = world != nullptr ? FindLevelTriggerManager(world->GetLevel()) : nullptr;
    v = manager != nullptr ? manager->GetTriggerValue(m_GlobalId) : 0.0f;
    if (v == 0.0f) return 0.0f;
  }
  if (m_LocalId > 0) {
    v *= carrier != nullptr ? carrier->GetLocalTriggerValue(m_LocalId) : 0.0f;
    if (v == 0.0f) return 0.0f;
  }
  // With another version the animation id is ignored, not taken as zero.
  if (m_AnimationId > 0 && m_Version == kTriggerEventRefVersion) {
    CXFormNode* node = instance;
    v *= node != nullptr ? node->m_OpStack.GetEventWeight(static_cast<uint32_t>(m_AnimationId)) : 0.0f;
  }
  return v;
}
