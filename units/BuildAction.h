#pragma once
// A crew or vehicle walks to the build point it reserved at a structure
// under construction, faces it and digs off the structure's remaining build
// time. Several builders on one structure each work off their own share.
// The order is never resumed after danger (stop limit 0); when it goes
// before the structure is finished, an unfinished structure nobody builds
// any more is removed.

#include <cstdint>

#include "units/UnitAction.h"

class CBuildAction : public CUnitAction {
 public:
  CBuildAction(const C3DVector& buildPoint, uint32_t structureId);
  ~CBuildAction() override;

  bool Update(float seconds) override;
  const char* GetName() const override { return "BuildStructure"; }
  int32_t GetKind() override { return kActionBuildStructure; }
  int32_t GetTargetId() override { return int32_t(m_Structure); }
  int32_t GetState() const { return m_State; }

 private:
  // Another builder finished the structure during the walk or the turn.
  bool FinishedByOthers() const;

  C3DVector m_BuildPoint;
  uint32_t m_Structure;
  int32_t m_State = 0;
};
