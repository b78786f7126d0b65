#pragma once
// The command layer as units and rules use it before the player interface
// stands: the selection, the lists of idle units and of units in danger, the
// overlay list of a frame and the structure-at-point query. It keeps the
// lists and records nothing else; orders, control groups, planned lines and
// drawing come with the player interface.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CCommandLayer {
 public:
  void SelectObject(uint32_t id);
  void DeselectObject(uint32_t id);
  void ClearSelection();
  bool IsSelected(uint32_t id) const;
  const std::vector<uint32_t>& GetSelection() const { return m_Selection; }

  // Adds the id unless it is listed already.
  void AddIdleUnit(uint32_t id);
  void RemoveIdleUnit(uint32_t id);
  bool IsIdle(uint32_t id) const;
  const std::vector<uint32_t>& GetIdleUnits() const { return m_Idle; }

  void AddDangerUnit(uint32_t id);
  void RemoveDangerUnit(uint32_t id);
  bool IsInDanger(uint32_t id) const;
  const std::vector<uint32_t>& GetDangerUnits() const { return m_Danger; }
  // How often units were put on and taken off the danger list.
  uint32_t m_DangerAdds = 0;
  uint32_t m_DangerRemovals = 0;

  void AddOverlayObject(uint32_t id) { m_Overlay.push_back(id); }
  void ClearOverlayObjects() { m_Overlay.clear(); }
  const std::vector<uint32_t>& GetOverlayObjects() const { return m_Overlay; }

  // The structure of the current level whose ground box contains the point
  // in the plane; -1 (none) without one.
  static uint32_t FindStructureAt(const C3DVector& point);

 private:
  std::vector<uint32_t> m_Selection;
  std::vector<uint32_t> m_Idle;
  std::vector<uint32_t> m_Danger;
  std::vector<uint32_t> m_Overlay;
};
