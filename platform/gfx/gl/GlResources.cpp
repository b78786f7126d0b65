/*
 * Wraps OpenGL storage as the device's surfaces, textures and buffers, with locking, descriptions
 * and memory accounting. A texture and its surfaces share one GlStore, which carries out their
 * locks, while vertex and index buffers pass theirs to a GlBufferData. Default-pool resources
 * charge the core when built and give the same amount back when destroyed. A texture owns its
 * surfaces, whose reference calls are forwarded to it. Buffers need Init before GL can use them,
 * and each successful Lock must be followed by Unlock, which unmaps the storage or uploads what
 * was written.
 */
#include "platform/gfx/gl/GlResources.h"

#include <cstring>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx::gl {

namespace {
// Width, height and size describe the one level asked for, not the whole mip chain; the caller
// must have checked the level.
void FillDesc(GlStore& store, uint32_t level, uint32_t usage, Pool pool, ResourceType type,
              SurfaceDesc* desc) {
  desc->format = store.GetFormat();
  desc->type = type;
  desc->usage = usage;
  desc->pool = pool;
  desc->width = store.Width(level);
  desc->height = store.Height(level);
  desc->size = ImageBytes(store.GetFormat(), desc->width, desc->height);
  desc->multiSampleType = MultiSample::None;
}
}  // namespace

GlSurface::GlSurface(std::shared_ptr<GlStore> store, uint32_t face, uint32_t level, uint32_t usage, Pool pool,
                     bool countsAsDefault, Object* container)
    : m_Store(std::move(store)),
      m_Face(face),
      m_Level(level),
      m_Usage(usage),
      m_Pool(pool),
      m_CountsAsDefault(countsAsDefault),
      m_Container(container) {
  // The charge covers the whole store, not just this level. Surfaces built by a texture pass false
  // here, as the texture has already charged for the shared store.
  if (m_CountsAsDefault) m_Store->Core().Charge(1, static_cast<int64_t>(m_Store->TotalBytes()));
}

GlSurface::~GlSurface() {
  if (m_CountsAsDefault) m_Store->Core().Charge(-1, -static_cast<int64_t>(m_Store->TotalBytes()));
}

Result GlSurface::GetDesc(SurfaceDesc* desc) {
  if (!desc) return kErrInvalidCall;
  FillDesc(*m_Store, m_Level, m_Usage, m_Pool, ResourceType::Surface, desc);
  return kOk;
}

Result GlSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  // The lock is taken in the shared store, so locking through this surface and through its texture
  // addresses the same face and level.
  return m_Store->Lock(m_Face, m_Level, locked, rect, flags);
}

Result GlSurface::UnlockRect() {
  return m_Store->Unlock(m_Face, m_Level);
}

// ---------------------------------------------------------------------------

GlTexture::GlTexture(std::shared_ptr<GlStore> store, uint32_t usage, Pool pool)
    : m_Store(std::move(store)), m_Usage(usage), m_Pool(pool) {
  if (m_Pool == Pool::Default) m_Store->Core().Charge(1, static_cast<int64_t>(m_Store->TotalBytes()));
  // One surface per level, so the index in m_Surfaces is the level. The surfaces do not charge,
  // and they keep a plain pointer back to this texture, which must outlive them.
  for (uint32_t level = 0; level < m_Store->Levels(); ++level)
    m_Surfaces.push_back(new GlSurface(m_Store, 0, level, m_Usage, m_Pool, false, this));
}
GlTexture::~GlTexture() {
  // Release on these surfaces would be forwarded to this texture, which is already being
  // destroyed, so they are deleted directly.
  for (GlSurface* s : m_Surfaces) s->DestroyOwned();
  if (m_Pool == Pool::Default) m_Store->Core().Charge(-1, -static_cast<int64_t>(m_Store->TotalBytes()));
}

Result GlTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) {
  if (!desc || level >= m_Store->Levels()) return kErrInvalidCall;
  FillDesc(*m_Store, level, m_Usage, m_Pool, ResourceType::Surface, desc);
  return kOk;
}

Result GlTexture::GetSurfaceLevel(uint32_t level, Surface** surface) {
  if (!surface || level >= m_Store->Levels()) return kErrInvalidCall;
  // The caller's reference is counted on the texture: the surface's Release forwards here, so a
  // held surface keeps the whole texture alive.
  AddRef();
  *surface = m_Surfaces[level];
  return kOk;
}

Result GlTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  return m_Store->Lock(0, level, locked, rect, flags);
}

Result GlTexture::UnlockRect(uint32_t level) {
  return m_Store->Unlock(0, level);
}

GlCubeTexture::GlCubeTexture(std::shared_ptr<GlStore> store, uint32_t usage, Pool pool)
    : m_Store(std::move(store)), m_Usage(usage), m_Pool(pool) {
  if (m_Pool == Pool::Default) m_Store->Core().Charge(1, static_cast<int64_t>(m_Store->TotalBytes()));
  // Faces on the outside and levels on the inside give the index face * levels + level. With 3
  // levels, face 2 level 1 is surface 7.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < m_Store->Levels(); ++level)
      m_Surfaces.push_back(new GlSurface(m_Store, face, level, m_Usage, m_Pool, false, this));
}
GlCubeTexture::~GlCubeTexture() {
  for (GlSurface* s : m_Surfaces) s->DestroyOwned();
  if (m_Pool == Pool::Default) m_Store->Core().Charge(-1, -static_cast<int64_t>(m_Store->TotalBytes()));
}

Result GlCubeTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) {
  if (!desc || level >= m_Store->Levels()) return kErrInvalidCall;
  FillDesc(*m_Store, level, m_Usage, m_Pool, ResourceType::Surface, desc);
  return kOk;
}

Result GlCubeTexture::GetCubeMapSurface(CubeFace face, uint32_t level, Surface** surface) {
  // As an unsigned number a negative face becomes large, so the single test against 6 rejects it
  // too.
  const uint32_t f = static_cast<uint32_t>(face);
  if (!surface || f >= 6 || level >= m_Store->Levels()) return kErrInvalidCall;
  AddRef();
  *surface = m_Surfaces[f * m_Store->Levels() + level];
  return kOk;
}

Result GlCubeTexture::LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                               uint32_t flags) {
  return m_Store->Lock(static_cast<uint32_t>(face), level, locked, rect, flags);
}

Result GlCubeTexture::UnlockRect(CubeFace face, uint32_t level) {
  return m_Store->Unlock(static_cast<uint32_t>(face), level);
}

// The returned pointer is borrowed: it stays valid only while something, normally the texture,
// still holds the store.
GlStore* StoreOf(BaseTexture* texture) {
  if (!texture) return nullptr;
  if (auto* t = dynamic_cast<GlTexture*>(texture)) return &t->Store();
  if (auto* c = dynamic_cast<GlCubeTexture*>(texture)) return &c->Store();
  return nullptr;
}

// ---------------------------------------------------------------------------

GlBufferData::GlBufferData(std::shared_ptr<GlCore> core, uint32_t length, bool mapped)
    : m_Core(std::move(core)), m_Length(length), m_Mapped(mapped) {
  // Only an unmapped buffer gets a zeroed copy in memory; for a mapped one Bytes() has nothing to
  // read.
  if (!m_Mapped) m_Bytes.assign(length, 0);
  // The core is given this object's address, so the destructor must unregister it; copying is
  // disabled in the class.
  m_Core->Register(this);
}

GlBufferData::~GlBufferData() {
  m_Core->Unregister(this);
  if (!m_Name) return;
  m_Core->MakeCurrent();
  if (m_Mapped && m_Locked) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
  }
  m_Core->DeleteBuffer(m_Name);
}

bool GlBufferData::Init() {
  m_Core->MakeCurrent();
  // Errors left by earlier GL calls are drained first, so that the check at the end reports only
  // this buffer's creation.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenBuffers(1, &m_Name);
  // The copy-write target is used throughout because binding an index buffer to its own target
  // would change the current vertex array.
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(m_Length), m_Mapped ? nullptr : m_Bytes.data(),
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return m_Name != 0 && GlCore::CheckErrors("buffer creation");
}

bool GlBufferData::Restore() {
  // The old name belonged to the lost context, so it is dropped without being deleted. The lock is
  // dropped too: a later Unlock fails, but bytes already written to the copy in memory are
  // uploaded by Init.
  m_Name = 0;
  m_Locked = false;
  return Init();
}

Result GlBufferData::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (!data) return kErrInvalidCall;
  *data = nullptr;
  if (m_Locked) {
    GfxLog("GlBuffer: buffer is already locked\n");
    return kErrInvalidCall;
  }
  const uint64_t length = m_Length;
  // Size 0 means up to the end: offset 40 in a 100-byte buffer locks 60 bytes. An offset at or
  // past the end leaves 0, which the next test refuses unless the offset is 0 as well.
  if (size == 0) size = offset <= length ? static_cast<uint32_t>(length - offset) : 0;
  // The sum is made in 64 bits, so a large offset plus size cannot wrap round and pass as a small
  // range.
  if (static_cast<uint64_t>(offset) + size > length || (size == 0 && offset != 0)) {
    GfxLog("GlBuffer: lock of %u bytes at %u beyond the buffer's %u bytes\n", size, offset,
           static_cast<unsigned>(length));
    return kErrInvalidCall;
  }
  if ((flags & kLockDiscard) && (flags & kLockNoOverwrite)) {
    GfxLog("GlBuffer: lock with both discard and no-overwrite\n");
    return kErrInvalidCall;
  }
  if (m_Mapped) {
    GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    // Read-only wins over the other flags. Without any of the three, the mapping is readable and
    // writable and GL may wait for pending draws.
    if (flags & kLockReadOnly)
      access = GL_MAP_READ_BIT;
    else if (flags & kLockDiscard)
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    else if (flags & kLockNoOverwrite)
      access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    m_Core->MakeCurrent();
    if (flags & kLockNoOverwrite) m_Core->WaitForPresented();
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
    void* mapped = glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
    // Unbinding does not end the mapping, which belongs to the buffer object and lasts until
    // Unlock.
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (!mapped) {
      GlCore::CheckErrors("buffer map");
      GfxLog("GlBuffer: %u bytes at %u could not be mapped\n", size, offset);
      return kErrInvalidCall;
    }
    *data = static_cast<uint8_t*>(mapped);
  } else {
    *data = m_Bytes.data() + offset;
  }
  // The lock state is recorded only on success, so a failed call leaves the details of the
  // previous lock as they were.
  m_Locked = true;
  m_ReadOnly = (flags & kLockReadOnly) != 0;
  m_LockFlags = flags;
  m_LockOffset = offset;
  m_LockSize = size;
  return kOk;
}

Result GlBufferData::Unlock() {
  if (!m_Locked) return kErrInvalidCall;
  m_Locked = false;
  // Without a GL object there is nothing to upload; the bytes stay in memory for Init to send.
  if (!m_Name) return kOk;
  m_Core->MakeCurrent();
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
  bool ok = true;
  if (m_Mapped) {
    // GL_FALSE: the storage was lost while mapped (a mode switch); what
    // was written is gone.
    ok = glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
    if (!ok) GfxLog("GlBuffer: the mapped bytes were lost\n");
  } else if (!m_ReadOnly && m_LockSize != 0) {
    // A discarding lock lets the driver hand the old storage to the draws
    // still reading it instead of waiting for them.
    if (m_LockFlags & kLockDiscard)
      glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(m_Length), nullptr, GL_DYNAMIC_DRAW);
    // A no-overwrite lock promises that no pending draw reads the range:
    // written unsynchronised, it does not wait for the draws issued so far.
    if (m_LockFlags & kLockNoOverwrite) m_Core->WaitForPresented();
    void* unsynchronised =
        (m_LockFlags & kLockNoOverwrite)
            ? glMapBufferRange(GL_COPY_WRITE_BUFFER, m_LockOffset, m_LockSize,
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT)
            : nullptr;
    // If the unsynchronised mapping is refused, or was not asked for, the range goes through
    // glBufferSubData, which GL orders after the earlier draws.
    if (unsynchronised != nullptr) {
      std::memcpy(unsynchronised, m_Bytes.data() + m_LockOffset, m_LockSize);
      ok = glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
    } else {
      glBufferSubData(GL_COPY_WRITE_BUFFER, m_LockOffset, m_LockSize, m_Bytes.data() + m_LockOffset);
    }
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (m_Core->CheckBufferUpdates() && !GlCore::CheckErrors("buffer update")) ok = false;
  return ok ? kOk : kErrInvalidCall;
}

// The default pool selects a mapped buffer; other pools keep a copy in memory.
GlVertexBuffer::GlVertexBuffer(std::shared_ptr<GlCore> core, uint32_t length, uint32_t usage, uint32_t fvf,
                               Pool pool)
    : m_Core(core), m_Data(core, length, pool == Pool::Default), m_Usage(usage), m_Fvf(fvf), m_Pool(pool) {
  if (m_Pool == Pool::Default) m_Core->Charge(1, m_Data.Length());
}

GlVertexBuffer::~GlVertexBuffer() {
  if (m_Pool == Pool::Default) m_Core->Charge(-1, -static_cast<int64_t>(m_Data.Length()));
}

Result GlVertexBuffer::GetDesc(VertexBufferDesc* desc) {
  if (!desc) return kErrInvalidCall;
  desc->format = Format::VertexData;
  desc->type = ResourceType::VertexBuffer;
  desc->usage = m_Usage;
  desc->pool = m_Pool;
  desc->size = m_Data.Length();
  desc->fvf = m_Fvf;
  return kOk;
}

// Mapping is off for index buffers in every pool, because the maxima are worked out from the copy
// in memory.
GlIndexBuffer::GlIndexBuffer(std::shared_ptr<GlCore> core, uint32_t length, uint32_t usage, Format format,
                             Pool pool)
    : m_Core(core), m_Data(core, length, false), m_Usage(usage), m_Format(format), m_Pool(pool) {
  if (m_Pool == Pool::Default) m_Core->Charge(1, m_Data.Length());
  m_Maxima.Reset(length, IndexSize());
}

Result GlIndexBuffer::Unlock() {
  const Result r = m_Data.Unlock();
  // The range of the last lock outlives Unlock, so it can still be read here. The maxima follow
  // the copy in memory, which has changed even when the upload failed.
  if (m_Data.LockWrote()) m_Maxima.Update(m_Data.Bytes(), m_Data.LockOffset(), m_Data.LockSize());
  return r;
}

GlIndexBuffer::~GlIndexBuffer() {
  if (m_Pool == Pool::Default) m_Core->Charge(-1, -static_cast<int64_t>(m_Data.Length()));
}

Result GlIndexBuffer::GetDesc(IndexBufferDesc* desc) {
  if (!desc) return kErrInvalidCall;
  desc->format = m_Format;
  desc->type = ResourceType::IndexBuffer;
  desc->usage = m_Usage;
  desc->pool = m_Pool;
  desc->size = m_Data.Length();
  return kOk;
}

}  // namespace plat::gfx::gl
