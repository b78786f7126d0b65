#pragma once
// The world's render context between the game code and the renderer. Until
// scene drawing is built it holds the renderer and the per-frame figures the
// frame needs, and draws nothing (debug lines and ground quads included); it
// counts what it was given so that callers can be checked.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Camera.h"

class CD3DRasterizer;
class CCamera;
class CTexture;
class CEnvironmentContext;
class CFogState;
class CMeshInstance;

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
    ++m_LinesDrawn;
    if (m_Recording) m_Lines.push_back({from, to, colour});
  }
  struct RecordedLine {
    C3DVector from, to;
    uint32_t colour;
  };
  // The lines given while recording is on.
  std::vector<RecordedLine> m_Lines;

  CD3DRasterizer* m_Rasterizer = nullptr;
  float m_LodScale = 1.0f;
  uint32_t m_FrameCounters[2] = {0, 0};
  uint32_t m_FrameCount = 0;
  CCamera* m_CurrentCamera = nullptr;
  float m_TextureDetail = 1.0f;

  // One quad in world space through four corners in order.
  void DrawQuad(const C3DVector corners[4], uint32_t colour) {
    (void)corners, (void)colour;
    ++m_QuadsDrawn;
  }
  // A camera-facing quad spanned by the two axis vectors around the centre.
  void DrawParticleQuads(const C3DVector& centre, const C3DVector& axis1, const C3DVector& axis2,
                         CTexture* texture, uint32_t colour) {
    (void)axis1, (void)axis2, (void)texture;
    m_LastSpriteCentre = centre;
    m_LastSpriteColour = colour;
    ++m_ParticleQuadsDrawn;
  }
  // One strip segment between two points.
  void DrawParticleStrip(const C3DVector& from, const C3DVector& to, float width, uint32_t colourFrom,
                         uint32_t colourTo, CTexture* texture, const float uv[4]) {
    (void)to, (void)width, (void)colourTo, (void)texture, (void)uv;
    m_LastSpriteCentre = from;
    m_LastSpriteColour = colourFrom;
    ++m_ParticleStripsDrawn;
  }
  // One quad fixed in space around the centre.
  void DrawBeam3D(const C3DVector& centre, const C3DVector& halfAxis1, const C3DVector& halfAxis2,
                  CTexture* texture, uint32_t colour, const float uv[4]) {
    (void)halfAxis1, (void)halfAxis2, (void)texture, (void)uv;
    m_LastSpriteCentre = centre;
    m_LastSpriteColour = colour;
    ++m_BeamsDrawn;
  }
  uint32_t m_ParticleQuadsDrawn = 0;
  uint32_t m_ParticleStripsDrawn = 0;
  uint32_t m_BeamsDrawn = 0;
  C3DVector m_LastSpriteCentre;
  uint32_t m_LastSpriteColour = 0;
  // The direction the current view looks along.
  C3DVector m_ViewDirection{1.0f, 0.0f, 0.0f};
  // Draws everything queued so far.
  void Flush() {
    ++m_Flushes;
    Record("Flush");
  }
  // The current renderer's depth writes and depth comparison (4 less or
  // equal, 8 always), handed on to the renderer once it stands.
  void EnableBufferWrites(bool depthWrites) { m_DepthWrites = depthWrites; }
  void SetZCompareFunction(uint32_t function) { m_ZCompare = function; }

  uint32_t m_LinesDrawn = 0;
  uint32_t m_QuadsDrawn = 0;
  uint32_t m_Flushes = 0;
  bool m_DepthWrites = true;
  uint32_t m_ZCompare = 4;

  // --- What the level's render passes ask of the context. Until scene drawing
  // stands these keep the state they were given and, while recording is on,
  // write one line per call into m_Calls so the order of a frame can be read
  // back (BeginScene, Clear, EndScene and Flush record too).
  void SetEnvironment(CEnvironmentContext* environment);
  CEnvironmentContext* GetEnvironment() const { return m_Environment; }
  // Makes the fog state the current environment's fog.
  void SetFog(CFogState* fog);
  // View, projection and frustum from the view record and the viewport
  // {x, y, minimum depth, width, height, maximum depth}.
  void SetCamera(const CCamera& view, const float viewport[6]);
  // Copies a camera's view record into the current view.
  void SetCurrentView(const CCamera& view);
  // Draws an instance, at most once per frame.
  void DrawMesh(CMeshInstance* instance);
  void UpdateInstanceLighting(const void* instance, int mode);

  // Appends a line to the call record while recording is on.
  void Record(const std::string& line) {
    if (m_Recording) m_Calls.push_back(line);
  }

  CEnvironmentContext* m_Environment = nullptr;
  CFogState* m_Fog = nullptr;
  // The current view record, and whether one was ever given.
  CCamera m_CurrentView;
  bool m_HasView = false;
  float m_Viewport[6] = {0.0f, 0.0f, 0.0f, 800.0f, 600.0f, 1.0f};
  bool m_AlphaSort = true;
  uint8_t m_InLevelScene = 0;
  uint32_t m_Flags = 0;
  uint32_t m_MeshesDrawn = 0;
  // Test switch: BeginScene answers false.
  bool m_FailBeginScene = false;
  bool m_Recording = false;
  std::vector<std::string> m_Calls;
};
