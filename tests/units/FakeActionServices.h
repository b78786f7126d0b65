/*
 * Answers the calls of unit actions from plain lists and settings, so that a test can stage a fire
 * and then read what the actions did to it. A test fills burnables, nodes and the scalar settings,
 * runs the units, and looks at calls and clearedOrder. Clearing really lowers the fuel of
 * burnables, but heat, water and ignition are only logged: temperature, wetness and nodes change
 * only when the test changes them. An object registers itself as the host's action services when
 * it is made, so it must exist before the units need it.
 */
#pragma once
// Action services for tests: a spline manager and work records of their
// own, burnables with fuel the tests set, fire nodes the tests list, and a
// log of every fire operation the actions ask for.

#include <cmath>
#include <memory>
#include <vector>

#include "tests/units/ScopedUnitsHost.h"
#include "units/ActionServices.h"
#include "units/SplineManager.h"
#include "units/WorkRecord.h"

namespace vntest {

// One record serves four operations. The amount is heat for kHeat and kIgnite, water for kWater,
// and for kClear the fuel to take, where a negative value means all of it. For kWater the ground
// flag holds the cool argument instead.
struct FireCall {
  enum Kind { kClear, kHeat, kWater, kIgnite } kind;
  C3DVector centre;
  float radius;
  float amount;
  bool canopy;
  bool ground;
  int32_t fuelType;
};

struct FakeBurnable {
  BurnableInfo info;
  float canopyFuel = 0.0f;
  float groundFuel = 0.0f;
  bool cleared = false;
};

class FakeActionServices : public CActionServices {
 public:
  // The fake answers the actions while it lives.
  FakeActionServices() = default;

  // --- fire: a burnable's fuel sits at its clearing centre; the line's
  // ground fuel is groundFuelPerDig at every dig point. ---
  float GetFuelInRadius(const C3DVector& centre, float radius, bool canopy, bool ground,
                        int32_t fuelType) override {
    float sum = 0.0f;
    for (FakeBurnable& b : burnables) {
      // The distance runs to the clearing centre, and a burnable exactly at the radius still
      // counts.
      if (b.cleared || (b.info.clearingCentre - centre).Length() > radius) continue;
      if (fuelType != -1 && fuelType != b.info.fuelType) continue;
      if (canopy) sum += b.canopyFuel;
      if (ground) sum += b.groundFuel;
    }
    // Only a query for all fuel types (-1) sees the line's fuel, so cutting one type of tree is
    // not disturbed by it. Clearing does not reduce it, so each dig point finds the full amount.
    if (ground && fuelType == -1) sum += groundFuelPerDig;
    return sum;
  }
  void ClearFuelRadius(const C3DVector& centre, float radius, bool canopy, bool ground, int32_t fuelType,
                       float amount) override {
    // Logged even when no burnable is hit, so tests can count the requests.
    calls.push_back({FireCall::kClear, centre, radius, amount, canopy, ground, fuelType});
    for (FakeBurnable& b : burnables) {
      if (b.cleared || (b.info.clearingCentre - centre).Length() > radius) continue;
      if (fuelType != -1 && fuelType != b.info.fuelType) continue;
      // Fuel 1 less 0.125 leaves 0.875, while taking 2 from it stops at 0. Any negative amount
      // empties the layer.
      auto take = [amount](float& fuel) { fuel = amount < 0.0f ? 0.0f : std::max(fuel - amount, 0.0f); };
      if (canopy) take(b.canopyFuel);
      if (ground) take(b.groundFuel);
    }
  }
  void HeatRadius(const C3DVector& centre, float radius, float heat, bool canopy) override {
    calls.push_back({FireCall::kHeat, centre, radius, heat, canopy, true, -1});
  }
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy,
                        bool cool) override {
    calls.push_back({FireCall::kWater, centre, radius, amount, canopy, cool, -1});
  }
  void IgniteRadius(const C3DVector& centre, float radius, float heat, bool canopy) override {
    calls.push_back({FireCall::kIgnite, centre, radius, heat, canopy, true, -1});
  }
  bool GetNodeAt(const C3DVector& point, int32_t layer, FireNodeInfo& out) override {
    (void)point;
    if (layer != 0 || !hasGroundNode) return false;
    out = groundNode;
    return true;
  }
  void GetNodesInBox(const CBox& box, bool canopy, bool ground, std::vector<FireNodeInfo>& out) override {
    (void)canopy;
    // The listed nodes are ground nodes, so a query for the canopy alone finds none. Matches are
    // appended, and what out already holds stays.
    if (!ground) return;
    for (const FireNodeInfo& node : nodes)
      if (node.position.x >= box.min.x && node.position.x <= box.max.x && node.position.y >= box.min.y &&
          node.position.y <= box.max.y)
        out.push_back(node);
  }
  float GetRetardantFractionInRadius(const C3DVector& centre, float radius, bool canopy) override {
    (void)centre, (void)radius, (void)canopy;
    return wetness;
  }
  float GetTemperatureAt(const C3DVector& point, bool canopy, bool ground) override {
    (void)point, (void)canopy, (void)ground;
    return temperature;
  }
  float GetAmbientTemperature() override { return ambient; }
  float GetMaxHeat() override { return 1000.0f; }
  float GetFuelCanopyFactor(int32_t fuelType) override { return fuelType == kCanopyFuel ? 0.5f : 0.0f; }
  float GetFuelCoverageFactor(int32_t fuelType) override {
    (void)fuelType;
    return 1.0f;
  }

  void CollectBurnablesInBox(const C3DVector& a, const C3DVector& b, float width,
                             std::vector<BurnableInfo>& out) override {
    (void)a, (void)b, (void)width;
    // The box is ignored and the list order kept, so choosing the nearest burnable is left to the
    // action.
    for (FakeBurnable& burnable : burnables)
      if (!burnable.cleared) out.push_back(burnable.info);
  }
  void ClearBurnableObject(void* handle) override {
    for (FakeBurnable& b : burnables) {
      if (b.info.handle != handle) continue;
      b.cleared = true;
      // Points into burnables, so the vector must not reallocate while this list is in use;
      // reserve before adding trees.
      clearedOrder.push_back(&b);
    }
  }

  float GetWorkSpacing() override { return workSpacing; }
  float GetBackburnRetardantFactor() override { return 1.0f; }
  float GetBackburnRadiusScalar() override { return 1.0f; }
  uint32_t GetTrailFadeCount(int32_t trailType) override {
    (void)trailType;
    return 2;
  }
  bool IsTrailRoute(int32_t trailType) override { return trailType == kRouteTrail; }
  bool IsLevelLoaded() override { return true; }
  CSplineManager* GetSplineManager() override { return &splines; }
  WorkRecord* FindWorkRecord(int32_t id) override {
    for (auto& record : records)
      if (record->plannedLine == id) return record.get();
    return nullptr;
  }

  // A record over a new straight line from a to b, as the rules make it.
  WorkRecord* MakeRecord(const C3DVector& a, const C3DVector& b, float width, int32_t trailType = 0) {
    std::vector<C3DVector> points;
    // At least one segment, so the division below is never by zero. A line of 20 gets 20 / 2 + 1 =
    // 11 segments and 12 points, both ends included.
    const int count = int((b - a).Length() / 2.0f) + 1;
    for (int i = 0; i <= count; ++i) points.push_back(a + (b - a) * (float(i) / float(count)));
    auto record = std::make_unique<WorkRecord>();
    record->plannedLine = splines.CreateTrail(points, width * 0.5f, 0, 2, nullptr, true, 36);
    record->trailLine = splines.CreateTrailAlongLine(record->plannedLine, 1, width * 0.5f);
    splines.SetLineProgress(record->trailLine, 0, 2, 0.0f, 1.0f);
    record->trailType = trailType;
    record->lineLength = splines.GetLineLength(record->plannedLine);
    record->lineWidth = splines.GetLineWidth(record->plannedLine);
    // The part of the line that one dig covers: width 2 on a line of 20 gives 0.1, hence ten
    // steps.
    record->progressStep = record->lineWidth / record->lineLength;
    records.push_back(std::move(record));
    // Each record is allocated on its own, so this pointer outlives growth of the list.
    return records.back().get();
  }

  int Count(FireCall::Kind kind) const {
    int n = 0;
    for (const FireCall& call : calls) n += call.kind == kind ? 1 : 0;
    return n;
  }

  static constexpr int32_t kCanopyFuel = 3;
  static constexpr int32_t kRouteTrail = 3;
  CSplineManager splines{nullptr, nullptr};
  std::vector<std::unique_ptr<WorkRecord>> records;
  std::vector<FireCall> calls;
  std::vector<FakeBurnable> burnables;
  std::vector<FakeBurnable*> clearedOrder;
  std::vector<FireNodeInfo> nodes;
  bool hasGroundNode = false;
  FireNodeInfo groundNode;
  float groundFuelPerDig = 0.0f;
  float workSpacing = 2.0f;
  float ambient = 20.0f;
  float temperature = 20.0f;
  float wetness = 0.0f;

 private:
  // Last, so that the host before is back before the rest goes.
  ScopedUnitsHost<CActionServices*> m_Host{&UnitsHost::actionServices, this};
};

}  // namespace vntest
