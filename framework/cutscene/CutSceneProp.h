#pragma once
// One mesh attached to a cut scene's mesh, moving with it: a body around the
// attached instance, without a collision body, that ticks and renders its
// shadow with the cut scene.
//
// Stands for the plain body that the cut scene makes until bodies are merged
// into this branch: it holds its scene node and counts its ticks and shadow
// renders.

#include <cstdint>

class CMeshInstance;
class CRenderContext;

class CCutSceneProp {
 public:
  CCutSceneProp() = default;
  virtual ~CCutSceneProp() = default;
  CCutSceneProp(const CCutSceneProp&) = delete;
  CCutSceneProp& operator=(const CCutSceneProp&) = delete;

  void AttachSceneNode(CMeshInstance* node, int32_t option, bool createCollision) {
    (void)option, (void)createCollision;
    m_SceneNode = node;
  }
  virtual void Tick(float seconds) {
    (void)seconds;
    ++m_TickCount;
  }
  virtual void RenderShadow(CRenderContext* context) {
    (void)context;
    ++m_ShadowRenders;
  }

  CMeshInstance* GetSceneNode() const { return m_SceneNode; }
  uint32_t m_TickCount = 0;
  uint32_t m_ShadowRenders = 0;

 private:
  CMeshInstance* m_SceneNode = nullptr;
};
