#pragma once
// The renderer as every drawing subsystem sees it: 73 virtual operations in a
// fixed order (frame bracketing, targets, camera, immediate triangles and
// lines, 3D lines, buffered sources, state switches, locks, textures and
// device checks), then the port's own. Every operation but four has a
// default answer here, so a caller may take a missing capability as
// unsupported. The reserved slots keep their places in the order and do
// nothing.

#include <cstdint>
#include <vector>

#include "render/device/SurfaceLock.h"

class C3DVector;
class CBox;
class CCamera;
class CRenderEnvironment;
class CRenderableInstance;
class CRenderableSource;
class CTexture;
class CTextureBitmap;

// A screen-space vertex of the immediate drawing operations (40 bytes).
struct CTLVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
  uint32_t diffuse = 0;  // alpha in the top byte
  uint32_t specular = 0;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};
static_assert(sizeof(CTLVertex) == 40);

// A vertex of the 3D line batch (20 bytes); the specular alpha carries the
// fog factor of the point, its colour bytes are 0.
struct CLineVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
};
static_assert(sizeof(CLineVertex) == 20);

// Texture states of GetTextureState and GetCustomTextureState.
inline constexpr uint32_t kTextureStateValid = 0;
inline constexpr uint32_t kTextureStateNotProduced = 1;
inline constexpr uint32_t kTextureStateNoDeviceCopy = 2;

class CScreenGrid;

class CRasterizerInterface {
 public:
  CRasterizerInterface() = default;
  CRasterizerInterface(const CRasterizerInterface&) = delete;
  CRasterizerInterface& operator=(const CRasterizerInterface&) = delete;

  virtual ~CRasterizerInterface() = default;
  virtual void Reserved2(uint32_t, uint32_t) {}
  virtual bool IsInScene() { return false; }
  // The software screen grid; null for a renderer without one.
  virtual CScreenGrid* GetScreenGrid() { return nullptr; }
  virtual CSurfaceLock* GetSurfaceLock() = 0;
  // The record on success (and it becomes the current lock), null on failure.
  virtual CSurfaceLock* LockBackBuffer() = 0;
  virtual void UnlockBackBuffer() {}
  virtual void* Reserved7() = 0;
  virtual void Reserved8() {}
  virtual CSurfaceLock* LockZBuffer() { return nullptr; }
  virtual void UnlockZBuffer() {}
  virtual bool LockTexture(CTexture*, uint32_t /*cubeFace*/, CSurfaceLock*, bool /*discard*/) {
    return false;
  }
  virtual bool UnlockTexture(CTexture*, uint32_t /*cubeFace*/) { return false; }
  virtual void RequestScreenshot(const char*) {}
  // The environment (a level's or a 3D interface scene's) whose fog, reflections
  // and wind the renderer reads while it draws; null for none.
  virtual void SetEnvironment(CRenderEnvironment*) {}
  virtual bool SetTextureRenderTarget(CTexture*, uint32_t /*cubeEntry*/, uint32_t /*face*/,
                                      bool /*withDepth*/) {
    return false;
  }
  virtual bool BeginScene() { return true; }
  virtual void SetCamera(CCamera*, const CBox* /*viewport*/) {}
  virtual void SetViewport(const CBox*) {}
  // An indexed triangle list of screen-space vertices with 16-bit indices.
  virtual void DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                              uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                              uint32_t reserved) = 0;
  virtual void DrawLines(const CTLVertex*, uint32_t /*vertexCount*/, const uint16_t*,
                         uint32_t /*lineCount*/) {}
  virtual bool HasHardwareTnL() { return false; }
  virtual bool HasVertexShaders() { return false; }
  // True while the source has no vertex-buffer entry or no shader.
  virtual bool IsSourceUnbuffered(const CRenderableSource*) { return true; }
  virtual void DrawSource(CRenderableInstance*, uint32_t /*part*/) {}
  virtual void DrawSourceTriangles(CRenderableInstance*, const std::vector<uint32_t>& /*triangles*/) {}
  virtual void DrawSourceRange(CRenderableInstance*, uint32_t /*part*/, uint32_t /*first*/,
                               uint32_t /*count*/) {}
  virtual void DrawLine3D(const C3DVector&, const C3DVector&, uint32_t /*colourA*/, uint32_t /*colourB*/) {}
  virtual void SetGamma(float) {}
  virtual void Clear(bool /*depth*/, bool /*target*/, uint32_t /*colour*/) {}
  virtual bool Present() { return false; }
  virtual void EndScene() {}
  virtual void EnableFog(bool) {}
  virtual void SetFogColor(uint32_t) {}
  virtual void Reserved34(bool) {}
  virtual void EnableTextureFiltering(bool) {}
  virtual void EnableCulling(bool) {}
  virtual bool IsCullingEnabled() { return true; }
  virtual void EnableBufferWrites(bool) {}
  virtual void EnableZBuffer(bool, uint32_t /*reserved*/) {}
  virtual void EnableDrawing(bool) {}
  virtual void Reserved41(bool) {}
  virtual void Reserved42(bool) {}
  virtual bool EnableEnvironmentMaps(bool) { return false; }
  virtual void SetWireframe(bool) {}
  virtual void EnableAlphaTest(bool, uint8_t /*reference*/) {}
  virtual void Reserved46(bool) {}
  virtual void ForceSoftwareProcessing(bool) {}
  virtual void Reserved48(uint32_t, uint32_t) {}
  virtual void Reserved49(uint32_t, uint32_t) {}
  virtual uint32_t GetTextureTick() { return 0xFFFFFFFFu; }
  virtual void SetBlendOverride(uint32_t) {}
  virtual void SetZCompareFunction(uint32_t) {}
  virtual uint32_t GetZCompareFunction() { return 4; }
  virtual void CheckDevice() {}
  virtual void ReleaseAllTextures() {}
  virtual void FlushTextures() {}
  virtual bool IsWindowed() { return true; }
  virtual uint32_t GetRendererFlags() { return m_Flags; }
  virtual void Reserved59(uint32_t, uint32_t) {}
  virtual bool Reserved60(uint32_t, uint32_t) { return false; }
  virtual bool PrepareTexture(CTexture*) { return false; }
  virtual void ReleaseTextureSurfaces(CTexture*) {}
  virtual void SaveTexture(CTextureBitmap*, const char* /*fileName*/) {}
  virtual void Reserved64(uint32_t, uint32_t) {}
  virtual void DeleteCustomTextures() {}
  // The first entry number that one of the formats gives, else -1.
  virtual int32_t CreateCustomTextureOfFormats(CTextureBitmap*, const std::vector<uint32_t>& /*formats*/,
                                               uint32_t /*width*/, uint32_t /*height*/, uint32_t /*depth*/,
                                               bool /*renderTarget*/, bool /*mipmapped*/, bool /*dynamic*/,
                                               bool /*cube*/, bool /*managed*/) {
    return 0;
  }
  virtual int32_t CreateCustomTexture(CTextureBitmap*, uint32_t /*format*/, uint32_t /*width*/,
                                      uint32_t /*height*/, uint32_t /*depth*/, bool /*renderTarget*/,
                                      bool /*mipmapped*/, bool /*dynamic*/, bool /*cube*/, bool /*managed*/) {
    return 0;
  }
  virtual uint32_t GetCustomTextureState(int32_t /*entry*/) { return kTextureStateNoDeviceCopy; }
  virtual uint32_t GetTextureState(CTextureBitmap*) { return kTextureStateNoDeviceCopy; }
  virtual void PrepareSources(const std::vector<CRenderableSource*>&) {}
  virtual void UpdateSourceBuffer(CRenderableSource*, uint32_t /*firstPart*/, uint32_t /*lastPart*/) {}
  virtual void UpdateSourceVertices(CRenderableSource*, uint32_t /*part*/, uint32_t /*first*/,
                                    uint32_t /*count*/) {}
  virtual void ReleaseSource(CRenderableSource*) {}

  // Beyond the fixed order: draws and clears of the current target touch
  // only the pixels inside the rectangle (x and y of min and max, in the
  // target's pixels, top-left origin); null lifts the limit, and so does a
  // change of target.
  virtual void SetScissor(const CBox* /*rect*/) {}
  // Whether a blend mode set by SetBlendOverride replaces the textures' own.
  virtual bool HasBlendOverride() const { return false; }

  uint32_t m_Flags = 0;  // answered by GetRendererFlags
  uint32_t m_Reserved0 = 0;
  CSurfaceLock* m_CurrentLock = nullptr;  // set by LockBackBuffer
  uint32_t m_TriangleCount = 0;           // triangles submitted by DrawPrimitives, never reset
  uint32_t m_Reserved1 = 0;
};

// The one renderer (null before it is created and after it is gone).
CRasterizerInterface* GetRasterizer();
void SetRasterizer(CRasterizerInterface* renderer);
