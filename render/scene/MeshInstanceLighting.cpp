// The mesh instance's colours: its vertex colour record, tint and opacity,
// height fog, lighting stamps and the surface colour that picks read.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>

#include "render/device/Texture.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshSection.h"

namespace {

float g_WorldTime = 0.0f;
std::vector<CMeshInstance*> g_FrameLightInstances;

// Render flags of a source whose colours come from lightmaps: bound by the
// lightmap loader (2) or baked into the faces (4). Such a mesh takes no
// dynamic vertex lighting.
constexpr uint32_t kLightmapRenderFlags = 0x6;

uint8_t ToByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

uint32_t Channel(uint32_t colour, int shift) {
  return (colour >> shift) & 0xFF;
}

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float value = float(Channel(a, shift)) + (float(Channel(b, shift)) - float(Channel(a, shift))) * t;
    const uint32_t byte = value <= 0.0f ? 0 : value >= 255.0f ? 255 : uint32_t(value);
    out |= byte << shift;
  }
  return out;
}

}  // namespace

std::pmr::memory_resource* GetVertexColourPool() {
  // Never destroyed: records of instances that outlive static destruction
  // (a static scene, a test fixture) still give their blocks back to it.
  static std::pmr::memory_resource* const pool =
      std::make_unique<std::pmr::synchronized_pool_resource>(std::pmr::pool_options{0, 1u << 16}).release();
  return pool;
}

void CMeshInstance::SetWorldTime(float seconds) {
  g_WorldTime = seconds;
}

float CMeshInstance::GetWorldTime() {
  return g_WorldTime;
}

bool CMeshInstance::IsLightmapped() const {
  return m_pSourceMesh != nullptr && m_pSourceMesh->m_DataLayers.size() > 2 && m_pSourceMesh->m_DataLayers[2];
}

// What every vertex colour record of one mesh starts from, and the corner
// colours of its records that were tinted or faded alike.
struct CMeshColourDefaults {
  // What the values were made from: a mesh whose faces, counts or kind of
  // lighting changed since gets new ones.
  const MeshFace* m_pFaces = nullptr;
  size_t m_FaceRecords = 0;
  uint32_t m_FaceCount = 0;
  uint32_t m_VertexCount = 0;
  size_t m_LightGroups = 0;
  bool m_White = false;
  // Unfogged vertices; every stamp -FLT_MAX (never lit).
  std::shared_ptr<const std::vector<MeshVertexEntry>> m_Vertices;
  std::shared_ptr<const std::vector<float>> m_LightTimes;
  // The faces' own colours (key 0), and those tinted or faded by key
  // (WithRgb, WithAlpha).
  std::shared_ptr<const std::vector<uint32_t>> m_Corners;
  std::unordered_map<uint64_t, std::shared_ptr<const std::vector<uint32_t>>> m_Variants;
};

namespace {

// Variants of tinted or faded corner colours a mesh keeps; records beyond
// them write their own. Plants take their tints from a range of colours
// (one step of 256 each), so a few hundred cover a level's plants.
constexpr size_t kMostCornerVariants = 1024;

// The key of corner colours whose red, green and blue were all set to rgb
// (a tint) and whose alpha was set to alpha (an opacity); 0 for neither.
constexpr uint64_t kKeyRgb = 0x1000000u;
constexpr uint64_t kKeyAlpha = 0x100u;
uint64_t WithRgb(uint64_t key, uint32_t rgb) {
  return (key & 0xFFFFFFFF00000000ull) | kKeyRgb | (rgb & 0xFFFFFFu);
}
uint64_t WithAlpha(uint64_t key, uint32_t alpha) {
  return (key & 0xFFFFFFFFull) | (kKeyAlpha | (alpha & 0xFFu)) << 32;
}

// The corner colours the instance's record starts from: white for a mesh
// that takes its light from lightmaps, else the faces' colours.
bool StartsWhite(const CMeshInstance& instance) {
  return instance.IsLightmapped() || (instance.m_pSourceMesh->m_SourceFlags & 0x2) != 0;
}

// The mesh's shared values, made again when the mesh changed since.
const std::shared_ptr<CMeshColourDefaults>& MeshColourDefaults(CShadedMesh& mesh, bool white) {
  std::shared_ptr<CMeshColourDefaults>& defaults = mesh.m_ColourDefaults;
  if (defaults != nullptr && defaults->m_pFaces == mesh.m_Faces.data() &&
      defaults->m_FaceRecords == mesh.m_Faces.size() && defaults->m_FaceCount == mesh.m_FaceCount &&
      defaults->m_VertexCount == mesh.m_VertexCount && defaults->m_LightGroups == mesh.m_LightGroups.size() &&
      defaults->m_White == white)
    return defaults;
  auto made = std::make_shared<CMeshColourDefaults>();
  made->m_pFaces = mesh.m_Faces.data();
  made->m_FaceRecords = mesh.m_Faces.size();
  made->m_FaceCount = mesh.m_FaceCount;
  made->m_VertexCount = mesh.m_VertexCount;
  made->m_LightGroups = mesh.m_LightGroups.size();
  made->m_White = white;
  made->m_Vertices =
      std::make_shared<const std::vector<MeshVertexEntry>>(mesh.m_VertexCount, MeshVertexEntry());
  made->m_LightTimes = std::make_shared<const std::vector<float>>(mesh.m_LightGroups.size(), -FLT_MAX);
  auto corners = std::make_shared<std::vector<uint32_t>>(size_t(mesh.m_FaceCount) * 3, 0xFFFFFFFFu);
  if (!white) {
    for (uint32_t f = 0; f < mesh.m_FaceCount && f < mesh.m_Faces.size(); ++f)
      for (uint32_t c = 0; c < 3; ++c) (*corners)[size_t(f) * 3 + c] = mesh.m_Faces[f].m_Corners[c].m_Colour;
  }
  made->m_Corners = std::move(corners);
  defaults = std::move(made);
  return defaults;
}

// The shared corner colours of the key, made from the faces' own when the
// mesh has room for them; null when it has not.
std::shared_ptr<const std::vector<uint32_t>> CornerVariant(CMeshColourDefaults& defaults, uint64_t key) {
  if (key == 0) return defaults.m_Corners;
  const auto known = defaults.m_Variants.find(key);
  if (known != defaults.m_Variants.end()) return known->second;
  if (defaults.m_Variants.size() >= kMostCornerVariants) return nullptr;
  auto colours = std::make_shared<std::vector<uint32_t>>(*defaults.m_Corners);
  const uint32_t rgbPart = uint32_t(key);
  const uint32_t alphaPart = uint32_t(key >> 32);
  for (uint32_t& colour : *colours) {
    if ((rgbPart & kKeyRgb) != 0) colour = (colour & 0xFF000000u) | (rgbPart & 0xFFFFFFu);
    if ((alphaPart & kKeyAlpha) != 0) colour = (colour & 0x00FFFFFFu) | (alphaPart & 0xFFu) << 24;
  }
  defaults.m_Variants.emplace(key, colours);
  return colours;
}

// The record's corner colours become the shared ones of the key when they
// are still shared and the mesh keeps that variant; false when the record
// must write its own.
bool ShareCornerVariant(CVertexColourRecord& record, uint64_t key) {
  if (!record.m_CornerColours.IsShared() || record.m_pDefaults == nullptr) return false;
  std::shared_ptr<const std::vector<uint32_t>> colours = CornerVariant(*record.m_pDefaults, key);
  if (colours == nullptr) return false;
  record.m_CornerColours.Share(std::move(colours));
  record.m_CornerKey = key;
  return true;
}

}  // namespace

void CMeshInstance::LoadColoursFromSource() {
  CVertexColourRecord& record = *m_pVertexColours;
  CShadedMesh& mesh = *m_pSourceMesh;
  const bool white = StartsWhite(*this);
  // A mesh with fewer face records than faces leaves the colours past them
  // as they were: only the record's own copy can do that.
  if (mesh.m_Faces.size() >= mesh.m_FaceCount &&
      record.m_CornerColours.size() == size_t(mesh.m_FaceCount) * 3) {
    record.m_pDefaults = MeshColourDefaults(mesh, white);
    record.m_CornerColours.Share(record.m_pDefaults->m_Corners);
    record.m_CornerKey = 0;
    return;
  }
  const std::span<uint32_t> corners = record.m_CornerColours.Edit();
  for (uint32_t f = 0; f < mesh.m_FaceCount && f < mesh.m_Faces.size() && size_t(f) * 3 + 3 <= corners.size();
       ++f) {
    for (uint32_t c = 0; c < 3; ++c)
      corners[size_t(f) * 3 + c] = white ? 0xFFFFFFFFu : mesh.m_Faces[f].m_Corners[c].m_Colour;
  }
}

void CMeshInstance::EnableVertexColours(bool enable) {
  if (m_pSourceMesh != nullptr && (m_pVertexColours != nullptr) != enable) {
    if (!enable) {
      m_pVertexColours.reset();
    } else {
      CShadedMesh& mesh = *m_pSourceMesh;
      m_pVertexColours = std::make_unique<CVertexColourRecord>();
      CVertexColourRecord& record = *m_pVertexColours;
      // Every array starts as the values all records of the mesh share.
      record.m_pDefaults = MeshColourDefaults(mesh, StartsWhite(*this));
      record.m_Vertices.Share(record.m_pDefaults->m_Vertices);
      record.m_CornerColours.Share(record.m_pDefaults->m_Corners);
      record.m_CornerKey = 0;
      if ((mesh.m_SourceFlags & kLightmapRenderFlags) != 0) {
        SetTimeRangeRecursive(1000000.0f, 1000000.0f, false);
        record.m_LightTimes.Assign(mesh.m_LightGroups.size(), g_WorldTime + 1.0f);
      } else {
        record.m_LightTimes.Share(record.m_pDefaults->m_LightTimes);
      }
    }
  }
  // The attached instances get a record whatever the flag was.
  ForAttachedInstances([](CMeshInstance& i) { i.EnableVertexColours(true); });
}

void CMeshInstance::EnableFrameLightCaches(bool enable) {
  const auto listed = std::find(g_FrameLightInstances.begin(), g_FrameLightInstances.end(), this);
  if (enable) {
    if (m_pVertexColours == nullptr) EnableVertexColours(true);
    if (m_pVertexColours != nullptr && m_pSourceMesh != nullptr) {
      const uint32_t charts = m_pSourceMesh->m_FaceCharts ? m_pSourceMesh->m_FaceCharts->GetChartCount() : 0;
      m_pVertexColours->m_ChartFrameMarks.assign(charts, 0);
    }
    if (listed == g_FrameLightInstances.end()) g_FrameLightInstances.push_back(this);
  } else {
    if (m_pVertexColours != nullptr) m_pVertexColours->m_ChartFrameMarks.clear();
    if (listed != g_FrameLightInstances.end()) g_FrameLightInstances.erase(listed);
  }
  ForAttachedInstances([enable](CMeshInstance& i) { i.EnableFrameLightCaches(enable); });
}

const std::vector<CMeshInstance*>& CMeshInstance::GetFrameLightInstanceList() {
  return g_FrameLightInstances;
}

void CMeshInstance::ClearFrameLightMarks() {
  for (CMeshInstance* instance : g_FrameLightInstances) {
    if (instance->m_pVertexColours != nullptr)
      std::fill(instance->m_pVertexColours->m_ChartFrameMarks.begin(),
                instance->m_pVertexColours->m_ChartFrameMarks.end(), 0u);
  }
}

void CMeshInstance::InitLightState(bool enable, float start, float end, bool recursive) {
  const bool lightmapped =
      m_pSourceMesh != nullptr && (m_pSourceMesh->m_SourceFlags & kLightmapRenderFlags) != 0;
  if (m_bIndependent == 0 && m_pRoot != this) {
    m_OwnLightState.reset();
    m_pLightState = m_pRoot->m_pLightState;
  } else if (enable && !lightmapped) {
    if (!m_OwnLightState) m_OwnLightState = std::make_unique<CCachedLightState>();
    m_pLightState = m_OwnLightState.get();
  } else {
    m_OwnLightState.reset();
    m_pLightState = nullptr;
  }
  if (CVertexColourRecord* record = m_pVertexColours.get()) {
    if (enable) {
      record->m_IntervalStart = std::min(start, end);
      record->m_IntervalEnd = end;
      record->m_IntervalCurrent = record->m_IntervalStart;
      record->m_IntervalLength = record->m_IntervalEnd - record->m_IntervalStart;
    } else {
      record->m_IntervalStart = record->m_IntervalEnd = record->m_IntervalCurrent = 10000000.0f;
      record->m_IntervalLength = 0.0f;
      LoadColoursFromSource();
    }
  }
  if (recursive) ForAttachedInstances([&](CMeshInstance& i) { i.InitLightState(enable, start, end, true); });
}

void CMeshInstance::AdoptLightState(std::unique_ptr<CCachedLightState> state) {
  if (m_bIndependent == 0 && m_pRoot != this) return;  // it shares the root's
  m_OwnLightState = std::move(state);
  m_pLightState = m_OwnLightState.get();
  // Only the root's state is shared; an independent instance's is its own.
  if (m_pRoot == this) ShareRootLightState();
}

void CMeshInstance::ShareRootLightState() {
  ForAttachedInstances([](CMeshInstance& i) {
    if (i.m_bIndependent == 0) i.m_pLightState = i.m_pRoot->m_pLightState;
    i.ShareRootLightState();
  });
}

namespace {

// The joint's light description with the joint's frame written into it and
// its box moved by the joint's position; false for a joint that is not a
// light, or whose description is not exactly a whole one.
bool ReadLightJoint(const CXFormBlob& joint, LightJointData& out) {
  if (joint.m_Type != kJointLightSource || joint.GetPayloadSize() != kLightDescriptionBytes) return false;
  std::memcpy(&out, joint.GetPayload(), sizeof(out));
  for (int i = 0; i < 9; ++i) out.m_Orientation[i] = joint.m_Rotation[i];
  for (int i = 0; i < 3; ++i) {
    out.m_Orientation[9 + i] = joint.m_Position[i];
    out.m_Box[i] += joint.m_Position[i];
    out.m_Box[3 + i] += joint.m_Position[i];
  }
  return true;
}

bool IsLocalLight(const LightJointData& description) {
  return (description.m_Flags & kLightFlagLocal) != 0;
}

}  // namespace

std::unique_ptr<CSceneLight> CMeshInstance::MakeJointLight(const LightJointData& description) {
  std::unique_ptr<CSceneLight> light = CreateLightByType(description);
  if (light != nullptr) AddChild(light.get());
  return light;
}

void CMeshInstance::CreateLocalLights() {
  if (m_pSourceMesh == nullptr) return;
  for (const CXFormBlob& joint : m_pSourceMesh->m_Joints) {
    LightJointData description;
    if (!ReadLightJoint(joint, description) || !IsLocalLight(description)) continue;
    if (std::unique_ptr<CSceneLight> light = MakeJointLight(description)) {
      m_pRoot->m_LocalLights.push_back({light.get(), COrientation()});
      m_pRoot->m_OwnedLocalLights.push_back(std::move(light));
    }
  }
}

void CMeshInstance::CreateLights(CLightListInterface* list, bool recursive) {
  if (list == nullptr) return;
  if (m_pSourceMesh != nullptr) {
    for (const CXFormBlob& joint : m_pSourceMesh->m_Joints) {
      LightJointData description;
      if (!ReadLightJoint(joint, description) || IsLocalLight(description)) continue;
      if (std::unique_ptr<CSceneLight> light = MakeJointLight(description)) {
        light->UpdateBounds();
        m_pRoot->m_Lights.push_back({light.get(), COrientation()});
        list->AddLight(std::move(light));
      }
    }
  }
  if (recursive) ForAttachedInstances([list](CMeshInstance& i) { i.CreateLights(list, true); });
}

bool CMeshInstance::UpdateLocalLights(CLightListInterface* list, bool full) {
  auto* state = static_cast<CCachedLightState*>(m_pLightState);
  if (state == nullptr || list == nullptr || m_pSourceMesh == nullptr) return false;
  CMeshInstance* lit = m_bIndependent != 0 ? this : m_pRoot;
  if ((m_pSourceMesh->m_SourceFlags & kLightmapRenderFlags) == 0 && lit->m_bReceivesLights == 0) return false;
  state->m_FadeRate = full ? 2.0f : 0.0f;
  const C3DVector centre = GetWorldTransform().TransformPoint(m_pSourceMesh->m_Centre);
  // The instance's own lights must not count as reaching it while they are
  // gathered.
  lit->SetLightOwner(nullptr);
  const bool changed = list->UpdateCachedLighting(*state, &centre, g_WorldTime, lit->m_LightRayFilter, 1);
  lit->SetLightOwner(lit);
  list->ActivateFromCache(*state);
  list->ActivateRecords(m_pRoot->m_LocalLights);
  return changed;
}

void CMeshInstance::CollectLights(std::vector<CLight*>* lights) {
  if (lights == nullptr) return;
  // The environment's lights of the cached state with their smoothed
  // weights, then the tree's own local lights.
  if (const auto* state = static_cast<const CCachedLightState*>(m_pLightState)) state->CollectLights(*lights);
  const bool lightmapped =
      m_pSourceMesh != nullptr && (m_pSourceMesh->m_SourceFlags & kLightmapRenderFlags) != 0;
  for (const InstanceLight& entry : m_pRoot->m_LocalLights) {
    if (lightmapped && (entry.m_pLight->m_LightFlags & kLightFlagLightmapped) == 0) continue;
    // The renderer reads the light's world frame.
    entry.m_pLight->UpdateBounds();
    lights->push_back(entry.m_pLight);
  }
}

void CMeshInstance::UpdateHeightFog(const HeightFogSettings& fog) {
  CVertexColourRecord* record = m_pVertexColours.get();
  if (record == nullptr) return;
  const auto factor = [&fog](float z) {
    if (fog.m_Enabled == 0 || fog.m_Mode != 0) return 1.0f;
    return std::clamp((fog.m_TopHeight - z) * fog.m_Scale, 0.0f, 1.0f);
  };
  if (m_WorldVertices.m_Baked && m_WorldVertices.m_pPositions != nullptr) {
    if (record->m_LastFogParameter == fog.m_Parameter && record->m_LastFogTop == fog.m_TopHeight &&
        record->m_LastFogMode == fog.m_Mode)
      return;
    record->m_LastFogParameter = fog.m_Parameter;
    record->m_LastFogTop = fog.m_TopHeight;
    record->m_LastFogMode = fog.m_Mode;
    const std::span<MeshVertexEntry> vertices = record->m_Vertices.Edit();
    for (size_t v = 0; v < vertices.size(); ++v)
      vertices[v].m_Fog = factor(m_WorldVertices.m_pPositions[v].z);
    return;
  }
  const float value = factor(GetWorldTransform().position.z);
  if (value == record->m_InstanceFog) return;
  record->m_InstanceFog = value;
  // Shared vertices are unfogged already.
  if (record->m_Vertices.IsShared() && value == MeshVertexEntry().m_Fog) return;
  for (MeshVertexEntry& entry : record->m_Vertices.Edit()) entry.m_Fog = value;
}

void CMeshInstance::ResetLighting(bool recursive) {
  const bool baked = m_pSourceMesh != nullptr && (m_pSourceMesh->m_SourceFlags & kLightmapRenderFlags) != 0;
  // A lightmapped source takes its light from its lightmaps (or has it in
  // its corner colours already), so its colours stay.
  // Shared stamps are all -FLT_MAX already.
  if (!baked && !IsLightmapped() && m_pVertexColours != nullptr &&
      !m_pVertexColours->m_LightTimes.IsShared()) {
    const std::span<float> stamps = m_pVertexColours->m_LightTimes.Edit();
    std::fill(stamps.begin(), stamps.end(), -FLT_MAX);
  }
  if (recursive) ForAttachedInstances([](CMeshInstance& i) { i.ResetLighting(true); });
}

void CMeshInstance::ResetTextureLighting(uint32_t slot, bool toWhite) {
  CVertexColourRecord* record = m_pVertexColours.get();
  if (record == nullptr || m_pSourceMesh == nullptr) return;
  const CShadedMesh& mesh = *m_pSourceMesh;
  if ((mesh.m_SourceFlags & kLightmapRenderFlags) != 0 || IsLightmapped()) return;
  // Shared stamps are all -FLT_MAX already.
  if (!toWhite && record->m_LightTimes.IsShared()) return;
  const std::span<uint32_t> corners = toWhite ? record->m_CornerColours.Edit() : std::span<uint32_t>();
  const std::span<float> stamps = toWhite ? std::span<float>() : record->m_LightTimes.Edit();
  for (uint32_t f = 0; f < mesh.m_FaceCount && f < mesh.m_Faces.size(); ++f) {
    if (mesh.m_Faces[f].m_Material != slot) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      if (toWhite) {
        corners[size_t(f) * 3 + c] = 0xFFFFFFFFu;
        continue;
      }
      const uint32_t group = mesh.m_Faces[f].m_Corners[c].m_Normal;
      if (group < stamps.size()) stamps[group] = -FLT_MAX;
    }
  }
}

void CMeshInstance::SetColor(float red, float green, float blue, bool recursive) {
  m_Colour[0] = red;
  m_Colour[1] = green;
  m_Colour[2] = blue;
  if (CVertexColourRecord* record = m_pVertexColours.get()) {
    const uint32_t rgb = uint32_t(ToByte(red)) << 16 | uint32_t(ToByte(green)) << 8 | ToByte(blue);
    // Twins tinted alike share their colours.
    if (!ShareCornerVariant(*record, WithRgb(record->m_CornerKey, rgb)))
      for (uint32_t& colour : record->m_CornerColours.Edit()) colour = (colour & 0xFF000000u) | rgb;
  }
  UpdateLightmaps(this, false);
  for (const AttachedEntry& entry : m_Attached) {
    if (entry.m_pInstance != nullptr && (recursive || entry.m_pInstance->IsLodStep()))
      entry.m_pInstance->SetColor(red, green, blue, recursive);
  }
}

void CMeshInstance::PrepareColor(float red, float green, float blue, bool recursive) {
  if (CVertexColourRecord* record = m_pVertexColours.get();
      record != nullptr && record->m_CornerColours.IsShared() && record->m_pDefaults != nullptr) {
    const uint32_t rgb = uint32_t(ToByte(red)) << 16 | uint32_t(ToByte(green)) << 8 | ToByte(blue);
    CornerVariant(*record->m_pDefaults, WithRgb(record->m_CornerKey, rgb));
  }
  for (const AttachedEntry& entry : m_Attached) {
    if (entry.m_pInstance != nullptr && (recursive || entry.m_pInstance->IsLodStep()))
      entry.m_pInstance->PrepareColor(red, green, blue, recursive);
  }
}

void CMeshInstance::SetOpacity(float opacity) {
  m_RequestedOpacity = opacity;
  const float value = opacity * m_FadeFactor;
  if (value == m_Colour[3]) return;
  m_Colour[3] = value;
  ++m_ChangeStamp;
  OnOpacityChanged();
}

void CMeshInstance::SetOpacityRecursive(float opacity, bool recursive) {
  SetOpacity(opacity);
  for (const AttachedEntry& entry : m_Attached) {
    if (entry.m_pInstance != nullptr && (recursive || entry.m_pInstance->IsLodStep()))
      entry.m_pInstance->SetOpacityRecursive(opacity, recursive);
  }
}

void CMeshInstance::OnOpacityChanged() {
  CVertexColourRecord* record = m_pVertexColours.get();
  if (record == nullptr) return;
  const uint32_t alpha = ToByte(m_Colour[3]);
  // Twins faded alike share their colours.
  if (ShareCornerVariant(*record, WithAlpha(record->m_CornerKey, alpha))) return;
  for (uint32_t& colour : record->m_CornerColours.Edit()) colour = (colour & 0x00FFFFFFu) | alpha << 24;
}

uint32_t CMeshInstance::GetCornerColour(uint32_t face, uint32_t corner) const {
  if (m_pSourceMesh == nullptr || face >= m_pSourceMesh->m_Faces.size() || corner >= 3) return 0xFFFFFFFFu;
  if (m_pVertexColours != nullptr) return m_pVertexColours->m_CornerColours[size_t(face) * 3 + corner];
  return m_pSourceMesh->m_Faces[face].m_Corners[corner].m_Colour;
}

uint32_t CMeshInstance::GetSurfaceColour(uint32_t face, float u, float v, bool withTexture, bool lit) const {
  if (!lit || m_pSourceMesh == nullptr || face >= m_pSourceMesh->m_FaceCount ||
      face >= m_pSourceMesh->m_Faces.size())
    return 0xFFFFFFFFu;
  const CShadedMesh& mesh = *m_pSourceMesh;
  uint32_t colour = 0xFFFFFFFFu;
  // A lightmapped source answers its lightmap's texel there (white while it
  // has none).
  if (IsLightmapped()) {
    if (CTexture* map = GetTriangleLightmap(face)) {
      float uv[2];
      m_pSourceMesh->GetLightmapSet()->SampleUV(face, u, v, uv);
      map->SamplePixel(colour, uv[0], uv[1]);
      colour |= 0xFF000000u;
    }
  } else {
    const uint32_t c0 = GetCornerColour(face, 0), c1 = GetCornerColour(face, 1),
                   c2 = GetCornerColour(face, 2);
    const float w = u == 1.0f ? 0.0f : v / (1.0f - u);
    colour = Lerp(Lerp(c0, c1, u), Lerp(c2, c1, u), w);
  }
  if (!withTexture) return colour;
  const MeshFace& record = mesh.m_Faces[face];
  CTexture* texture = GetTexture(record.m_Material);
  if (texture == nullptr || texture->GetBitmap() == nullptr) return colour;
  // The texel at the face's texture coordinates for (u, v).
  MeshTexCoord at[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t index = record.m_Corners[c].m_TexCoord;
    if (index < mesh.m_TexCoords.size()) at[c] = mesh.m_TexCoords[index];
  }
  const float tu = at[0].u + (at[1].u - at[0].u) * u + (at[2].u - at[0].u) * v;
  const float tv = at[0].v + (at[1].v - at[0].v) * u + (at[2].v - at[0].v) * v;
  uint32_t texel = 0;
  texture->SamplePixel(texel, tu, tv);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min<uint32_t>(255, Channel(colour, shift) * Channel(texel, shift) / 255) << shift;
  return out;
}

void CMeshInstance::SetTimeRangeRecursive(float start, float end, bool recursive) {
  CVertexColourRecord* record = m_pVertexColours.get();
  if (record == nullptr) return;
  record->m_IntervalCurrent = start;
  record->m_IntervalStart = start;
  record->m_IntervalEnd = end;
  record->m_IntervalLength = end - start;
  if (recursive) ForAttachedInstances([&](CMeshInstance& i) { i.SetTimeRangeRecursive(start, end, true); });
}

void CMeshInstance::SetRelightIntervalRecursive(float interval, bool recursive) {
  if (m_pVertexColours != nullptr) m_pVertexColours->m_IntervalCurrent = interval;
  if (recursive)
    ForAttachedInstances([&](CMeshInstance& i) { i.SetRelightIntervalRecursive(interval, true); });
}

CMeshInstance* CMeshInstance::GetLightOwner() {
  return IsLodStep() && m_pOwner != nullptr ? m_pOwner->m_pLightOwner : m_pLightOwner;
}

void CMeshInstance::SetLightOwner(CMeshInstance* owner) {
  (IsLodStep() && m_pOwner != nullptr ? m_pOwner : this)->m_pLightOwner = owner;
}

bool CMeshInstance::IsSectionDrawn(uint32_t section, uint32_t frame) const {
  if (section < m_Sections.size()) return m_Sections[section]->m_DrawnFrame == frame;
  // Sections never registered: everything but what the environment draws on
  // its own.
  if (m_bReceivesLights == 0) return true;
  const CTexture* texture = GetSectionTexture(section);
  return texture == nullptr || (texture->GetFlags() & 0x10000) == 0;
}

CTexture* CMeshInstance::GetSectionTexture(uint32_t section) const {
  const int64_t material = GetSectionMaterialNumber(section);
  return material >= 0 ? GetTexture(uint32_t(material)) : nullptr;
}
