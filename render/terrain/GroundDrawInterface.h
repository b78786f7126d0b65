#pragma once
// Everything that draws into the terrain's ground texture (structure
// footprints, fire-line sections, bodies' ground shadows, foliage) and the
// path grid's squares, which draw nothing but rebuild their regions when the
// ground under them is refreshed. The terrain lists each drawer on every
// patch under its box and visits it at most once per pass: the pass stamp
// holds the pass counter of the last visit.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CPatchNode;
class CRenderContext;
class CRenderablePatchGrid;

// The terrain's pass counter, raised at the start of every refresh or
// composition pass, and the flag set while a pass runs. Passes do not nest.
uint32_t GetGroundDrawPass();
bool IsGroundDrawPassRunning();
// Starts a pass (raises the counter, sets the flag); answers the new value.
uint32_t BeginGroundDrawPass();
void EndGroundDrawPass();

class CGroundDrawInterface {
 public:
  virtual ~CGroundDrawInterface() = default;

  virtual void MarkDirty() { m_Dirty = 1; }
  // Re-seats the drawer on the ground under it; nothing by default.
  virtual void UpdateGround() {}
  virtual void Reserved(void* argument) { (void)argument; }
  // Asked once per pass. True when the box moved: the terrain then lists the
  // drawer again under the new box and flag. The default only stamps.
  virtual bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) {
    (void)terrain, (void)box, (void)flag;
    m_PassStamp = GetGroundDrawPass();
    return false;
  }
  virtual void Draw(CRenderContext* context) { (void)context; }
  // The shadow or decal layer; record is what the pass carries (may be null;
  // the terrain's section compositing passes the CLight the shadow is for).
  virtual void DrawShadow(CRenderContext* context, void* record) { (void)context, (void)record; }
  // Drawers of a pass are drawn in ascending key order; the default last.
  virtual uint32_t GetDrawOrder() { return 0xFFFFFFFFu; }

  // The object's position on the ground, for the fire's fuel walk.
  virtual C3DVector GetGroundPosition() const { return {}; }

  // Drawn over the ground, its footprints and its shadows (markers, fire
  // lines seen from above); only for drawers with m_DrawsOverlay.
  virtual void DrawOverlay(CRenderContext* context) { (void)context; }
  // The first attachment to a terrain runs this once.
  virtual void Register() { m_Registered = 1; }
  // Every attachment to a terrain ends with this.
  virtual void OnAttached() {}

  uint32_t m_PassStamp = 0xFFFFFFFFu;
  // Kept by the terrain for the registration.
  CBox m_Box;
  uint32_t m_Word = 0;
  uint8_t m_Dirty = 0;
  uint8_t m_HasShadow = 0;
  uint8_t m_Draws = 0;
  uint8_t m_Spare = 0;
  // Needed as well for Draw in the composition passes that ask for it.
  uint8_t m_PassByte = 0;

  // The terrain's attachment: the patch tree the drawer is listed on (null
  // while detached) and whether it has ever been registered.
  CPatchNode* m_Tree = nullptr;
  uint8_t m_Registered = 0;
  uint8_t m_DrawsOverlay = 0;
  // Its shadow is still drawn when the user's detail is low.
  uint8_t m_LowDetailShadow = 0;
};
