// The render context's mesh drawing path: the imposter skip, the choice of
// the level-of-detail step from the projected size, the relighting interval,
// and the two ways of drawing a step: the renderer's vertex buffers, or the
// context's own vertex pipeline over the source's face charts with the
// instance's cached, adaptively relit corner colours.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/diag/DebugSwitches.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/DDTexture.h"
#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/FaceChartTable.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/MeshSection.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkeletonNodeInstance.h"

namespace {

// Texture flags of the first flag word the path reads.
constexpr uint32_t kUnlitTexture = 0x200;
// What a mesh's shadow rays test against.
constexpr uint32_t kMeshLightRayFilter = 0x400;
constexpr uint32_t kSkippedChartTexture = 0x400;
constexpr uint32_t kHiddenTexture = 0x800000;
// Screen indices are 16 bits; a triangle adds at most five screen vertices
// (three corners and two near-plane edge points).
constexpr uint32_t kMaxBatchVertices = 65536;
constexpr uint32_t kMostVerticesPerTriangle = 5;

uint32_t TextureClass(const CTexture* texture) {
  return texture != nullptr ? (texture->GetRenderWord() & kRenderClassMask) : 0u;
}

bool HasDeviceEntry(const CTexture* texture) {
  const CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  return bitmap != nullptr && bitmap->GetDeviceTexture() != nullptr;
}

// The mesh's texture for a face: its material's entry of the root's table,
// or null without face records or for the material "none".
CTexture* FaceTexture(const CShadedMesh& mesh, uint32_t face) {
  if (face >= mesh.m_Faces.size()) return nullptr;
  const uint32_t material = mesh.m_Faces[face].m_Material;
  return material == 0xFFFFFFFFu ? nullptr : mesh.GetTexture(material);
}

float TexelDensity(const CShadedMesh& mesh, uint32_t material) {
  const CShadedMesh& root = mesh.m_Root != nullptr ? *mesh.m_Root : mesh;
  return material < root.m_TextureCoverage.size() ? root.m_TextureCoverage[material] : 1.0f;
}

uint8_t ChannelByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// The step that the engine-debugging digit keys force (Shift with 1 to 9:
// steps 0 to 8), or -1.
int32_t DebugForcedStep() {
  if (!DebugSwitches::EngineDiagnostics || !plat::input::IsKeyHeld(plat::input::VK_SHIFT)) return -1;
  for (int32_t digit = 1; digit <= 9; ++digit)
    if (plat::input::IsKeyHeld('0' + digit)) return digit - 1;
  return -1;
}

// While it lives, the occluders' ray picks pass over the instance: what it
// draws and the static collision of its own faces. The earlier choice comes
// back at the end.
class IgnoredBySelf {
 public:
  IgnoredBySelf(CSpacialHeirarchy* occluders, CMeshInstance* instance) : m_pOccluders(occluders) {
    if (m_pOccluders == nullptr) return;
    m_pInstance = m_pOccluders->m_IgnoredInstance;
    m_pNode = m_pOccluders->m_IgnoredNode;
    m_pOccluders->m_IgnoredInstance = instance;
    m_pOccluders->m_IgnoredNode = instance;
  }
  ~IgnoredBySelf() {
    if (m_pOccluders == nullptr) return;
    m_pOccluders->m_IgnoredInstance = m_pInstance;
    m_pOccluders->m_IgnoredNode = m_pNode;
  }
  IgnoredBySelf(const IgnoredBySelf&) = delete;
  IgnoredBySelf& operator=(const IgnoredBySelf&) = delete;

 private:
  CSpacialHeirarchy* m_pOccluders;
  CMeshInstance* m_pInstance = nullptr;
  const CXFormNode* m_pNode = nullptr;
};

}  // namespace

CLightList* CRenderContext::EnvironmentLights() const {
  return m_pEnvironment != nullptr ? m_pEnvironment->m_pLights : nullptr;
}

void CRenderContext::DrawMesh(CMeshInstance* instance) {
  if (instance == nullptr) return;
  if (m_bImpostersActive != 0 && instance->m_ImposterIndex != -1) return;
  DrawMeshInstance(instance);
}

void CRenderContext::DrawMeshInstance(CMeshInstance* instance) {
  auto hidden = [instance] { return instance->m_bHidden != 0 || instance->GetOpacity() <= 0.0f; };
  CMeshInstance* step = nullptr;
  if (!hidden()) {
    const int32_t forced = DebugForcedStep();
    if (forced >= 0 && forced < instance->m_Lod.m_Count && size_t(forced) < instance->m_Lod.m_List.size())
      step = instance->m_Lod.m_List[size_t(forced)].m_pInstance;
    else if (instance->m_Lod.m_Forced >= 0 && instance->m_Lod.m_Forced < instance->m_Lod.m_Count &&
             size_t(instance->m_Lod.m_Forced) < instance->m_Lod.m_List.size())
      step = instance->m_Lod.m_List[size_t(instance->m_Lod.m_Forced)].m_pInstance;
    else if (instance->m_Lod.m_Count <= 1)
      step = instance;
    else
      step = SelectDrawLod(instance);
  }
  CShadedMesh* mesh = step != nullptr ? step->m_pSourceMesh : nullptr;
  if (mesh != nullptr && mesh->m_FaceCount > 0) {
    mesh->SetFrame(instance->m_AnimFrame);
    if (CLightList* lights = EnvironmentLights()) {
      // The instance does not shadow its own centre: neither what it draws
      // nor its faces' static collision (a level mesh's centre may lie
      // inside it, under its own surface).
      IgnoredBySelf self(lights->m_Occluders, instance);
      instance->UpdateLocalLights(lights, false);
    }
    if (!hidden()) {
      SetWorldTransform(step->GetWorldTransform().ToMatrix4x4());
      ++m_MeshesDrawn;
      if (m_pRasterizer != nullptr && !m_pRasterizer->IsSourceUnbuffered(mesh)) {
        RequestSectionTextureSizes(step);
        // The shader sends an instance's bones again only for a new change
        // stamp, and the pose may have moved since the last draw.
        if (step->GetSkeletonCount() > 0) ++step->m_ChangeStamp;
        WriteCurrentFrameToBuffers(*mesh);
        // A step seen section by section (its sections registered with the
        // level) defers each blended face to be sorted with the scene's
        // other blended faces; any other step defers itself whole when it
        // is transparent.
        DrawRenderableInstance(step, step->m_Sections.empty() ? kDrawOpaqueNow | kDeferTransparentInstance
                                                              : kDrawOpaqueNow | kDeferBlendedFaces);
      } else {
        DrawMeshSoftware(step);
      }
      DrawMeshLayers(step);
      if (step != instance) DrawMeshLayers(instance);
    }
  }
  // Ordinary attached instances are drawn in every case; level-of-detail
  // steps only when chosen above.
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) {
    CMeshInstance* child = entry.m_pInstance;
    if (child != nullptr && child->m_pSourceMesh != nullptr &&
        (child->m_pSourceMesh->m_Flags & meshflags::kOrdinary) != 0)
      DrawMeshInstance(child);
  }
}

CMeshInstance* CRenderContext::SelectDrawLod(CMeshInstance* instance) {
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh == nullptr) return nullptr;
  const COrientation& world = instance->GetWorldTransform();
  m_LodCentre = world.TransformPoint(mesh->m_Centre);
  float d = ApproximateLength(m_LodCentre - m_Camera.m_Orientation.position);
  const float r = mesh->m_Radius * instance->GetWorldScale();
  float size;
  if (!IsPerspective()) {
    size = 2.0f * r * m_Projection.orthoScale;
  } else {
    if (d < 0.1f) d = 0.1f;
    size = 2.0f * r / d * m_Projection.focal;
  }
  m_LastProjectedSize = size;
  if (size < instance->m_Lod.m_MinProjectedSize) return nullptr;

  CVertexColourRecord* record = instance->GetVertexColours();
  if (instance->m_pOwner == nullptr && record != nullptr && instance->m_pLightState != nullptr &&
      record->m_IntervalStart != record->m_IntervalEnd) {
    const float t = (size - m_DetailFullSize) * m_DetailScale;
    float interval;
    if (t <= 0.0f)
      interval = record->m_IntervalStart;
    else if (t >= 1.0f)
      interval = record->m_IntervalEnd;
    else
      interval = record->m_IntervalStart + std::trunc(record->m_IntervalLength * t);
    instance->SetRelightIntervalRecursive(interval, true);
  }

  CMeshInstance* step = instance;
  if (instance->m_Lod.m_Count > 1) step = instance->SelectLod(size * m_DetailLodScale);
  if (step == nullptr) {
    plat::debug::OutputDebugString("Invalid LOD Mesh Instance in DrawMesh.  \n");
    return nullptr;
  }
  if (step->m_pSourceMesh == nullptr) {
    plat::debug::OutputDebugString("Invalid LOD Source Mesh in DrawMesh.  \n");
    return nullptr;
  }
  return step;
}

bool CRenderContext::RequestSectionTextureSizes(CMeshInstance* instance) {
  if (m_pRasterizer == nullptr) return true;
  // Once per tick of the renderer's texture clock.
  const uint32_t clock = m_pRasterizer->GetTextureTick();
  if (instance->m_TextureClock == clock) return true;
  instance->m_TextureClock = clock;
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh == nullptr) return true;
  const bool perspective = IsPerspective();
  const C3DVector& eye = m_Camera.m_Orientation.position;
  for (const std::unique_ptr<CMeshSection>& section : instance->m_Sections) {
    const int64_t material = instance->GetSectionMaterialNumber(section->m_Section);
    CTexture* texture = material >= 0 ? instance->GetTexture(uint32_t(material)) : nullptr;
    if (texture == nullptr) continue;
    if (!HasDeviceEntry(texture)) m_pRasterizer->PrepareTexture(texture);
    if (!HasDeviceEntry(texture)) continue;
    float texels = TexelDensity(*mesh, uint32_t(material)) * m_Projection.sizeScale;
    if (perspective) {
      // The nearest distance to the section's box, estimated.
      const CBox& box = section->m_Bounds;
      const float distance =
          ApproximateLength((box.min + box.max) * 0.5f - eye) - ApproximateLength((box.max - box.min) * 0.5f);
      texels *= distance > m_Projection.near ? 1.0f / distance : m_Projection.invNear;
    }
    texture->GetBitmap()->GetDeviceTexture()->RequestSize(texels);
  }
  return true;
}

void CRenderContext::WriteCurrentFrameToBuffers(CShadedMesh& mesh) {
  // The instances of a mesh share its buffers, so two of them showing
  // different frames rewrite them in turn; a single-frame mesh never does.
  if (mesh.BuffersHoldCurrentFrame() || m_pRasterizer == nullptr || mesh.m_VertexBufferEntry < 0) return;
  // Frames share their faces: the vertices are rewritten, the indices stay.
  const uint32_t sections = mesh.GetSectionCount();
  const uint32_t writes = mesh.m_BufferWrites;
  uint32_t asked = 0;
  for (uint32_t section = 0; section < sections; ++section) {
    const uint32_t count = mesh.GetSectionVertexCount(section);
    if (count == 0) continue;
    m_pRasterizer->UpdateSourceVertices(&mesh, section, 0, count);
    ++asked;
  }
  // A write that failed (a buffer that would not lock) is tried again at
  // the next draw.
  if (mesh.m_BufferWrites - writes == asked) mesh.NoteBuffersHoldCurrentFrame();
}

// --- decal layers

namespace {

// Layers lie on their faces: drawn this much nearer (in the depth buffer's
// relative terms) they win against the faces under them.
constexpr float kLayerDepthBias = 0.002f;

}  // namespace

void CRenderContext::DrawMeshLayers(CMeshInstance* instance) {
  if (instance == nullptr || instance->m_Layers.empty() || instance->m_pSourceMesh == nullptr) return;
  for (CMeshLayer* layer : instance->m_Layers) DrawMeshLayer(instance, layer);
}

void CRenderContext::DrawMeshLayer(CMeshInstance* instance, CMeshLayer* layer) {
  if (instance == nullptr || layer == nullptr || instance->m_pSourceMesh == nullptr) return;
  if (layer->m_Polygons.empty() || !layer->IsVisibleIn(*this)) return;
  const uint32_t fade = layer->GetFade();
  if (fade == 0) return;
  const COrientation& world = instance->GetWorldTransform();
  const uint32_t faces = std::min<uint32_t>(instance->m_pSourceMesh->m_FaceCount,
                                            uint32_t(instance->m_pSourceMesh->m_FaceIndices.size()));
  ++m_Serial;
  for (const MeshLayerPolygon& polygon : layer->m_Polygons) {
    if (polygon.face >= faces || polygon.end > layer->m_Vertices.size() || polygon.first + 3 > polygon.end)
      continue;
    C3DVector corners[3];
    C3DVector normal;
    instance->GetFaceCorners(polygon.face, corners, normal);
    uint32_t first = 0, previous = 0;
    for (uint32_t i = polygon.first; i < polygon.end; ++i) {
      const MeshLayerVertex& vertex = layer->m_Vertices[i];
      const C3DVector local =
          corners[0] + (corners[1] - corners[0]) * vertex.a + (corners[2] - corners[0]) * vertex.b;
      const uint32_t view = ProjectWorldPoint(world.TransformPoint(local), kNoFogSpecular);
      const uint32_t alpha = ((vertex.colour >> 24) * fade) / 255;
      const float uv[4] = {vertex.u, vertex.v, 0.0f, 0.0f};
      EmitScreenVertex(view, (vertex.colour & 0x00FFFFFFu) | alpha << 24, uv);
      if (i == polygon.first) first = view;
      if (i >= polygon.first + 2) EmitTriangle(first, previous, view);
      previous = view;
    }
  }
  ApplyDepthBias(kLayerDepthBias);
  FlushImmediate(layer->GetTexture(), nullptr);
}

// --- the software path

void CRenderContext::DrawMeshSoftware(CMeshInstance* step) {
  CShadedMesh& mesh = *step->m_pSourceMesh;
  // Buffers may be lost or fail after Init, so a step drawn here may lack
  // the colour record that only unbuffered sources get at Init.
  if (step->GetVertexColours() == nullptr) step->EnableVertexColours(true);
  if (step->GetVertexColours() == nullptr) return;
  if (const CFogState* fog = GetFogState()) {
    step->UpdateHeightFog({fog->m_Enabled, fog->m_ConstantFog, fog->m_ElevationScale, fog->m_EndElevation,
                           fog->m_ElevationScale});
  } else {
    step->UpdateHeightFog({0, 0, 0.0f, 0.0f, 0.0f});
  }
  const CFaceChartTable* charts = mesh.GetFaceCharts();
  if (charts == nullptr) return;
  const float opacity = step->GetOpacity();
  const bool defer = (m_Flags & 1u) != 0;
  // A step with cached lighting is lit by the cache's lights with their
  // smoothed weights (refreshed as the instance was drawn); any other by the
  // lights that reach its bounding sphere, weighed at its centre. Either
  // set stays the list's active one, carried into the step's frame, while
  // its vertices are lit below.
  m_pMeshLights = EnvironmentLights();
  if (m_pMeshLights != nullptr && m_pMeshLights->GetNumLights() == 0) m_pMeshLights = nullptr;
  if (m_pMeshLights != nullptr) {
    const COrientation& world = step->GetWorldTransform();
    if (const auto* cached = static_cast<const CCachedLightState*>(step->m_pLightState)) {
      m_pMeshLights->ActivateFromCache(*cached);
      m_pMeshLights->ActivateRecords(step->m_pRoot->m_LocalLights);
    } else {
      const C3DVector centre = world.TransformPoint(mesh.m_Centre);
      const float r = mesh.m_Radius * step->GetWorldScale();
      const C3DVector extent(r, r, r);
      m_pMeshLights->GatherLightsAt(CBox(centre - extent, centre + extent), kLightFlagLights);
      // The step does not shadow its own centre.
      IgnoredBySelf self(m_pMeshLights->m_Occluders, step);
      m_pMeshLights->ComputeWeightsAt(&centre, false, kMeshLightRayFilter);
    }
    m_pMeshLights->TransformToLocal(world);
  }

  m_ChartGroups.clear();
  const bool lightmapped = mesh.GetLightmapSet() != nullptr;
  CTexture* groupTexture = nullptr;
  CTexture* groupSecond = nullptr;
  uint32_t groupMaterial = 0xFFFFFFFFu;
  bool blended = false;
  auto drawGroup = [&] {
    if (m_ChartGroups.empty()) return;
    DrawChartGroup(step, groupTexture, groupSecond, groupMaterial, !blended);
    if (blended) DeferTriangles(groupTexture, groupSecond);
    m_ChartGroups.clear();
  };
  for (uint32_t chart = 0; chart < charts->GetChartCount(); ++chart) {
    const std::vector<uint32_t>& faces = charts->m_ChartFaces[chart];
    if (faces.empty()) continue;
    CTexture* texture = FaceTexture(mesh, faces.front());
    // A lightmapped mesh draws each chart with its lightmap on the second
    // stage (the optimiser keeps a chart's faces in one lightmap).
    CTexture* second = lightmapped ? step->GetTriangleLightmap(faces.front()) : nullptr;
    if (texture != nullptr && (texture->GetFlags() & (kSkippedChartTexture | kHiddenTexture)) != 0) continue;
    if (m_ChartGroups.empty() || texture != groupTexture || second != groupSecond) {
      drawGroup();
      groupTexture = texture;
      groupSecond = second;
      groupMaterial =
          faces.front() < mesh.m_Faces.size() ? mesh.m_Faces[faces.front()].m_Material : 0xFFFFFFFFu;
      const uint32_t textureClass = TextureClass(texture);
      blended = defer && (textureClass == 0x300u || (opacity < 1.0f && textureClass != 0x200u));
    }
    m_ChartGroups.push_back({static_cast<uint32_t>(faces.size()), faces.data()});
  }
  drawGroup();
  m_pMeshLights = nullptr;
}

void CRenderContext::DrawChartGroup(CMeshInstance* step, CTexture* texture, CTexture* secondTexture,
                                    uint32_t material, bool immediate) {
  CShadedMesh& mesh = *step->m_pSourceMesh;
  CVertexColourRecord& record = *step->GetVertexColours();
  UpdateLocalCamera();
  const uint32_t flags = texture != nullptr ? texture->GetFlags() : 0u;
  const C3DVector* faceNormals = mesh.GetFaceNormals();
  const bool skinned = step->GetSkeletonCount() > 0;
  const bool cull = (flags & kTextureTwoSided) == 0 && (faceNormals != nullptr || skinned) &&
                    m_pRasterizer != nullptr && m_pRasterizer->IsCullingEnabled();
  const bool lit = (flags & kUnlitTexture) == 0 && !step->IsLightmapped();
  float offsetU = 0.0f, offsetV = 0.0f;
  if (const COrientation* transform = step->GetTextureTransform(material)) {
    offsetU = transform->position.x;
    offsetV = transform->position.y;
  }
  CVertexFetchInterface* fetch = step->m_pVertexFetch.get();
  const C3DVector* positions = mesh.GetPositions();
  const bool perspective = IsPerspective();
  const uint32_t vertexCount = static_cast<uint32_t>(record.m_Vertices.size());
  // The view-vertex words are the step's own from its first draw on.
  const std::span<MeshVertexEntry> vertices = record.m_Vertices.Edit();
  // The second stage's coordinates: the lightmap coordinate set's, when the
  // group draws with a lightmap.
  const CMeshDataLayer* lightmapSet = secondTexture != nullptr ? mesh.GetLightmapSet() : nullptr;
  if (lightmapSet != nullptr && lightmapSet->m_ElementSize < 8) lightmapSet = nullptr;

  for (const ChartGroup& group : m_ChartGroups) {
    ++m_Serial;
    for (uint32_t k = 0; k < group.faceCount; ++k) {
      const uint32_t face = group.faces[k];
      if (face >= mesh.m_FaceCount || face >= mesh.m_FaceIndices.size()) continue;
      if (m_ScreenVertexCount + kMostVerticesPerTriangle > kMaxBatchVertices) {
        // Hand the batch on as it would end, then restart it: every vertex
        // is emitted again into the new batch.
        if (immediate)
          FlushImmediate(texture, secondTexture);
        else
          DeferTriangles(texture, secondTexture);
        ++m_Serial;
      }
      uint32_t view[3];
      bool valid = true;
      for (int c = 0; c < 3; ++c) {
        const uint32_t vertex = mesh.m_FaceIndices[face].m_Vertices[c];
        if (vertex >= vertexCount || vertex >= mesh.m_VertexCount) {
          valid = false;
          break;
        }
        MeshVertexEntry& entry = vertices[vertex];
        if (entry.m_Serial < m_WorldSerial || entry.m_ViewVertex >= m_ViewVertexCount) {
          const uint32_t index = AllocViewVertex();
          C3DVector position;
          if (skinned && fetch != nullptr)
            fetch->GetPosition(vertex, position);
          else if (positions != nullptr)
            position = positions[vertex];
          TransformVertex(index, position, entry.m_Fog);
          entry.m_ViewVertex = index;
          entry.m_Serial = m_Serial;
        } else if (entry.m_Serial != m_Serial) {
          entry.m_Serial = m_Serial;
          m_ViewVertices[entry.m_ViewVertex].screenIndex = kNoScreenVertex;
        }
        view[c] = entry.m_ViewVertex;
      }
      if (!valid) continue;

      if (cull) {
        const ViewVertex& a = m_ViewVertices[view[0]];
        bool away;
        if (skinned) {
          const ViewVertex &b = m_ViewVertices[view[1]], &c = m_ViewVertices[view[2]];
          const C3DVector pa(a.x, a.y, a.z);
          const C3DVector normal = CrossProduct(C3DVector(c.x, c.y, c.z) - pa, C3DVector(b.x, b.y, b.z) - pa);
          away = perspective ? normal.Dot(pa) > 0.0f : normal.x > 0.0f;
        } else {
          const C3DVector& normal = faceNormals[face];
          const C3DVector toVertex =
              perspective && positions != nullptr
                  ? positions[mesh.m_FaceIndices[face].m_Vertices[0]] - m_LocalCameraPos
                  : m_LocalCameraDir;
          away = normal.Dot(toVertex) > 0.0f;
        }
        if (away) continue;
      }

      for (int c = 0; c < 3; ++c) {
        if (m_ViewVertices[view[c]].screenIndex != kNoScreenVertex) continue;
        const MeshCorner& corner = mesh.m_Faces[face].m_Corners[c];
        float uv[4] = {offsetU, offsetV, 0.0f, 0.0f};
        if (corner.m_TexCoord < mesh.m_TexCoords.size()) {
          uv[0] += mesh.m_TexCoords[corner.m_TexCoord].u;
          uv[1] += mesh.m_TexCoords[corner.m_TexCoord].v;
        }
        if (lightmapSet != nullptr && face < lightmapSet->m_Faces.size()) {
          const size_t at = size_t(lightmapSet->m_Faces[face].m_Elements[c]) * lightmapSet->m_ElementSize;
          if (at + 8 <= lightmapSet->m_Data.size()) std::memcpy(uv + 2, lightmapSet->m_Data.data() + at, 8);
        }
        if (lit && corner.m_Normal < mesh.m_LightGroups.size()) LightVertex(step, corner.m_Normal);
        const size_t slot = size_t(face) * 3 + size_t(c);
        const uint32_t colour =
            slot < record.m_CornerColours.size() ? record.m_CornerColours[slot] : 0xFFFFFFFFu;
        EmitScreenVertex(view[c], colour, uv);
      }
      EmitTriangle(view[0], view[1], view[2]);
    }
  }

  if (texture != nullptr) {
    if (!HasDeviceEntry(texture) && m_pRasterizer != nullptr) {
      m_pRasterizer->PrepareTexture(texture);
    } else if (CDDTexture* device = texture->GetBitmap()->GetDeviceTexture()) {
      const float density = TexelDensity(mesh, material) * m_Projection.sizeScale;
      device->RequestSize(perspective ? density * LargestPendingRhw() : density);
    }
  }
  if (secondTexture != nullptr && !HasDeviceEntry(secondTexture) && m_pRasterizer != nullptr &&
      secondTexture->GetBitmap() != nullptr && secondTexture->GetBitmap()->HasTexels())
    m_pRasterizer->PrepareTexture(secondTexture);
  if (immediate) FlushImmediate(texture, secondTexture);
}

void CRenderContext::LightVertex(CMeshInstance* step, uint32_t group) {
  CVertexColourRecord& record = *step->GetVertexColours();
  if (group >= record.m_LightTimes.size()) return;
  const float now = CMeshInstance::GetWorldTime();
  if (record.m_LightTimes[group] > -FLT_MAX && record.m_LightTimes[group] + record.m_IntervalCurrent > now)
    return;
  float& stamp = record.m_LightTimes.Edit()[group];
  stamp = now;
  ++m_Stats[kStatVerticesLit];
  // A lightmapped step takes its light from the lightmap; without an
  // environment's lights every vertex takes full light. Otherwise the lights
  // gathered for the step are summed at the vertex with its normal. Either
  // light is scaled by the shadow settings and tinted.
  uint8_t rgb[3] = {255, 255, 255};
  if (!step->IsLightmapped()) {
    float light[3] = {1.0f, 1.0f, 1.0f};
    CVertexFetchInterface* fetch = step->m_pVertexFetch.get();
    if (m_pMeshLights != nullptr && fetch != nullptr) {
      // The fetch reads the current frame or the skinned pose.
      C3DVector position, normal;
      fetch->GetPosition(step->m_pSourceMesh->m_LightGroups[group].m_Vertex, position);
      fetch->GetLightNormal(group, normal);
      C3DVector sum;
      m_pMeshLights->SumLightingAt(sum, &normal, &position);
      light[0] = sum.x;
      light[1] = sum.y;
      light[2] = sum.z;
    }
    const float scale = GetLightingModulation().m_VertexColorScale;
    const float* tint = step->GetColor();
    for (int i = 0; i < 3; ++i) rgb[i] = ChannelByte(light[i] * scale * tint[i]);
  }
  const float opacity = step->GetOpacity();
  const uint32_t alpha = opacity <= 0.0f   ? 0u
                         : opacity >= 1.0f ? 255u
                                           : static_cast<uint32_t>(opacity * 255.0f);
  const uint32_t colour = alpha << 24 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  const CShadedMesh& mesh = *step->m_pSourceMesh;
  const LightNormalGroup& lights = mesh.m_LightGroups[group];
  const std::span<uint32_t> corners = record.m_CornerColours.Edit();
  for (uint32_t r = lights.m_FirstReference; r < lights.m_EndReference && r < mesh.m_CornerReferences.size();
       ++r) {
    const uint32_t reference = mesh.m_CornerReferences[r];
    const size_t slot = size_t(reference / 4) * 3 + reference % 4;
    if (reference % 4 < 3 && slot < corners.size()) corners[slot] = colour;
  }
}
