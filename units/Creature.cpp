/*
 * Carries a creature's placement and mesh between machines, finds its constants and feeds it the
 * local player's controls. GetStateMessage and HandleMessage mirror each other and must agree on
 * the layout: header, nine rotation floats, three position floats, then the mesh name at its own
 * offset. The constants are cached along with the scene node they were looked up for, and
 * GetConstants looks them up again when the node has changed.
 */
#include "units/Creature.h"

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "net/ObjectMessage.h"
#include "core/text/KeyValueParser.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/ConstantsFiles.h"
#include "physics/CreatureBody.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

CCreature::CCreature() {
  // Every machine sees every creature, and where it goes.
  CGameObject::SetFlags(true, true, true, false, true, false, false);
}

ObjectMessage* CCreature::GetStateMessage(bool) {
  CMeshInstance* node = GetSceneNode();
  if (node == nullptr || node->m_pSourceMesh == nullptr) return nullptr;
  ObjectMessage* message = BeginStateMessage(kStateSize, static_cast<uint8_t>(kClassCreature));
  if (message == nullptr) return nullptr;
  // Zeroing everything after the header means the name, copied without its terminator, still ends
  // in a zero, and no stale bytes are sent.
  std::memset(reinterpret_cast<uint8_t*>(message) + kStateMsgHeaderSize, 0, kStateSize - kStateMsgHeaderSize);
  const COrientation at = GetWorldTransform();
  uint32_t offset = kStateMsgHeaderSize;
  // Rotation and position take 36 + 12 = 48 bytes after the header, so the mesh name must not
  // start before that.
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c, offset += 4) WriteMessageF32(message, offset, at.rows[row][c]);
  }
  for (int c = 0; c < 3; ++c, offset += 4) WriteMessageF32(message, offset, at.position[c]);
  const char* name = node->m_pSourceMesh->GetName();
  const uint32_t field = kStateSize - kStateMeshOffset;
  // The length must be strictly below the field size to leave room for a zero. A longer name is
  // left out, and the receiver can then use the message only for a creature that already has a
  // scene node.
  if (name != nullptr && std::strlen(name) < field)
    WriteMessageBytes(message, kStateMeshOffset, name, static_cast<uint32_t>(std::strlen(name)));
  return message;
}

// Applies create and state messages and passes other kinds to the base class. The checks come
// before any change to the creature, so a refused message leaves its mesh, placement and
// controller as they were.
bool CCreature::HandleMessage(ObjectId sender, const ObjectMessage* message) {
  if (message == nullptr || (message->m_Kind != kMsgCreateActive && message->m_Kind != kMsgState))
    return CGameObject::HandleMessage(sender, message);
  uint8_t classId = 0;
  // The size is tested before any field is read. The float reads below ignore their results and
  // fill an uninitialised array, so they depend on this test.
  if (MessageSize(message) < kStateSize || !ReadMessageU8(message, kStateMsgClassOffset, &classId) ||
      classId != kClassCreature) {
    DebugPrintf("CCreature: Refusing a malformed state message (%u bytes) for object %u\n",
                MessageSize(message), message->m_Target);
    return false;
  }
  COrientation at;
  uint32_t offset = kStateMsgHeaderSize;
  float values[12];
  for (float& value : values) {
    ReadMessageF32(message, offset, &value);
    offset += 4;
    // A NaN or infinity in the transform would spread into whatever is computed from it, so one
    // such value refuses the whole message.
    if (!std::isfinite(value)) {
      DebugPrintf("CCreature: Refusing a state message with a placement out of range for object %u\n",
                  message->m_Target);
      return false;
    }
  }
  for (int row = 0; row < 3; ++row) at.rows[row].Set(values[row * 3], values[row * 3 + 1], values[row * 3 + 2]);
  at.position.Set(values[9], values[10], values[11]);
  // The name matters only while there is no scene node; a creature that has one keeps its mesh
  // whatever the message names.
  if (GetSceneNode() == nullptr) {
    // A new creature takes its picture from the named mesh, which must be
    // one of this machine's meshes.
    char name[kStateSize - kStateMeshOffset];
    ReadMessageString(message, kStateMeshOffset, kStateSize - kStateMeshOffset, name, sizeof(name));
    CResourceTable* table = GetResourceTable();
    const int32_t index = table != nullptr && name[0] != '\0' ? table->Register(name) : -1;
    // "x.mesh" only serves as a sample path to get the mesh type. The comparison must come before
    // the static_cast, which checks nothing itself.
    const bool isMesh = index >= 0 && CResourceTable::GetTypeFromPath(name) == CResourceTable::GetTypeFromPath("x.mesh");
    auto* mesh = isMesh ? static_cast<CShadedMesh*>(table->Get(index)) : nullptr;
    if (mesh == nullptr) {
      DebugPrintf("CCreature: Refusing a state message naming no mesh ('%s') for object %u\n", name,
                  message->m_Target);
      return false;
    }
    CreateMeshInstance(mesh, 0, 0);
  }
  uint32_t controller = m_ControllerId;
  ReadMessageU32(message, kStateMsgControllerOffset, &controller);
  m_ControllerId = controller;
  if (CMeshInstance* node = GetSceneNode()) node->SetLocalTransform(at);
  return true;
}

CCreature::~CCreature() = default;

// Null is allowed: GetConstants then falls back to the cached constants, and Tick passes no input
// on.
void CCreature::SetCreatureBody(CCreatureBody* body) {
  m_CreatureBody = body;
}

void CCreature::CreateMeshInstance(CShadedMesh* mesh, int32_t instanceOption, int32_t attachOption) {
  CBody::CreateMeshInstance(mesh, instanceOption, attachOption, true);
  // This has to follow the base call, since the lookup reads the node that call sets up.
  LoadConstants();
}

// Prefers the constants of a creature collision body and otherwise searches the node's markers for
// a "creature" property. The constants stay null when neither gives a result.
void CCreature::LoadConstants() {
  m_Constants = nullptr;
  // The node is recorded before the search, so a search that finds nothing is not repeated on each
  // GetConstants call for the same node.
  m_ConstantsNode = GetSceneNode();
  if (auto* body = dynamic_cast<CCreatureBody*>(GetCollisionBody())) {
    m_Constants = body->GetConstants();
    return;
  }
  CMeshInstance* node = GetSceneNode();
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  if (node == nullptr || hooks.markerCount == nullptr || hooks.marker == nullptr) return;
  const uint32_t count = hooks.markerCount(node);
  for (uint32_t i = 0; i < count; ++i) {
    CollisionMarker marker;
    if (!hooks.marker(node, i, marker) || marker.properties == nullptr) continue;
    const char* name = GetKeyValueString(marker.properties, "creature");
    if (name == nullptr) continue;
    void* constants = nullptr;
    const char* meshFile = hooks.meshFileName != nullptr ? hooks.meshFileName(node) : "";
    if (LoadBodyConstants(meshFile, name, false, node, &constants))
      m_Constants = static_cast<const CreatureConstants*>(constants);
    // Only the first marker with the property counts; later ones are not tried, even when loading
    // fails.
    return;
  }
}

const CreatureConstants* CCreature::GetConstants() const {
  if (m_CreatureBody != nullptr) return m_CreatureBody->GetConstants();
  // The cache is refreshed here for a node that changed without passing through
  // CreateMeshInstance. The const_cast is needed because the lookup writes the cached members.
  if (m_ConstantsNode != GetSceneNode()) const_cast<CCreature*>(this)->LoadConstants();
  return m_Constants;
}

void CCreature::Tick(float seconds) {
  if (IsLocalAvatar()) {
    float move[2] = {0.0f, 0.0f};
    float look[2] = {0.0f, 0.0f};
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
    // With a scale of 0 or no input manager the values stay zero but are still handed to the body,
    // so the last input does not remain set.
    if (m_ControlScale > 0.0f && input != nullptr) {
      auto value = [input](int32_t control) { return input->GetControlValue(control); };
      // Opposite controls cancel out: right at 1 and left at 0.25 with a scale of 0.5 give (1 -
      // 0.25) * 0.5 = 0.375.
      move[0] = (value(kMoveRight) - value(kMoveLeft)) * m_ControlScale;
      move[1] = (value(kMoveForward) - value(kMoveBack)) * m_ControlScale;
      look[0] = (value(kLookRight) - value(kLookLeft)) * m_ControlScale;
      look[1] = (value(kLookUp) - value(kLookDown)) * m_ControlScale;
    }
    if (m_CreatureBody != nullptr) {
      m_CreatureBody->SetMoveInput(move[0], move[1]);
      m_CreatureBody->SetLookInput(look[0], look[1]);
    }
  }
  CBody::Tick(seconds);
}
