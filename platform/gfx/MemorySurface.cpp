/*
 * Holds a surface's texels in a zero-filled vector and hands out pointers into it under a lock.
 * LockRect checks the request, lets OnLock refresh the bits, then records flags and rectangle;
 * UnlockRect uses that record to tell OnUnlock what was touched and whether it may have been
 * written. One lock may be open at a time. With a container, the reference calls all go to it, so
 * surface and container share one count.
 */
#include "platform/gfx/MemorySurface.h"

#include <new>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx {

MemorySurface::MemorySurface(const SurfaceDesc& desc, Object* container)
    : m_Desc(desc), m_Container(container) {
  m_Pitch = RowPitch(desc.format, desc.width);
  const uint32_t bytes = ImageBytes(desc.format, desc.width, desc.height);
  m_Desc.size = bytes;
  // For an unknown format, an empty size or an overflow m_Valid stays false, and LockRect then
  // refuses.
  if (bytes == 0 || desc.width == 0 || desc.height == 0) return;
  try {
    m_Bits.assign(bytes, 0);
    m_Valid = true;
  } catch (const std::bad_alloc&) {
    GfxLog("gfx: no memory for a %ux%u surface\n", desc.width, desc.height);
  }
}

uint32_t MemorySurface::AddRef() {
  return m_Container ? m_Container->AddRef() : Surface::AddRef();
}

uint32_t MemorySurface::Release() {
  return m_Container ? m_Container->Release() : Surface::Release();
}

uint32_t MemorySurface::GetRefCount() const {
  return m_Container ? m_Container->GetRefCount() : Surface::GetRefCount();
}

uint32_t MemorySurface::Rows() const {
  return RowCount(m_Desc.format, m_Desc.height);
}

Result MemorySurface::GetDesc(SurfaceDesc* desc) {
  if (!desc) return kErrInvalidCall;
  *desc = m_Desc;
  return kOk;
}

Result MemorySurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked || !m_Valid) return kErrInvalidCall;
  if (m_Locked) {
    GfxLog("gfx: surface locked twice\n");
    return kErrInvalidCall;
  }
  Rect r{0, 0, static_cast<int32_t>(m_Desc.width), static_cast<int32_t>(m_Desc.height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom) {
      GfxLog("gfx: lock rectangle outside the surface\n");
      return kErrInvalidCall;
    }
    // The OR tests both edges at once: 8 and 4 pass, 8 and 2 leave a low bit set and fail.
    if (IsCompressedFormat(m_Desc.format) && ((rect->left | rect->top) & 3) != 0) {
      GfxLog("gfx: compressed lock rectangle not on a block boundary\n");
      return kErrInvalidCall;
    }
    r = *rect;
  }
  // Runs after every check, so a refused lock never reaches the derived class.
  OnLock(r, flags);
  size_t offset;
  if (IsCompressedFormat(m_Desc.format)) {
    const uint32_t blockBytes = m_Desc.format == Format::DXT1 ? 8 : 16;
    // Offsets count in blocks: for DXT1, left 8 and top 4 give one pitch plus 16 bytes.
    offset = static_cast<size_t>(r.top / 4) * m_Pitch + static_cast<size_t>(r.left / 4) * blockBytes;
  } else {
    offset = static_cast<size_t>(r.top) * m_Pitch +
             static_cast<size_t>(r.left) * (GetFormatInfo(m_Desc.format).bitsPerPixel / 8);
  }
  locked->bits = m_Bits.data() + offset;
  locked->pitch = static_cast<int32_t>(m_Pitch);
  m_Locked = true;
  m_LockFlags = flags;
  m_LockRect = r;
  return kOk;
}

Result MemorySurface::UnlockRect() {
  if (!m_Locked) return kErrInvalidCall;
  // Cleared before OnUnlock, so IsLocked() is already false inside the hook.
  m_Locked = false;
  const bool written = (m_LockFlags & kLockReadOnly) == 0;
  if (written) ++m_WriteCount;
  OnUnlock(m_LockRect, written);
  return kOk;
}

}  // namespace plat::gfx
