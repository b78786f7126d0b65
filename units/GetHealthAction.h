#pragma once
// Going to a heal spot of a structure to recover. The walk, the recovery and
// the rescue of civilians come with the healing behaviour; until then the
// action only names its structure and spot and finishes at its first update.

#include <cstdint>

#include "units/UnitAction.h"

class CGetHealthAction : public CUnitAction {
 public:
  CGetHealthAction(uint32_t structureId, int32_t spot) : m_Structure(structureId), m_Spot(spot) {}
  bool Update(float seconds) override {
    (void)seconds;
    return true;
  }
  const char* GetName() const override { return "GetHealth"; }
  int32_t GetKind() override { return kActionGetHealth; }
  uint32_t GetStructure() const { return m_Structure; }
  int32_t GetSpot() const { return m_Spot; }

 private:
  uint32_t m_Structure;
  int32_t m_Spot;
};
