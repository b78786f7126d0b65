#pragma once
// The ground shadows that one light casts from the terrain's plants. Each
// distinct plant mesh is drawn once, seen from the light, into one shared
// silhouette texture ("ShadowImposter"); every plant keeps one textured quad:
// its silhouette's cell laid onto the ground along the light. All quads form
// one vertex source, ordered by a walk of the patch tree so that the plants
// of each gathering node are one run, which the section compositing draws
// with a single call per patch and light.
//
// The terrain makes one per light that lights and shades it, once after the
// level has its plants and lights, and keeps it as long as itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/Material.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"

class CDecorationGDI;
class CEnvironmentContext;
class CGroundDrawInterface;
class CLight;
class CPatchChild;
class CRenderContext;
class CRenderablePatchGrid;
class CShadedMesh;
class CTexture;

// The most quads one imposter holds: their vertices are addressed with
// 16-bit indexes.
inline constexpr uint32_t kMaxShadowQuads = 16384;

// How a plant mesh's silhouette is drawn and where it lies in the texture.
struct ShadowMeshView {
  COrientation objectFrame;
  COrientation lightFrame;
  CBox lightBox;
  // In texels: (x0, y0, 0) to (x1 + 1, y1 + 1, 1).
  CBox pixelBox;
  float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
};

struct ShadowMeshRecord {
  CShadedMesh* mesh = nullptr;
  // The first quad whose plant uses the mesh.
  uint32_t representative = 0;
  std::vector<ShadowMeshView> views;
};

class CShadowImposter : public CRenderableSource, public CRenderableInstance {
 public:
  // The imposter is complete when the constructor returns: quads gathered,
  // silhouettes laid out, the vertex source handed to the renderer. The
  // silhouettes themselves are drawn by the first Update.
  CShadowImposter(CRenderablePatchGrid* terrain, CLight* light, uint32_t patchLimit, uint32_t textureSize);
  ~CShadowImposter() override;
  CShadowImposter(const CShadowImposter&) = delete;
  CShadowImposter& operator=(const CShadowImposter&) = delete;

  // Per frame: sends the changed quads again and, when the device texture
  // holds nothing yet, draws the silhouettes.
  void Update(CRenderContext* context);
  // The quads of the patch (node) being composited.
  void DrawForPatch(CPatchChild* node, CRenderContext* context);
  // A plant's visibility or opacity changed: its quads are sent again.
  void AddObjectQuads(CGroundDrawInterface* gdi);
  // A plant is gone: its quads collapse at their next refresh.
  void RemoveObjectQuads(CGroundDrawInterface* gdi);
  // The same for every plant for which gone answers true, in one pass.
  void RemoveObjectQuads(const std::function<bool(const CGroundDrawInterface*)>& gone);
  // The indexes of the quads of the plant, ascending.
  void FindObjectQuads(const CGroundDrawInterface* gdi, std::vector<uint32_t>& out) const;

  CRenderablePatchGrid* GetGrid() const { return m_Terrain; }
  CLight* GetLight() const { return m_Light; }
  uint32_t GetPatchLimit() const { return m_PatchLimit; }
  uint32_t GetTextureSize() const { return m_TextureSize; }
  CTexture* GetShadowTexture() const { return m_Texture.get(); }
  const std::vector<CDecorationGDI*>& GetQuads() const { return m_Quads; }
  const std::vector<uint32_t>& GetPendingQuads() const { return m_PendingQuads; }
  const std::vector<ShadowMeshRecord>& GetMeshRecords() const { return m_MeshRecords; }
  float GetTopHeight() const { return m_TopHeight; }
  float GetBottomHeight() const { return m_BottomHeight; }
  float GetHeightStep() const { return m_HeightStep; }
  // Silhouette drawings so far.
  uint32_t GetSilhouetteRenders() const { return m_SilhouetteRenders; }

  // The renderer's view of the quads: one section of every quad.
  uint32_t GetSectionCount() const override { return 1; }
  uint32_t GetSectionId(uint32_t i) const override { return i; }
  uint32_t GetSectionFaceCount(uint32_t) const override { return 2 * uint32_t(m_Quads.size()); }
  uint32_t GetSectionVertexCount(uint32_t) const override { return 4 * uint32_t(m_Quads.size()); }
  uint32_t GetSectionFirstVertex(uint32_t) const override { return 0; }
  uint32_t GetSectionFirstFace(uint32_t) const override { return 0; }
  void GetSectionTriangle(uint32_t s, uint32_t t, uint16_t* out3) const override;
  void GetVertexPosition(uint32_t s, uint32_t v, C3DVector* out) const override;
  void GetVertexNormal(uint32_t s, uint32_t v, C3DVector* out) const override;
  bool GetVertexChannel(uint32_t s, uint32_t v, uint32_t channel, void* out) const override;
  uint32_t GetTextureCount() const override { return 1; }
  CTexture* GetTexture(uint32_t) const override { return m_Texture.get(); }
  const CMaterial* GetMaterial(uint32_t) const override { return &m_Material; }

  bool IsSectionDrawn(uint32_t, uint32_t) const override { return true; }
  CTexture* GetSectionTexture(uint32_t) const override { return m_Texture.get(); }
  CMaterial* GetSectionMaterial(uint32_t) const override { return const_cast<CMaterial*>(&m_Material); }

 private:
  void GatherQuads(CPatchChild* node);
  void PackMeshShadows();
  // The light frame of quad q (the quad's decoration seen along the light);
  // the vertex queries share it for the four corners of a quad.
  void SetupLightFrame(uint32_t q) const;
  void EnsureLightFrame(uint32_t q) const {
    if (int32_t(q) != m_CurrentQuad) SetupLightFrame(q);
  }
  void RenderSilhouettes(CRenderContext* context);
  int32_t FindMeshRecord(const CShadedMesh* mesh) const;
  CDecorationGDI* QuadAt(uint32_t q) const { return q < m_Quads.size() ? m_Quads[q] : nullptr; }

  CRenderablePatchGrid* m_Terrain;
  CLight* m_Light;
  uint32_t m_PatchLimit;
  uint32_t m_TextureSize;
  std::vector<CDecorationGDI*> m_Quads;
  std::vector<uint32_t> m_PendingQuads;
  std::unique_ptr<CTexture> m_Texture;
  CMaterial m_Material;
  std::vector<ShadowMeshRecord> m_MeshRecords;
  // The light frame of the quad whose vertices are being asked for.
  mutable int32_t m_CurrentQuad = -1;
  mutable COrientation m_LightFrame;
  mutable float m_BaseHeight = 0.0f;
  mutable CBox m_LightBox;
  mutable float m_LightWeight = 0.0f;
  mutable const ShadowMeshView* m_CurrentView = nullptr;
  float m_TopHeight = 0.0f;
  float m_BottomHeight = 0.0f;
  float m_HeightStep = 0.0f;
  // The constant pure fog the silhouettes are drawn in.
  std::unique_ptr<CEnvironmentContext> m_SilhouetteEnvironment;
  uint32_t m_SilhouetteRenders = 0;
  // Scratch of the gathering walk.
  std::vector<CGroundDrawInterface*> m_Picked;
  std::vector<uint32_t> m_Found;
};
