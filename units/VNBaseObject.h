#pragma once
// The common base of the player's game objects, units and structures: a
// body with a type record (whose first nine members units and structures
// share), a cargo hold counted in cargo units, the assignment of objects to
// a home object, the command layer's selection and control group, and the
// object's voice. Relations between objects are object ids, looked up
// through the world; never pointers.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "framework/body/Body.h"
#include "core/saveable/SaveableElement.h"
#include "units/UnitConstDef.h"

inline constexpr uint32_t kNoObjectId = UINT32_MAX;

class CVNBaseObject : public CBody, public CSaveableElement {
 public:
  CVNBaseObject();
  // Unloads itself from its carrier; marks its cargo, the objects assigned
  // to it and its home dead (an object and its home go together).
  ~CVNBaseObject() override;

  virtual float GetCondition() { return 1.0f; }
  virtual float GetWaterSeconds() { return 0.0f; }
  virtual float GetWaterFraction() { return 0.0f; }
  virtual bool UsesWater() { return false; }
  // Height above the origin of the command layer's status markers.
  virtual float GetOverlayHeight() { return 10.0f; }
  virtual void GetHalfExtents(C3DVector& out) { out.Set(0.0f, 0.0f, 0.0f); }
  // A marker spot of a structure held by this object.
  virtual bool ReserveSpot(uint32_t structureId, int32_t spotIndex) = 0;
  virtual void ReleaseSpot() = 0;
  bool HoldsSpot() const { return m_SpotStructure != kNoObjectId || m_SpotIndex != -1; }
  uint32_t GetSpotStructure() const { return m_SpotStructure; }
  int32_t GetSpotIndex() const { return m_SpotIndex; }

  // Starts a sequence of the mesh by name (with randomVariant one of those
  // whose names begin with it); false when the mesh has none.
  bool PlayAnimation(const char* name, bool randomVariant, float blend, float speed, int32_t mode,
                     float jitter);
  // The current sequence has passed its end (true when none plays).
  bool IsAnimationFinished() const;

  // Set while the display lists an alert for the object.
  uint8_t m_AlertFlag = 0;
  // Set on an object the player or a restart removes (not lost to the
  // fire); its cargo and the objects assigned to it inherit it when it goes.
  uint8_t m_RemovalFlag = 0;

  // The type record (a unit's or a structure's); null until initialised.
  const ObjectTypeCommon* GetTypeRecord() const { return m_Type; }
  void SetTypeRecord(const void* record) { m_Type = static_cast<const ObjectTypeCommon*>(record); }
  // 2^CargoClass; 0 without a record or for a class outside 0..31.
  uint32_t GetCargoUnits() const;
  // CarryCapacity less the occupied and the reserved units (may be negative).
  int64_t GetFreeCapacity() const;

  // Assigns the object here as its home and holds room for it.
  bool Reserve(uint32_t objectId);
  bool HasReservation(uint32_t objectId) const;
  void LoadCargo(uint32_t objectId);
  void UnloadCargo(uint32_t objectId);
  // Largest cargo class first.
  void SortCargo();

  void SetSelected(bool selected);
  bool IsSelected() const { return m_Selected != 0; }
  float GetSelectionTime() const { return m_SelectionTime; }
  void SetGroupNumber(int32_t group) { m_ControlGroup = group; }
  int32_t GetGroupNumber() const { return m_ControlGroup; }

  void PlaySelectSound();
  void ReleaseVoiceIfDone();
  int32_t GetVoiceHandle() const { return m_VoiceHandle; }

  uint32_t GetContainerId() const { return m_ContainerId; }
  uint32_t GetHomeId() const { return m_HomeId; }
  const std::vector<uint32_t>& GetCargo() const { return m_Cargo; }
  const std::vector<uint32_t>& GetAssigned() const { return m_Assigned; }
  uint32_t GetOccupiedCapacity() const { return m_OccupiedCapacity; }
  uint32_t GetReservedCapacity() const { return m_ReservedCapacity; }

  // The game object of an id, null when none or not a game object.
  static CVNBaseObject* Find(uint32_t id);

 protected:
  void Unload(CVNBaseObject* object);
  // What units and structures do alike for ReserveSpot and ReleaseSpot: the
  // structure's spot takes this object as occupant (a spot index it does not
  // have changes nothing there) and the pair is remembered; false when no
  // structure has the id.
  bool ReserveStructureSpot(uint32_t structureId, int32_t spotIndex);
  void ReleaseStructureSpot();
  // What every derived Tick calls: selection time, the body's tick (which
  // runs the current action), then the voice.
  void BaseTick(float seconds);
  // Plays a voice file (category 0, no loop, volume 1, random variant).
  void PlayVoice(int32_t sound);

  const ObjectTypeCommon* m_Type = nullptr;
  uint32_t m_ContainerId = kNoObjectId;
  std::vector<uint32_t> m_Cargo;
  uint32_t m_OccupiedCapacity = 0;
  uint32_t m_HomeId = kNoObjectId;
  std::vector<uint32_t> m_Assigned;
  uint32_t m_ReservedCapacity = 0;
  uint32_t m_SpotStructure = kNoObjectId;
  int32_t m_SpotIndex = -1;
  int32_t m_ControlGroup = -1;
  uint8_t m_Selected = 0;
  float m_SelectionTime = 0.0f;
  int32_t m_VoiceHandle = -1;
};
