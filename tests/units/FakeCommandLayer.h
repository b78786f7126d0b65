#pragma once
// A command layer for the units' and rules' tests: it keeps the lists as
// given (no refusals) and counts the danger list's removals, so the tests see
// what units and structures report.

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/units/ScopedUnitsHost.h"
#include "units/CommandLayerInterface.h"
#include "units/UnitLevel.h"
#include "units/VNBaseObject.h"

namespace vntest {

class FakeCommandLayer : public CCommandLayerInterface {
 public:
  void SelectObject(uint32_t id) override {
    if (!IsSelected(id)) m_Selection.push_back(id);
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->SetSelected(true);
  }
  void DeselectObject(uint32_t id) override {
    Remove(m_Selection, id);
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->SetSelected(false);
  }
  void ClearSelection() override {
    while (!m_Selection.empty()) DeselectObject(m_Selection.back());
  }
  bool IsSelected(uint32_t id) const override { return Contains(m_Selection, id); }

  bool AddIdleUnit(uint32_t id) override { return Add(m_Idle, id); }
  bool RemoveIdleUnit(uint32_t id) override { return Remove(m_Idle, id); }
  bool AddDangerUnit(uint32_t id) override { return Add(m_Danger, id); }
  bool RemoveDangerUnit(uint32_t id) override {
    if (!Remove(m_Danger, id)) return false;
    ++m_DangerRemovals;
    return true;
  }
  void AddOverlayObject(uint32_t id) override { m_Overlay.push_back(id); }
  using CCommandLayerInterface::Render;
  void Render(CRenderContext&) override { ++m_SceneRenders; }
  void RenderOverlays(CRenderContext&) override { ++m_OverlayRenders; }
  void ClearOverlayObjects() override { m_Overlay.clear(); }

  bool IsIdle(uint32_t id) const { return Contains(m_Idle, id); }
  bool IsInDanger(uint32_t id) const { return Contains(m_Danger, id); }

  std::vector<uint32_t> m_Selection;
  std::vector<uint32_t> m_Idle;
  std::vector<uint32_t> m_Danger;
  std::vector<uint32_t> m_Overlay;
  uint32_t m_DangerRemovals = 0;
  uint32_t m_SceneRenders = 0;
  uint32_t m_OverlayRenders = 0;

 private:
  static bool Contains(const std::vector<uint32_t>& list, uint32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  }
  static bool Add(std::vector<uint32_t>& list, uint32_t id) {
    if (Contains(list, id)) return false;
    list.push_back(id);
    return true;
  }
  static bool Remove(std::vector<uint32_t>& list, uint32_t id) {
    auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
  }
};

// The fake as the levels' command layer while the object lives.
class ScopedFakeCommandLayers {
 private:
  ScopedUnitsHost<CommandLayerFactory> m_Host{
      &UnitsHost::commandLayer,
      []() -> std::unique_ptr<CCommandLayerInterface> { return std::make_unique<FakeCommandLayer>(); }};
};

// The level's command layer as the fake, null when it is another kind.
inline FakeCommandLayer* FakeCommands(const CUnitLevel& level) {
  return dynamic_cast<FakeCommandLayer*>(level.GetCommandLayer());
}

}  // namespace vntest
