#pragma once
// Real-time shadows of moving and dynamic objects. The level keeps one set
// holding a fixed number of shadow textures of power-of-two sizes. Each
// frame the set picks the casters near the camera, pairs each with its
// strongest shadow-casting light, hands the textures out by prominence (the
// largest to the most prominent caster) and keeps every used record up to
// date: the caster is drawn from the light into the record's texture, and the
// texture is laid onto the meshes under it as mesh layers, coloured by the
// light, the program-wide shadow intensity and the fades. A record is drawn
// again or laid down again only when the caster, its light or its animation
// changed noticeably; a mere change of colour rewrites the layers' colours.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/math/Orientation.h"
#include "render/device/FogState.h"
#include "render/scene/MeshLayer.h"

class CBoundedObject;
class CLight;
class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;
class CTexture;
struct AnimSequenceRecord;

// Bounded-object flags of a shadow caster: drawn, with a per-frame shadow.
inline constexpr uint32_t kShadowCasterMask = kBoundedRenderable | kBoundedDrawFlag800;
// What shadows are laid onto: the level's static meshes, as for trails.
inline constexpr uint32_t kShadowReceiverMask = kMeshLayerReceiverMask;
// Size exponents a set holds: textures of 1 to 512 texels on a side.
inline constexpr uint32_t kShadowSizeCount = 10;

// Marks a texture as a projected shadow's: clamped at its edges and drawn
// darkening what lies under it by its colour.
void SetProjectedShadowFlags(CTexture& texture);

class CShadowSet;

class CShadowTexture {
 public:
  CShadowTexture(CShadowSet* set, uint32_t exponent);
  ~CShadowTexture();
  CShadowTexture(const CShadowTexture&) = delete;
  CShadowTexture& operator=(const CShadowTexture&) = delete;

  // Serves the pair from now on; its shadow fades in from the game time.
  void Assign(CBoundedObject* caster, CLight* light, double gameTime);
  // Serves nothing; its layers leave the meshes they lay on.
  void Unassign();
  // Takes the texture (the record's previous one goes back to the caller)
  // and has it drawn at the next update.
  std::unique_ptr<CTexture> SetTexture(std::unique_ptr<CTexture> texture);
  // 0xAARRGGBB the layers take now: the strength of the pair, the fade-in
  // since the assignment and the fade at the edge of the caster search.
  uint32_t ComputeColour() const;
  void ApplyColour(uint32_t colour);
  void Update();
  // Draws the caster from the light into the texture; false when the
  // texture could not be drawn into (it keeps its old picture).
  bool Render();
  void ProjectOntoReceivers();

  CTexture* GetTexture() const { return m_Texture.get(); }
  uint32_t GetSize() const;
  CBoundedObject* GetCaster() const { return m_pCaster; }
  CMeshInstance* GetCasterInstance() const { return m_pCasterInstance; }
  CLight* GetLight() const { return m_pLight; }
  const MeshLayerList& GetLayers() const { return m_Layers; }
  const CCamera& GetCamera() const { return m_Camera; }

  float m_Intensity = 1.0f;
  uint32_t m_Colour = 0xFFFFFFFFu;
  bool m_NeedsRender = false;
  double m_AssignTime = 0.0;

 private:
  friend class CShadowSet;

  CShadowSet* m_pSet = nullptr;
  std::unique_ptr<CTexture> m_Texture;
  MeshLayerList m_Layers;
  const AnimSequenceRecord* m_pSequence = nullptr;
  float m_SequenceTime = 0.0f;
  COrientation m_CasterFrame;
  CBoundedObject* m_pCaster = nullptr;
  CMeshInstance* m_pCasterInstance = nullptr;
  CCamera m_Camera;
  COrientation m_RelativeFrame;
  CLight* m_pLight = nullptr;
};

class CShadowSet {
 public:
  CShadowSet() = default;
  ~CShadowSet();
  CShadowSet(const CShadowSet&) = delete;
  CShadowSet& operator=(const CShadowSet&) = delete;

  // counts[i]: records with textures of 2^i texels on a side; the largest
  // are made first.
  void Init(CRenderContext* context, CSpacialHeirarchy* octree, const std::vector<int32_t>& counts,
            float checkFactor);
  void Clear();
  // Once a frame, before the scene is drawn.
  void Prepare();
  // The instance's shadow is drawn again (at the next Prepare when a scene
  // is being drawn now); its refresh flag is cleared.
  void RefreshInstance(CMeshInstance* instance);
  // Every used record is drawn again at the next Prepare.
  void RefreshAll();
  void DrawDebugFrustums();

  // The casters near the camera, most prominent first.
  void GatherCasters(std::vector<CBoundedObject*>& out);
  // Moves the record serving the pair to slot; false when none does.
  bool FindAndSwap(uint32_t slot, const CBoundedObject* caster, const CLight* light);

  CRenderContext* GetRenderContext() const { return m_pRenderContext; }
  CSpacialHeirarchy* GetOctree() const { return m_pOctree; }
  const std::vector<std::unique_ptr<CShadowTexture>>& GetRecords() const { return m_Records; }
  const CBox& GetQueryBox() const { return m_QueryBox; }
  double GetGameTime() const;

  float m_CheckFactor = 0.0f;
  float m_FadeInRate = 1.0f;
  uint32_t m_LightsPerCaster = 0;
  float m_MinStrength = 0.0f;

 private:
  friend class CShadowTexture;

  struct Assignment {
    uint32_t slot;
    CBoundedObject* caster;
    CLight* light;
    float weight;
  };
  struct Pair {
    CLight* light;
    float weight;
    float strength;
  };

  CRenderContext* m_pRenderContext = nullptr;
  CSpacialHeirarchy* m_pOctree = nullptr;
  std::vector<std::unique_ptr<CShadowTexture>> m_Records;
  CBox m_QueryBox;
  // Kept between frames so that a frame allocates nothing once they grew.
  std::vector<CBoundedObject*> m_Casters;
  std::vector<CBoundedObject*> m_Found;
  std::vector<std::pair<float, CBoundedObject*>> m_Ranked;
  std::vector<Pair> m_Pairs;
  std::vector<Assignment> m_Assignments;
  // An orthographic view's caster search, its frustum kept between frames.
  CCamera m_OrthoView;
  // The fog of shadow pictures: none.
  CFogState m_NoFog;
};
