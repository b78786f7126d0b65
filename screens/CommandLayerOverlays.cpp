// The status graphics the command layer draws above units and structures:
// health, water and construction bars, cargo icons, and the alert, rescued
// and need-rest icons. Screen y grows downwards and every graphic puts its
// texture's v = 0 on its lower edge, so rectangles name the lower edge first.

#include <cmath>
#include <cstring>

#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "screens/CommandLayer.h"
#include "units/UnitAction.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// Indexes into the overlay textures.
enum OverlayTexture {
  kHealthBar = 0,
  kHealthBarBack = 1,
  kConstructionBar = 2,
  kConstructionBarBack = 3,
  kWaterBar = 4,
  kWaterBarBack = 5,
  kCapacityEmpty = 9,
  kCapacityFull = 10,
  kAlert = 13,
  kNeedRest = 14,
  kRescued = 15,
};

// Half of the 60 units a full bar spans; DrawBar takes both the left edge and the crop width from
// it.
constexpr float kBarHalfWidth = 30.0f;
// Bars and the summary icon show above this many cargo slots.
constexpr int32_t kMostCargoIcons = 8;
// Strict limit for the need-rest icon in pass 4: a condition or water fraction of exactly this
// value does not raise it.
constexpr float kLowFraction = 0.1f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Puts the fade in the top byte as alpha and leaves the colour white. The product is truncated, so
// 0.5 gives 127 and 0x7FFFFFFF. The fade must lie in 0 to 1, since bits above the eighth are lost
// in the shift: 1.5 gives 382, which leaves only 126.
uint32_t FadedWhite(float fade) {
  return (uint32_t(int32_t(fade * 255.0f)) << 24) | 0x00FFFFFFu;
}

// The screen point above the object's mesh centre; false when it lies at or
// behind the near plane, where it has no place on the screen.
bool ProjectBoxAnchor(const CRenderContext& context, CVNBaseObject& object, float lift, float& sx, float& sy) {
  CMeshInstance* node = object.GetSceneNode();
  // An object with no scene node or no source mesh gets a default box, so neither null pointer is
  // followed.
  const CBox box = node != nullptr && node->m_pSourceMesh != nullptr ? node->m_pSourceMesh->GetBounds() : CBox();
  const float cx = box.min.x + (box.max.x - box.min.x) * 0.5f, cy = box.min.y + (box.max.y - box.min.y) * 0.5f;
  // The centre is taken in x and y only, at local height 0. Height is added after the transform,
  // so it runs along the world's z axis however the object is tilted.
  C3DVector anchor = object.GetWorldTransform().TransformPoint(C3DVector(cx, cy, 0.0f));
  anchor.z += object.GetOverlayHeight() + lift;
  return ProjectToScreen(context, anchor, sx, sy);
}

// A bar cropped at the fraction (not squeezed), then its full-width
// background, between the two screen rows.
void DrawBar(CRenderContext& context, CTexture* bar, CTexture* back, float fraction, float sx, float lower,
             float upper, uint32_t colour) {
  const float left = sx - kBarHalfWidth;
  // Both quads start at the same left edge, and u must match the share of the width drawn, or the
  // texture would be squeezed. A fraction of 0.25 gives a width of 15 and u = 0.25, so the bar
  // ends at sx - 15.
  const auto quad = [&](CTexture* texture, float width, float u) {
    ScreenPolygonVertex v[4];
    v[0].x = left, v[0].y = lower, v[0].tu0 = 0.0f, v[0].tv0 = 0.0f;
    v[1].x = left + width, v[1].y = lower, v[1].tu0 = u, v[1].tv0 = 0.0f;
    v[2].x = left + width, v[2].y = upper, v[2].tu0 = u, v[2].tv0 = 1.0f;
    v[3].x = left, v[3].y = upper, v[3].tu0 = 0.0f, v[3].tv0 = 1.0f;
    for (ScreenPolygonVertex& corner : v) corner.colour = colour;
    context.DrawScreenPolygon(v, texture, 4, nullptr);
  };
  // The fraction is used as given, so callers must pass 0 to 1 to keep the bar within its
  // background.
  quad(bar, 2.0f * kBarHalfWidth * fraction, fraction);
  quad(back, 2.0f * kBarHalfWidth, 1.0f);
}

}  // namespace

void CCommandLayer::RenderOverlays(CRenderContext& context) {
  // Each pass works on its own copy: what a pass sets off may change the
  // layer's lists before the next one runs.
  m_Scratch.m_PassObjects.assign(m_DrawObjects.begin(), m_DrawObjects.end());
  // Fades pair with objects by index, so the two lists are always copied together.
  m_Scratch.m_PassFades.assign(m_DrawFades.begin(), m_DrawFades.end());
  RenderOverlayPass1(context, m_Scratch.m_PassObjects, m_Scratch.m_PassFades);
  RenderOverlayPass2(context);
  // Filled again from the draw lists, so pass 3 sees whatever changed during the first two passes.
  // Pass 2 needs no copy of these lists because it reads m_OverlayObjects.
  m_Scratch.m_PassObjects.assign(m_DrawObjects.begin(), m_DrawObjects.end());
  m_Scratch.m_PassFades.assign(m_DrawFades.begin(), m_DrawFades.end());
  RenderOverlayPass3(context, m_Scratch.m_PassObjects, m_Scratch.m_PassFades);
  m_Scratch.m_PassObjects.assign(m_DrawObjects.begin(), m_DrawObjects.end());
  m_Scratch.m_PassFades.assign(m_DrawFades.begin(), m_DrawFades.end());
  RenderOverlayPass4(context, m_Scratch.m_PassObjects, m_Scratch.m_PassFades);
}

void CCommandLayer::RenderOverlayPass1(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                                       const std::vector<float>& fades) {
  // Stops at the shorter list, so no object is drawn without a fade of its own.
  for (size_t i = 0; i < objects.size() && i < fades.size(); ++i) {
    CVNBaseObject* object = objects[i];
    float sx = 0.0f, sy = 0.0f;
    if (object == nullptr || !ProjectBoxAnchor(context, *object, 0.0f, sx, sy)) continue;
    const uint32_t colour = FadedWhite(fades[i]);
    auto* structure = dynamic_cast<CVNStructure*>(object);
    // A structure with build time left gets no health bar here, because pass 2 puts the
    // construction bar on the same rows, sy + 4 to sy - 4.
    if (structure == nullptr || !(structure->GetRemainingBuildTime() > 0.0f)) {
      DrawBar(context, m_OverlayTextures[kHealthBar], m_OverlayTextures[kHealthBarBack], object->GetCondition(),
              sx, sy + 4.0f, sy - 4.0f, colour);
    }
    // The water bar sits under the health bar with a gap of 2 between them, and keeps that place
    // even when the health bar is left out.
    if (object->UsesWater()) {
      DrawBar(context, m_OverlayTextures[kWaterBar], m_OverlayTextures[kWaterBarBack], object->GetWaterFraction(),
              sx, sy + 14.0f, sy + 6.0f, colour);
    }
  }
}

// Works from ids, looking each one up again and skipping those that give no structure, a dead one
// or a finished one. No fade applies here, so the bars are fully opaque.
void CCommandLayer::RenderOverlayPass2(CRenderContext& context) {
  for (uint32_t id : m_OverlayObjects) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure == nullptr || structure->IsDead() || !(structure->GetRemainingBuildTime() > 0.0f)) continue;
    float sx = 0.0f, sy = 0.0f;
    if (!ProjectBoxAnchor(context, *structure, 0.0f, sx, sy)) continue;
    // The bar's length comes from the structure's condition; the remaining build time only decides
    // whether it is shown.
    DrawBar(context, m_OverlayTextures[kConstructionBar], m_OverlayTextures[kConstructionBarBack],
            structure->GetCondition(), sx, sy + 4.0f, sy - 4.0f, kOpaqueWhite);
  }
}

void CCommandLayer::RenderOverlayPass3(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                                       const std::vector<float>& fades) {
  for (size_t i = 0; i < objects.size() && i < fades.size(); ++i) {
    CVNBaseObject* object = objects[i];
    const ObjectTypeCommon* type = object != nullptr ? object->GetTypeRecord() : nullptr;
    if (type == nullptr || type->CarryCapacity == 0) continue;
    float sx = 0.0f, sy = 0.0f;
    if (!ProjectBoxAnchor(context, *object, 0.2f, sx, sy)) continue;
    const uint32_t colour = FadedWhite(fades[i]);
    auto* structure = dynamic_cast<CVNStructure*>(object);
    // A single summary icon replaces the row of slots when capacity is reserved or there are more
    // than eight slots, which would not fit in two rows of four.
    if (object->GetReservedCapacity() != 0 || type->CarryCapacity > kMostCargoIcons) {
      // Only a structure can show the full summary icon; a unit that reaches this branch gets the
      // empty one.
      const bool occupied = structure != nullptr && structure->HasOccupiedSpot();
      context.DrawSprite(sx - 5.0f, sy - 19.0f, sx + 3.0f, sy - 27.0f,
                         m_OverlayTextures[occupied ? kCapacityFull : kCapacityEmpty], colour);
      continue;
    }
    // The count runs on through both loops below, so empty icons carry on where the full ones
    // stop.
    int32_t icon = 0;
    float x = 28.0f, y = -19.0f;
    // One icon per slot, four to a row; never more icons than slots, so a
    // cargo record of a huge class cannot flood the screen.
    const auto draw = [&](CTexture* texture) {
      // x is the distance left of the anchor and drops by 10 per icon, so left edges fall at sx -
      // 18, sx - 8, sx + 2 and sx + 12. The fifth icon resets x and starts a second row 9 lower.
      if (icon == 4) x = 28.0f, y = -10.0f;
      x -= 10.0f;
      context.DrawSprite(sx - x, sy + y, sx - x + 8.0f, sy + y - 8.0f, texture, colour);
      ++icon;
    };
    for (uint32_t id : object->GetCargo()) {
      CVNBaseObject* cargo = CUnitLevel::GetVNObject(id);
      if (cargo == nullptr) continue;
      // Cargo fills as many icons as it has units. With 4 slots, cargo of 3 and then 2 units draws
      // 4 full icons and the last unit is dropped.
      for (uint32_t k = cargo->GetCargoUnits(); k > 0 && icon < type->CarryCapacity; --k)
        draw(m_OverlayTextures[kCapacityFull]);
    }
    while (icon < type->CarryCapacity) draw(m_OverlayTextures[kCapacityEmpty]);
  }
}

void CCommandLayer::RenderOverlayPass4(CRenderContext& context, const std::vector<CVNBaseObject*>& objects,
                                       const std::vector<float>& fades) {
  (void)fades;
  // Unlike ProjectBoxAnchor, this starts from the unit's own position and needs no mesh.
  const auto anchor = [&](CVNUnit& unit, float& sx, float& sy) {
    C3DVector point = unit.GetWorldTransform().position;
    point.z += unit.GetOverlayHeight() + 1.0f;
    return ProjectToScreen(context, point, sx, sy);
  };
  for (uint32_t id : m_OverlayObjects) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    float sx = 0.0f, sy = 0.0f;
    if (unit == nullptr || unit->IsDead() || !anchor(*unit, sx, sy)) continue;
    const int32_t kind = unit->GetActionKind();
    const char* name = unit->Type().Name;
    // The tests run in order of priority and a unit gets at most one icon from this chain:
    // rescued, then alert, then need-rest. The name is checked for null first because strcmp
    // cannot take null, and it must match exactly, including case.
    if (kind == kActionCargoPickup && name != nullptr && std::strcmp(name, "Civilian") == 0) {
      context.DrawSprite(sx - 20.0f, sy, sx + 20.0f, sy - 40.0f, m_OverlayTextures[kRescued], kOpaqueWhite);
    } else if (kind == kActionDanger || kind == kActionStranded) {
      context.DrawSprite(sx - 20.0f, sy, sx + 20.0f, sy - 40.0f, m_OverlayTextures[kAlert], kOpaqueWhite);
    } else if (unit->GetCondition() < kLowFraction || (unit->UsesWater() && unit->GetWaterFraction() < kLowFraction)) {
      // This icon is centred on the anchor, while the other two stand on it.
      context.DrawSprite(sx - 20.0f, sy + 20.0f, sx + 20.0f, sy - 20.0f, m_OverlayTextures[kNeedRest], kOpaqueWhite);
    }
  }
  // The draw list adds alerts for danger only. The cast gives null for a structure and for a null
  // entry alike, so one test skips both.
  for (CVNBaseObject* object : objects) {
    auto* unit = dynamic_cast<CVNUnit*>(object);
    float sx = 0.0f, sy = 0.0f;
    if (unit == nullptr || unit->GetActionKind() != kActionDanger || !anchor(*unit, sx, sy)) continue;
    context.DrawSprite(sx - 20.0f, sy, sx + 20.0f, sy - 40.0f, m_OverlayTextures[kAlert], kOpaqueWhite);
  }
}
