#pragma once
// The fire-fighting actions' services over a level's real fire, the game
// constants, the level's spline manager and a list of work records. The
// level registers one while it is open.

#include <memory>
#include <vector>

#include "units/ActionServices.h"

class CFireMatrix;
struct FireNode;
struct VarnholtGameConstants;

class CFireActionServices : public CActionServices {
 public:
  // Any of them may be null: their part then answers as without.
  CFireActionServices(CFireMatrix* fire, const VarnholtGameConstants* constants, CSplineManager* splines);

  float GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                        int32_t fuelType) override;
  void ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground, int32_t fuelType,
                       float amount) override;
  void HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) override;
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy, bool cool) override;
  void IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) override;
  bool GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) override;
  void GetNodesInBox(const CBox& box, bool canopy, bool ground, std::vector<FireNodeInfo>& out) override;
  float GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) override;
  float GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) override;
  float GetAmbientTemperature() override;
  float GetNodeResolution() override;
  float GetMaxHeat() override;
  float GetFuelCanopyFactor(int32_t fuelType) override;
  float GetFuelCoverageFactor(int32_t fuelType) override;

  float GetWorkSpacing() override;
  float GetBackburnRetardantFactor() override;
  float GetBackburnRadiusScalar() override;
  uint32_t GetTrailFadeCount(int32_t trailType) override;
  bool IsTrailRoute(int32_t trailType) override;

  bool IsLevelLoaded() override { return m_Splines != nullptr; }
  CSplineManager* GetSplineManager() override { return m_Splines; }
  WorkRecord* FindWorkRecord(int32_t plannedLineId) override;

  // The work records the actions find by planned line id.
  std::vector<std::unique_ptr<WorkRecord>>& GetWorkRecords() { return m_Records; }

 private:
  FireNodeInfo Describe(const FireNode& node);

  CFireMatrix* m_Fire;
  const VarnholtGameConstants* m_Constants;
  CSplineManager* m_Splines;
  std::vector<std::unique_ptr<WorkRecord>> m_Records;
};
