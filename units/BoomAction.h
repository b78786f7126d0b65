#pragma once
// The explosion of a structure whose mesh has a "boom" sequence: it waits
// until the fire damages the structure, plays the explosion once, sets off
// an explosion in the game rules (igniting the ground around, hurting units
// and shaking the camera) and removes the structure when the sequence has
// hidden its mesh. It never finishes; it goes with its structure.

#include <cstdint>

#include "framework/body/AIActionScript.h"

class CVNStructure;

class CBoomAction : public CAIActionScript {
 public:
  CBoomAction(int32_t strikes, float blastRadius, float ignitionRadius)
      : m_Strikes(strikes), m_BlastRadius(blastRadius), m_IgnitionRadius(ignitionRadius) {}

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  void Stop() override {}
  const char* GetName() const override { return "boom"; }
  int32_t GetState() const { return m_State; }

  // Damage from which a structure explodes.
  static constexpr float kDamageToExplode = 0.05f;

 private:
  CVNStructure* m_Structure = nullptr;
  int32_t m_Strikes;
  float m_BlastRadius;
  float m_IgnitionRadius;
  int32_t m_State = 0;
};
