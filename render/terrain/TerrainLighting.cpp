// The terrain's lighting: the patches' vertex light, relighting after edits,
// the shadow imposters and the lightmap bundle (baking, writing, loading).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/RayInfo.h"
#include "platform/debug/Debug.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/LightingUpdateQuery.h"
#include "render/terrain/PatchChangeSet.h"
#include "render/terrain/PatchRayMesh.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Sub-samples of a lightmap texel on a side.
constexpr int32_t kBakeSamples = 4;
// Tessellation levels of the ray casts: fine for baking, coarse for
// relighting after an edit.
constexpr int32_t kBakeRayLevel = 20;
constexpr int32_t kRelightRayLevel = 2;
// The bake's rays start this far above the box and end this far below it,
// so that flat ground (a box without height) and the highest summit are
// hit too.
constexpr float kRayMargin = 1.0f;
// Flag bits of the lights that light surfaces and of those that cast ground
// shadows, as the light list gathers them.
constexpr uint32_t kLightingMask = 1;
constexpr uint32_t kShadowMask = 5;
// The shadow imposter's quad size and texture size.
constexpr uint32_t kImposterPatchLimit = 64;
constexpr uint32_t kImposterTextureSize = 256;
// Lightmap texture: 32-bit pixels, no alpha channel, made square and power
// of two and standard ARGB; drawn two-sided, clamped, over the ground.
constexpr uint32_t kLightmapCreateFlags = 0x103;
constexpr uint32_t kGeneratedLightmapFlagWord = 0x230000u;
constexpr uint32_t kLightmapBitmapFlag = 0x800u;

uint32_t ToChannel(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint32_t(scaled);
}

uint32_t PackLight(const float rgb[3]) {
  return 0xFF000000u | ToChannel(rgb[0]) << 16 | ToChannel(rgb[1]) << 8 | ToChannel(rgb[2]);
}

// Ray filter of the terrain's shadow rays, and of the bake's (which also
// takes the objects that only lightmaps see).
constexpr uint32_t kRelightRayFilter = 0x400;
constexpr uint32_t kBakeRayFilter = 0x10000400;

// The summed light of the lights that reach the point, each weighed there
// with its shadow rays.
void LightAt(CLightList& lights, const C3DVector& point, const C3DVector& normal, bool bake, float out[3]) {
  lights.GatherLightsAt(CBox(point, point), kLightingMask);
  lights.ComputeWeightsAt(&point, bake, bake ? kBakeRayFilter : kRelightRayFilter);
  C3DVector sum;
  lights.ComputeLighting(sum, &normal, &point);
  out[0] = sum.x;
  out[1] = sum.y;
  out[2] = sum.z;
}

}  // namespace

void CRenderablePatchSquare::ComputeVertexLight(CLightList* lights) {
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 3; ++i) {
      // Without lights there is nothing to darken the ground with.
      if (lights == nullptr) {
        m_LightColours[i + 3 * j] = 0xFFFFFFFFu;
        continue;
      }
      C3DVector point, normal;
      SampleSurface(float(i) * 0.5f, float(j) * 0.5f, point, normal);
      float sum[3];
      LightAt(*lights, point, normal, false, sum);
      m_LightColours[i + 3 * j] = PackLight(sum);
    }
}

void CRenderablePatchGrid::SetRayDetailLevel(int32_t level) {
  if (m_GridBO != nullptr) m_GridBO->m_QueryValue = level;
}

void CRenderablePatchGrid::RelightPatches() {
  ++m_Relights;
  CLightList* lights = GetWorldLightList();
  if (m_Root) {
    for (CPatchSquare* leaf : m_Root->GetLeafTable())
      static_cast<CRenderablePatchSquare*>(leaf)->ComputeVertexLight(lights);
  }
  m_Lit = true;
}

const std::vector<CLight*>& CRenderablePatchGrid::GatherShadowLights(const CBox& box) {
  m_ShadowLights.clear();
  if (CLightList* lights = GetWorldLightList()) {
    lights->GatherLightsAt(box, kShadowMask);
    for (const CLightRecord* record : lights->GetActive()) m_ShadowLights.push_back(record->m_pLight);
  }
  return m_ShadowLights;
}

void CRenderablePatchGrid::CreateShadowImposters(CLightList* lights) {
  if (lights == nullptr || !m_Root) return;
  // Made once per level; a second call starts over rather than stacking
  // runs of imposters that are gone.
  ClearShadowImposters();
  // A plant takes part when its cached lighting holds the light, and
  // nothing has drawn the plants yet when the level has just loaded: their
  // caches learn the lights that reach them now.
  for (CRenderablePatchSquare* patch : m_PatchList)
    for (CTerrainDecoration& d : patch->GetDecorations())
      if (d.m_Instance != nullptr && d.m_Instance->m_pLightState != nullptr)
        d.m_Instance->UpdateLocalLights(lights, false);
  lights->GatherLightsAt(m_Root->GetBox(), kShadowMask);
  std::vector<CLight*> casting;
  for (const CLightRecord* record : lights->GetActive()) casting.push_back(record->m_pLight);
  for (CLight* light : casting) {
    m_ShadowImposters.push_back(
        std::make_unique<CShadowImposter>(this, light, kImposterPatchLimit, kImposterTextureSize));
    light->m_ShadowImposter = m_ShadowImposters.back().get();
  }
}

void CRenderablePatchGrid::ClearShadowImposters() {
  if (m_ShadowImposters.empty()) return;
  // Their plants draw their own shadows again.
  for (const std::unique_ptr<CShadowImposter>& imposter : m_ShadowImposters)
    for (CDecorationGDI* gdi : imposter->GetQuads())
      if (gdi != nullptr) gdi->m_HasShadow = 1;
  if (m_Root) {
    std::vector<CPatchChild*> stack{m_Root.get()};
    while (!stack.empty()) {
      CPatchChild* node = stack.back();
      stack.pop_back();
      node->m_ShadowRuns.clear();
      if (!node->IsLeaf())
        for (CPatchChild* child : static_cast<CPatchNode*>(node)->m_Children)
          if (child != nullptr) stack.push_back(child);
    }
  }
  m_ShadowImposters.clear();
}

uint32_t CRenderablePatchGrid::RelightShadowedPatches(const PatchChangeSet& changes) {
  if (!m_Root) return 0;
  ++g_PatchVisitStamp;
  std::vector<CRenderablePatchSquare*> relight;
  std::vector<CBox> boxes;
  for (size_t n = 0; n < changes.GetPatches().size(); ++n) {
    CRenderablePatchSquare* patch = changes.GetPatches()[n];
    if (patch == nullptr || patch->m_VisitStamp == g_PatchVisitStamp) continue;
    CBox box = changes.GetBoxes()[n];
    box.Union(patch->GetBox());
    boxes.push_back(box);
    patch->m_VisitStamp = g_PatchVisitStamp;
    relight.push_back(patch);
  }
  CLightList* lights = GetWorldLightList();
  if (lights != nullptr) {
    std::vector<CPatchSquare*> found;
    for (const CLightRecord& record : lights->GetRecords())
      for (const CBox& box : boxes) {
        CLight* light = record.m_pLight;
        CLightingUpdateQuery query;
        query.m_Light = light;
        query.m_RegionBox = box;
        query.BuildVolume();
        m_Root->WalkQuery(&query, found);
        for (CPatchSquare* patch : found) {
          if (patch->m_VisitStamp == g_PatchVisitStamp) continue;
          patch->m_VisitStamp = g_PatchVisitStamp;
          relight.push_back(static_cast<CRenderablePatchSquare*>(patch));
        }
      }
  }
  DebugPrintf("Found a total of %d patches in shadow, with %d total patches.\n", int(relight.size()),
              int(m_Root->GetNumLeafs()));
  SetRayDetailLevel(kRelightRayLevel);
  for (CRenderablePatchSquare* patch : relight) patch->ComputeVertexLight(lights);
  SetRayDetailLevel(0);
  return uint32_t(relight.size());
}

void CRenderablePatchGrid::ClearLightmaps() {
  m_LightmapColumns = -1;
  m_LightmapRows = -1;
  m_Lightmaps.clear();
  m_LightmapsLoaded = false;
}

void CRenderablePatchGrid::BakeLightmapTile(const CLightmap& record, uint32_t* pixels, int32_t size) {
  if (pixels == nullptr || size <= 0) return;
  const size_t count = size_t(size) * size_t(size);
  CLightList* lights = GetWorldLightList();
  if (lights == nullptr) {
    std::fill(pixels, pixels + count, 0xFFFFFFFFu);
    return;
  }
  const CBox& box = record.box;
  // Many rays cross each patch: its tessellation is made once for them all.
  CPatchRayMeshCache tessellations;
  const CPatchRayMeshCache::Scope keep(tessellations);
  const float stepX = (box.max.x - box.min.x) / float(kBakeSamples * size);
  const float stepY = (box.max.y - box.min.y) / float(kBakeSamples * size);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      int32_t hits = 0;
      for (int32_t j = 0; j < kBakeSamples && m_Root; ++j)
        for (int32_t i = 0; i < kBakeSamples; ++i) {
          const float px = box.min.x + stepX * 0.5f + float(kBakeSamples * x + i) * stepX;
          const float py = box.min.y + stepY * 0.5f + float(kBakeSamples * y + j) * stepY;
          RayInfo ray(C3DVector(px, py, box.max.z + kRayMargin), C3DVector(px, py, box.min.z - kRayMargin));
          CPatchSquare* patch = nullptr;
          if (!m_Root->RayCast(ray, &patch, false, kBakeRayLevel)) continue;
          const C3DVector point = ray.hit.point;
          C3DVector normal = ray.hit.normal;
          if (patch != nullptr) patch->GetNormalAt(normal, ray.hit.u, ray.hit.v);
          float light[3];
          LightAt(*lights, point, normal, true, light);
          for (int k = 0; k < 3; ++k) sum[k] += light[k];
          ++hits;
        }
      if (hits > 1)
        for (float& value : sum) value /= float(hits);
      pixels[size_t(y) * size_t(size) + size_t(x)] = PackLight(sum);
    }
  m_BakedTexels += count;
}

void CRenderablePatchGrid::GenerateLightmaps(int32_t columns, int32_t rows, int32_t size, const char* file) {
  ClearLightmaps();
  SetRayDetailLevel(kBakeRayLevel);
  m_LightmapColumns = columns;
  m_LightmapRows = rows;
  if (columns >= 1 && rows >= 1 && size >= 1) {
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < columns; ++x) {
        CLightmap map;
        map.box = GetLightmapBox(m_Bounds, x, y, columns, rows);
        BakeLightmapTile(map, pixels.data(), size);
        map.texture.reset(new CTexture());
        map.texture->Create(pixels.data(), 4, uint32_t(size), uint32_t(size), 0xFF0000u, 0xFF00u, 0xFFu, 0,
                            kLightmapCreateFlags, "PatchLightMap", true);
        if (CTextureBitmap* bitmap = map.texture->GetBitmap())
          bitmap->GetDesc().m_Flags |= kLightmapBitmapFlag;
        map.texture->SetFlagWord(map.texture->GetFlags() | kGeneratedLightmapFlagWord);
        map.texture->UpdateDerivedFlags();
        m_Lightmaps.push_back(std::move(map));
      }
    m_LightmapsLoaded = true;
  }
  SetRayDetailLevel(0);
  if (file != nullptr) WriteLightmaps(file);
}

bool CRenderablePatchGrid::WriteLightmaps(const char* file) {
  return WriteLightmapBundle(file, m_Lightmaps, m_LightmapColumns, m_LightmapRows);
}

bool CRenderablePatchGrid::LoadCache(const char* file, int32_t columns, int32_t rows, int32_t size,
                                     bool generate) {
  ClearLightmaps();
  if (file != nullptr && file[0] != '\0' && LoadLightmapBundle(file, m_Bounds, m_Lightmaps)) {
    // The layout, for a later write, from the first map's share of the
    // bounds.
    if (!m_Lightmaps.empty()) {
      const CBox& first = m_Lightmaps.front().box;
      const float w = first.max.x - first.min.x, h = first.max.y - first.min.y;
      m_LightmapColumns = w > 0.0f ? int32_t(std::lround((m_Bounds.max.x - m_Bounds.min.x) / w)) : 1;
      m_LightmapRows = h > 0.0f ? int32_t(std::lround((m_Bounds.max.y - m_Bounds.min.y) / h)) : 1;
    }
    m_LightmapsLoaded = true;
    return true;
  }
  if (!generate) return false;
  GenerateLightmaps(columns, rows, size, file);
  return true;
}
