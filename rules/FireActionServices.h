#pragma once
// The fire-fighting actions' services over a level's real fire, the game
// constants, the level's spline manager and the game rules' work records.
// The program installs one at start-up over the current level; it is asked
// for each of them every time, since levels come and go and a level replaces
// its fire and rules as it runs.

#include <functional>
#include <memory>
#include <vector>

#include "units/ActionServices.h"

class CFireMatrix;
struct FireNode;
struct TrailConstants;
struct VarnholtGameConstants;

class CFireActionServices : public CActionServices {
 public:
  struct Sources {
    std::function<CFireMatrix*()> fire;
    std::function<const VarnholtGameConstants*()> constants;
    std::function<CSplineManager*()> splines;
    std::function<WorkRecord*(int32_t)> findWorkRecord;
    std::function<void(const C3DVector&, const C3DVector&, float, std::vector<BurnableInfo>&)>
        collectBurnables;
    std::function<void(void*)> clearBurnable;
  };
  // A source left empty, or answering null, answers as without.
  explicit CFireActionServices(Sources sources) : m_Sources(std::move(sources)) {}

  float GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                        int32_t fuelType) override;
  void ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground, int32_t fuelType,
                       float amount) override;
  void HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) override;
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy, bool cool) override;
  void IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) override;
  bool GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) override;
  void GetNodesInBox(const CBox& box, bool canopy, bool ground, std::vector<FireNodeInfo>& out) override;
  void VisitNodesInBox(const CBox& box, bool canopy, bool ground, CFireNodeVisitor& visitor) override;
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

  void CollectBurnablesInBox(const C3DVector& a, const C3DVector& b, float width,
                             std::vector<BurnableInfo>& out) override {
    if (m_Sources.collectBurnables) m_Sources.collectBurnables(a, b, width, out);
  }
  void ClearBurnableObject(void* handle) override {
    if (m_Sources.clearBurnable) m_Sources.clearBurnable(handle);
  }

  bool IsLevelLoaded() override { return GetSplineManager() != nullptr; }
  CSplineManager* GetSplineManager() override { return m_Sources.splines ? m_Sources.splines() : nullptr; }
  WorkRecord* FindWorkRecord(int32_t plannedLine) override {
    return m_Sources.findWorkRecord ? m_Sources.findWorkRecord(plannedLine) : nullptr;
  }

 private:
  CFireMatrix* Fire() const { return m_Sources.fire ? m_Sources.fire() : nullptr; }
  const VarnholtGameConstants* Constants() const {
    return m_Sources.constants ? m_Sources.constants() : nullptr;
  }
  const TrailConstants* Trail(int32_t trailType) const;
  FireNodeInfo Describe(CFireMatrix& fire, const FireNode& node);

  Sources m_Sources;
};
