#pragma once
// What every object of the OpenGL back end shares: the context, the frame
// buffer objects used to draw into and read from images, the pixel transfer
// rules of each device format, and the image store that textures and
// surfaces keep their texels in.
//
// Resources hold the core through a shared pointer, so a texture released
// after its device still finds a current context to delete its GL objects.

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/gfx/gl/GlContext.h"

namespace plat::gfx::gl {

// How the texels of a device format travel to and from GL.
struct GlPixelTransfer {
  GLenum internalFormat = 0;  // GL storage
  GLenum format = 0;          // client layout; 0 = converted through RGBA8 on the CPU
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool compressed = false;
};
// Transfer for a texture (sampled) or a render target (drawn into) of a format.
GlPixelTransfer TransferFor(Format format, bool renderTarget);

class GlCore;

// The texels of one texture (all faces and levels) or one standalone
// surface. The CPU copy in the device format is the truth for locks and for
// textures that are only sampled; for images the GPU draws into, the GL copy
// is newer until a lock reads it back.
class GlStore {
 public:
  enum class Kind { Texture, CubeTexture, RenderTarget, Depth, Image };

  GlStore(std::shared_ptr<GlCore> core, Kind kind, Format format, uint32_t width, uint32_t height,
          uint32_t levels, bool renderTarget);
  ~GlStore();
  GlStore(const GlStore&) = delete;
  GlStore& operator=(const GlStore&) = delete;

  // False when GL storage could not be made. Textures get theirs on first
  // use (GlName): one only ever filled and read on the CPU (a system-memory
  // copy, a size probe, a cache slot not yet taken) never costs GL memory
  // or an upload.
  bool Init();

  GlCore& Core() { return *m_Core; }
  Kind GetKind() const { return m_Kind; }
  Format GetFormat() const { return m_Format; }
  uint32_t Width(uint32_t level) const;
  uint32_t Height(uint32_t level) const;
  uint32_t Levels() const { return m_Levels; }
  uint32_t Faces() const { return m_Kind == Kind::CubeTexture ? 6u : 1u; }
  bool IsRenderTarget() const { return m_RenderTarget; }
  // Targets whose format has no alpha: their alpha reads as 1 whatever is
  // drawn or written into them (destination-alpha blending depends on it).
  bool HasNoAlpha() const;
  // The GL object, made (with every image as its copy in memory holds it,
  // zero without one) the first time GL needs it; 0 when it cannot be made.
  GLuint GlName() {
    if (!m_Name && !m_StorageFailed) MakeStorage();
    return m_Name;
  }
  bool HasGlStorage() const { return m_Name != 0; }
  GLenum GlTarget() const { return m_Kind == Kind::CubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
  // GL target of one face for attaching and uploading.
  GLenum FaceTarget(uint32_t face) const;

  Result Lock(uint32_t face, uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
  Result Unlock(uint32_t face, uint32_t level);
  bool IsLocked(uint32_t face, uint32_t level) const;

  // CPU bytes of an image, read back from GL first when the GPU is newer.
  // The copy in memory is made on the first call (zero, as GL's storage
  // starts): an image nobody locks or copies (a render target, a slot of the
  // texture cache not yet used) never has one.
  uint8_t* Bytes(uint32_t face, uint32_t level);
  bool HasCopyInMemory(uint32_t face, uint32_t level) const {
    return face < Faces() && level < m_Levels && !At(face, level).bytes.empty();
  }
  uint32_t Pitch(uint32_t level) const;
  // Bytes of every face and level.
  uint64_t TotalBytes() const;
  // After the CPU bytes changed (copies): send the image to GL.
  void Upload(uint32_t face, uint32_t level);
  // After a draw or clear into the image.
  void MarkGpuNewer(uint32_t face, uint32_t level);
  // After a clear of the whole image to one device colour (A8R8G8B8): the
  // next read fills the copy in memory with that colour instead of reading
  // the picture back, and the unlock after it sends only what the lock
  // changed.
  void MarkCleared(uint32_t face, uint32_t level, uint32_t colour);

  // Paletted textures: (re)expand the texels when the palette changed.
  void EnsurePalette(uint64_t stamp, const PaletteEntry* palette);
  // After the context was made again: new GL storage from the copy in
  // memory (what the GPU drew last is lost with the old context).
  bool Restore();
  // The failure a GL error during the last upload left (kOk when none).
  Result LastUploadResult() const { return m_UploadResult; }

 private:
  struct Image {
    std::vector<uint8_t> bytes;  // empty until Bytes() first asks for them
    bool gpuNewer = false;
    bool locked = false;
    bool readOnly = false;
    Rect lockRect{};  // what the current lock may change
    // Cleared to `clearColour` on the GPU, not yet read.
    bool cleared = false;
    uint32_t clearColour = 0;
    // The copy in memory and GL both hold m_ClearRow's texel everywhere.
    bool uniform = false;
  };
  bool CreateGlStorage();
  void MakeStorage();
  // Textures make their GL storage on first use; the other kinds at once.
  bool StorageOnFirstUse() const { return m_Kind == Kind::Texture || m_Kind == Kind::CubeTexture; }
  // Whether GL holds the blocks of a block-compressed format as they are
  // (otherwise the texels go to GL decoded).
  bool KeepsBlocks() const;
  // Sends one rectangle of an image (the whole image when `rect` is null)
  // into storage that already exists.
  void UploadRect(uint32_t face, uint32_t level, const Rect* rect, const PaletteEntry* palette);
  // The image's copy in memory, made (zero) when it has none.
  Image& Resident(uint32_t face, uint32_t level);
  Image& At(uint32_t face, uint32_t level) { return m_Images[face * m_Levels + level]; }
  const Image& At(uint32_t face, uint32_t level) const { return m_Images[face * m_Levels + level]; }
  void ReadBack(uint32_t face, uint32_t level);
  // Whether a clear of this format can be written into memory texel for
  // texel as GL stores it.
  bool FillsClears() const;
  // The copy in memory set to the image's clear colour.
  void FillCleared(Image& img, uint32_t level);
  // Within `rect`, the smallest rectangle holding every texel that differs
  // from the clear colour; false when none does.
  bool ChangedSinceClear(const Image& img, uint32_t level, Rect& rect) const;

  std::shared_ptr<GlCore> m_Core;
  Kind m_Kind;
  Format m_Format;
  uint32_t m_Width, m_Height, m_Levels;
  bool m_RenderTarget;
  GLuint m_Name = 0;  // texture, or renderbuffer for depth
  bool m_StorageFailed = false;
  GlPixelTransfer m_Transfer;
  std::vector<Image> m_Images;
  uint64_t m_PaletteStamp = ~0ull;
  std::vector<PaletteEntry> m_Palette;
  Result m_UploadResult = kOk;
  // One row of level 0 in the last filled clear colour, to compare rows
  // against.
  std::vector<uint8_t> m_ClearRow;
  uint32_t m_ClearRowColour = 0;
};

class GlBufferData;

// The shared GL side of a device.
class GlCore {
 public:
  // Texture unit for uploads: draws never sample from it, so an upload
  // leaves the textures bound for drawing alone.
  static constexpr uint32_t kEditUnit = 15;
  static constexpr uint32_t kShadowUnits = 16;

  GlCore() = default;
  ~GlCore();
  GlContext& Context() { return m_Context; }
  void MakeCurrent() { m_Context.MakeCurrent(); }

  // Texture bindings as GL has them, so that a binding that is already in
  // place costs no call. Every bind of the back end goes through here.
  void BindTexture(uint32_t unit, GLenum target, GLuint name);
  // Uploads and parameter calls act on the active unit's texture, so the
  // edit unit is made active even when the texture is already bound there
  // (a draw in between leaves another unit active).
  void BindTextureForEdit(GLenum target, GLuint name) {
    SelectUnit(kEditUnit);
    BindTexture(kEditUnit, target, name);
  }
  // A deleted texture is unbound by GL from every unit.
  void DeleteTexture(GLuint name);
  // A deleted buffer may leave vertex inputs that named it: the device
  // compares this count to know when to specify its inputs again.
  void DeleteBuffer(GLuint name);
  uint64_t BufferDeletions() const { return m_BufferDeletions; }
  // After GL state was changed outside the shadow (or the context is new).
  void ForgetBindings();
  // GL state calls the back end made (binds, enables, parameters, uniforms).
  uint64_t StateCalls() const { return m_StateCalls; }
  void CountStateCall() { ++m_StateCalls; }

  // Takes every error GL has queued; false with one log line naming `what`
  // when there was one.
  static bool CheckErrors(const char* what);
  // Buffer updates are checked only when debugging (VN_GL_DEBUG=1): each
  // check waits for the driver to catch up.
  bool CheckBufferUpdates() const { return m_DebugChecks; }
  void SetDebugChecks(bool on) { m_DebugChecks = on; }

  // Objects whose GL side must be made again after the context was lost.
  void Register(GlStore* store);
  void Unregister(GlStore* store);
  void Register(GlBufferData* buffer);
  void Unregister(GlBufferData* buffer);
  // On a new context: forgets every GL name of the old one and makes each
  // registered object again from its copy in memory. False when one failed.
  bool RestoreAfterContextLoss();
  // A fence behind the commands of the frame presented last. A write that
  // promises not to disturb any pending draw (a no-overwrite lock) waits on
  // it once, so that the frames before, which the renderer no longer
  // tracks, have finished reading; within the frame the caller keeps the
  // promise.
  void MarkPresented();
  void WaitForPresented();
  // A frame buffer for reading one image back; bound to GL_READ_FRAMEBUFFER.
  void BindReadImage(GlStore& store, uint32_t face, uint32_t level);
  void RestoreReadFramebuffer();
  GLuint DrawFramebuffer();
  // Helpers for pixel transfers of arbitrary row alignment.
  static void PackRows(uint32_t rowLength);
  static void UnpackRows(uint32_t rowLength);
  // At least `bytes` zero bytes: what an image reads as before anything was
  // written into it, sent from here to GL's new storage. Grows, never
  // shrinks, and is never written.
  const uint8_t* Zeros(size_t bytes);
  // Scratch memory of at least `bytes` for converting an upload, reused by
  // every upload (the pages of a fresh allocation cost a fault each).
  uint8_t* UploadScratch(size_t bytes);
  // Live default-pool resources (Reset refuses while any exist) and the
  // device memory they take from the budget the device reports.
  int m_DefaultPoolObjects = 0;
  uint64_t m_UsedBytes = 0;
  uint64_t m_TotalBytes = 256ull << 20;
  bool CanCharge(uint64_t bytes) const { return m_UsedBytes + bytes <= m_TotalBytes; }
  void Charge(int64_t objects, int64_t bytes) {
    m_DefaultPoolObjects += static_cast<int>(objects);
    m_UsedBytes = static_cast<uint64_t>(static_cast<int64_t>(m_UsedBytes) + bytes);
  }

 private:
  void SelectUnit(uint32_t unit);

  GlContext m_Context;
  GLuint m_Bound[kShadowUnits][2] = {};  // 2D, cube; ~0u = not known
  uint32_t m_ActiveUnit = ~0u;
  uint64_t m_StateCalls = 0;
  uint64_t m_BufferDeletions = 0;
  bool m_DebugChecks = false;
  std::vector<GlStore*> m_Stores;
  std::vector<GlBufferData*> m_Buffers;
  GLuint m_ReadFbo = 0;
  GLsync m_PresentedFence = nullptr;
  GLuint m_DrawFbo = 0;
  std::vector<uint8_t> m_Zeros;
  std::vector<uint8_t> m_UploadScratch;
};

}  // namespace plat::gfx::gl
