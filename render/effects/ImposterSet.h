#pragma once
// Draws many static mesh instances (trees and scenery) cheaply. The members
// sit in a binary tree of boxes; each frame a cut through the tree is chosen
// by angular size, and each node of the cut owns one "section": a render
// texture into which the meshes under it are drawn in a grid of cells, one
// cell per node of a second, finer cut, shown as camera-facing quads.
// Nodes too near for imposters are drawn as meshes instead (RenderNear).
// The tree also serves the strategy camera's see-through check: tall
// members inside its volume fade out and back. Box tree and node colours
// are cached per level (LoadCache / SaveCache).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/Material.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/scene/ImposterObjectSet.h"

class CCamera;
class CMeshInstance;
class CRenderContext;
class CSpacialQuery;
class CTexture;
class GenericIntersection;

inline constexpr uint16_t kImposterNone = 0xFFFF;
inline constexpr uint32_t kImposterNoIndex = 0xFFFFFFFFu;

struct ImposterNode {
  CBox box;
  uint16_t section = kImposterNone;
  uint16_t quad = kImposterNone;
  CMeshInstance* object = nullptr;
  uint8_t valid = 0;
  uint8_t fading = 0;
  // Forward axis first, positioned at the box centre.
  COrientation billboard;
  CBox localBox;
  uint32_t colour = 0;  // 0xAARRGGBB
};

struct ImposterObjectEntry {
  CMeshInstance* instance = nullptr;
  uint32_t leaf = kImposterNoIndex;
};

struct ImposterCell {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ImposterSection {
  uint32_t node = kImposterNoIndex;
  std::unique_ptr<CTexture> texture;
  uint32_t frameStamp = 0;
  uint8_t dirty = 0;
  float texelSize = 0.0f;
  float renderTime = 0.0f;
  std::vector<ImposterNode*> quads;
  std::vector<ImposterCell> cells;
  COrientation storedFrame;
};

// One node record of the cache file (28 bytes).
struct ImposterCacheNode {
  float minX, minY, minZ;
  float maxX, maxY, maxZ;
  uint32_t colour;
};
static_assert(sizeof(ImposterCacheNode) == 28);

class CImposterSet : public CRenderableSource, public CRenderableInstance, public CImposterObjectSet {
 public:
  CImposterSet();
  CImposterSet(const CImposterSet&) = delete;
  CImposterSet& operator=(const CImposterSet&) = delete;
  // Members keep no entry in a set that is gone.
  ~CImposterSet() override;

  CImposterSet* Init(uint32_t sections, uint32_t quadsPerSection, uint32_t textureSize, float minDistance,
                     float angleThreshold, const char* cachePath);

  void AddObject(CMeshInstance* instance) override;
  void RemoveObject(CMeshInstance* instance) override;
  void UpdateObject(CMeshInstance* instance) override;

  // The frame's cut and the sections' textures and vertices.
  void Select(CRenderContext* context, const CCamera& camera, CSpacialQuery* visibility, float time);
  // Draws the members of the nodes too near for imposters as meshes.
  void RenderNear(CRenderContext* context, CSpacialQuery* visibility);
  // Draws the sections in use (the set's instance side).
  void RenderSections(CRenderContext* context);
  void UpdateAlphaCheck(GenericIntersection& volume, float opacity, float rate);
  void Tick(float seconds);
  void InvalidateAll();

  // The tree (built when missing) and the cache.
  void Build();
  void Reset();
  void CompactObjects();
  bool LoadCache();
  // The cache file's content for the current objects; false (nothing
  // changed) when the bytes do not describe them.
  bool LoadCacheFromBytes(const uint8_t* data, size_t size);
  void SaveCache();
  void WriteCacheBytes(std::vector<uint8_t>& out);
  uint32_t ComputeChecksum();

  // The view size of a node (negative for a leaf); sets its billboard.
  float GetViewSize(const CCamera& camera, ImposterNode& node) const;
  float SelectCut(uint32_t start, uint32_t limit, float threshold, CSpacialQuery* visibility,
                  const CCamera& camera, std::vector<ImposterNode*>& out);
  float SectionViewCosine(uint32_t section, const CCamera& camera) const;
  // Lays out the grid cells of n quads in a texture of the size.
  static void LayoutCells(uint32_t n, uint32_t size, std::vector<ImposterCell>& cells);

  uint32_t GetNodeIndex(const ImposterNode* node) const { return uint32_t(node - m_Nodes.data()); }
  const std::vector<ImposterNode>& GetNodes() const { return m_Nodes; }
  std::vector<ImposterNode>& GetNodes() { return m_Nodes; }
  const std::vector<ImposterObjectEntry>& GetObjects() const { return m_Objects; }
  const std::vector<ImposterSection>& GetSections() const { return m_Sections; }
  const std::vector<ImposterNode*>& GetNearNodes() const { return m_NearNodes; }
  const std::set<ImposterNode*>& GetFaded() const { return m_Faded; }
  const std::set<ImposterNode*>& GetFadingBack() const { return m_FadingBack; }
  uint32_t GetDrawOrderCount() const { return m_DrawOrderCount; }
  const std::vector<uint32_t>& GetDrawOrder() const { return m_DrawOrder; }
  uint32_t GetFrameCounter() const { return m_FrameCounter; }
  const std::string& GetCachePath() const { return m_CachePath; }
  uint32_t GetSectionCountValue() const { return m_SectionCount; }
  uint32_t GetQuadsPerSection() const { return m_QuadsPerSection; }
  float GetMinDistance() const { return m_MinDistance; }
  float GetAngleThreshold() const { return m_AngleThreshold; }
  uint32_t GetTextureSize() const { return m_TextureSize; }
  // Sections whose vertices were sent again by the last Select.
  uint32_t GetRefilledCount() const { return m_Refilled; }
  uint32_t GetRenderedCount() const { return m_Rendered; }
  uint32_t GetNumMeshes() const { return uint32_t(m_Objects.size()); }

  // The renderer's view of the set's quads.
  uint32_t GetSectionCount() const override { return m_SectionCount; }
  uint32_t GetSectionId(uint32_t i) const override { return i < m_DrawOrder.size() ? m_DrawOrder[i] : i; }
  uint32_t GetSectionFaceCount(uint32_t s) const override;
  uint32_t GetSectionVertexCount(uint32_t s) const override;
  uint32_t GetSectionFirstVertex(uint32_t s) const override { return s * m_QuadsPerSection * 4; }
  uint32_t GetSectionFirstFace(uint32_t s) const override { return s * m_QuadsPerSection * 2; }
  void GetSectionTriangle(uint32_t s, uint32_t t, uint16_t* out3) const override;
  // Around the section node's box, wide enough for its quads, which face
  // the camera from the centres of boxes inside it.
  bool GetSectionBounds(uint32_t s, CBox& out) const override;
  void GetVertexPosition(uint32_t s, uint32_t v, C3DVector* out) const override;
  void GetVertexNormal(uint32_t s, uint32_t v, C3DVector* out) const override;
  bool GetVertexChannel(uint32_t s, uint32_t v, uint32_t channel, void* out) const override;
  uint32_t GetTextureCount() const override { return m_SectionCount; }
  CTexture* GetTexture(uint32_t s) const override;

  bool IsSectionDrawn(uint32_t s, uint32_t) const override {
    return s < m_Sections.size() && m_Sections[s].node != kImposterNoIndex;
  }
  CTexture* GetSectionTexture(uint32_t s) const override { return GetTexture(s); }
  // The renderer binds a part's texture from its material: the section's
  // texture, lit already when it was drawn.
  CMaterial* GetSectionMaterial(uint32_t s) const override {
    return s < m_Materials.size() ? m_Materials[s].get() : nullptr;
  }
  const CMaterial* GetMaterial(uint32_t s) const override { return GetSectionMaterial(s); }

 private:
  uint32_t OwningSection(uint32_t node) const;
  void ReleaseSection(uint32_t s);
  void RenderSection(CRenderContext* context, const CCamera& camera, uint32_t node, uint32_t s);
  void RefaceSection(uint32_t s, const CCamera& camera);
  void StoreViewFrame(ImposterSection& section, const ImposterNode& node, const CCamera& camera) const;
  void SortNearestFirst(ImposterNode** first, ImposterNode** last, const CCamera& camera) const;
  bool IsVisible(const ImposterNode& node, CSpacialQuery* visibility) const;
  bool HasChild(uint32_t node, uint32_t child) const {
    return child < m_Nodes.size() && m_Nodes[child].valid != 0 && node < child;
  }
  void GatherLeaves(ImposterNode* start, CSpacialQuery* visibility, std::vector<CMeshInstance*>& out);
  void MarkQuads(uint32_t start, uint16_t quad);
  uint32_t LeafColour(CMeshInstance* instance) const;

  uint32_t m_SectionCount = 0;
  uint32_t m_QuadsPerSection = 0;
  uint32_t m_TextureSize = 0;
  uint32_t m_FrameCounter = 0;
  float m_AngleThreshold = 0.0f;
  float m_MinDistance = 0.0f;
  uint32_t m_DrawOrderCount = 0;
  std::vector<uint32_t> m_DrawOrder;
  std::vector<ImposterSection> m_Sections;
  std::vector<std::unique_ptr<CMaterial>> m_Materials;
  std::string m_CachePath;
  std::vector<ImposterNode> m_Nodes;
  std::vector<ImposterObjectEntry> m_Objects;
  std::vector<ImposterNode*> m_WalkStack;
  std::vector<ImposterNode*> m_NearNodes;
  std::set<ImposterNode*> m_FadingBack;
  std::set<ImposterNode*> m_Faded;
  float m_FadeOpacity = 0.2f;
  float m_FadeRate = 1.0f;

  // Per-frame scratch, sized once so that a frame allocates nothing.
  struct HeapEntry {
    ImposterNode* node;
    float size;
  };
  std::vector<HeapEntry> m_Heap;
  std::vector<ImposterNode*> m_Cut;
  std::vector<ImposterNode*> m_SubCut;
  std::vector<uint32_t> m_Reface;
  std::vector<uint32_t> m_Needing;
  std::vector<uint32_t> m_Refill;
  std::vector<CMeshInstance*> m_NearObjects;
  std::vector<ImposterNode*> m_Gathered;
  uint32_t m_Refilled = 0;
  uint32_t m_Rendered = 0;
  float m_Time = 0.0f;
};
