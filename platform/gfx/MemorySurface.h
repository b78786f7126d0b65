#pragma once
// A surface whose texels live in memory: the image surfaces and system-memory
// textures of both back ends, and every surface of the null back end. A back
// end derives from it to move texels to and from its device (OnLock before a
// lock hands out the bits, OnUnlock after a lock that may have written).

#include <cstdint>
#include <vector>

#include "platform/gfx/Device.h"

namespace plat::gfx {

class MemorySurface : public Surface {
 public:
  // desc.size is filled in. A container makes the surface count its
  // references with the container's (texture levels and cube faces).
  explicit MemorySurface(const SurfaceDesc& desc, Object* container = nullptr);

  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t GetRefCount() const override;

  Result GetDesc(SurfaceDesc* desc) override;
  Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  Result UnlockRect() override;

  const SurfaceDesc& Desc() const { return m_Desc; }
  uint8_t* Bits() { return m_Bits.data(); }
  const uint8_t* Bits() const { return m_Bits.data(); }
  uint32_t Pitch() const { return m_Pitch; }
  bool IsLocked() const { return m_Locked; }
  // Rows in memory (rows of blocks for DXT).
  uint32_t Rows() const;
  // Counts every unlock of a lock that was not read-only.
  uint32_t WriteCount() const { return m_WriteCount; }
  // False when the memory could not be had (the creating call then fails).
  bool IsValid() const { return m_Valid; }

 protected:
  ~MemorySurface() override = default;
  virtual void OnLock(const Rect& /*rect*/, uint32_t /*flags*/) {}
  virtual void OnUnlock(const Rect& /*rect*/, bool /*written*/) {}

 private:
  SurfaceDesc m_Desc;
  Object* m_Container;
  std::vector<uint8_t> m_Bits;
  uint32_t m_Pitch = 0;
  bool m_Valid = false;
  bool m_Locked = false;
  uint32_t m_LockFlags = 0;
  Rect m_LockRect;
  uint32_t m_WriteCount = 0;
};

}  // namespace plat::gfx
