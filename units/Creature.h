#pragma once
// A body that walks under direct control: the local player's avatar,
// steered from the input axes through its creature collision body. It is a
// replicated object class and carries an AI control interface, through
// which a script could steer it (none does).

#include <cstdint>

#include "framework/body/Body.h"
#include "framework/world/DamageInfo.h"
#include "framework/world/GameObject.h"
#include "units/AIControlInterface.h"

class CCreatureBody;
class CMeshInstance;
struct CreatureConstants;
class CShadedMesh;

// Nothing in this program damages a creature.
class CCreature : public CBody, public CControllableObject, public CAIControlInterface, public CDamageInfo {
 public:
  // Input-manager controls read by the avatar.
  static constexpr int32_t kMoveRight = 21, kMoveLeft = 22, kMoveForward = 23, kMoveBack = 24;
  static constexpr int32_t kLookUp = 29, kLookDown = 30, kLookLeft = 31, kLookRight = 32;

  // The state message: the common prefix, the placement (three rows and the
  // position, f32) at 16 and the mesh file's name at 64.
  static constexpr uint32_t kStateSize = 128;
  static constexpr uint32_t kStateMeshOffset = 64;

  CCreature();
  ~CCreature() override;

  // Types 2 and 3 place the creature (and give a new one its picture from
  // the named mesh); a malformed state is refused with a line and changes
  // nothing.
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  ObjectMessage* GetStateMessage(bool creation) override;

  const char* GetName() override { return "<Creature>"; }
  // The local avatar hands its move and look inputs to its collision body,
  // then the body ticks.
  void Tick(float seconds) override;
  // The body's mesh instance, always with a collision body.
  void CreateMeshInstance(CShadedMesh* mesh, int32_t instanceOption, int32_t attachOption);

  // The constants record the creature walks by (the resource of the file its
  // mesh's "creature" marker names), held whether or not the physics world
  // made a body for it; null without one.
  const CreatureConstants* GetConstants() const;

  // The creature collision body that takes the steering (not owned).
  void SetCreatureBody(CCreatureBody* body);
  CCreatureBody* GetCreatureBody() const { return m_CreatureBody; }

  // Tuning values of the walking body; read by nothing here.
  float m_Tuning[8] = {100.0f, 256.0f, 300.0f, 4.0f, 0.2f, 30000.0f, 0.0001f, 0.01f};

 private:
  void LoadConstants();

  CCreatureBody* m_CreatureBody = nullptr;
  const CreatureConstants* m_Constants = nullptr;
  // The picture the constants were read for (the world may give the
  // creature its picture through the body).
  const CMeshInstance* m_ConstantsNode = nullptr;
};
