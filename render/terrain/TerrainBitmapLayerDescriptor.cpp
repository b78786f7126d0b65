/*
 * Lets the level's height picture be painted and carries the strokes over into the terrain's
 * patches. A stroke runs from BeginEdit through any number of ApplyRegion calls to EndEdit, which
 * share one change set. ApplyRegion moves control points and marks sections dirty at once, whereas
 * the ground drawing and relighting wait for EndEdit, so they run once per stroke.
 */
#include "render/terrain/TerrainBitmapLayerDescriptor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapEditorInterface.h"
#include "render/terrain/HeightLayer.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/PatchQuery.h"
#include "render/terrain/RenderablePatchGrid.h"

CTerrainBitmapLayerDescriptor::CTerrainBitmapLayerDescriptor(CRenderablePatchGrid* grid,
                                                             const std::string& levelText)
    : m_Grid(grid), m_LevelText(levelText) {
  SetName("Height Map");
  GetKeyValueVector3(m_LevelText.c_str(), "PatchDimensions", m_Dimensions);
  GetKeyValueFloatPair(m_LevelText.c_str(), "PatchSize", m_PatchSize);
  // Also sets the global grid spacing: 1024 units over 64 patches give 16. A zero patch count
  // leaves the previous spacing in place.
  if (m_PatchSize[0] != 0.0f && m_PatchSize[1] != 0.0f) {
    g_PatchGridSpacing[0] = m_Dimensions[0] / m_PatchSize[0];
    g_PatchGridSpacing[1] = m_Dimensions[1] / m_PatchSize[1];
  }
  COrientation worldToLayer;
  worldToLayer.SetIdentity();
  for (int axis = 0; axis < 3; ++axis) {
    const float d = m_Dimensions[axis];
    // Scales world units to the 0 to 1 range of the layer, so with a dimension of 1024, 512
    // becomes 0.5. A zero or non-finite dimension gets scale 0 instead of a division by zero.
    const float scale = std::isfinite(d) && d != 0.0f ? 1.0f / d : 0.0f;
    worldToLayer.rows[axis] = C3DVector(axis == 0 ? scale : 0.0f, axis == 1 ? scale : 0.0f,
                                        axis == 2 ? scale : 0.0f);
  }
  SetWorldToLayer(worldToLayer, true);
}

void CTerrainBitmapLayerDescriptor::ActivateInEditor(CBitmapEditorInterface* editor) {
  const char* value = GetKeyValueString(m_LevelText.c_str(), "ProceduralTerrain");
  const std::string name = value != nullptr ? value : "";
  if (!ContainsNoCase(name.c_str(), ".tga")) return;
  CResourceTable* table = GetResourceTable();
  auto* texture = table != nullptr ? static_cast<CTexture*>(table->Load(name.c_str())) : nullptr;
  if (texture == nullptr) return;
  if (editor != nullptr) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    editor->SetPaintColor(white);
  }
  SetTexture(texture, false);
}

void CTerrainBitmapLayerDescriptor::BeginEdit() {
  m_Changes.Clear();
}

void CTerrainBitmapLayerDescriptor::EndEdit() {
  // The change set is handed to both calls, so it is cleared only after them.
  if (m_Grid != nullptr && !m_Changes.GetPatches().empty()) {
    m_Grid->RefreshGroundDrawInterfacesOfPatches(m_Changes.GetPatches());
    m_Grid->RelightShadowedPatches(m_Changes);
  }
  m_Changes.Clear();
}

void CTerrainBitmapLayerDescriptor::ApplyRegion(const BitmapPixelRect& rect) {
  const float length = std::sqrt(m_Dimensions[0] * m_Dimensions[0] + m_Dimensions[1] * m_Dimensions[1] +
                                 m_Dimensions[2] * m_Dimensions[2]);
  // The negated comparisons also turn away NaN, and the lower limit of 1 keeps columns and rows
  // from being zero in the divisions below.
  if (m_Grid == nullptr || m_Grid->GetRoot() == nullptr || !(length > 1.0f) || !(m_PatchSize[0] >= 1.0f) ||
      !(m_PatchSize[1] >= 1.0f) || GetWidth() <= 0 || GetHeight() <= 0)
    return;
  const int32_t columns = int32_t(std::min(m_PatchSize[0], 4096.0f));
  const int32_t rows = int32_t(std::min(m_PatchSize[1], 4096.0f));
  const CTexture* texture = GetTexture();
  m_Heights.resize(size_t(columns + 1) * size_t(rows + 1));
  m_Normals.resize(m_Heights.size() * 3);
  const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
  // The whole lattice is sampled again on each call, however small the rectangle. It has one more
  // point than patches along each axis, since neighbours share their edge points.
  for (int32_t j = 0; j <= rows; ++j)
    for (int32_t i = 0; i <= columns; ++i) {
      const size_t k = size_t(j) * size_t(columns + 1) + size_t(i);
      C3DVector normal;
      SampleHeightAndNormal(texture, float(i) * du, float(j) * dv, du, dv, m_Dimensions, m_Heights[k], normal);
      m_Normals[3 * k] = normal.x;
      m_Normals[3 * k + 1] = normal.y;
      m_Normals[3 * k + 2] = normal.z;
    }

  const auto corner = [&](int32_t x, int32_t y) {
    return GetLayerToWorld().TransformPoint(
        C3DVector(float(x) / float(GetWidth()), float(y) / float(GetHeight()), 0.0f));
  };
  const C3DVector a = corner(rect.x0, rect.y0);
  const C3DVector b = corner(rect.x1, rect.y1);
  // Grown by one patch: a patch's control points come from the lattice
  // around it, so the patches beside the rectangle change with it too, as
  // the level's next build from the saved picture will make them.
  const float growX = m_Dimensions[0] / float(columns), growY = m_Dimensions[1] / float(rows);
  // Minimum and maximum are taken because the layer transform may swap the corners. The huge z
  // range keeps height from excluding a patch.
  CPatchBoxQuery query(CBox(C3DVector(std::min(a.x, b.x) - growX, std::min(a.y, b.y) - growY, -1e30f),
                            C3DVector(std::max(a.x, b.x) + growX, std::max(a.y, b.y) + growY, 1e30f)));
  query.SetFlag(1);
  std::vector<CPatchSquare*> found;
  m_Grid->GetRoot()->WalkQuery(&query, found);

  ++g_PatchVisitStamp;
  const std::unique_ptr<CPatchSquare> scratch = CPatchSquare::Create();
  for (CPatchSquare* leaf : found) {
    auto* patch = static_cast<CRenderablePatchSquare*>(leaf);
    // Added before the points move, so the set receives the patch's old bounds.
    m_Changes.Add(patch, patch->GetBounds());
    // Points 0, 3, 12 and 15 are the corners of the 4 by 4 patch; their minimum is its low corner
    // whichever way it is oriented.
    float x = leaf->m_ControlPoints[0].x, y = leaf->m_ControlPoints[0].y;
    for (int c : {3, 12, 15}) {
      x = std::min(x, leaf->m_ControlPoints[c].x);
      y = std::min(y, leaf->m_ControlPoints[c].y);
    }
    // Rounds to the nearest column, so small position errors don't pick the neighbour: x = 510 of
    // 1024 with 64 columns gives 31.875, hence 32.
    const int32_t col =
        std::clamp(int32_t(std::floor(x * float(columns) / m_Dimensions[0] + 0.5f)), 0, columns - 1);
    const int32_t row = std::clamp(int32_t(std::floor(y * float(rows) / m_Dimensions[1] + 0.5f)), 0, rows - 1);
    // The row is passed counted from the other end: of 64 rows, row 0 goes in as 63.
    scratch->InitFromHeightGrid(m_Heights.data(), m_Normals.data(), col, rows - 1 - row, columns + 1,
                                columns + 1, rows + 1);
    // Points are paired by position, within 0.1 units in x and y, not by index. A point without a
    // partner keeps its old height.
    for (const PatchControlPoint& made : scratch->m_ControlPoints)
      for (PatchControlPoint& point : leaf->m_ControlPoints) {
        const float dx = point.x - made.x, dy = point.y - made.y;
        if (dx * dx + dy * dy < 0.01f) {
          point.x = made.x;
          point.y = made.y;
          point.z = made.z;
          break;
        }
      }
    // The heights have changed, so the bounds must follow them.
    patch->BoundsChanged();
    patch->MarkSectionDirty();
  }
}

bool CTerrainBitmapLayerDescriptor::Save(const char* path) {
  std::string target = path != nullptr ? path : "";
  // A null or empty path falls back to the picture named in the level text.
  if (target.empty()) {
    if (const char* value = GetKeyValueString(m_LevelText.c_str(), "ProceduralTerrain")) target = value;
  }
  if (!HasContent()) return false;
  return SaveTargaTo(target);
}
