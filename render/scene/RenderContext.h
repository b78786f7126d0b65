#pragma once
// The world's render context between the game code and the renderer. Until
// scene drawing is built it holds the renderer and the per-frame figures the
// frame needs, and draws nothing (debug lines included).

#include <cstdint>

#include "core/math/3DVector.h"

class CD3DRasterizer;
class CCamera;

class CRenderContext {
 public:
  CRenderContext() = default;
  ~CRenderContext() = default;

  // Binds the renderer as default and current.
  void Init(CD3DRasterizer* rasterizer, int flags);
  // Drops the renderer (the caller deletes it).
  void Shutdown(int flags);
  bool BeginScene(void* target, CD3DRasterizer* rasterizer, bool useRasterizer);
  void EndScene();
  void Clear(bool depth, bool colour, uint32_t value);

  // One debug line in world space (colour 0xAARRGGBB).
  void DrawLine3D(const C3DVector& from, const C3DVector& to, uint32_t colour) {
    (void)from, (void)to, (void)colour;
  }

  CD3DRasterizer* m_Rasterizer = nullptr;
  float m_LodScale = 1.0f;
  uint32_t m_FrameCounters[2] = {0, 0};
  uint32_t m_FrameCount = 0;
  CCamera* m_CurrentCamera = nullptr;
  float m_TextureDetail = 1.0f;
};
