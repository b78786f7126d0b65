/*
 * Keeps null-back-end textures and buffers in ordinary memory, so locks hand out real bytes
 * although nothing is drawn. Textures build one surface per mip level, cube textures do so per
 * face, and their lock and description calls check the indices and then forward to that surface.
 * Vertex and index buffers rest on BufferMemory, which allows one lock at a time and remembers its
 * range. Charge ties the device's memory and live-resource counts to an object's lifetime.
 * Creation problems show up as a cleared m_Valid or a false Allocate, not as a Result.
 */
#include "platform/gfx/null/NullResources.h"

#include <new>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx::null {

// The two flags are independent: one adds to the byte total, the other to the count of live
// default-pool resources. With a null record neither is touched.
Charge::Charge(std::shared_ptr<NullShared> shared, uint64_t bytes, bool charged, bool defaultPool)
    : m_Shared(std::move(shared)), m_Bytes(bytes), m_Charged(charged), m_Default(defaultPool) {
  if (!m_Shared) return;
  if (m_Charged) m_Shared->usedBytes += m_Bytes;
  if (m_Default) ++m_Shared->liveDefault;
}

// Takes back exactly what the constructor added, using the stored flags and size. Holding the
// record by shared_ptr keeps this valid when the device is destroyed first.
Charge::~Charge() {
  if (!m_Shared) return;
  if (m_Charged) m_Shared->usedBytes -= m_Bytes;
  if (m_Default) --m_Shared->liveDefault;
}

namespace {
// Leaves d.size unset; Bytes() reads the size from each surface's own description instead.
SurfaceDesc LevelDesc(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool,
                      ResourceType type) {
  SurfaceDesc d;
  d.format = format;
  d.type = type;
  d.usage = usage;
  d.pool = pool;
  d.width = width;
  d.height = height;
  return d;
}
}  // namespace

NullTexture::NullTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                         Pool pool) {
  // Stops at the first invalid surface, which is still pushed, so m_Levels may end with an
  // unusable level when m_Valid is false.
  for (uint32_t i = 0; i < levels && m_Valid; ++i) {
    auto surface = std::make_unique<NullSurface>(
        LevelDesc(MipSize(width, i), MipSize(height, i), usage, format, pool, ResourceType::Surface), this);
    m_Valid = surface->IsValid();
    m_Levels.push_back(std::move(surface));
  }
}

uint64_t NullTexture::Bytes() const {
  uint64_t bytes = 0;
  for (const auto& level : m_Levels) bytes += level->Desc().size;
  return bytes;
}

Result NullTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) {
  if (level >= m_Levels.size()) return kErrInvalidCall;
  return m_Levels[level]->GetDesc(desc);
}

// The caller receives its own reference and must release it.
Result NullTexture::GetSurfaceLevel(uint32_t level, Surface** surface) {
  if (!surface || level >= m_Levels.size()) return kErrInvalidCall;
  *surface = m_Levels[level].get();
  (*surface)->AddRef();
  return kOk;
}

Result NullTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (level >= m_Levels.size()) return kErrInvalidCall;
  return m_Levels[level]->LockRect(locked, rect, flags);
}

Result NullTexture::UnlockRect(uint32_t level) {
  if (level >= m_Levels.size()) return kErrInvalidCall;
  return m_Levels[level]->UnlockRect();
}

NullCubeTexture::NullCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool)
    : m_LevelCount(levels) {
  for (auto& face : m_Faces) {
    // m_Valid is shared by the faces, so one failure leaves every later face empty.
    for (uint32_t i = 0; i < levels && m_Valid; ++i) {
      auto surface = std::make_unique<NullSurface>(
          LevelDesc(MipSize(edge, i), MipSize(edge, i), usage, format, pool, ResourceType::Surface), this);
      m_Valid = surface->IsValid();
      face.push_back(std::move(surface));
    }
  }
}

uint64_t NullCubeTexture::Bytes() const {
  uint64_t bytes = 0;
  for (const auto& face : m_Faces)
    for (const auto& level : face) bytes += level->Desc().size;
  return bytes;
}

NullSurface* NullCubeTexture::Face(CubeFace face, uint32_t level) {
  const uint32_t f = static_cast<uint32_t>(face);
  // Checks the level against this face's own list, since faces can differ in length after a failed
  // construction.
  if (f >= 6 || level >= m_Faces[f].size()) return nullptr;
  return m_Faces[f][level].get();
}

Result NullCubeTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) {
  // All faces are built from the same edge and format, so one face answers for the six.
  NullSurface* s = Face(CubeFace::PositiveX, level);
  return s ? s->GetDesc(desc) : kErrInvalidCall;
}

Result NullCubeTexture::GetCubeMapSurface(CubeFace face, uint32_t level, Surface** surface) {
  NullSurface* s = Face(face, level);
  if (!s || !surface) return kErrInvalidCall;
  s->AddRef();
  *surface = s;
  return kOk;
}

Result NullCubeTexture::LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                                 uint32_t flags) {
  NullSurface* s = Face(face, level);
  return s ? s->LockRect(locked, rect, flags) : kErrInvalidCall;
}

Result NullCubeTexture::UnlockRect(CubeFace face, uint32_t level) {
  NullSurface* s = Face(face, level);
  return s ? s->UnlockRect() : kErrInvalidCall;
}

bool BufferMemory::Allocate(uint32_t length) {
  try {
    m_Bytes.assign(length, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The output pointer is nulled before the other checks, so a refused lock never leaves a stale
// address in it.
Result BufferMemory::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (!data) return kErrInvalidCall;
  *data = nullptr;
  if (m_Locked) {
    GfxLog("gfx: buffer locked twice\n");
    return kErrInvalidCall;
  }
  const uint32_t total = Size();
  // Subtracting avoids the wrap that offset + size could suffer. With 100 bytes, offset 60 accepts
  // size 40 but refuses 41; size 0 at offset 100 is refused because nothing remains.
  if (offset > total || (size != 0 && size > total - offset) ||
      (size == 0 && offset != 0 && offset == total)) {
    GfxLog("gfx: buffer lock of %u bytes at %u outside its %u bytes\n", size, offset, total);
    return kErrInvalidCall;
  }
  if ((flags & kLockDiscard) && (flags & kLockNoOverwrite)) {
    GfxLog("gfx: buffer lock with both discard and no-overwrite\n");
    return kErrInvalidCall;
  }
  // A discard is only counted; the old contents stay in place.
  if (flags & kLockDiscard) ++m_Discards;
  m_LastFlags = flags;
  m_Locked = true;
  m_LockOffset = offset;
  // Size 0 means the rest of the buffer: offset 60 of 100 records 40 bytes.
  m_LockSize = size != 0 ? size : total - offset;
  *data = m_Bytes.data() + offset;
  return kOk;
}

Result BufferMemory::Unlock() {
  if (!m_Locked) return kErrInvalidCall;
  // Offset and size are kept, because NullIndexBuffer::Unlock reads them afterwards.
  m_Locked = false;
  return kOk;
}

Result NullVertexBuffer::GetDesc(VertexBufferDesc* desc) {
  if (!desc) return kErrInvalidCall;
  *desc = m_Desc;
  return kOk;
}

bool NullIndexBuffer::Allocate() {
  if (!m_Memory.Allocate(m_Desc.size)) return false;
  m_Maxima.Reset(m_Desc.size, IndexSize());
  return true;
}

Result NullIndexBuffer::Unlock() {
  const Result r = m_Memory.Unlock();
  // Runs only after a successful unlock, when the caller has finished writing, and covers just the
  // range last locked.
  if (Succeeded(r)) m_Maxima.Update(m_Memory.Data(), m_Memory.LockOffset(), m_Memory.LockSize());
  return r;
}

Result NullIndexBuffer::GetDesc(IndexBufferDesc* desc) {
  if (!desc) return kErrInvalidCall;
  *desc = m_Desc;
  return kOk;
}

}  // namespace plat::gfx::null
