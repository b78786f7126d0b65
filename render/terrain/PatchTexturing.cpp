// The section textures of the terrain: each section owns one texture, painted
// from straight above whenever the section is re-made: the ground types of
// its patches blended through their masks, then what the ground drawers
// register (footprints, shadows per light, overlays). The section's vertices
// reach the texture through a piecewise-affine map per patch. Also the
// ground-type list and the look-up of which type the compositor paints at a
// point.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/ini/IniReader.h"
#include "core/math/Camera.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Types.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/device/LightShadowColour.h"
#include "render/device/LightingModulation.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundBlendTable.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundLabel.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// A ground-type file cannot name more types than the path grid can index.
constexpr int32_t kMaxGroundTypes = 256;
// Seconds a single shadow draw may take before the peak is reported.
constexpr double kShadowPeakSeconds = 0.01;
// The coarse picture of the whole ground is at most this many texels wide.
constexpr uint32_t kCoarsePictureMaxSize = 1024;
// Depth compare functions of the renderer.
constexpr uint32_t kCompareLess = 2;
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kCompareAlways = 8;
// Fog colour times (1 - source): the shadow trick of the multiplying blend.
constexpr uint32_t kShadowBlend = 0x100001;
constexpr uint32_t kNoBlendOverride = 0xFFFFFFFFu;

bool s_FootprintOverlay = false;
// Frames until the overlay's key chord is read again.
int32_t s_OverlayKeyRest = 0;
constexpr int32_t kOverlayKeyRestFrames = 10;
// The debug views' textures and tints.
constexpr const char* kOutlineTexture = "data/textures/outline.tga";
constexpr const char* kWhiteTexture = "data/textures/white.tga";
constexpr uint32_t kHighDetailOutline = 0xFF0000FFu;
constexpr uint32_t kOutline = 0xFFFFFFFFu;
constexpr uint32_t kPositiveMarks = 0x40FFA000u;
constexpr uint32_t kNegativeMarks = 0x40FF1818u;
// Ground-type numbers fill this much of their patch.
constexpr float kLabelScale = 0.85f;
// The interfaces of the composite in progress; reused by every composite.
std::vector<CGroundDrawInterface*> s_Picked;
std::vector<CRenderablePatchSquare*> s_Patches;
std::vector<std::array<uint32_t, 9>> s_Neighbourhoods;

float UserDetail() {
  const CSettingsData* data = GetSettingsData();
  return data != nullptr ? data->m_TerrainDetail : 1.0f;
}

uint8_t ShadowByte(float c) {
  const float v = (1.0f - c) * 255.0f;
  return v >= 255.0f ? 255 : (v > 0.0f ? uint8_t(v) : 0);
}

// The fog colour that darkens the ground by the light's shadow colour (at
// the level's shadow intensity).
uint32_t ShadowFogColour(const CLight& light) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  GetLightShadowColour(r, g, b, light);
  return 0xFF000000u | uint32_t(ShadowByte(r)) << 16 | uint32_t(ShadowByte(g)) << 8 | uint32_t(ShadowByte(b));
}

// (x, y) relative to the origin in the frame's edge basis.
void ToFrame(const float frame[6], float x, float y, float out[2]) {
  const float dx = x - frame[0], dy = y - frame[1];
  const float det = frame[2] * frame[5] - frame[3] * frame[4];
  if (det == 0.0f) {
    out[0] = out[1] = 0.0f;
    return;
  }
  out[0] = (dx * frame[5] - dy * frame[4]) / det;
  out[1] = (frame[2] * dy - frame[3] * dx) / det;
}

}  // namespace

void CRenderablePatchGrid::SetFootprintOverlay(bool on) {
  s_FootprintOverlay = on;
}

bool CRenderablePatchGrid::GetFootprintOverlay() {
  return s_FootprintOverlay;
}

void CRenderablePatchGrid::PollFootprintOverlayKeys() {
  if (!DebugSwitches::EngineDiagnostics) return;
  if (s_OverlayKeyRest > 0) {
    --s_OverlayKeyRest;
    return;
  }
  using namespace plat::input;
  if (IsKeyHeld('L') && IsKeyHeld(VK_CONTROL) && IsKeyHeld(VK_SHIFT)) {
    s_FootprintOverlay = !s_FootprintOverlay;
    s_OverlayKeyRest = kOverlayKeyRestFrames;
  }
}

bool CRenderablePatchGrid::LoadTextureSets(const char* groundInfo) {
  m_Files.m_GroundInfo = groundInfo != nullptr ? groundInfo : "";
  CIniFileReader ini;
  const char* file = m_Files.m_GroundInfo.c_str();
  // Without its ground types every patch of the terrain is of type 0: a file
  // that gives none is said, by name.
  if (groundInfo != nullptr && !ini.Load(groundInfo)) {
    DebugPrintf(
        "CRenderablePatchGrid: the ground types file '%s' cannot be read; the terrain has no ground "
        "types.\n",
        file);
    return false;
  }
  int32_t count = std::atoi(ini.GetValue("General", "NumSets", "0").c_str());
  if (count <= 0) {
    DebugPrintf(
        "CRenderablePatchGrid: the ground types file '%s' names no ground types ([General] NumSets is "
        "missing or not above 0); the terrain has none.\n",
        file);
    return false;
  }
  if (count > kMaxGroundTypes) {
    DebugPrintf("CRenderablePatchGrid: %d ground types in %s; reading %d.\n", count,
                m_Files.m_GroundInfo.c_str(), kMaxGroundTypes);
    count = kMaxGroundTypes;
  }
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    auto type = std::make_unique<CGroundType>();
    type->index = int32_t(m_GroundTypes.size());
    char section[32];
    std::snprintf(section, sizeof(section), "TextureSet%.2d", i + 1);
    CGroundType* loaded = type.get();
    m_GroundTypes.push_back(std::move(type));
    if (ini.GetKeyNames(section).empty()) {
      DebugPrintf(
          "CRenderablePatchGrid: the ground types file '%s' has no section [%s] for ground type %d of "
          "%d; that type keeps its defaults.\n",
          file, section, i + 1, count);
      complete = false;
    }
    loaded->Load(groundInfo, section);
  }
  return complete;
}

// --- The patch's side. ---

void CRenderablePatchSquare::BuildNeighbourhood(uint32_t out[9]) const {
  auto type = [](const CRenderablePatchSquare* p) {
    return p != nullptr ? uint32_t(p->GetGroundType()) : 0xFFFFFFFFu;
  };
  std::fill(out, out + 9, 0xFFFFFFFFu);
  if (const CRenderablePatchSquare* top = GetNeighbour(0)) {
    out[1] = type(top);
    const int back = top->GetNeighbourLink(this);
    if (back >= 0) {
      out[0] = type(top->GetNeighbour((back + 1) % 4));
      out[2] = type(top->GetNeighbour((back + 3) % 4));
    }
  }
  out[3] = type(GetNeighbour(3));
  out[4] = type(GetNeighbour(1));
  if (const CRenderablePatchSquare* bottom = GetNeighbour(2)) {
    out[6] = type(bottom);
    const int back = bottom->GetNeighbourLink(this);
    if (back >= 0) {
      out[5] = type(bottom->GetNeighbour((back + 3) % 4));
      out[7] = type(bottom->GetNeighbour((back + 1) % 4));
    }
  }
  out[8] = uint32_t(GetGroundType());
}

void CRenderablePatchSquare::SetTextureMapping(const float t12[2], const float t15[2], const float t3[2],
                                               const float t0[2]) {
  // Corner 0 with its u and v axes; corner 15 with its (1 - u), (1 - v) axes.
  const float map[12] = {t0[0],  t0[1],  t3[0] - t0[0],   t3[1] - t0[1],   t12[0] - t0[0], t12[1] - t0[1],
                         t15[0], t15[1], t12[0] - t15[0], t12[1] - t15[1], t3[0] - t15[0], t3[1] - t15[1]};
  std::copy(map, map + 12, m_TextureMapping);
}

void CRenderablePatchSquare::BuildTextureList(const C3DVector& point, bool& walkable, bool& buildable,
                                              const CRenderablePatchGrid& grid) const {
  walkable = buildable = false;
  float uv[2];
  GetParamsAt(uv, point.x, point.y, 0);
  if (uv[0] < 0.0f || uv[1] < 0.0f) {
    // Off the patch: the nearest point of its outline decides.
    const C3DVector c[4] = {m_ControlPoints[0].Position(), m_ControlPoints[3].Position(),
                            m_ControlPoints[15].Position(), m_ControlPoints[12].Position()};
    const float params[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float best = -1.0f;
    for (int e = 0; e < 4; ++e) {
      const C3DVector& a = c[e];
      const C3DVector& b = c[(e + 1) % 4];
      const float ex = b.x - a.x, ey = b.y - a.y;
      const float len2 = ex * ex + ey * ey;
      float t = len2 > 0.0f ? ((point.x - a.x) * ex + (point.y - a.y) * ey) / len2 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      const float dx = a.x + t * ex - point.x, dy = a.y + t * ey - point.y;
      const float d2 = dx * dx + dy * dy;
      if (best < 0.0f || d2 < best) {
        best = d2;
        const float* p0 = params[e];
        const float* p1 = params[(e + 1) % 4];
        uv[0] = p0[0] + t * (p1[0] - p0[0]);
        uv[1] = p0[1] + t * (p1[1] - p0[1]);
      }
    }
  }
  const int quadrant = (uv[0] >= 0.5f ? 1 : 0) + (uv[1] >= 0.5f ? 2 : 0);
  const float s = uv[0] >= 0.5f ? 2.0f * uv[0] - 1.0f : 2.0f * uv[0];
  const float t = uv[1] >= 0.5f ? 2.0f * uv[1] - 1.0f : 2.0f * uv[1];
  uint32_t neighbourhood[9];
  BuildNeighbourhood(neighbourhood);
  for (const std::unique_ptr<CGroundType>& type : grid.GetGroundTypes()) {
    uint32_t seed = GetTextureSeed();
    BlendKeyEntry entry;
    if (!GetGroundBlendKey(entry, uint32_t(type->index), neighbourhood, seed, -1)) continue;
    bool covers = false;
    if (entry.key == 0) {
      covers = true;
    } else if (entry.key != 0x07070707u) {
      // The quad the compositor draws over this quadrant, with the same
      // random choices, and its mask at the point.
      GroundLayerQuad quads[4];
      const int count = type->BuildPatchLayer(*this, neighbourhood, GetTextureSeed(), nullptr, 1.0f,
                                              uint8_t(1u << quadrant), quads);
      if (count > 0) {
        const GroundLayerQuad& quad = quads[0];
        if (quad.mask == nullptr) {
          covers = true;
        } else {
          const float w[4] = {(1 - s) * (1 - t), s * (1 - t), s * t, (1 - s) * t};
          float mu = 0.0f, mv = 0.0f;
          for (int i = 0; i < 4; ++i) {
            mu += w[i] * quad.maskUV[i][0];
            mv += w[i] * quad.maskUV[i][1];
          }
          uint32_t colour = 0;
          quad.mask->SamplePixel(colour, mu, mv);
          covers = (colour >> 24) >= 128;
        }
      }
    }
    if (covers) {
      walkable = type->isWalkable;
      buildable = type->isBuildable;
    }
  }
}

// --- Frames and texture coordinates. ---

void CRenderablePatchGrid::FitSectionFrame(CPatchSectionRecord& section) {
  const SectionPatches patches = PatchesOf(section.m_Node);
  if (patches.count <= 0) return;
  static float s_Directions[20][2];
  static bool s_Made = false;
  if (!s_Made) {
    for (int k = 0; k < 20; ++k) {
      const double a = double(k) * 3.14159265358979323846 / 20.0;
      s_Directions[k][0] = float(std::cos(a));
      s_Directions[k][1] = float(std::sin(a));
    }
    s_Made = true;
  }
  float bestArea = -1.0f;
  for (int a = 0; a < 20; ++a) {
    for (int b = a + 1; b < 20; ++b) {
      const float* da = s_Directions[a];
      const float* db = s_Directions[b];
      // Each point in the basis (da, db): the range along each is the
      // distance between the two lines parallel to the other direction.
      const float frame[6] = {0.0f, 0.0f, da[0], da[1], db[0], db[1]};
      float lo[2] = {0, 0}, hi[2] = {0, 0};
      bool first = true;
      for (int32_t i = 0; i < patches.count; ++i) {
        for (int k : {0, 3, 12, 15}) {
          const PatchControlPoint& p = patches[i]->m_ControlPoints[k];
          float st[2];
          ToFrame(frame, p.x, p.y, st);
          for (int j = 0; j < 2; ++j) {
            lo[j] = first ? st[j] : std::min(lo[j], st[j]);
            hi[j] = first ? st[j] : std::max(hi[j], st[j]);
          }
          first = false;
        }
      }
      const float cross = std::fabs(da[0] * db[1] - da[1] * db[0]);
      const float area = (hi[0] - lo[0]) * (hi[1] - lo[1]) * cross;
      if (bestArea >= 0.0f && !(area < bestArea)) continue;
      bestArea = area;
      float* f = section.m_TextureFrame;
      f[0] = lo[0] * da[0] + lo[1] * db[0];
      f[1] = lo[0] * da[1] + lo[1] * db[1];
      f[2] = (hi[0] - lo[0]) * da[0];
      f[3] = (hi[0] - lo[0]) * da[1];
      f[4] = (hi[1] - lo[1]) * db[0];
      f[5] = (hi[1] - lo[1]) * db[1];
    }
  }
}

void CRenderablePatchGrid::ComputeSectionUVs(CPatchSectionRecord& section) {
  MapPatchesToFrame(section.m_Node, section.m_TextureFrame);
}

void CRenderablePatchGrid::MapPatchesToFrame(CPatchChild* node, const float frame[6]) {
  const SectionPatches patches = PatchesOf(node);
  for (int32_t i = 0; i < patches.count; ++i) {
    CRenderablePatchSquare* patch = patches[i];
    float t[4][2];
    const int corners[4] = {12, 15, 3, 0};
    for (int k = 0; k < 4; ++k) {
      const PatchControlPoint& p = patch->m_ControlPoints[corners[k]];
      ToFrame(frame, p.x, p.y, t[k]);
    }
    patch->SetTextureMapping(t[0], t[1], t[2], t[3]);
  }
}

// --- Painting. ---

std::unique_ptr<CTexture> CRenderablePatchGrid::MakeGroundTarget(uint32_t size, CRasterizerInterface* renderer) {
  if (renderer == nullptr || size == 0) return nullptr;
  std::vector<uint32_t> pixels(size_t(size) * size, 0xFF000000u);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, "PatchSection", true);
  // Clamped: a section's edge runs along its texture's edge, where a wrapping
  // filter would blend in the texels of the opposite edge.
  texture->SetFlagWord(texture->GetFlags() | kTextureClampU | kTextureClampV);
  texture->UpdateDerivedFlags();
  const std::vector<uint32_t> formats{plat::gfx::ToU32(plat::gfx::Format::R5G6B5),
                                      plat::gfx::ToU32(plat::gfx::Format::X8R8G8B8)};
  if (renderer->CreateCustomTextureOfFormats(texture->GetBitmap(), formats, size, size, 1, true, false, false,
                                             false, false) < 0)
    return nullptr;
  return texture;
}

CTexture* CRenderablePatchGrid::SectionTexture(uint32_t index, CRasterizerInterface* renderer) {
  CPatchSectionRecord& section = m_Sections[index];
  if (section.m_Texture != nullptr || renderer == nullptr || section.m_TextureSize == 0)
    return section.m_Texture;
  if (m_SectionTextures.size() < m_Sections.size()) m_SectionTextures.resize(m_Sections.size());
  std::unique_ptr<CTexture> texture = MakeGroundTarget(section.m_TextureSize, renderer);
  if (texture == nullptr) return nullptr;
  section.m_Texture = texture.get();
  m_SectionTextures[index] = std::move(texture);
  return section.m_Texture;
}

void CRenderablePatchGrid::RenderSectionTexture(CRenderContext* context, uint32_t index) {
  if (context == nullptr || index >= m_Sections.size() || !m_Root) return;
  CPatchSectionRecord& section = m_Sections[index];
  section.m_TextureDirty = 0;
  CTexture* texture = SectionTexture(index, context->GetRasterizer());
  if (texture == nullptr) return;
  PaintGround(context, texture, section.m_TextureSize, section.m_TextureFrame, section.m_Node, true,
              int32_t(index));
}

bool CRenderablePatchGrid::PaintGround(CRenderContext* context, CTexture* texture, uint32_t size,
                                       const float frame[6], CPatchChild* node, bool pick, int32_t outline) {
  CRasterizerInterface* renderer = context->GetRasterizer();
  if (renderer == nullptr || texture == nullptr || !m_Root) return false;
  const float* f = frame;
  const C3DVector e1(f[2], f[3], 0.0f), e2(f[4], f[5], 0.0f);
  const float l1 = e1.Length(), l2 = e2.Length();
  if (!(l1 > 0.0f) || !(l2 > 0.0f)) return false;
  const CCamera saved = context->GetCamera();
  float savedViewport[6];
  std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);
  const float height = m_Root->m_Box.max.z + 100.0f;
  CCamera camera;
  camera.m_Orientation.position.Set(f[0] + 0.5f * (f[2] + f[4]), f[1] + 0.5f * (f[3] + f[5]), height);
  // Looking down; screen right runs along edge 1 and screen up against edge
  // 2 (made square to edge 1 for a slanted frame): the texture's top row is
  // v = 0, which the section's vertices give the frame's origin side. With
  // up along edge 2 every section showed its ground mirrored across the
  // frame, which broke the ground at each section border.
  const C3DVector right = e1 * (1.0f / l1);
  C3DVector up = e2 - right * e2.Dot(right);
  up = up * (1.0f / std::max(up.Length(), 1e-6f));
  camera.m_Orientation.rows[0].Set(0.0f, 0.0f, -1.0f);
  camera.m_Orientation.rows[1] = right * -1.0f;
  camera.m_Orientation.rows[2] = up * -1.0f;
  camera.m_Near = 2.0f;
  camera.m_Far = height - m_Root->m_Box.min.z + 10.0f;
  camera.EnableOrthographic();
  camera.SetAspect(l1 / l2);
  camera.SetOrthoSize(0.996f * l1);
  if (!renderer->SetTextureRenderTarget(texture, 0, 0xFFFFFFFFu, true)) return false;
  const float viewport[6] = {0.0f, 0.0f, 0.0f, float(size), float(size), 1.0f};
  context->SetCamera(camera, viewport);
  context->BeginScene(viewport, renderer, true);
  CompositePatchTexture(context, node, pick);
  if (outline >= 0 && DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld('G'))
    DrawSectionOutline(context, uint32_t(outline));
  context->EndScene();
  // The saved viewport belongs to the back buffer: set on the texture it
  // would lie outside the target, and the device would refuse it.
  renderer->SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
  context->SetCamera(saved, savedViewport);
  return true;
}

void CRenderablePatchGrid::MakeCoarseTexture(CRasterizerInterface* renderer) {
  if (m_CoarseTexture != nullptr || renderer == nullptr || m_Sections.empty()) return;
  uint32_t size = 0;
  for (const CPatchSectionRecord& section : m_Sections) size = std::max(size, section.m_TextureSize);
  // Twice a section's texels over the whole ground: blurred where the camera
  // is near, for the few frames until the sections there are painted.
  m_CoarseTexture = MakeGroundTarget(std::min(2 * size, kCoarsePictureMaxSize), renderer);
  m_CoarsePainted = false;
}

bool CRenderablePatchGrid::PrepareCoarsePicture(CRenderContext* context) {
  CRasterizerInterface* renderer = context != nullptr ? context->GetRasterizer() : nullptr;
  if (renderer == nullptr || !m_Root || m_CoarseTexture == nullptr) return false;
  if (m_CoarsePainted && renderer->GetTextureState(m_CoarseTexture->GetBitmap()) == kTextureStateNotProduced)
    m_CoarsePainted = false;
  if (m_CoarsePainted) return true;
  const CBox& box = m_Root->m_Box;
  const float frame[6] = {box.min.x, box.min.y, box.max.x - box.min.x, 0.0f, 0.0f, box.max.y - box.min.y};
  std::copy(frame, frame + 6, m_CoarseFrame);
  const CTextureBitmap* bitmap = m_CoarseTexture->GetBitmap();
  const uint32_t size = bitmap != nullptr ? bitmap->GetDesc().m_Width : 0;
  // Without the ground drawers: their shadows and footprints are the
  // sections' detail, and the shadow imposters still darken the woods.
  m_CoarsePainted = PaintGround(context, m_CoarseTexture.get(), size, m_CoarseFrame, m_Root.get(), false, -1);
  return m_CoarsePainted;
}

// The section's frame with the outline texture over it, inset by a texel of
// the outline so that its border lines are not cut in half.
void CRenderablePatchGrid::DrawSectionOutline(CRenderContext* context, uint32_t index) {
  CTexture* outline = LoadGroundTexture(kOutlineTexture);
  const CTextureBitmap* bitmap = outline != nullptr ? outline->GetBitmap() : nullptr;
  if (bitmap == nullptr || bitmap->GetDesc().m_Width == 0) return;
  const float inset = 1.0f / float(bitmap->GetDesc().m_Width);
  const float lo = inset, hi = 1.0f - inset;
  const float uv[8] = {lo, lo, hi, lo, hi, hi, lo, hi};
  const float* f = m_Sections[index].m_TextureFrame;
  const float z = m_Root->m_Box.max.z;
  context->DrawQuad(C3DVector(f[0], f[1], z), C3DVector(f[0] + f[2], f[1] + f[3], z),
                    C3DVector(f[0] + f[2] + f[4], f[1] + f[3] + f[5], z),
                    C3DVector(f[0] + f[4], f[1] + f[5], z),
                    index < m_HDSectionCount ? kHighDetailOutline : kOutline, true, outline, nullptr, uv);
  context->Flush();
}

void CRenderablePatchGrid::CompositePatchTexture(CRenderContext* context, CPatchChild* node, bool pick) {
  if (context == nullptr || node == nullptr) return;
  CFogState* savedFog = context->GetFogState();
  CFogState fog = savedFog != nullptr ? *savedFog : CFogState();
  fog.SetVisibilityDistance(800000.0f);
  context->SetFog(&fog);

  const SectionPatches patches = PatchesOf(node);
  s_Patches.clear();
  for (int32_t i = 0; i < patches.count; ++i) s_Patches.push_back(patches[i]);
  s_Picked.clear();
  const bool lowDetail = UserDetail() < 0.25f;
  if (pick) PickGDIs(s_Patches.data(), uint32_t(s_Patches.size()), s_Picked);
  CRasterizerInterface* renderer = context->GetRasterizer();

  // The ground types, each patch blended from its neighbourhood, in the
  // doubled lighting range: the light of a patch can brighten its ground as
  // well as darken it. What the drawers add afterwards (footprints, shadows,
  // overlays) is drawn in the standard range.
  ++g_PatchVisitStamp;
  context->Clear(true, true, 0);
  if (renderer != nullptr) {
    renderer->EnableBufferWrites(false);
    renderer->SetZCompareFunction(kCompareAlways);
  }
  UseDoubleLightingModulation();
  // The debug views, looked up once per composite.
  const GroundLabelDrawer labels =
      DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld('T') ? GetGroundLabelDrawer() : nullptr;
  CTexture* white = s_FootprintOverlay ? LoadGroundTexture(kWhiteTexture) : nullptr;
  // Type by type over every patch: a patch's layers blend in type order,
  // and the quads of one type never overlap one another (each lies in its
  // own quadrant of its own patch), so each type is drawn in one call per
  // texture pair with the same pixels as patch by patch.
  s_Neighbourhoods.resize(s_Patches.size());
  for (size_t i = 0; i < s_Patches.size(); ++i) {
    s_Patches[i]->m_VisitStamp = g_PatchVisitStamp;
    s_Patches[i]->BuildNeighbourhood(s_Neighbourhoods[i].data());
  }
  for (const std::unique_ptr<CGroundType>& type : m_GroundTypes) {
    for (size_t i = 0; i < s_Patches.size(); ++i) {
      CRenderablePatchSquare* patch = s_Patches[i];
      // Loaded lightmaps carry the light themselves; the ground stays untinted.
      const uint32_t* light = m_LightmapsLoaded ? nullptr : patch->GetVertexLightColours();
      GroundLayerQuad quads[4];
      const int count = type->BuildPatchLayer(*patch, s_Neighbourhoods[i].data(), patch->GetTextureSeed(), light,
                                              1.0f, 0xFF, quads);
      for (int q = 0; q < count; ++q) {
        const GroundLayerQuad& quad = quads[q];
        float uv0[8], uv1[8];
        for (int k = 0; k < 4; ++k) {
          uv0[2 * k] = quad.groundUV[k][0];
          uv0[2 * k + 1] = quad.groundUV[k][1];
          uv1[2 * k] = quad.maskUV[k][0];
          uv1[2 * k + 1] = quad.maskUV[k][1];
        }
        // A mask goes first: its class decides whether the quad blends.
        const bool masked = quad.mask != nullptr;
        context->BatchTexturedQuad(quad.corners[0], quad.corners[1], quad.corners[2], quad.corners[3],
                                   quad.colours[0], quad.colours[1], quad.colours[2], quad.colours[3], true,
                                   masked ? quad.mask : quad.ground, masked ? quad.ground : nullptr,
                                   masked ? uv1 : uv0, uv0);
      }
    }
    context->FlushQuadBatches();
  }
  // The debug views over each patch's ground.
  for (CRenderablePatchSquare* patch : s_Patches) {
    if (labels != nullptr) {
      char number[16];
      std::snprintf(number, sizeof number, "%d", patch->GetGroundType());
      const CBox& box = patch->GetBounds();
      const float extent = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
      labels(context, number, (box.min + box.max) * 0.5f, kLabelScale * extent);
    }
    // The debug view of the footprint marks: orange where footprints count
    // up, red where one asked for the negative mark.
    if (white != nullptr && patch->GetFootprintMarks() != 0) {
      const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
      const PatchControlPoint* c = patch->m_ControlPoints;
      context->DrawQuad(c[0].Position(), c[3].Position(), c[15].Position(), c[12].Position(),
                        patch->GetFootprintMarks() > 0 ? kPositiveMarks : kNegativeMarks, true, white,
                        nullptr, uv);
    }
  }
  context->Flush();
  UseStandardLightingModulation();
  if (renderer != nullptr) {
    renderer->EnableBufferWrites(true);
    renderer->SetZCompareFunction(kCompareLessEqual);
  }

  // Footprints.
  for (CGroundDrawInterface* gdi : s_Picked)
    if (gdi->m_Draws != 0) gdi->Draw(context);
  if (!s_Picked.empty()) context->Flush();

  // Baked light and shadow: each lightmap over its rectangle of the ground,
  // u along world x and v along world y from the rectangle's low corner.
  if (m_LightmapsLoaded) {
    if (renderer != nullptr) {
      renderer->EnableBufferWrites(false);
      renderer->SetZCompareFunction(kCompareAlways);
    }
    static const float kLightmapUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (const CLightmap& map : m_Lightmaps) {
      const CBox& b = map.box;
      context->DrawQuad(C3DVector(b.min.x, b.min.y, b.max.z), C3DVector(b.max.x, b.min.y, b.max.z),
                        C3DVector(b.max.x, b.max.y, b.max.z), C3DVector(b.min.x, b.max.y, b.max.z),
                        0xFFFFFFFFu, true, map.texture.get(), nullptr, kLightmapUV);
    }
    context->Flush();
    if (renderer != nullptr) {
      renderer->EnableBufferWrites(true);
      renderer->SetZCompareFunction(kCompareLessEqual);
    }
  }

  // Shadows: every caster at its own depth under a strict compare, so that
  // a texel is darkened at most once per light; then the light's imposter
  // adds the shadows of what is too far or too static to draw one by one.
  // The lights are the world's shadow casters that reach the node.
  if ((!s_Picked.empty() || !m_ShadowImposters.empty()) && !GatherShadowLights(node->m_Box).empty()) {
    if (renderer != nullptr) {
      renderer->SetBlendOverride(kShadowBlend);
      renderer->SetZCompareFunction(kCompareLess);
    }
    const float step = 1.0f / float(s_Picked.size() + 1);
    for (const CLight* light : m_ShadowLights) {
      if (light == nullptr) continue;
      context->Clear(true, false, 0);
      CFogState shadowFog = fog;
      shadowFog.m_Colour = ShadowFogColour(*light);
      context->SetFog(&shadowFog);
      float z = 0.0f;
      int32_t passed = 0;
      for (CGroundDrawInterface* gdi : s_Picked) {
        if (lowDetail && gdi->m_LowDetailShadow == 0) continue;
        if (gdi->m_HasShadow != 0) {
          context->SetDepthRange(z, z);
          const auto start = std::chrono::steady_clock::now();
          gdi->DrawShadow(context, const_cast<CLight*>(light));
          context->Flush();
          const double seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          if (seconds >= kShadowPeakSeconds) DebugPrintf("We have a peak of %f at %d\n", seconds, passed);
        }
        ++passed;
        z = std::min(z + step, 1.0f);
      }
      context->SetFog(&fog);
      if (light->m_ShadowImposter != nullptr) light->m_ShadowImposter->DrawForPatch(node, context);
    }
    context->SetDepthRange(0.0f, 1.0f);
    if (renderer != nullptr) {
      renderer->SetBlendOverride(kNoBlendOverride);
      renderer->SetZCompareFunction(kCompareLessEqual);
    }
  }

  // Overlays over everything, on a fresh depth buffer.
  bool cleared = false;
  for (CGroundDrawInterface* gdi : s_Picked) {
    if (gdi->m_DrawsOverlay == 0) continue;
    if (!cleared) context->Clear(true, false, 0xFF000000u);
    cleared = true;
    gdi->DrawOverlay(context);
  }
  context->Flush();
  context->SetFog(savedFog);
}
