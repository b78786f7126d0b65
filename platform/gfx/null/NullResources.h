/*
 * Memory-backed resources whose size is accounted for through counters shared with the device. A
 * resource receives its Charge by unique_ptr through SetCharge, so the accounting ends when the
 * resource is destroyed. Textures own their levels as NullSurface objects, the cube version with a
 * vector of levels for each of six faces, while both buffer classes keep their bytes in a
 * BufferMemory and forward Lock to it. Setting one up takes two steps: a texture is constructed
 * and then asked IsValid, a buffer is constructed and then told to Allocate.
 */
#pragma once
// The resources of the null back end: surfaces, textures, cube textures and
// buffers in memory, charged against the device's texture memory while they
// live in the default pool.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/IndexBlockMaxima.h"
#include "platform/gfx/MemorySurface.h"

namespace plat::gfx::null {

// What the resources share with their device. Resources keep it alive, so a
// resource that outlives its device stays harmless.
struct NullShared {
  // 64 bits wide, as are the sizes added to it, so the sum does not wrap at 4 GiB the way a 32-bit
  // count would.
  uint64_t usedBytes = 0;
  uint32_t totalBytes = 0;
  uint32_t liveDefault = 0;  // default-pool resources made by Create* calls
};

// Charges a resource's bytes while it lives.
class Charge {
 public:
  Charge() = default;
  Charge(std::shared_ptr<NullShared> shared, uint64_t bytes, bool charged, bool defaultPool);
  ~Charge();
  // A copy would stand for the same bytes a second time, so a charge has one owner and changes
  // hands only through its unique_ptr.
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;

 private:
  // Null in a default-constructed charge, which therefore has no counters to work on.
  std::shared_ptr<NullShared> m_Shared;
  uint64_t m_Bytes = 0;
  bool m_Charged = false;
  bool m_Default = false;
};

class NullSurface final : public MemorySurface {
 public:
  NullSurface(const SurfaceDesc& desc, Object* container) : MemorySurface(desc, container) {}
  ~NullSurface() override = default;  // public: texture levels are owned by their texture
  void SetCharge(std::unique_ptr<Charge> charge) { m_Charge = std::move(charge); }

 private:
  std::unique_ptr<Charge> m_Charge;
};

class NullTexture final : public Texture {
 public:
  NullTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool);
  // A constructor has no return value, so the creator has to ask here before it hands the texture
  // out.
  bool IsValid() const { return m_Valid; }
  uint64_t Bytes() const;
  void SetCharge(std::unique_ptr<Charge> charge) { m_Charge = std::move(charge); }
  // The pointer is borrowed: the texture keeps ownership. An index past the end gives null, so
  // with three levels Level(2) is the last one and Level(3) is null.
  NullSurface* Level(uint32_t level) { return level < m_Levels.size() ? m_Levels[level].get() : nullptr; }

  ResourceType GetType() override { return ResourceType::Texture; }
  uint32_t GetLevelCount() override { return static_cast<uint32_t>(m_Levels.size()); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  Result GetSurfaceLevel(uint32_t level, Surface** surface) override;
  Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect(uint32_t level) override;

 private:
  // Private, so outside code can neither put a texture on the stack nor delete it through this
  // type.
  ~NullTexture() override = default;
  // Members are destroyed in reverse order, so m_Charge ends before the surfaces are freed.
  std::vector<std::unique_ptr<NullSurface>> m_Levels;
  std::unique_ptr<Charge> m_Charge;
  bool m_Valid = true;
};

class NullCubeTexture final : public CubeTexture {
 public:
  NullCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool);
  bool IsValid() const { return m_Valid; }
  uint64_t Bytes() const;
  void SetCharge(std::unique_ptr<Charge> charge) { m_Charge = std::move(charge); }
  NullSurface* Face(CubeFace face, uint32_t level);

  ResourceType GetType() override { return ResourceType::CubeTexture; }
  uint32_t GetLevelCount() override { return m_LevelCount; }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  Result GetCubeMapSurface(CubeFace face, uint32_t level, Surface** surface) override;
  Result LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                  uint32_t flags) override;
  Result UnlockRect(CubeFace face, uint32_t level) override;

 private:
  ~NullCubeTexture() override = default;
  uint32_t m_LevelCount = 0;
  // The unique_ptr keeps each surface at a fixed address even when its vector grows, so pointers
  // given out stay good for as long as the texture lives.
  std::array<std::vector<std::unique_ptr<NullSurface>>, 6> m_Faces;
  std::unique_ptr<Charge> m_Charge;
  bool m_Valid = true;
};

// Bytes of a buffer with lock bookkeeping (shared by vertex and index buffers).
class BufferMemory {
 public:
  bool Allocate(uint32_t length);
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
  Result Unlock();
  // The narrowing loses nothing as long as the vector gets its size from Allocate, whose length is
  // itself 32 bits.
  uint32_t Size() const { return static_cast<uint32_t>(m_Bytes.size()); }
  const uint8_t* Data() const { return m_Bytes.data(); }
  bool IsLocked() const { return m_Locked; }
  uint32_t LastLockFlags() const { return m_LastFlags; }
  uint32_t DiscardCount() const { return m_Discards; }
  // The bytes of the current (or last) lock.
  uint32_t LockOffset() const { return m_LockOffset; }
  uint32_t LockSize() const { return m_LockSize; }

 private:
  std::vector<uint8_t> m_Bytes;
  uint32_t m_LockOffset = 0, m_LockSize = 0;
  bool m_Locked = false;
  uint32_t m_LastFlags = 0;
  uint32_t m_Discards = 0;
};

class NullVertexBuffer final : public VertexBuffer {
 public:
  // Only stores the description. Allocate has to follow before there are bytes to lock, and its
  // false result is how a failure reaches the creator.
  explicit NullVertexBuffer(const VertexBufferDesc& desc) : m_Desc(desc) {}
  bool Allocate() { return m_Memory.Allocate(m_Desc.size); }
  void SetCharge(std::unique_ptr<Charge> charge) { m_Charge = std::move(charge); }
  const BufferMemory& Memory() const { return m_Memory; }

  Result GetDesc(VertexBufferDesc* desc) override;
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override {
    return m_Memory.Lock(offset, size, data, flags);
  }
  Result Unlock() override { return m_Memory.Unlock(); }

 private:
  ~NullVertexBuffer() override = default;
  VertexBufferDesc m_Desc;
  BufferMemory m_Memory;
  std::unique_ptr<Charge> m_Charge;
};

class NullIndexBuffer final : public IndexBuffer {
 public:
  explicit NullIndexBuffer(const IndexBufferDesc& desc) : m_Desc(desc) {}
  bool Allocate();
  void SetCharge(std::unique_ptr<Charge> charge) { m_Charge = std::move(charge); }
  const BufferMemory& Memory() const { return m_Memory; }
  // Any format other than Index32 counts as 16-bit: six indices take 24 bytes with Index32 and 12
  // otherwise.
  uint32_t IndexSize() const { return m_Desc.format == Format::Index32 ? 4 : 2; }
  const IndexBlockMaxima& Maxima() const { return m_Maxima; }

  Result GetDesc(IndexBufferDesc* desc) override;
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override {
    return m_Memory.Lock(offset, size, data, flags);
  }
  Result Unlock() override;

 private:
  ~NullIndexBuffer() override = default;
  IndexBufferDesc m_Desc;
  BufferMemory m_Memory;
  IndexBlockMaxima m_Maxima;
  std::unique_ptr<Charge> m_Charge;
};

}  // namespace plat::gfx::null
