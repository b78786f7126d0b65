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
class CMaterial;
class CRasterizerInterface;
class CRenderEnvironment;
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

// Where the renderer finds the reflection maps and the refraction material
// of the environment it draws in. The level's reflection manager lives above
// the renderer; the renderer's host (DeviceHost.h) says how an environment
// reaches it. Without a source, or where it answers null, the environment's
// own answers stand.
using ReflectionCubeSource = plat::gfx::BaseTexture* (*)(CRenderEnvironment* environment, int32_t slot);
using RefractionMaterialSource = CMaterial* (*)(CRenderEnvironment* environment);
ReflectionCubeSource GetReflectionCubeSource();
RefractionMaterialSource GetRefractionMaterialSource();
// The cube map of the environment for a reflection slot; null for none.
plat::gfx::BaseTexture* ReflectionCubeOf(CRenderEnvironment* environment, int32_t slot);
CMaterial* RefractionMaterialOf(CRenderEnvironment* environment);
