/*
 * Keeps images both in memory and in OpenGL objects and moves pixels across when one side has
 * fallen behind. TransferFor decides whether GL takes a format's bytes directly or gets them
 * converted to RGBA8. GlCore holds what the stores of one context share: the binding shadow, frame
 * buffers, present fence and scratch memory. GlStore holds one surface or texture: locking first
 * brings drawn pixels back from GL, and unlocking sends the locked rectangle. Stores register with
 * the core when built, so that after a lost context they can be made again from memory.
 */
#include "platform/gfx/gl/GlCore.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"
#include "platform/gfx/gl/GlFormats.h"
#include "platform/gfx/gl/GlResources.h"
#include "platform/gfx/image/Dxt.h"

namespace plat::gfx::gl {

// A format of 0 in the result means GL has no matching layout for the bytes in memory: UploadRect
// and ReadBack then convert through RGBA8, except for the compressed formats, which UploadRect
// handles apart.
GlPixelTransfer TransferFor(Format format, bool renderTarget) {
  GlPixelTransfer t;
  auto set = [&](GLenum internal, GLenum f, GLenum type) {
    t.internalFormat = internal;
    t.format = f;
    t.type = type;
  };
  // Render targets return before any swizzle is set, so a format with unused alpha bits depends on
  // UploadRect to write them opaque.
  if (renderTarget) {
    switch (format) {
      case Format::R5G6B5:
        set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        return t;
      case Format::X1R5G5B5:
      // With the REV type the first component, blue, sits in the lowest bits, as in the game's
      // 16-bit texel: 0x801F is alpha 1 and blue 31.
      case Format::A1R5G5B5:
        set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
        return t;
      case Format::A4R4G4B4:
        set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
        return t;
      case Format::A8R8G8B8:
      case Format::X8R8G8B8:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE);
        return t;
      default:
        set(GL_RGBA8, 0, 0);
        return t;
    }
  }
  switch (format) {
    case Format::A8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE);
      break;
    case Format::X8R8G8B8:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE);
      t.swizzle[3] = GL_ONE;
      break;
    case Format::R8G8B8:
      set(GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE);
      break;
    case Format::R5G6B5:
      set(GL_RGBA8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
      break;
    case Format::X1R5G5B5:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
      t.swizzle[3] = GL_ONE;
      break;
    case Format::A1R5G5B5:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
      break;
    case Format::A4R4G4B4:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
      break;
    case Format::X4R4G4B4:
      set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
      t.swizzle[3] = GL_ONE;
      break;
    case Format::R3G3B2:
      set(GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE_3_3_2);
      break;
    case Format::A8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
      // The single stored channel is read as alpha and the colour as black: a byte of 0x80 samples
      // as (0, 0, 0, 0.5).
      t.swizzle[0] = t.swizzle[1] = t.swizzle[2] = GL_ZERO;
      t.swizzle[3] = GL_RED;
      break;
    case Format::DXT1:
      set(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0);
      t.compressed = true;
      break;
    case Format::DXT3:
      set(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0);
      t.compressed = true;
      break;
    default:
      set(GL_RGBA8, 0, 0);
      break;  // converted on the CPU (P8, A8R3G3B2, ...)
  }
  return t;
}

// ---------------------------------------------------------------------------

GlCore::~GlCore() {
  // GL deletes names in whichever context is current, so ours has to be current first.
  m_Context.MakeCurrent();
  if (m_ReadFbo) glDeleteFramebuffers(1, &m_ReadFbo);
  if (m_DrawFbo) glDeleteFramebuffers(1, &m_DrawFbo);
  if (m_PresentedFence) glDeleteSync(m_PresentedFence);
}

// Puts a fence behind the commands issued so far. The previous fence is dropped, so at most one is
// held, and WaitForPresented waits for the latest mark.
void GlCore::MarkPresented() {
  if (m_PresentedFence) glDeleteSync(m_PresentedFence);
  m_PresentedFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// Blocks until the GPU has passed the last mark, then forgets it, so a second call returns at
// once. The flush bit matters: a fence still sitting in the client's command queue might never
// signal.
void GlCore::WaitForPresented() {
  if (!m_PresentedFence) return;
  glClientWaitSync(m_PresentedFence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
  glDeleteSync(m_PresentedFence);
  m_PresentedFence = nullptr;
}

// Skips the GL call when the shadow says the texture is already bound. GL keeps a binding per
// target in each unit, hence one slot for cube maps and one for the rest. On a skip the active
// unit is left as it was, so a caller about to edit the texture cannot rely on `unit` being
// active. Units from kShadowUnits up are bound each time.
void GlCore::BindTexture(uint32_t unit, GLenum target, GLuint name) {
  const int t = target == GL_TEXTURE_CUBE_MAP ? 1 : 0;
  if (unit < kShadowUnits && m_Bound[unit][t] == name) return;
  SelectUnit(unit);
  glBindTexture(target, name);
  ++m_StateCalls;
  if (unit < kShadowUnits) m_Bound[unit][t] = name;
}

void GlCore::SelectUnit(uint32_t unit) {
  if (m_ActiveUnit == unit) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  m_ActiveUnit = unit;
  ++m_StateCalls;
}

// GL unbinds a deleted texture in the current context and may hand its name out again. Without
// clearing the shadow, a new texture with the same name would seem bound already and BindTexture
// would skip it.
void GlCore::DeleteTexture(GLuint name) {
  if (!name) return;
  glDeleteTextures(1, &name);
  for (auto& unit : m_Bound)
    for (GLuint& bound : unit)
      if (bound == name) bound = 0;
}

// The counter also rises in RestoreAfterContextLoss, so a changed value means that a remembered
// buffer name may no longer stand for the same buffer.
void GlCore::DeleteBuffer(GLuint name) {
  if (!name) return;
  glDeleteBuffers(1, &name);
  ++m_BufferDeletions;
}

// ~0u stands for unknown. Zero would not do, since it is a real state (nothing bound) and a later
// bind of 0 would be skipped.
void GlCore::ForgetBindings() {
  for (auto& unit : m_Bound)
    for (GLuint& bound : unit) bound = ~0u;
  m_ActiveUnit = ~0u;
}

// Reads up to 16 pending errors and logs the first. Errors left over from earlier calls are put
// down to `what` too, so drain them beforehand where that matters.
bool GlCore::CheckErrors(const char* what) {
  GLenum first = GL_NO_ERROR;
  for (int i = 0; i < 16; ++i) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = e;
  }
  if (first == GL_NO_ERROR) return true;
  GfxLog("GlDevice: %s failed with GL error 0x%x\n", what, first);
  return false;
}

// The lists hold plain pointers and own nothing. A store enters in its constructor and leaves in
// its destructor, and its shared pointer keeps the core alive until then.
void GlCore::Register(GlStore* store) {
  m_Stores.push_back(store);
}
void GlCore::Unregister(GlStore* store) {
  m_Stores.erase(std::remove(m_Stores.begin(), m_Stores.end(), store), m_Stores.end());
}
void GlCore::Register(GlBufferData* buffer) {
  m_Buffers.push_back(buffer);
}
void GlCore::Unregister(GlBufferData* buffer) {
  m_Buffers.erase(std::remove(m_Buffers.begin(), m_Buffers.end(), buffer), m_Buffers.end());
}

bool GlCore::RestoreAfterContextLoss() {
  // The old context took its objects along; none of its names may be
  // deleted in the new one, where they may name something else.
  m_ReadFbo = m_DrawFbo = 0;
  // Dropped without glDeleteSync for the same reason as the frame buffer names; WaitForPresented
  // then has nothing to wait for.
  m_PresentedFence = nullptr;
  ForgetBindings();
  ++m_BufferDeletions;
  bool ok = true;
  // Restore stands before `&& ok`, so the remaining stores are still restored after one has
  // failed.
  for (GlStore* store : m_Stores) ok = store->Restore() && ok;
  for (GlBufferData* buffer : m_Buffers) ok = buffer->Restore() && ok;
  return ok;
}

// Attaches one image to the shared read frame buffer and leaves that bound; RestoreReadFramebuffer
// undoes it. Since depth and colour images take turns, each branch detaches the other's
// attachment, or a leftover image would remain part of the frame buffer.
void GlCore::BindReadImage(GlStore& store, uint32_t face, uint32_t level) {
  if (!m_ReadFbo) glGenFramebuffers(1, &m_ReadFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFbo);
  if (store.GetKind() == GlStore::Kind::Depth) {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              store.GlName());
    // With no colour attachment there is nothing for the read buffer to name; leaving it on a
    // colour attachment can make the frame buffer incomplete.
    glReadBuffer(GL_NONE);
  } else {
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, store.FaceTarget(face), store.GlName(),
                           static_cast<GLint>(level));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
}

void GlCore::RestoreReadFramebuffer() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// Made on first use and returned unbound. After a context loss the name changes, so ask again
// rather than keep it.
GLuint GlCore::DrawFramebuffer() {
  if (!m_DrawFbo) glGenFramebuffers(1, &m_DrawFbo);
  return m_DrawFbo;
}

// Alignment 1 leaves no gaps between rows: three 16-bit texels take 6 bytes, where GL's default
// alignment of 4 would step by 8. A row length of 0 means the width of the rectangle being read.
void GlCore::PackRows(uint32_t rowLength) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowLength));
}

// The buffer only grows and is shared, so a pointer holds until a larger request moves it. Nothing
// may write through it, or later images without a copy in memory would not start as zeros.
const uint8_t* GlCore::Zeros(size_t bytes) {
  if (m_Zeros.size() < bytes) m_Zeros.resize(bytes, 0);
  return m_Zeros.data();
}

// One shared buffer that keeps old contents: fill it completely before use, and finish with it
// before the next call, which hands out the same memory.
uint8_t* GlCore::UploadScratch(size_t bytes) {
  if (m_UploadScratch.size() < bytes) m_UploadScratch.resize(bytes);
  return m_UploadScratch.data();
}

void GlCore::UnpackRows(uint32_t rowLength) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
}

// ---------------------------------------------------------------------------

GlStore::GlStore(std::shared_ptr<GlCore> core, Kind kind, Format format, uint32_t width, uint32_t height,
                 uint32_t levels, bool renderTarget)
    : m_Core(std::move(core)),
      m_Kind(kind),
      m_Format(format),
      m_Width(width),
      m_Height(height),
      m_Levels(levels ? levels : 1),
      m_RenderTarget(renderTarget || kind == Kind::RenderTarget) {
  // Faces are multiplied by levels, with a level count of 0 already raised to 1. No pixel memory
  // or GL object is made here; Init and the first access see to those.
  m_Images.resize(Faces() * m_Levels);
  m_Core->Register(this);
}

GlStore::~GlStore() {
  // Comes before the early return because stores without a GL object are registered as well.
  m_Core->Unregister(this);
  if (!m_Name) return;
  m_Core->MakeCurrent();
  if (m_Kind == Kind::Depth)
    glDeleteRenderbuffers(1, &m_Name);
  else
    m_Core->DeleteTexture(m_Name);
}

uint32_t GlStore::Width(uint32_t level) const {
  return MipSize(m_Width, level);
}
uint32_t GlStore::Height(uint32_t level) const {
  return MipSize(m_Height, level);
}
// For block-compressed formats this is the distance between rows of 4x4 blocks, not rows of
// texels; Lock and UploadRect step by it that way.
uint32_t GlStore::Pitch(uint32_t level) const {
  return RowPitch(m_Format, Width(level));
}

bool GlStore::HasNoAlpha() const {
  return m_Format == Format::X8R8G8B8 || m_Format == Format::X1R5G5B5 || m_Format == Format::R5G6B5 ||
         m_Format == Format::X4R4G4B4 || m_Format == Format::R8G8B8 || m_Format == Format::R3G3B2;
}

uint64_t GlStore::TotalBytes() const {
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < m_Levels; ++level)
    bytes += ImageBytes(m_Format, Width(level), Height(level));
  return bytes * Faces();
}

// GL numbers the six cube faces consecutively from positive X, so face 2 is positive Y.
GLenum GlStore::FaceTarget(uint32_t face) const {
  return m_Kind == Kind::CubeTexture ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// Refuses a store if any level has a size of zero bytes. Where storage waits for first use, the
// transfer description is still filled in, and MakeStorage creates the GL texture later.
bool GlStore::Init() {
  for (uint32_t face = 0; face < Faces(); ++face) {
    for (uint32_t level = 0; level < m_Levels; ++level) {
      const uint32_t bytes = ImageBytes(m_Format, Width(level), Height(level));
      if (bytes == 0) return false;
    }
  }
  if (StorageOnFirstUse()) {
    m_Transfer = TransferFor(m_Format, m_RenderTarget);
    return true;
  }
  return CreateGlStorage();
}

// On failure the half-made texture is deleted and the name set to 0, which makes Upload, ReadBack
// and Unlock leave GL alone and work on the memory copy.
void GlStore::MakeStorage() {
  m_StorageFailed = !CreateGlStorage();
  if (!m_StorageFailed) return;
  if (m_Name) m_Core->DeleteTexture(m_Name);
  m_Name = 0;
  GfxLog("GlDevice: texture storage %ux%u could not be made\n", m_Width, m_Height);
}

bool GlStore::Restore() {
  // A texture GL never needed stays without storage.
  const bool had = m_Name != 0 || !StorageOnFirstUse();
  // The old name went with its context and is not deleted. Storage is refilled from memory, so
  // pixels that were drawn but not read back before the loss are gone, and the flags describing
  // GL's copy are reset.
  m_Name = 0;
  m_StorageFailed = false;
  for (Image& img : m_Images) img.gpuNewer = img.cleared = img.uniform = false;
  return had ? CreateGlStorage() : true;
}

bool GlStore::KeepsBlocks() const {
  if (!m_Transfer.compressed || !m_Core->Context().HasS3tc()) return false;
  // A software rasterizer decodes a block for every texel it samples,
  // several times the cost of sampling decoded texels. Small textures are
  // the ones drawn magnified over many pixels (particles, sprites): there
  // they are held decoded; large ones stay compressed, as decoding them
  // would cost memory and loading time.
  constexpr uint64_t kMostDecodedTexels = 256 * 256;
  // On a software rasterizer 256x256 (65536 texels) is still decoded, while 512x256 stays
  // compressed. CreateGlStorage and UploadRect both ask here, so the answer must not change during
  // a texture's life.
  return !m_Core->Context().IsSoftwareRasterizer() || uint64_t(m_Width) * m_Height > kMostDecodedTexels;
}

bool GlStore::CreateGlStorage() {
  if (m_Kind == Kind::Image) return true;
  m_Core->MakeCurrent();
  // Clears errors from earlier calls, so that the check at the end speaks for this creation alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  // GL storage is 24-bit depth with stencil whatever the store's format; ReadBack asks GL for 16-
  // or 32-bit values to suit.
  if (m_Kind == Kind::Depth) {
    glGenRenderbuffers(1, &m_Name);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(m_Width),
                          static_cast<GLsizei>(m_Height));
    return GlCore::CheckErrors("depth surface creation");
  }
  m_Transfer = TransferFor(m_Format, m_RenderTarget);
  const GLenum target = GlTarget();
  glGenTextures(1, &m_Name);
  m_Core->BindTextureForEdit(target, m_Name);
  // GL's default highest level is 1000. Unless it is lowered to the levels that exist, a shorter
  // mip chain counts as incomplete and does not sample properly with mipmapping.
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_Levels - 1));
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, m_Transfer.swizzle);
  // Every level gets storage now, so that the texture is complete before
  // the game fills it; the contents follow with each unlock.
  const PaletteEntry* palette = m_Palette.empty() ? nullptr : m_Palette.data();
  const bool s3tc = KeepsBlocks();
  // Formats GL cannot take as they are (or should not keep) arrive decoded
  // into RGBA8.
  const GLenum internal = m_Transfer.compressed && !s3tc ? GL_RGBA8 : m_Transfer.internalFormat;
  for (uint32_t face = 0; face < Faces(); ++face) {
    for (uint32_t level = 0; level < m_Levels; ++level) {
      const GLsizei w = static_cast<GLsizei>(Width(level)), h = static_cast<GLsizei>(Height(level));
      if (s3tc)
        glCompressedTexImage2D(FaceTarget(face), static_cast<GLint>(level), internal, w, h, 0,
                               static_cast<GLsizei>(ImageBytes(m_Format, Width(level), Height(level))),
                               nullptr);
      else
        glTexImage2D(FaceTarget(face), static_cast<GLint>(level), static_cast<GLint>(internal), w, h, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      // Sends the memory copy, or zeros if there is none. This also brings the contents back when
      // Restore makes the storage again.
      UploadRect(face, level, nullptr, palette);
    }
  }
  return GlCore::CheckErrors("texture creation");
}

// Allocates the memory copy, zero-filled, on first access. It does not check whether GL's copy is
// newer; go through Bytes for current pixels.
GlStore::Image& GlStore::Resident(uint32_t face, uint32_t level) {
  Image& img = At(face, level);
  if (img.bytes.empty()) img.bytes.assign(ImageBytes(m_Format, Width(level), Height(level)), 0);
  return img;
}

// Brings the memory copy up to date if GL's is newer, and otherwise does no more than allocate it.
void GlStore::ReadBack(uint32_t face, uint32_t level) {
  Image& img = Resident(face, level);
  if (!img.gpuNewer || !m_Name) return;
  img.gpuNewer = false;
  // A cleared image is a single known colour, so it is filled here without glReadPixels, which
  // would wait for the GPU to finish its drawing.
  if (img.cleared) {
    FillCleared(img, level);
    return;
  }
  m_Core->MakeCurrent();
  m_Core->BindReadImage(*this, face, level);
  const GLsizei w = static_cast<GLsizei>(Width(level)), h = static_cast<GLsizei>(Height(level));
  GlCore::PackRows(0);
  if (m_Kind == Kind::Depth) {
    // 16-bit formats read as 16-bit depths, the others as 32-bit values
    // with the depth in the top bits; 0 is near.
    if (BytesPerPixel(m_Format) == 2) {
      glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, img.bytes.data());
    } else {
      glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, img.bytes.data());
    }
  } else if (m_Transfer.format != 0) {
    glReadPixels(0, 0, w, h, m_Transfer.format, m_Transfer.type, img.bytes.data());
  } else {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EncodeLevel(static_cast<uint32_t>(m_Format), rgba.data(), static_cast<uint32_t>(w),
                static_cast<uint32_t>(h), img.bytes.data(), Pitch(level));
  }
  m_Core->RestoreReadFramebuffer();
}

uint8_t* GlStore::Bytes(uint32_t face, uint32_t level) {
  if (face >= Faces() || level >= m_Levels) return nullptr;
  ReadBack(face, level);
  return Resident(face, level).bytes.data();
}

// Sends the whole image and overwrites whatever GL held, even newer drawing. Without a GL object
// nothing is sent; CreateGlStorage uploads the bytes later.
void GlStore::Upload(uint32_t face, uint32_t level) {
  if (face >= Faces() || level >= m_Levels || !m_Name || m_Kind == Kind::Depth) return;
  m_Core->MakeCurrent();
  m_Core->BindTextureForEdit(GlTarget(), m_Name);
  UploadRect(face, level, nullptr, m_Palette.empty() ? nullptr : m_Palette.data());
  Image& img = At(face, level);
  img.gpuNewer = img.cleared = img.uniform = false;
}

// Expects the context current, the texture bound for editing and a rectangle inside the level;
// null means the whole level. Bytes go out as blocks, decoded from blocks, directly, or converted
// to RGBA8, in that order of choice.
void GlStore::UploadRect(uint32_t face, uint32_t level, const Rect* rect, const PaletteEntry* palette) {
  const Image& img = At(face, level);
  const GLenum target = FaceTarget(face);
  const uint32_t w = Width(level), h = Height(level), pitch = Pitch(level);
  // An image without a copy in memory was never written: zeros.
  const uint8_t* bytes =
      img.bytes.empty() ? m_Core->Zeros(ImageBytes(m_Format, w, h)) : img.bytes.data();
  uint32_t x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (rect) {
    x0 = static_cast<uint32_t>(rect->left);
    y0 = static_cast<uint32_t>(rect->top);
    x1 = static_cast<uint32_t>(rect->right);
    y1 = static_cast<uint32_t>(rect->bottom);
  }
  const GLint lv = static_cast<GLint>(level);
  GlCore::UnpackRows(0);
  if (m_Transfer.compressed) {
    // Whole 4x4 blocks: the lock rectangle starts on a block, and may end
    // inside one only at the edge of the image.
    x1 = std::min(w, (x1 + 3) & ~3u);
    y1 = std::min(h, (y1 + 3) & ~3u);
    const uint32_t blockBytes = m_Format == Format::DXT1 ? 8 : 16;
    // In a level 10 texels wide, a right edge of 9 rounds up to 12 and is cut back to 10, which
    // gives (10 + 3) / 4 = 3 block columns from x 0.
    const uint32_t bx0 = x0 / 4, by0 = y0 / 4, cols = (x1 - x0 + 3) / 4, rows = (y1 - y0 + 3) / 4;
    if (KeepsBlocks()) {
      // GL reads the blocks one after another, so those of a partial rectangle are first gathered
      // without the gaps the pitch leaves.
      const size_t size = static_cast<size_t>(cols) * rows * blockBytes;
      uint8_t* blocks = m_Core->UploadScratch(size);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(blocks + static_cast<size_t>(r) * cols * blockBytes,
                    bytes + static_cast<size_t>(by0 + r) * pitch + bx0 * blockBytes,
                    static_cast<size_t>(cols) * blockBytes);
      glCompressedTexSubImage2D(target, lv, static_cast<GLint>(x0), static_cast<GLint>(y0),
                                static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0),
                                m_Transfer.internalFormat, static_cast<GLsizei>(size), blocks);
      return;
    }
    // Otherwise the blocks are decoded here.
    const uint32_t rw = x1 - x0, rh = y1 - y0;
    uint8_t* rgba = m_Core->UploadScratch(static_cast<size_t>(rw) * rh * 4);
    for (uint32_t by = 0; by < rows; ++by) {
      for (uint32_t bx = 0; bx < cols; ++bx) {
        uint32_t texels[16];
        const uint8_t* block =
            bytes + static_cast<size_t>(by0 + by) * pitch + (bx0 + bx) * blockBytes;
        if (m_Format == Format::DXT1)
          image::DecodeDxt1Block(block, texels);
        else
          image::DecodeDxt3Block(block, texels);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // A block always holds 16 texels, even in a 2x2 level; those beyond the rectangle are
          // dropped, or they would land in the next row or past the buffer.
          if (x >= rw || y >= rh) continue;
          uint8_t* o = rgba + (static_cast<size_t>(y) * rw + x) * 4;
          // Decoded texels are 0xAARRGGBB: 0xFF102030 is written as the bytes 10 20 30 FF.
          o[0] = static_cast<uint8_t>(texels[i] >> 16);
          o[1] = static_cast<uint8_t>(texels[i] >> 8);
          o[2] = static_cast<uint8_t>(texels[i]);
          o[3] = static_cast<uint8_t>(texels[i] >> 24);
        }
      }
    }
    glTexSubImage2D(target, lv, static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(rw),
                    static_cast<GLsizei>(rh), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return;
  }
  const uint32_t bpp = BytesPerPixel(m_Format);
  const uint32_t rw = x1 - x0, rh = y1 - y0;
  const uint8_t* first = bytes + static_cast<size_t>(y0) * pitch + static_cast<size_t>(x0) * bpp;
  if (m_Transfer.format != 0) {
    // R5G6B5 is left out because it has no spare bits to set. Plain textures need none of this, as
    // their swizzle reads alpha as one.
    if (m_RenderTarget && HasNoAlpha() && bpp != 0 && m_Format != Format::R5G6B5) {
      // The unused bits of X8R8G8B8 and X1R5G5B5 become an opaque alpha.
      uint8_t* copy = m_Core->UploadScratch(static_cast<size_t>(rw) * rh * bpp);
      for (uint32_t y = 0; y < rh; ++y) {
        uint8_t* row = copy + static_cast<size_t>(y) * rw * bpp;
        std::memcpy(row, first + static_cast<size_t>(y) * pitch, static_cast<size_t>(rw) * bpp);
        // Texels are little-endian, so alpha lies in the last byte: the 16-bit texel 0x7C00
        // becomes 0xFC00.
        for (uint32_t x = 0; x < rw; ++x) {
          if (bpp == 4)
            row[x * 4 + 3] = 0xFF;
          else
            row[x * 2 + 1] |= 0x80;
        }
      }
      glTexSubImage2D(target, lv, static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(rw),
                      static_cast<GLsizei>(rh), m_Transfer.format, m_Transfer.type, copy);
      return;
    }
    // The rows of the rectangle straight from the copy in memory.
    GlCore::UnpackRows(bpp ? pitch / bpp : 0);
    glTexSubImage2D(target, lv, static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(rw),
                    static_cast<GLsizei>(rh), m_Transfer.format, m_Transfer.type, first);
    GlCore::UnpackRows(0);
    return;
  }
  uint8_t* rgba = m_Core->UploadScratch(static_cast<size_t>(rw) * rh * 4);
  uint8_t pal[256 * 4] = {};
  // Palette entries are laid out as four bytes each, with index 5 at bytes 20 to 23, and alpha is
  // set opaque for all of them.
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      pal[i * 4 + 0] = palette[i].red;
      pal[i * 4 + 1] = palette[i].green;
      pal[i * 4 + 2] = palette[i].blue;
      pal[i * 4 + 3] = 255;
    }
  }
  DecodeLevel(static_cast<uint32_t>(m_Format), first, pitch, rw, rh, palette ? pal : nullptr, rgba);
  glTexSubImage2D(target, lv, static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(rw),
                  static_cast<GLsizei>(rh), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// To be called once GL has drawn into the image. The memory copy is then stale until ReadBack, and
// the shortcuts for plain-coloured images no longer apply.
void GlStore::MarkGpuNewer(uint32_t face, uint32_t level) {
  if (face >= Faces() || level >= m_Levels) return;
  Image& img = At(face, level);
  img.gpuNewer = true;
  img.cleared = img.uniform = false;
}

// For a clear of the whole image, since ReadBack will fill all of it with this colour.
// MarkGpuNewer has to come first because it resets `cleared`; formats and kinds that FillsClears
// rejects stay merely newer and are read from GL.
void GlStore::MarkCleared(uint32_t face, uint32_t level, uint32_t colour) {
  MarkGpuNewer(face, level);
  if (face >= Faces() || level >= m_Levels || !FillsClears()) return;
  Image& img = At(face, level);
  img.cleared = true;
  img.clearColour = colour;
}

bool GlStore::FillsClears() const {
  // Formats GL stores with these channels, so that a clear colour rounds
  // to the texel EncodeTexel makes of it.
  switch (m_Format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
      return m_Kind == Kind::RenderTarget || m_Kind == Kind::Texture;
    default:
      return false;
  }
}

void GlStore::FillCleared(Image& img, uint32_t level) {
  img.cleared = false;
  // The clear colour is 0xAARRGGBB: 0xFF0000FF gives the bytes 00 00 FF FF, an opaque blue.
  const uint32_t c = img.clearColour;
  const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)};
  const uint32_t bpp = BytesPerPixel(m_Format), w = Width(level), h = Height(level), pitch = Pitch(level);
  // Kept from one clear to the next: no allocation while the size stays.
  m_ClearRow.resize(static_cast<size_t>(Width(0)) * bpp);
  for (uint32_t x = 0; x < Width(0); ++x)
    EncodeTexel(static_cast<uint32_t>(m_Format), rgba, &m_ClearRow[size_t(x) * bpp]);
  // The row belongs to the store, not to one image, so its colour is noted for Unlock to check. It
  // is as wide as level 0 and so serves the smaller levels too.
  m_ClearRowColour = c;
  uint8_t* bytes = img.bytes.data();
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(bytes + static_cast<size_t>(y) * pitch, m_ClearRow.data(), static_cast<size_t>(w) * bpp);
  img.uniform = true;
}

// Shrinks `rect` to the smallest rectangle around the texels that differ from the clear row, or
// returns false and leaves it alone if none do. With columns 0 to 8 locked, changes at x 3 and 4
// in row 2 and at x 1 in row 5 give left 1, top 2, right 5, bottom 6.
bool GlStore::ChangedSinceClear(const Image& img, uint32_t level, Rect& rect) const {
  const uint32_t bpp = BytesPerPixel(m_Format), pitch = Pitch(level);
  // All texels of the clear row are alike, so any stretch of a row can be compared with its
  // beginning, whatever its x.
  const uint8_t* texel = m_ClearRow.data();
  const size_t rowBytes = static_cast<size_t>(rect.right - rect.left) * bpp;
  // Left and right start crossed over, an empty span, so the first differing row sets both and
  // later rows can only widen them.
  int32_t top = -1, bottom = 0, left = rect.right, right = rect.left;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* row = img.bytes.data() + static_cast<size_t>(y) * pitch;
    if (std::memcmp(row + static_cast<size_t>(rect.left) * bpp, texel, rowBytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y + 1;
    // Only what would widen the rectangle is searched, texel by texel only
    // where it differs.
    auto same = [&](int32_t x0, int32_t x1) {
      return x1 <= x0 ||
             std::memcmp(row + static_cast<size_t>(x0) * bpp, texel, static_cast<size_t>(x1 - x0) * bpp) == 0;
    };
    if (!same(rect.left, left)) {
      int32_t x = rect.left;
      while (x < left && same(x, x + 1)) ++x;
      left = x;
    }
    if (!same(right, rect.right)) {
      int32_t x = rect.right;
      while (x > right && same(x - 1, x)) --x;
      right = x;
    }
  }
  if (top < 0) return false;
  rect = Rect{left, top, right, bottom};
  return true;
}

bool GlStore::IsLocked(uint32_t face, uint32_t level) const {
  return face < Faces() && level < m_Levels && At(face, level).locked;
}

// Hands out a pointer into the memory copy, one lock per image at a time. The lock state is set
// after all checks have passed, so a refused call leaves the image unlocked.
Result GlStore::Lock(uint32_t face, uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked || face >= Faces() || level >= m_Levels) return kErrInvalidCall;
  Image& img = At(face, level);
  if (img.locked) {
    GfxLog("GlStore: surface is already locked\n");
    return kErrInvalidCall;
  }
  const uint32_t w = Width(level), h = Height(level);
  uint32_t x = 0, y = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > w || static_cast<uint32_t>(rect->bottom) > h) {
      GfxLog("GlStore: lock rectangle outside the surface\n");
      return kErrInvalidCall;
    }
    x = static_cast<uint32_t>(rect->left);
    y = static_cast<uint32_t>(rect->top);
    if (IsCompressedFormat(m_Format) && ((x | y) & 3) != 0) {
      GfxLog("GlStore: block-compressed lock rectangle not on a 4x4 boundary\n");
      return kErrInvalidCall;
    }
  }
  // Drawn pixels are fetched even for a lock meant for writing: Unlock may send the whole
  // rectangle, and texels the caller left alone would otherwise go back to GL stale.
  uint8_t* base = Bytes(face, level);
  const uint32_t pitch = Pitch(level);
  // Compressed offsets count blocks: in DXT1, x 8 and y 4 lie one pitch plus 2 * 8 = 16 bytes in.
  if (IsCompressedFormat(m_Format)) {
    base +=
        static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * (m_Format == Format::DXT1 ? 8 : 16);
  } else {
    base += static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * BytesPerPixel(m_Format);
  }
  img.locked = true;
  img.readOnly = (flags & kLockReadOnly) != 0;
  img.lockRect = rect ? *rect : Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  locked->bits = base;
  locked->pitch = static_cast<int32_t>(pitch);
  return kOk;
}

Result GlStore::Unlock(uint32_t face, uint32_t level) {
  if (face >= Faces() || level >= m_Levels) return kErrInvalidCall;
  Image& img = At(face, level);
  if (!img.locked) return kErrInvalidCall;
  img.locked = false;
  // What the lock changed reaches GL now, so it lands in draw order between
  // what was drawn before the lock and what is drawn after the unlock; only
  // the locked rectangle travels.
  if (img.readOnly || m_Kind == Kind::Depth || !m_Name) return kOk;
  // Over a cleared image GL already holds the clear colour: only the
  // texels that differ from it travel.
  Rect changed = img.lockRect;
  // (Another image of the store may have been filled with another colour
  // since: then the row to compare against is not this image's.)
  const bool uniform = img.uniform && img.clearColour == m_ClearRowColour;
  // Reset before the comparison, as the bytes may now differ from the clear row and a later lock
  // must not be compared against it.
  img.uniform = false;
  if (uniform && !ChangedSinceClear(img, level, changed)) return kOk;
  m_Core->MakeCurrent();
  m_Core->BindTextureForEdit(GlTarget(), m_Name);
  UploadRect(face, level, &changed, m_Palette.empty() ? nullptr : m_Palette.data());
  img.gpuNewer = false;
  if (!GlCore::CheckErrors("texture upload")) return kErrInvalidCall;
  return kOk;
}

// Palette textures are held in GL as decoded colours, so a new palette means decoding each image
// again. An equal stamp is taken as an equal palette: change the stamp whenever entries change, or
// the old colours stay.
void GlStore::EnsurePalette(uint64_t stamp, const PaletteEntry* palette) {
  if (m_Format != Format::P8 || stamp == m_PaletteStamp) return;
  m_PaletteStamp = stamp;
  if (palette)
    m_Palette.assign(palette, palette + kPaletteEntryCount);
  else
    m_Palette.clear();
  // If the texture has no GL storage yet, these uploads do nothing and the palette kept above is
  // used when the storage is made.
  for (uint32_t face = 0; face < Faces(); ++face) {
    for (uint32_t level = 0; level < m_Levels; ++level) Upload(face, level);
  }
}

}  // namespace plat::gfx::gl
