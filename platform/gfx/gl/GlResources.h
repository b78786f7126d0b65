#pragma once
// Textures, surfaces and buffers of the OpenGL back end. Each keeps its data
// in memory in the device's layout (what a lock hands out) and mirrors it
// into a GL object; an image gets that copy only once a lock or a copy first
// asks for its bytes.

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/IndexBlockMaxima.h"
#include "platform/gfx/gl/GlCore.h"

namespace plat::gfx::gl {

class GlSurface final : public Surface {
 public:
  // A container (the texture of a level or face) makes the surface count its
  // references with the container's; the container then owns the surface.
  GlSurface(std::shared_ptr<GlStore> store, uint32_t face, uint32_t level, uint32_t usage, Pool pool,
            bool countsAsDefault, Object* container = nullptr);
  uint32_t AddRef() override { return m_Container ? m_Container->AddRef() : Surface::AddRef(); }
  uint32_t Release() override { return m_Container ? m_Container->Release() : Surface::Release(); }
  uint32_t GetRefCount() const override {
    return m_Container ? m_Container->GetRefCount() : Surface::GetRefCount();
  }
  // The owning container deletes its surfaces with itself.
  void DestroyOwned() { delete this; }
  Result GetDesc(SurfaceDesc* desc) override;
  Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect() override;

  GlStore& Store() { return *m_Store; }
  const std::shared_ptr<GlStore>& StorePtr() const { return m_Store; }
  uint32_t Face() const { return m_Face; }
  uint32_t Level() const { return m_Level; }
  uint32_t Width() const { return m_Store->Width(m_Level); }
  uint32_t Height() const { return m_Store->Height(m_Level); }

 protected:
  ~GlSurface() override;

 private:
  std::shared_ptr<GlStore> m_Store;
  uint32_t m_Face, m_Level, m_Usage;
  Pool m_Pool;
  bool m_CountsAsDefault;
  Object* m_Container;
};

class GlTexture final : public Texture {
 public:
  GlTexture(std::shared_ptr<GlStore> store, uint32_t usage, Pool pool);
  ResourceType GetType() override { return ResourceType::Texture; }
  uint32_t GetLevelCount() override { return m_Store->Levels(); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  Result GetSurfaceLevel(uint32_t level, Surface** surface) override;
  Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect(uint32_t level) override;
  GlStore& Store() { return *m_Store; }

 protected:
  ~GlTexture() override;

 private:
  std::shared_ptr<GlStore> m_Store;
  uint32_t m_Usage;
  Pool m_Pool;
  std::vector<GlSurface*> m_Surfaces;
};

class GlCubeTexture final : public CubeTexture {
 public:
  GlCubeTexture(std::shared_ptr<GlStore> store, uint32_t usage, Pool pool);
  ResourceType GetType() override { return ResourceType::CubeTexture; }
  uint32_t GetLevelCount() override { return m_Store->Levels(); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  Result GetCubeMapSurface(CubeFace face, uint32_t level, Surface** surface) override;
  Result LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                  uint32_t flags) override;
  Result UnlockRect(CubeFace face, uint32_t level) override;
  GlStore& Store() { return *m_Store; }

 protected:
  ~GlCubeTexture() override;

 private:
  std::shared_ptr<GlStore> m_Store;
  uint32_t m_Usage;
  Pool m_Pool;
  std::vector<GlSurface*> m_Surfaces;  // face * levels + level
};

// The store behind a texture of either kind (null for anything else).
GlStore* StoreOf(BaseTexture* texture);

// A vertex or index buffer on the GL side. Index buffers (and vertex
// buffers outside the default pool) keep a copy in memory: draws check
// indices against it, and a lost context is refilled from it; an unlock
// sends the locked bytes (after orphaning the old storage for a discarding
// lock). Default-pool vertex buffers are mapped instead: a discarding lock
// invalidates the storage and a no-overwrite lock maps without waiting for
// draws that still read the buffer.
class GlBufferData {
 public:
  GlBufferData(std::shared_ptr<GlCore> core, uint32_t length, bool mapped);
  ~GlBufferData();
  GlBufferData(const GlBufferData&) = delete;
  GlBufferData& operator=(const GlBufferData&) = delete;
  bool Init();
  // After the context was made again: new storage from the copy in memory.
  bool Restore();
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
  Result Unlock();
  GLuint Name() const { return m_Name; }
  uint32_t Length() const { return m_Length; }
  // The copy in memory (empty for a mapped buffer).
  const uint8_t* Bytes() const { return m_Bytes.data(); }
  bool IsMapped() const { return m_Mapped; }
  bool IsLocked() const { return m_Locked; }
  // The bytes of the current (or last) lock and whether it wrote.
  uint32_t LockOffset() const { return m_LockOffset; }
  uint32_t LockSize() const { return m_LockSize; }
  bool LockWrote() const { return !m_ReadOnly; }

 private:
  std::shared_ptr<GlCore> m_Core;
  std::vector<uint8_t> m_Bytes;
  uint32_t m_Length;
  bool m_Mapped;
  GLuint m_Name = 0;
  bool m_Locked = false;
  bool m_ReadOnly = false;
  uint32_t m_LockFlags = 0;
  uint32_t m_LockOffset = 0, m_LockSize = 0;
};

class GlVertexBuffer final : public VertexBuffer {
 public:
  GlVertexBuffer(std::shared_ptr<GlCore> core, uint32_t length, uint32_t usage, uint32_t fvf, Pool pool);
  bool Init() { return m_Data.Init(); }
  Result GetDesc(VertexBufferDesc* desc) override;
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override {
    return m_Data.Lock(offset, size, data, flags);
  }
  Result Unlock() override { return m_Data.Unlock(); }
  const GlBufferData& Data() const { return m_Data; }

 protected:
  ~GlVertexBuffer() override;

 private:
  std::shared_ptr<GlCore> m_Core;
  GlBufferData m_Data;
  uint32_t m_Usage, m_Fvf;
  Pool m_Pool;
};

class GlIndexBuffer final : public IndexBuffer {
 public:
  GlIndexBuffer(std::shared_ptr<GlCore> core, uint32_t length, uint32_t usage, Format format, Pool pool);
  bool Init() { return m_Data.Init(); }
  Result GetDesc(IndexBufferDesc* desc) override;
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override {
    return m_Data.Lock(offset, size, data, flags);
  }
  Result Unlock() override;
  const GlBufferData& Data() const { return m_Data; }
  Format GetFormat() const { return m_Format; }
  uint32_t IndexSize() const { return m_Format == Format::Index32 ? 4 : 2; }
  const IndexBlockMaxima& Maxima() const { return m_Maxima; }

 protected:
  ~GlIndexBuffer() override;

 private:
  std::shared_ptr<GlCore> m_Core;
  GlBufferData m_Data;
  IndexBlockMaxima m_Maxima;
  uint32_t m_Usage;
  Format m_Format;
  Pool m_Pool;
};

}  // namespace plat::gfx::gl
