#pragma once
// The cube maps of a renderer as the reflection maps use them beside the
// renderer's own operations: a custom cube texture's six faces saved into,
// or loaded from, archive chunks (from the reference's chunk on), saved as
// Targa files for inspection, and its device texture for binding. A fake
// renderer implements it itself; the device renderer's cube maps answer
// through CDeviceCubeMaps.

#include <cstdint>

class CChunkFileRef;
class CD3DRasterizer;
class CRasterizerInterface;
namespace plat::gfx {
class BaseTexture;
}

class CCubeMapStore {
 public:
  virtual ~CCubeMapStore() = default;
  virtual bool SaveCustomTextureToChunk(int32_t entry, const CChunkFileRef& ref) = 0;
  virtual bool LoadCustomTextureFromChunk(int32_t entry, const CChunkFileRef& ref) = 0;
  virtual void SaveCustomTexture(int32_t entry, const char* fileName) = 0;
  // Null without a device texture.
  virtual plat::gfx::BaseTexture* GetCustomDeviceTexture(int32_t entry) = 0;
};

// The device renderer's custom cube textures, through its texture cache.
class CDeviceCubeMaps : public CCubeMapStore {
 public:
  explicit CDeviceCubeMaps(CD3DRasterizer* renderer = nullptr) : m_Renderer(renderer) {}
  void Bind(CD3DRasterizer* renderer) { m_Renderer = renderer; }
  bool SaveCustomTextureToChunk(int32_t entry, const CChunkFileRef& ref) override;
  bool LoadCustomTextureFromChunk(int32_t entry, const CChunkFileRef& ref) override;
  void SaveCustomTexture(int32_t entry, const char* fileName) override;
  plat::gfx::BaseTexture* GetCustomDeviceTexture(int32_t entry) override;

 private:
  CD3DRasterizer* m_Renderer = nullptr;
};

// The store of a renderer: the renderer itself when it is one, the device
// renderer's through the adapter (bound to it), else null.
CCubeMapStore* CubeMapStoreOf(CRasterizerInterface* renderer, CDeviceCubeMaps& adapter);
