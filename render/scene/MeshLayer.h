#pragma once
// A decal piece laid onto one mesh instance: polygons cut out of the
// instance's own faces, each vertex kept by its barycentric place on a face
// of the receiving mesh, so the decal follows the mesh as it moves or
// animates. Layers are made by projecting a textured quad along a direction
// (trails) or a texture through a camera's frustum (projected shadows) onto
// the meshes the level's octree finds there. Callers keep their own lists of
// layers; fire-and-forget decals come from a ring of 100 pooled layers in
// which the oldest is recycled and pooled layers fade as they age.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"

class CCamera;
class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;
class CTexture;

struct MeshLayerVertex {
  // Barycentric weights of the face's second and third corners (the first
  // takes 1 - a - b).
  float a = 0.0f;
  float b = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  // 0 for quad projections, the projected depth for frustum projections;
  // trails keep their position along the trail here.
  float fade = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
};
static_assert(sizeof(MeshLayerVertex) == 24, "the drawing code reads the vertices as they are");

// A triangle fan of vertices [first, end) on a face of the owner's mesh.
struct MeshLayerPolygon {
  uint32_t face = 0;
  uint32_t first = 0;
  uint32_t end = 0;
};

class CMeshLayer;
using MeshLayerList = std::vector<std::unique_ptr<CMeshLayer>>;

// Bounded-object flags of a layer.
inline constexpr uint32_t kMeshLayerInitialFlags = 0x80200;
inline constexpr uint32_t kMeshLayerPooled = 0x80000000u;
// Objects that take decals: drawn static objects (the static meshes'
// sections in the level's hierarchy).
inline constexpr uint32_t kMeshLayerReceiverMask = kBoundedRenderable | kBoundedStatic;
// Objects with this flag take no decals.
inline constexpr uint32_t kBoundedNoDecals = 0x08000000;
// Layers in the ring of pooled layers.
inline constexpr uint32_t kMeshLayerPoolSize = 100;

class CMeshLayer : public CBoundedObject {
 public:
  CMeshLayer();
  ~CMeshLayer() override;

  // The next layer of the ring, cleared; the one handed out longest ago.
  static CMeshLayer* AllocateFromPool();
  // Empties the layer, attaches it to the owner and keeps the values; the
  // texture is marked as a decal texture.
  void Build(CMeshInstance* owner, int32_t id, CTexture* texture, float strength, float size);
  // Leaves the hierarchy, detaches from the owner and empties the geometry.
  void Clear();
  // As made: no owner or texture, no geometry, the initial flags.
  void Reset();
  // The owner died: forget it without touching it.
  void ForgetOwner() { m_pOwner = nullptr; }

  // Projects the quad (c0..c3) along direction, depth either way of its
  // plane, onto the meshes the octree finds there (objects with every bit
  // of mask). list: the caller's layers, reused by owner and extended;
  // none: layers come from the pool.
  static void ProjectQuad(const C3DVector corners[4], const C3DVector& direction, float depth,
                          CSpacialHeirarchy* octree, uint32_t mask, CTexture* texture, MeshLayerList* list);
  // Projects the texture through the camera's frustum onto the meshes the
  // octree finds in it, passing over instances of excludedGroup. The list's
  // layers are reused in order; those not needed are deleted. Vertex colours
  // run from colour (near) to farColour (far).
  static void ProjectTexture(const CCamera& camera, CSpacialHeirarchy* octree, uint32_t mask,
                             CTexture* texture, uint32_t colour, uint32_t farColour, float strength,
                             MeshLayerList& list, bool registerLayers, int32_t excludedGroup);

  void ClipQuadOntoMesh(const C3DVector corners[4], const C3DVector& direction, float depth,
                        const std::vector<uint32_t>& faces);
  void ClipFrustumOntoMesh(const CCamera& camera, uint32_t colour, uint32_t farColour,
                           const std::vector<uint32_t>& faces);

  uint32_t AddVertex(const MeshLayerVertex& vertex);
  void AddPolygon(uint32_t face, uint32_t first, uint32_t end);
  // Erases the polygon and its vertices; later ranges move down.
  void RemovePolygon(uint32_t index);

  // The alpha the layer is drawn with: the owner's opacity, for a pooled
  // layer also its age in the ring.
  uint8_t GetFade() const;
  bool IsVisibleIn(const CRenderContext& context) const;
  // The hierarchy found the layer visible in the context's current view.
  void Render(CRenderContext* context) override;

  CMeshInstance* GetOwner() const { return m_pOwner; }
  CTexture* GetTexture() const { return m_pTexture; }
  void SetTexture(CTexture* texture) { m_pTexture = texture; }
  int32_t GetPoolIndex() const { return m_PoolIndex; }
  float GetSize() const { return m_Size; }
  float GetStrength() const { return m_Strength; }

  std::vector<MeshLayerPolygon> m_Polygons;
  std::vector<MeshLayerVertex> m_Vertices;
  uint8_t m_FlagByte = 0;

 private:
  CMeshInstance* m_pOwner = nullptr;
  uint32_t m_LastView = 0;
  int32_t m_PoolIndex = -1;
  int32_t m_Id = -1;
  CTexture* m_pTexture = nullptr;
  float m_Size = -1.0f;
  float m_Strength = 1.0f;
};
