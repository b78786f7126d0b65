#pragma once
// The base of everything that lives in the world: layers, levels, bodies,
// players, teams and the session manager. An object has an id (networked
// objects take theirs from the world's counter), a controller (the player,
// team or object that controls it) and a flag word; it leaves the world only
// by being marked dead, and the next tick deletes it.

#include <cstdint>

#include "net/MessageReceiver.h"
#include "net/ObjectMessage.h"

class CTeam;

// Bits of an object's flag word.
namespace ObjectFlags {
inline constexpr uint32_t Networked = 0x1;
inline constexpr uint32_t AnnounceToAll = 0x2;
inline constexpr uint32_t AnnounceToController = 0x4;
inline constexpr uint32_t Flag8 = 0x8;
inline constexpr uint32_t NotifyServer = 0x10;
inline constexpr uint32_t ReplicateDestroy = 0x20;
inline constexpr uint32_t SelectedAvatar = 0x40;
inline constexpr uint32_t StateChanged = 0x80;
inline constexpr uint32_t NonCritical = 0x100;
inline constexpr uint32_t LevelTicked = 0x200;
inline constexpr uint32_t InWorldTable = 0x400;
inline constexpr uint32_t Dead = 0x10000;
inline constexpr uint32_t Kept = 0x20000;
}  // namespace ObjectFlags

class CGameObject {
 public:
  CGameObject() = default;
  virtual ~CGameObject();
  CGameObject(const CGameObject&) = delete;
  CGameObject& operator=(const CGameObject&) = delete;

  // Called once the object is in the world.
  virtual void OnAddToWorld(bool active);
  // An object message addressed to this object; true when it was taken.
  virtual bool HandleMessage(ObjectId sender, const ObjectMessage* message);
  // Builds the object's creation (true) or state message in the world's
  // message buffer; null when the object has none.
  virtual ObjectMessage* GetStateMessage(bool creation);
  // The world's message buffer holding a state message of `size` bytes (at
  // least the 16-byte prefix) with its prefix filled in: this object's id,
  // type 3, the world's tick count, the class id and the controller. Null
  // without a world.
  ObjectMessage* BeginStateMessage(uint32_t size, uint8_t classId);
  virtual float GetUpdatePriority();
  virtual void Tick(float seconds);
  virtual const char* GetName();

  ObjectId GetId() const { return m_Id; }
  void SetId(ObjectId id) { m_Id = id; }
  ObjectId GetOwnerId() const { return m_ControllerId; }
  void SetOwnerId(ObjectId id) { m_ControllerId = id; }
  uint32_t GetFlags() const { return m_Flags; }
  bool HasFlags(uint32_t mask) const { return (m_Flags & mask) != 0; }
  void AddFlags(uint32_t mask) { m_Flags |= mask; }
  void RemoveFlags(uint32_t mask) { m_Flags &= ~mask; }
  bool IsDead() const { return HasFlags(ObjectFlags::Dead); }

  void SetFlags(bool networked, bool announceToAll, bool flag8, bool announceToController,
                bool replicateDestroy, bool levelTicked, bool nonCritical);
  void MarkDead() { m_Flags |= ObjectFlags::Dead; }

  CTeam* FindControllingTeam();
  ObjectId FindControllingPlayerId();
  void TransferControl(ObjectId playerId);
  void ReleaseControl();
  bool IsLocalAvatar();

 protected:
  ObjectId m_Id = 0;
  uint8_t m_Byte1 = 0;
  ObjectId m_ControllerId = 0;
  uint32_t m_Word = 0;
  uint32_t m_Flags = 0;
  uint8_t m_Byte2 = 0;
};

// Something that takes control events: cameras and avatars.
struct UIInputEvent;
class CControllableObject {
 public:
  virtual ~CControllableObject() = default;
  virtual void HandleControlEvent(const UIInputEvent& event);
  // The controls a client sends for it ten times a second, and the state the
  // host sends back to its controlling player; built in the world's message
  // buffer, null when there are none.
  virtual ObjectMessage* GetControlMessage();
  virtual ObjectMessage* GetControllerStateMessage();

  float m_ControlScale = 1.0f;
};
