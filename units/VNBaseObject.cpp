/*
 * Keeps the cargo, home, selection, voice and spot records that units and structures share.
 * Relations are ids stored on both sides: a carrier lists an object in m_Cargo while the object
 * names it in m_ContainerId, and m_Assigned pairs with m_HomeId the same way, so both sides must
 * change together. Reserve holds room for an object, LoadCargo turns that held room into occupied
 * room, and unloading turns it back. BaseTick also frees the voice handle that PlaySelectSound
 * waits on.
 */
#include "units/VNBaseObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/world/GameWorld.h"
#include "platform/rand/Rand.h"
#include "render/scene/MeshInstance.h"
#include "sound/SoundMan.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"

namespace {

CSoundMan* Sound() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetSoundMan() : nullptr;
}

void MarkObjectDead(uint32_t id, uint8_t removal = 0) {
  CGameWorld* world = GetGameWorld();
  CGameObject* object = world != nullptr && id != kNoObjectId ? world->FindObject(id) : nullptr;
  if (object == nullptr) return;
  object->MarkDead();
  if (auto* base = dynamic_cast<CVNBaseObject*>(object); base != nullptr && removal != 0)
    base->m_RemovalFlag = 1;
}

}  // namespace

CVNBaseObject::CVNBaseObject() = default;

CVNBaseObject::~CVNBaseObject() {
  if (m_ContainerId != kNoObjectId) {
    // The world has already unlinked this object, so the carrier cannot
    // look it up by id: it is handed over itself.
    if (CVNBaseObject* container = Find(m_ContainerId)) container->Unload(this);
  }
  for (uint32_t id : m_Cargo) MarkObjectDead(id, m_RemovalFlag);
  for (uint32_t id : m_Assigned) MarkObjectDead(id, m_RemovalFlag);
  MarkObjectDead(m_HomeId);
}

CVNBaseObject* CVNBaseObject::Find(uint32_t id) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || id == kNoObjectId) return nullptr;
  return dynamic_cast<CVNBaseObject*>(world->FindObject(id));
}

// Each step up in class doubles the room needed: class 3 takes 1 << 3 = 8 units.
uint32_t CVNBaseObject::GetCargoUnits() const {
  if (m_Type == nullptr) return 0;
  const int32_t cargoClass = LoadBlock<ObjectTypeCommon>(m_Type).CargoClass;
  // A shift by a negative or 32 or more bits has no meaning.
  if (cargoClass < 0 || cargoClass > 31) return 0;
  return 1u << cargoClass;
}

// Signed 64-bit arithmetic lets the result drop below zero: capacity 8 with 6 occupied and 4
// reserved gives -2, where unsigned arithmetic would wrap to a huge free room.
int64_t CVNBaseObject::GetFreeCapacity() const {
  const int64_t capacity = m_Type != nullptr ? LoadBlock<ObjectTypeCommon>(m_Type).CarryCapacity : 0;
  return capacity - int64_t(m_OccupiedCapacity) - int64_t(m_ReservedCapacity);
}

bool CVNBaseObject::HasReservation(uint32_t objectId) const {
  return std::find(m_Assigned.begin(), m_Assigned.end(), objectId) != m_Assigned.end();
}

// Asking again for an object already assigned here succeeds without counting its units twice. An
// object that has a home or sits in a carrier is refused, so m_HomeId is not overwritten.
bool CVNBaseObject::Reserve(uint32_t objectId) {
  if (HasReservation(objectId)) return true;
  CVNBaseObject* object = Find(objectId);
  if (object == nullptr || object->m_HomeId != kNoObjectId || object->m_ContainerId != kNoObjectId)
    return false;
  const uint32_t units = object->GetCargoUnits();
  if (GetFreeCapacity() < int64_t(units)) return false;
  m_Assigned.push_back(objectId);
  object->m_HomeId = GetId();
  m_ReservedCapacity += units;
  return true;
}

void CVNBaseObject::LoadCargo(uint32_t objectId) {
  if (objectId == GetId()) return;
  CVNBaseObject* object = Find(objectId);
  if (object == nullptr) return;
  if (object->m_ContainerId != kNoObjectId && object->m_ContainerId != GetId()) return;
  if (std::find(m_Cargo.begin(), m_Cargo.end(), objectId) == m_Cargo.end()) {
    const uint32_t units = object->GetCargoUnits();
    object->m_ContainerId = GetId();
    m_Cargo.push_back(objectId);
    m_OccupiedCapacity += units;
    // The object stays in m_Assigned while its units move from reserved to occupied, so its room
    // is counted once. The min keeps the unsigned count from wrapping below zero.
    if (HasReservation(objectId)) m_ReservedCapacity -= std::min(m_ReservedCapacity, units);
    // The command layer's deselect comes down to this until it exists.
    if (object->IsSelected()) object->SetSelected(false);
  }
  SortCargo();
}

void CVNBaseObject::UnloadCargo(uint32_t objectId) {
  if (CVNBaseObject* object = Find(objectId)) Unload(object);
}

void CVNBaseObject::Unload(CVNBaseObject* object) {
  const uint32_t objectId = object->GetId();
  if (object->m_ContainerId != kNoObjectId && object->m_ContainerId != GetId()) return;
  auto at = std::find(m_Cargo.begin(), m_Cargo.end(), objectId);
  if (at != m_Cargo.end()) {
    const uint32_t units = object->GetCargoUnits();
    object->m_ContainerId = kNoObjectId;
    m_Cargo.erase(at);
    m_OccupiedCapacity -= std::min(m_OccupiedCapacity, units);
    // An assigned object keeps its place after leaving: the units just freed are held for its
    // return, so free capacity stays the same.
    if (HasReservation(objectId)) m_ReservedCapacity += units;
  }
  SortCargo();
}

// Swaps neighbours until a pass changes nothing. Classes 1, 3, 2 become 3, 2, 1 in the first pass
// and the second ends the loop. The strict comparison leaves equal classes in loading order and
// guarantees an end; an id that no longer resolves counts as class 0.
void CVNBaseObject::SortCargo() {
  if (m_Cargo.size() < 2) return;
  auto cargoClass = [](uint32_t id) {
    CVNBaseObject* object = Find(id);
    const ObjectTypeCommon* type = object != nullptr ? object->m_Type : nullptr;
    return type != nullptr ? LoadBlock<ObjectTypeCommon>(type).CargoClass : 0;
  };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (size_t i = 0; i + 1 < m_Cargo.size(); ++i) {
      if (cargoClass(m_Cargo[i]) < cargoClass(m_Cargo[i + 1])) {
        std::swap(m_Cargo[i], m_Cargo[i + 1]);
        swapped = true;
      }
    }
  }
}

void CVNBaseObject::SetSelected(bool selected) {
  if ((m_Selected != 0) == selected) return;
  m_Selected = selected ? 1 : 0;
  m_SelectionTime = 0.0f;
}

void CVNBaseObject::PlayVoice(int32_t sound) {
  CSoundMan* sounds = Sound();
  if (sounds == nullptr || sound < 0) return;
  ActiveSoundDesc request;
  request.m_Volume = 1.0f;
  m_VoiceHandle = sounds->Play(sound, request, -1);
}

void CVNBaseObject::PlaySelectSound() {
  // A handle still held blocks a new voice, so repeated selection does not stack sounds;
  // ReleaseVoiceIfDone opens the way again.
  if (m_VoiceHandle != -1 || m_Type == nullptr) return;
  PlayVoice(LoadBlock<ObjectTypeCommon>(m_Type).SelectSoundFilename);
}

// A handle whose sound is no longer active is stopped and forgotten. With no sound manager it is
// forgotten as well, since otherwise it would block later voices.
void CVNBaseObject::ReleaseVoiceIfDone() {
  if (m_VoiceHandle == -1) return;
  CSoundMan* sounds = Sound();
  if (sounds != nullptr && sounds->GetActiveSound(m_VoiceHandle) != nullptr) return;
  if (sounds != nullptr) sounds->StopSound(m_VoiceHandle);
  m_VoiceHandle = -1;
}

void CVNBaseObject::BaseTick(float seconds) {
  m_SelectionTime += seconds;
  // The body's tick advances the scene node's operations, once.
  CBody::Tick(seconds);
  ReleaseVoiceIfDone();
}

bool CVNBaseObject::PlayAnimation(const char* name, bool randomVariant, float blend, float speed,
                                  int32_t mode, float jitter) {
  // Every caller passes mode 0: the sequence starts at its beginning.
  (void)mode;
  if (m_SceneNode == nullptr || name == nullptr) return false;
  const CAnimSequenceTable* table = m_SceneNode->GetSequenceTable();
  if (table == nullptr) return false;
  const AnimSequenceRecord* chosen = nullptr;
  if (randomVariant) {
    // Kept between calls: actions start animations in the world tick.
    static std::vector<const AnimSequenceRecord*> variants;
    variants.clear();
    FindAllAnimSequences(table, name, variants);
    if (variants.empty()) return false;
    // A draw of 16383 among 3 variants gives 1.49 and so index 1. A draw of 32767 gives exactly 3,
    // one past the end, which the min below brings back to 2.
    size_t index = size_t(float(plat::rand::Rand()) / 32767.0f * float(variants.size()));
    chosen = variants[std::min(index, variants.size() - 1)];
  } else {
    chosen = FindAnimSequence(table, name, false);
    if (chosen == nullptr) return false;
  }
  const float rate = (float(plat::rand::Rand()) / 32767.0f * jitter + 1.0f) * speed;
  m_SceneNode->AddKeySequence(table, chosen, 0.0f, blend, true, rate);
  return true;
}

bool CVNBaseObject::IsAnimationFinished() const {
  if (m_SceneNode == nullptr) return true;
  // A mesh that plays nothing leaves nothing to wait for.
  const CXFormOperandStack& stack = m_SceneNode->m_OpStack;
  return stack.GetCurrentKeySequence() == nullptr || stack.IsSequenceFinished();
}

bool CVNBaseObject::ReserveStructureSpot(uint32_t structureId, int32_t spotIndex) {
  CVNStructure* structure = CUnitLevel::GetStructure(structureId);
  if (structure == nullptr) return false;
  structure->SetSpotOccupant(spotIndex, GetId());
  m_SpotStructure = structureId;
  m_SpotIndex = spotIndex;
  return true;
}

// The remembered pair is reset even when the structure is gone, so that HoldsSpot turns false.
void CVNBaseObject::ReleaseStructureSpot() {
  if (CVNStructure* structure = CUnitLevel::GetStructure(m_SpotStructure))
    structure->ClearSpotOccupant(m_SpotIndex);
  m_SpotStructure = kNoObjectId;
  m_SpotIndex = -1;
}
