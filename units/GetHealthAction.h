#pragma once
// Going to a heal spot of a structure reserved for the unit, recovering
// energy (and water) there, then stepping off the spot. A civilian that
// reaches its spot is saved and leaves the world.

#include <cstdint>

#include "units/UnitAction.h"

class CGetHealthAction : public CUnitAction {
 public:
  CGetHealthAction(uint32_t structureId, int32_t spot) : m_Structure(structureId), m_Spot(spot) {}
  // Gives up the reserved spot when the unit still holds it.
  ~CGetHealthAction() override;

  void Stop() override;
  bool Update(float seconds) override;
  const char* GetName() const override { return "GetHealth"; }
  int32_t GetKind() override { return kActionGetHealth; }
  uint32_t GetStructure() const { return m_Structure; }
  int32_t GetSpot() const { return m_Spot; }
  int32_t GetState() const { return m_State; }

 private:
  uint32_t m_Structure;
  int32_t m_Spot;
  C3DVector m_SpotPosition;
  int32_t m_State = 0;
};
