#pragma once
// What the fire-fighting actions need of the libraries above units: the
// fire's area operations and queries, the burnable decorations, the general
// game constants and the trail types, the spline manager and the game
// rules' work records. The program installs its implementation at start-up
// (UnitsHost; it answers for the current level); the defaults here answer as
// a level without fire, decorations or rules would.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CSplineManager;
struct WorkRecord;

// One fire simulation node as the actions read it.
struct FireNodeInfo {
  C3DVector position;
  float fuel = 0.0f;
  // Degrees above the ambient temperature.
  float heat = 0.0f;
  float retardant = 0.0f;
  float retardantFraction = 0.0f;
  bool burning = false;
  int32_t fuelType = -1;
  // Of the node's fuel type.
  float ignitionHeat = 0.0f;
  float temperature = 0.0f;
  float heatLimit = 0.0f;
};

// Takes the fire nodes of a box one by one.
class CFireNodeVisitor {
 public:
  virtual void Visit(const FireNodeInfo& node) = 0;

 protected:
  ~CFireNodeVisitor() = default;
};

// One burnable decoration (tree, bush) as the chainsaw sees it.
struct BurnableInfo {
  // What names the decoration to ClearBurnableObject; it stays good while
  // the decoration lives, over any number of ticks.
  void* handle = nullptr;
  // Whether it takes part in the fire as a static burnable.
  bool isStaticBurnable = false;
  // Its anchor point in the world.
  C3DVector position;
  // Its radius times its scale.
  float standDistance = 0.0f;
  int32_t fuelType = -1;
  // Where its scene node stands.
  C3DVector clearingCentre;
  // The size of its mesh bounds along x and y.
  float sizeX = 0.0f;
  float sizeY = 0.0f;
};

class CActionServices {
 public:
  virtual ~CActionServices() = default;

  // --- fire ---
  virtual float GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                                int32_t fuelType) {
    (void)centre, (void)radius, (void)canopy, (void)ground, (void)fuelType;
    return 0.0f;
  }
  // amount -1.0 clears everything.
  virtual void ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                               int32_t fuelType, float amount) {
    (void)centre, (void)radius, (void)canopy, (void)ground, (void)fuelType, (void)amount;
  }
  virtual void HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
    (void)centre, (void)radius, (void)heat, (void)canopy;
  }
  virtual void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy, bool cool) {
    (void)centre, (void)radius, (void)amount, (void)canopy, (void)cool;
  }
  virtual void IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) {
    (void)centre, (void)radius, (void)heat, (void)canopy;
  }
  // The node of the layer (0 ground, 1 canopy) under the point; false when
  // there is none.
  virtual bool GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) {
    (void)point, (void)layer, (void)out;
    return false;
  }
  virtual void GetNodesInBox(const CBox& box, bool canopy, bool ground, std::vector<FireNodeInfo>& out) {
    (void)box, (void)canopy, (void)ground, (void)out;
  }
  // The nodes GetNodesInBox lists, in its order, handed over without a list
  // (here through one).
  virtual void VisitNodesInBox(const CBox& box, bool canopy, bool ground, CFireNodeVisitor& visitor);
  // VisitNodesInBox with a callable.
  template <class Fn>
  void ForEachNodeInBox(const CBox& box, bool canopy, bool ground, Fn&& fn) {
    struct Adapter final : CFireNodeVisitor {
      explicit Adapter(Fn& f) : call(f) {}
      void Visit(const FireNodeInfo& node) override { call(node); }
      Fn& call;
    } adapter(fn);
    VisitNodesInBox(box, canopy, ground, adapter);
  }
  virtual float GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) {
    (void)centre, (void)radius, (void)canopy;
    return 0.0f;
  }
  virtual float GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) {
    (void)point, (void)canopy, (void)ground;
    return GetAmbientTemperature();
  }
  virtual float GetAmbientTemperature() { return 0.0f; }
  virtual float GetNodeResolution() { return 1.0f; }
  virtual float GetMaxHeat() { return 0.0f; }
  virtual float GetFuelCanopyFactor(int32_t fuelType) {
    (void)fuelType;
    return 0.0f;
  }
  virtual float GetFuelCoverageFactor(int32_t fuelType) {
    (void)fuelType;
    return 1.0f;
  }

  // --- burnable decorations ---
  // The decorations in the strip from a to b of the width.
  virtual void CollectBurnablesInBox(const C3DVector& a, const C3DVector& b, float width,
                                     std::vector<BurnableInfo>& out) {
    (void)a, (void)b, (void)width, (void)out;
  }
  // Hides the decoration and frees the path grid under it.
  virtual void ClearBurnableObject(void* handle) { (void)handle; }

  // --- game constants ---
  virtual float GetWorkSpacing() { return 0.0f; }
  virtual float GetBackburnRetardantFactor() { return 0.0f; }
  virtual float GetBackburnRadiusScalar() { return 0.0f; }
  virtual uint32_t GetTrailFadeCount(int32_t trailType) {
    (void)trailType;
    return 0;
  }
  // "UseFinalAsPathfindingRoute" of the trail type.
  virtual bool IsTrailRoute(int32_t trailType) {
    (void)trailType;
    return false;
  }

  // --- game rules ---
  virtual bool IsLevelLoaded() { return false; }
  virtual CSplineManager* GetSplineManager() { return nullptr; }
  virtual WorkRecord* FindWorkRecord(int32_t plannedLineId) {
    (void)plannedLineId;
    return nullptr;
  }
  virtual bool IsGameDebug() { return false; }
  // The unit the rules' debugging stops at; -1 for none.
  virtual int32_t GetDebugUnitId() { return -1; }
  virtual void SetDebugUnitId(int32_t id) { (void)id; }
};

// The units' host's services, or the defaults without them; never null.
CActionServices* GetActionServices();
