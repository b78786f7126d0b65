/*
 * Implements a graphics device that draws nothing: it checks calls, keeps the state they set and
 * counts the draws it accepts. Resources are created in a fixed order: arguments are checked,
 * memory is taken, the budget in NullShared is consulted, and a Charge is attached. Plain state
 * sits in m_State, while bound objects sit in Impl with one reference each. A draw needs an open
 * scene, a vertex shader or format, and buffers that cover what it would read. Reset drops the
 * bindings, then rebuilds the back buffers and the default state. Lost and not-reset conditions
 * can be forced, and recorded calls can be searched.
 */
#include "platform/gfx/null/NullDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"
#include "platform/gfx/VertexFormat.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/null/NullResources.h"

namespace plat::gfx::null {

namespace {

// Turns a pointer into 1 or 0 for the call log, so recorded arguments do not depend on addresses
// and can be compared between runs.
uint32_t Bit(const void* p) {
  return p ? 1u : 0u;
}

// Answers null for a null pointer as well as for a surface of another class, so callers need one
// test to refuse both.
NullSurface* AsNullSurface(Surface* s) {
  return dynamic_cast<NullSurface*>(s);
}

// Replaces the reference a binding slot holds. The new object is referenced before the old one is
// released: binding the object already in the slot would otherwise drop what may be its last
// reference and then store a dead pointer. A null value just empties the slot.
template <typename T>
void Rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// What CreateVertexShader keeps for a handle: the declaration, the elements parsed from it, which
// CheckDrawable tests against the strides, and its own copy of the program text.
struct ShaderRecord {
  std::vector<uint32_t> declaration;
  std::vector<VertexElement> elements;
  std::string program;
};

// The first row is filled by doubling copies of the texel, every further row
// is a copy of the first: a clear runs at memory speed, whatever the texel's
// width (two, three or four bytes).
void FillSurface(NullSurface* surface, const Rect& rect, const uint8_t* texel, uint32_t bytes) {
  // The caller must have clipped the rectangle to the surface, since nothing here compares it with
  // the surface's size; only an empty or inverted rectangle is turned away.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  uint8_t* bits = surface->Bits();
  const uint32_t pitch = surface->Pitch();
  const size_t rowBytes = static_cast<size_t>(rect.right - rect.left) * bytes;
  uint8_t* first = bits + static_cast<size_t>(rect.top) * pitch + static_cast<size_t>(rect.left) * bytes;
  std::memcpy(first, texel, bytes);
  // The filled part serves as the source of the next copy, so source and target never overlap. For
  // five texels of 4 bytes (20 bytes), done starts at 4 and the copies are 4, 8 and finally 4
  // bytes, the last one cut by the min.
  for (size_t done = bytes; done < rowBytes;) {
    const size_t n = std::min(done, rowBytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (int32_t y = rect.top + 1; y < rect.bottom; ++y)
    std::memcpy(bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(rect.left) * bytes, first,
                rowBytes);
}

// Each edge of the result depends only on the same edge of the inputs, so out may point at a or b,
// which Clear uses to narrow its view in place. Returns false when nothing is left; out then holds
// an empty or inverted rectangle. Rectangles that merely touch do not intersect.
bool Intersect(const Rect& a, const Rect& b, Rect* out) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->left < out->right && out->top < out->bottom;
}

}  // namespace

// The objects the device holds on to. Ownership and binding are counted separately: back buffer 0,
// while it is also the render target, carries one reference from backBuffers and another from
// renderTarget.
struct NullDevice::Impl {
  std::vector<NullSurface*> backBuffers;  // one reference each
  // Owned with its own reference, apart from the one that depth holds when this surface is bound;
  // null when the parameters ask for no automatic depth surface.
  NullSurface* autoDepth = nullptr;
  NullSurface* renderTarget = nullptr;  // bound: one reference
  NullSurface* depth = nullptr;
  std::array<BaseTexture*, kMaxTextureStages> textures{};
  std::array<NullVertexBuffer*, kMaxStreams> streams{};
  // Kept in step with streams by SetStreamSource: a bound buffer has a non-zero stride here, which
  // DrawIndexedPrimitive relies on when it divides by it.
  std::array<uint32_t, kMaxStreams> strides{};
  NullIndexBuffer* indices = nullptr;
  uint32_t baseVertexIndex = 0;
  std::map<uint32_t, ShaderRecord> shaders;
  // Goes up with each shader created and is not turned back by a deletion, so a stale handle does
  // not come to name a newer shader.
  uint32_t nextShader = 1;
};

NullDevice::NullDevice(const Caps& caps, const DisplayMode& desktop, const PresentParameters& params,
                       uint32_t behaviorFlags, uint32_t textureMemory)
    : m_Caps(caps),
      m_Desktop(desktop),
      m_Params(params),
      m_Behavior(behaviorFlags),
      m_Shared(std::make_shared<NullShared>()),
      m_Impl(std::make_unique<Impl>()) {
  m_Shared->totalBytes = textureMemory;
  // Builds the identity ramp. Multiplying by 257 spreads 0..255 exactly over 16 bits: 0 stays 0,
  // 128 becomes 32896 and 255 becomes 65535.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 257);
    m_Gamma.red[i] = m_Gamma.green[i] = m_Gamma.blue[i] = v;
  }
  // Comes last because it reads m_Params and fills both m_Impl and m_State. The parameters are
  // taken as passed; the defaults Reset fills in for zero sizes are not applied here.
  CreateOwnSurfaces();
}

// Drops the binding references first and then the device's own. A surface a caller still holds
// through GetBackBuffer lives on until that reference is released too.
NullDevice::~NullDevice() {
  ReleaseBindings();
  for (NullSurface* s : m_Impl->backBuffers) s->Release();
  if (m_Impl->autoDepth) m_Impl->autoDepth->Release();
}

// Used by the constructor and by Reset. It releases the previous back buffers and depth surface,
// makes new ones from m_Params, binds the first back buffer and the depth surface, and puts the
// state back to its defaults. No Charge is attached to these surfaces, unlike those made through
// MakeSurface.
bool NullDevice::CreateOwnSurfaces() {
  for (NullSurface* s : m_Impl->backBuffers) s->Release();
  m_Impl->backBuffers.clear();
  if (m_Impl->autoDepth) m_Impl->autoDepth->Release();
  m_Impl->autoDepth = nullptr;

  SurfaceDesc d;
  d.format = m_Params.backBufferFormat;
  d.type = ResourceType::Surface;
  d.usage = kUsageRenderTarget;
  d.pool = Pool::Default;
  d.width = m_Params.backBufferWidth;
  d.height = m_Params.backBufferHeight;
  // At least one buffer is made even for a count of 0, because element 0 is bound as the render
  // target just below.
  for (uint32_t i = 0; i < std::max(1u, m_Params.backBufferCount); ++i)
    m_Impl->backBuffers.push_back(new NullSurface(d, nullptr));
  if (m_Params.enableAutoDepthStencil) {
    d.format = m_Params.autoDepthStencilFormat;
    d.usage = kUsageDepthStencil;
    m_Impl->autoDepth = new NullSurface(d, nullptr);
  }
  // The slots take references of their own, on top of those from creation. A null autoDepth leaves
  // the device without a depth surface, and Clear then refuses a depth clear.
  Rebind(m_Impl->renderTarget, m_Impl->backBuffers[0]);
  Rebind(m_Impl->depth, m_Impl->autoDepth);
  m_State.SetDefaults(m_Params.enableAutoDepthStencil);
  // The descriptor was changed only in format and usage for the depth surface, so width and height
  // are still those of the back buffer. The viewport comes after SetDefaults so that the defaults
  // cannot replace it.
  Viewport vp;
  vp.width = d.width;
  vp.height = d.height;
  m_State.SetViewport(vp);
  return true;
}

// Empties the slots but leaves backBuffers and autoDepth owned. The render target is null
// afterwards, so a device that goes on being used needs CreateOwnSurfaces next; SetViewport and
// Clear read the target without testing it.
void NullDevice::ReleaseBindings() {
  Rebind<NullSurface>(m_Impl->renderTarget, nullptr);
  Rebind<NullSurface>(m_Impl->depth, nullptr);
  for (auto& t : m_Impl->textures) Rebind<BaseTexture>(t, nullptr);
  for (auto& s : m_Impl->streams) Rebind<NullVertexBuffer>(s, nullptr);
  Rebind<NullIndexBuffer>(m_Impl->indices, nullptr);
}

void NullDevice::Record(const char* name, std::initializer_list<uint32_t> args) {
  // Bounded so that a test driving many frames does not grow without end:
  // the oldest half goes when it is full. Its storage is taken once, so
  // recording allocates nothing per call.
  constexpr size_t kMaxCalls = 1u << 16;
  if (m_Calls.capacity() < kMaxCalls) m_Calls.reserve(kMaxCalls);
  // Trimming comes before the append, so the size stays within the reserved capacity. The append
  // that finds 65536 entries drops the oldest 32768 and leaves 32769.
  if (m_Calls.size() >= kMaxCalls) m_Calls.erase(m_Calls.begin(), m_Calls.begin() + kMaxCalls / 2);
  NullCall& call = m_Calls.emplace_back();
  call.name = name;
  call.args.Assign(args);
}

// Counts what the log still holds. After a long run the oldest entries have been trimmed, so this
// can be lower than the number of calls made.
size_t NullDevice::CountCalls(std::string_view name) const {
  return static_cast<size_t>(
      std::count_if(m_Calls.begin(), m_Calls.end(), [&](const NullCall& c) { return c.name == name; }));
}

// Searches from the newest entry back. The pointer leads into the log itself: trimming in Record
// moves the entries, so use it before more calls are recorded. Null means no entry of that name is
// held.
const NullCall* NullDevice::LastCall(std::string_view name) const {
  for (auto it = m_Calls.rbegin(); it != m_Calls.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

// From this state Reset refuses with kErrDeviceLost and changes nothing. ForceNotReset has to
// follow before a Reset can succeed, which mirrors a device that is first gone and then ready to
// be reset.
void NullDevice::ForceLost() {
  m_Status = Status::Lost;
}
void NullDevice::ForceNotReset() {
  m_Status = Status::NotReset;
}
// Changes only the limit and evicts nothing. The new total may lie below what is in use;
// GetAvailableTextureMem then answers 0, and further default-pool creations fail.
void NullDevice::SetTextureMemory(uint32_t bytes) {
  m_Shared->totalBytes = bytes;
}

uint32_t NullDevice::LiveDefaultPoolResources() const {
  return m_Shared->liveDefault;
}

// The string belongs to the shader record. The map does not move its entries, so the pointer holds
// while other shaders come and go, until this handle is deleted.
const std::string* NullDevice::VertexShaderProgram(uint32_t handle) const {
  auto it = m_Impl->shaders.find(handle);
  return it == m_Impl->shaders.end() ? nullptr : &it->second.program;
}

// ---------------------------------------------------------------------------

Result NullDevice::TestCooperativeLevel() {
  switch (m_Status) {
    case Status::Ok:
      return kOk;
    case Status::Lost:
      return kErrDeviceLost;
    case Status::NotReset:
      return kErrDeviceNotReset;
  }
  // Reached only if m_Status holds a value outside the three cases.
  return kOk;
}

uint32_t NullDevice::GetAvailableTextureMem() {
  const uint64_t used = m_Shared->usedBytes;
  // The comparison guards the unsigned subtraction, which would wrap to a huge amount once
  // SetTextureMemory has put the total below the bytes in use.
  return used >= m_Shared->totalBytes ? 0 : static_cast<uint32_t>(m_Shared->totalBytes - used);
}

Result NullDevice::GetDeviceCaps(Caps* caps) {
  if (!caps) return kErrInvalidCall;
  *caps = m_Caps;
  return kOk;
}

// A windowed device reports the desktop's mode. A full-screen one reports its back buffer as the
// mode, with 60 standing in for a refresh rate of 0.
Result NullDevice::GetDisplayMode(DisplayMode* mode) {
  if (!mode) return kErrInvalidCall;
  if (m_Params.windowed) {
    *mode = m_Desktop;
  } else {
    mode->width = m_Params.backBufferWidth;
    mode->height = m_Params.backBufferHeight;
    mode->format = m_Params.backBufferFormat;
    mode->refreshRate = m_Params.fullScreenRefreshRate ? m_Params.fullScreenRefreshRate : 60;
  }
  return kOk;
}

// Refuses step by step before it changes bindings, surfaces or parameters, so after a failure the
// old setup is still in place. On success the caller's structure receives the values actually
// used.
Result NullDevice::Reset(PresentParameters* params) {
  Log("Reset", {Bit(params)});
  if (!params) return kErrInvalidCall;
  if (m_Status == Status::Lost) return kErrDeviceLost;
  // The simulated failure moves the status to NotReset although it returns kErrDeviceLost, so
  // TestCooperativeLevel then reports that a reset is due and the caller can try again.
  if (m_ResetFails) {
    m_Status = Status::NotReset;
    GfxLog("gfx: device reset failed\n");
    return kErrDeviceLost;
  }
  // This runs before ReleaseBindings, so a default-pool resource that only a binding keeps alive
  // still exists at this point. Callers should unbind such resources as well as release them.
  if (m_Shared->liveDefault != 0) {
    GfxLog("gfx: reset refused: %u default-pool resources still alive\n", m_Shared->liveDefault);
    return kErrInvalidCall;
  }
  // Defaults are filled into a copy, so a refusal further down leaves the caller's structure as it
  // was.
  PresentParameters p = *params;
  // Only a windowed device may leave fields open: a zero width or height keeps the current one,
  // and an unknown format takes the desktop's. With a current size of 800x600, a request for 0x0
  // gives 800x600 again. In full screen the same zeros fail the check below.
  if (p.windowed) {
    if (p.backBufferWidth == 0) p.backBufferWidth = m_Params.backBufferWidth;
    if (p.backBufferHeight == 0) p.backBufferHeight = m_Params.backBufferHeight;
    if (p.backBufferFormat == Format::Unknown) p.backBufferFormat = m_Desktop.format;
  }
  if (p.backBufferCount == 0) p.backBufferCount = 1;
  if (p.backBufferWidth == 0 || p.backBufferHeight == 0 || !IsColorFormat(p.backBufferFormat) ||
      (p.enableAutoDepthStencil && !IsDepthFormat(p.autoDepthStencilFormat))) {
    GfxLog("gfx: reset with unusable parameters\n");
    return kErrInvalidCall;
  }
  *params = p;
  // The old target and depth surface are unbound before their owning references go in
  // CreateOwnSurfaces, and m_Params must be replaced before that call because it reads the new
  // sizes and formats from there.
  ReleaseBindings();
  m_Params = p;
  // Vertex shaders survive a reset, as on the real device.
  CreateOwnSurfaces();
  m_InScene = false;
  m_Status = Status::Ok;
  ++m_ResetCount;
  return kOk;
}

// Answers kErrDeviceLost for the not-reset state too; TestCooperativeLevel tells the two apart.
// Presenting inside a scene is logged but still counts as a present.
Result NullDevice::Present() {
  Log("Present", {});
  if (m_Status != Status::Ok) return kErrDeviceLost;
  if (m_InScene) GfxLog("gfx: present inside a scene\n");
  ++m_PresentCount;
  return kOk;
}

// Hands out a reference the caller must release. A surface held across a Reset stays valid memory,
// but it is no longer one of the device's back buffers.
Result NullDevice::GetBackBuffer(uint32_t index, Surface** surface) {
  if (!surface || index >= m_Impl->backBuffers.size()) return kErrInvalidCall;
  *surface = m_Impl->backBuffers[index];
  (*surface)->AddRef();
  return kOk;
}

void NullDevice::SetGammaRamp(uint32_t flags, const GammaRamp* ramp) {
  Log("SetGammaRamp", {flags});
  if (ramp) m_Gamma = *ramp;
}

void NullDevice::GetGammaRamp(GammaRamp* ramp) {
  if (ramp) *ramp = m_Gamma;
}

// Takes a copy of the pixels, so the caller may change or release the surface afterwards. A
// refused image leaves the previous cursor in place.
Result NullDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) {
  Log("SetCursorProperties", {hotSpotX, hotSpotY, Bit(image)});
  NullSurface* s = AsNullSurface(image);
  if (!s || s->Desc().format != Format::A8R8G8B8 || s->Desc().width != s->Desc().height ||
      hotSpotX >= s->Desc().width || hotSpotY >= s->Desc().height) {
    GfxLog("gfx: cursor image must be a square A8R8G8B8 surface with the hot spot inside\n");
    return kErrInvalidCall;
  }
  if (s->IsLocked()) return kErrInvalidCall;
  const uint32_t size = s->Desc().width;
  m_CursorImage.assign(static_cast<size_t>(size) * size, 0);
  // Copied row by row because the surface's pitch may be wider than its pixels, while
  // m_CursorImage is packed. A8R8G8B8 takes 4 bytes per pixel, hence size * 4.
  for (uint32_t y = 0; y < size; ++y)
    std::memcpy(&m_CursorImage[static_cast<size_t>(y) * size],
                s->Bits() + static_cast<size_t>(y) * s->Pitch(), size * 4);
  m_CursorSize = size;
  m_HotSpotX = hotSpotX;
  m_HotSpotY = hotSpotY;
  return kOk;
}

void NullDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t flags) {
  Log("SetCursorPosition", {static_cast<uint32_t>(x), static_cast<uint32_t>(y), flags});
  m_CursorX = x;
  m_CursorY = y;
}

// Returns the visibility before the call, so a caller can put it back later.
bool NullDevice::ShowCursor(bool show) {
  Log("ShowCursor", {show ? 1u : 0u});
  const bool was = m_CursorVisible;
  m_CursorVisible = show;
  return was;
}

// ---------------------------------------------------------------------------
// Resources

namespace {
// Rejects numbers outside the three known pools, since the charge logic after it tests only for
// Pool::Default.
bool CheckPool(Pool pool) {
  return pool == Pool::Default || pool == Pool::Managed || pool == Pool::SystemMem;
}
}  // namespace

// The output pointer is cleared before the checks, so after a refusal the caller holds null and
// not an old texture. The call is logged before it is judged, so refused attempts appear in the
// log as well.
Result NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, Texture** texture) {
  Log("CreateTexture", {width, height, levels, usage, ToU32(format), static_cast<uint32_t>(pool)});
  if (!texture) return kErrInvalidCall;
  *texture = nullptr;
  if (width == 0 || height == 0 || width > m_Caps.maxTextureWidth || height > m_Caps.maxTextureHeight ||
      !IsColorFormat(format) || !CheckPool(pool)) {
    GfxLog("gfx: CreateTexture %ux%u format %u refused\n", width, height, ToU32(format));
    return kErrInvalidCall;
  }
  // Render targets and dynamic textures are accepted in the default pool only. Compressed and
  // palette formats cannot be render targets.
  if ((usage & (kUsageRenderTarget | kUsageDynamic)) && pool != Pool::Default) return kErrInvalidCall;
  if ((usage & kUsageRenderTarget) && (IsCompressedFormat(format) || format == Format::P8))
    return kErrInvalidCall;
  const uint32_t full = FullMipLevels(width, height);
  // Zero asks for the full chain down to the smallest level, and a larger count than the chain has
  // is cut to it, not refused.
  if (levels == 0 || levels > full) levels = full;
  auto* t = new NullTexture(width, height, levels, usage, format, pool);
  if (!t->IsValid()) {
    t->Release();
    return kErrOutOfMemory;
  }
  const bool charged = pool == Pool::Default;
  // The texture is built first because its byte count over all levels comes from the object. Only
  // the default pool is held against the budget; managed and system-memory textures pass even when
  // it is used up.
  if (charged && m_Shared->usedBytes + t->Bytes() > m_Shared->totalBytes) {
    t->Release();
    return kErrOutOfVideoMemory;
  }
  // The Charge takes the shared_ptr itself, so the counters stay alive for a texture that outlives
  // the device.
  t->SetCharge(std::make_unique<Charge>(m_Shared, t->Bytes(), charged, pool == Pool::Default));
  *texture = t;
  return kOk;
}

Result NullDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, Format format,
                                     Pool pool, CubeTexture** texture) {
  Log("CreateCubeTexture", {edgeLength, levels, usage, ToU32(format), static_cast<uint32_t>(pool)});
  if (!texture) return kErrInvalidCall;
  *texture = nullptr;
  // One edge length serves both dimensions and is held against maxTextureWidth alone. Without the
  // cube-map capability every request is refused, whatever its size.
  if (!(m_Caps.textureCaps & kTextureCapsCubeMap) || edgeLength == 0 || edgeLength > m_Caps.maxTextureWidth ||
      !IsColorFormat(format) || !CheckPool(pool)) {
    GfxLog("gfx: CreateCubeTexture %u format %u refused\n", edgeLength, ToU32(format));
    return kErrInvalidCall;
  }
  if ((usage & (kUsageRenderTarget | kUsageDynamic)) && pool != Pool::Default) return kErrInvalidCall;
  if ((usage & kUsageRenderTarget) && (IsCompressedFormat(format) || format == Format::P8))
    return kErrInvalidCall;
  const uint32_t full = FullMipLevels(edgeLength, edgeLength);
  if (levels == 0 || levels > full) levels = full;
  auto* t = new NullCubeTexture(edgeLength, levels, usage, format, pool);
  if (!t->IsValid()) {
    t->Release();
    return kErrOutOfMemory;
  }
  const bool charged = pool == Pool::Default;
  // The budget is tested against Bytes() of the whole cube texture, after it has been built.
  if (charged && m_Shared->usedBytes + t->Bytes() > m_Shared->totalBytes) {
    t->Release();
    return kErrOutOfVideoMemory;
  }
  t->SetCharge(std::make_unique<Charge>(m_Shared, t->Bytes(), charged, pool == Pool::Default));
  *texture = t;
  return kOk;
}

Result NullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      VertexBuffer** buffer) {
  Log("CreateVertexBuffer", {length, usage, fvf, static_cast<uint32_t>(pool)});
  if (!buffer) return kErrInvalidCall;
  *buffer = nullptr;
  FvfLayout layout;
  // A vertex format of 0 is accepted for data that a shader declaration describes. Any other
  // format must be one DescribeFvf understands, and the buffer must hold at least one vertex: with
  // a 32-byte stride, 31 bytes are refused.
  if (length == 0 || !CheckPool(pool) ||
      (fvf != 0 && (!DescribeFvf(fvf, &layout) || length < layout.stride))) {
    GfxLog("gfx: CreateVertexBuffer of %u bytes with format 0x%X refused\n", length, fvf);
    return kErrInvalidCall;
  }
  VertexBufferDesc d;
  d.usage = usage;
  d.pool = pool;
  d.size = length;
  d.fvf = fvf;
  auto* b = new NullVertexBuffer(d);
  if (!b->Allocate()) {
    b->Release();
    return kErrOutOfMemory;
  }
  const bool charged = pool == Pool::Default;
  if (charged && m_Shared->usedBytes + length > m_Shared->totalBytes) {
    b->Release();
    return kErrOutOfVideoMemory;
  }
  b->SetCharge(std::make_unique<Charge>(m_Shared, length, charged, pool == Pool::Default));
  *buffer = b;
  return kOk;
}

Result NullDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     IndexBuffer** buffer) {
  Log("CreateIndexBuffer", {length, usage, ToU32(format), static_cast<uint32_t>(pool)});
  if (!buffer) return kErrInvalidCall;
  *buffer = nullptr;
  // The length is not tied to the index size here; DrawIndexedPrimitive checks the range it uses
  // against the buffer's size.
  if (length == 0 || !CheckPool(pool) || (format != Format::Index16 && format != Format::Index32))
    return kErrInvalidCall;
  IndexBufferDesc d;
  d.format = format;
  d.usage = usage;
  d.pool = pool;
  d.size = length;
  auto* b = new NullIndexBuffer(d);
  if (!b->Allocate()) {
    b->Release();
    return kErrOutOfMemory;
  }
  const bool charged = pool == Pool::Default;
  if (charged && m_Shared->usedBytes + length > m_Shared->totalBytes) {
    b->Release();
    return kErrOutOfVideoMemory;
  }
  b->SetCharge(std::make_unique<Charge>(m_Shared, length, charged, pool == Pool::Default));
  *buffer = b;
  return kOk;
}

namespace {
// Shared end of the surface creators, which have already checked their arguments and cleared the
// output. The size is read from the finished surface, because the callers leave it unset in the
// descriptor they pass.
Result MakeSurface(const std::shared_ptr<NullShared>& shared, const SurfaceDesc& d, bool charged,
                   bool defaultPool, Surface** surface) {
  auto* s = new NullSurface(d, nullptr);
  if (!s->IsValid()) {
    s->Release();
    return kErrOutOfMemory;
  }
  if (charged && shared->usedBytes + s->Desc().size > shared->totalBytes) {
    s->Release();
    return kErrOutOfVideoMemory;
  }
  s->SetCharge(std::make_unique<Charge>(shared, s->Desc().size, charged, defaultPool));
  *surface = s;
  return kOk;
}
}  // namespace

Result NullDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format, MultiSample multiSample,
                                      bool lockable, Surface** surface) {
  Log("CreateRenderTarget",
      {width, height, ToU32(format), static_cast<uint32_t>(multiSample), lockable ? 1u : 0u});
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  if (width == 0 || height == 0 || !IsColorFormat(format) || IsCompressedFormat(format) ||
      format == Format::P8)
    return kErrInvalidCall;
  SurfaceDesc d;
  d.format = format;
  d.usage = kUsageRenderTarget;
  d.pool = Pool::Default;
  d.width = width;
  d.height = height;
  // Render targets and depth surfaces live in the default pool, so they count against the budget
  // and as default-pool resources.
  return MakeSurface(m_Shared, d, true, true, surface);
}

Result NullDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             MultiSample multiSample, Surface** surface) {
  Log("CreateDepthStencilSurface", {width, height, ToU32(format), static_cast<uint32_t>(multiSample)});
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  if (width == 0 || height == 0 || !IsDepthFormat(format)) return kErrInvalidCall;
  SurfaceDesc d;
  d.format = format;
  d.usage = kUsageDepthStencil;
  d.pool = Pool::Default;
  d.width = width;
  d.height = height;
  return MakeSurface(m_Shared, d, true, true, surface);
}

Result NullDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) {
  Log("CreateImageSurface", {width, height, ToU32(format)});
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  // Compressed and palette formats are allowed here, unlike in CreateRenderTarget, as the surface
  // is not drawn to. It lives in system memory and takes nothing from the budget.
  if (width == 0 || height == 0 || !IsColorFormat(format)) return kErrInvalidCall;
  SurfaceDesc d;
  d.format = format;
  d.pool = Pool::SystemMem;
  d.width = width;
  d.height = height;
  return MakeSurface(m_Shared, d, false, false, surface);
}

// Copies between unlocked surfaces of one colour format, without scaling or conversion. Null rects
// mean the whole source, and count is then ignored; null points put each rectangle at its source
// position in the target.
Result NullDevice::CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                             const Point* points) {
  Log("CopyRects", {Bit(source), count, Bit(dest)});
  NullSurface* src = AsNullSurface(source);
  NullSurface* dst = AsNullSurface(dest);
  if (!src || !dst || src->IsLocked() || dst->IsLocked()) return kErrInvalidCall;
  const SurfaceDesc& sd = src->Desc();
  const SurfaceDesc& dd = dst->Desc();
  if (sd.format != dd.format || IsDepthFormat(sd.format)) {
    GfxLog("gfx: CopyRects between formats %u and %u\n", ToU32(sd.format), ToU32(dd.format));
    return kErrInvalidCall;
  }
  const Rect whole{0, 0, static_cast<int32_t>(sd.width), static_cast<int32_t>(sd.height)};
  const uint32_t n = rects ? count : 1;
  const bool compressed = IsCompressedFormat(sd.format);
  // Compressed formats are addressed in blocks of 4x4 pixels, 8 bytes each for DXT1 and 16 for the
  // others. With unit 1 the same arithmetic serves plain pixels.
  const uint32_t unit = compressed ? 4 : 1;
  const uint32_t unitBytes = compressed ? (sd.format == Format::DXT1 ? 8 : 16) : BytesPerPixel(sd.format);
  // Check everything first so that a bad rectangle changes nothing.
  for (uint32_t i = 0; i < n; ++i) {
    const Rect r = rects ? rects[i] : whole;
    const Point p = points ? points[i] : Point{r.left, r.top};
    // The sums are made in 64 bits because a large target position plus the width could overflow
    // int32_t. Negative corners are refused here, which the unsigned divisions in the copy loop
    // depend on.
    if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
        r.top >= r.bottom || p.x < 0 || p.y < 0 ||
        static_cast<int64_t>(p.x) + (r.right - r.left) > static_cast<int64_t>(dd.width) ||
        static_cast<int64_t>(p.y) + (r.bottom - r.top) > static_cast<int64_t>(dd.height)) {
      GfxLog("gfx: CopyRects rectangle outside a surface\n");
      return kErrInvalidCall;
    }
    // Or-ing the four coordinates tests all of them at once: a low bit set in one of them means a
    // corner inside a block.
    if (compressed && ((r.left | r.top | p.x | p.y) & 3) != 0) return kErrInvalidCall;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Rect r = rects ? rects[i] : whole;
    const Point p = points ? points[i] : Point{r.left, r.top};
    // Rounded up so that a partial block at the edge is copied whole: a compressed rectangle 6
    // pixels wide takes (6 + 3) / 4 = 2 blocks. For plain formats this is simply the width.
    const uint32_t cols = (static_cast<uint32_t>(r.right - r.left) + unit - 1) / unit;
    const uint32_t rows = (static_cast<uint32_t>(r.bottom - r.top) + unit - 1) / unit;
    for (uint32_t y = 0; y < rows; ++y) {
      // In DXT1, a left edge of 8 is block column 2 and so starts 16 bytes into the row. Pitch is
      // counted per row of blocks for compressed formats.
      const uint8_t* from = src->Bits() + static_cast<size_t>(r.top / unit + y) * src->Pitch() +
                            static_cast<size_t>(r.left / unit) * unitBytes;
      uint8_t* to = dst->Bits() + static_cast<size_t>(p.y / unit + y) * dst->Pitch() +
                    static_cast<size_t>(p.x / unit) * unitBytes;
      // Source and target may be the same surface, so a row can overlap its own destination;
      // memcpy would not allow that.
      std::memmove(to, from, static_cast<size_t>(cols) * unitBytes);
    }
  }
  return kOk;
}

// ---------------------------------------------------------------------------
// Targets and frame

Result NullDevice::SetRenderTarget(Surface* color, Surface* depth) {
  // A null colour surface keeps the current target, whereas a null depth surface unbinds the depth
  // buffer. A caller that wants to keep it must pass it again.
  NullSurface* c = color ? AsNullSurface(color) : m_Impl->renderTarget;
  // The target's size tells a texture target from the back buffer.
  Log("SetRenderTarget", {Bit(color), Bit(depth), c != nullptr ? c->Desc().width : 0u,
                          c != nullptr ? c->Desc().height : 0u});
  NullSurface* d = depth ? AsNullSurface(depth) : nullptr;
  // The second half tells a null depth, which is fine, from one that is of another class or not a
  // depth format, which is refused.
  if (!c || !(c->Desc().usage & kUsageRenderTarget) || (depth && (!d || !IsDepthFormat(d->Desc().format)))) {
    GfxLog("gfx: SetRenderTarget with a surface that is not a render target or depth surface\n");
    return kErrInvalidCall;
  }
  if (d && (d->Desc().width < c->Desc().width || d->Desc().height < c->Desc().height)) {
    GfxLog("gfx: depth surface smaller than the render target\n");
    return kErrInvalidCall;
  }
  Rebind(m_Impl->renderTarget, c);
  Rebind(m_Impl->depth, d);
  // The old viewport and scissor may lie outside the new target, so the viewport is set to cover
  // it and the scissor is switched off. Callers set their own after this call, not before.
  Viewport vp;
  vp.width = c->Desc().width;
  vp.height = c->Desc().height;
  m_State.SetViewport(vp);
  m_State.SetScissor(nullptr);
  return kOk;
}

Result NullDevice::GetRenderTarget(Surface** surface) {
  if (!surface || !m_Impl->renderTarget) return kErrInvalidCall;
  *surface = m_Impl->renderTarget;
  (*surface)->AddRef();
  return kOk;
}

// Having no depth surface is reported as kErrNotFound with a null output, apart from the
// kErrInvalidCall for a null argument.
Result NullDevice::GetDepthStencilSurface(Surface** surface) {
  if (!surface) return kErrInvalidCall;
  *surface = m_Impl->depth;
  if (!*surface) return kErrNotFound;
  (*surface)->AddRef();
  return kOk;
}

// Scenes do not nest: a second BeginScene fails and leaves the first one open. CheckDrawable
// refuses draws outside a scene.
Result NullDevice::BeginScene() {
  Log("BeginScene", {});
  if (m_InScene) return kErrInvalidCall;
  m_InScene = true;
  return kOk;
}

Result NullDevice::EndScene() {
  Log("EndScene", {});
  if (!m_InScene) return kErrInvalidCall;
  m_InScene = false;
  return kOk;
}

// Fills the target, the depth surface or both within the viewport, narrowed by the scissor and
// then by each rectangle. A depth clear without a depth surface fails before anything is written,
// even if the target was to be cleared too.
Result NullDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) {
  Log("Clear", {count, flags, color, FloatBits(z), stencil});
  if ((flags & kClearZBuffer) && !m_Impl->depth) return kErrInvalidCall;
  const Viewport& vp = m_State.GetViewport();
  Rect view{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
            static_cast<int32_t>(vp.y + vp.height)};
  // An area clipped away completely counts as success with nothing to do.
  if (m_State.HasScissor() && !Intersect(view, m_State.GetScissor(), &view)) return kOk;
  // Null rects clear the whole view once, but a non-null list with a count of 0 clears nothing.
  const uint32_t n = rects ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    Rect area;
    if (!Intersect(view, rects ? rects[i] : view, &area)) continue;
    if (flags & kClearTarget) {
      NullSurface* t = m_Impl->renderTarget;
      const Format f = t->Desc().format;
      Rect r;
      // Formats with no whole bytes per pixel, and P8, are passed over because a colour cannot be
      // written to them as one texel. The clip to the surface is what FillSurface needs to stay in
      // bounds.
      if (BytesPerPixel(f) && f != Format::P8 &&
          Intersect(area, Rect{0, 0, (int32_t)t->Desc().width, (int32_t)t->Desc().height}, &r)) {
        uint8_t texel[4];
        image::WriteTexel(f, texel, color);
        FillSurface(t, r, texel, BytesPerPixel(f));
      }
    }
    if (flags & kClearZBuffer) {
      NullSurface* d = m_Impl->depth;
      const FormatInfo info = GetFormatInfo(d->Desc().format);
      // The clamp keeps the scaled values within the integer types they are cast to.
      const float zc = std::clamp(z, 0.0f, 1.0f);
      Rect r;
      if (Intersect(area, Rect{0, 0, (int32_t)d->Desc().width, (int32_t)d->Desc().height}, &r)) {
        uint8_t texel[4];
        if (info.bitsPerPixel == 16) {
          // Scaled and rounded to the nearest step: 0.5 gives 32768 and 1.0 gives 65535.
          const uint16_t v = static_cast<uint16_t>(static_cast<double>(zc) * 65535.0 + 0.5);
          std::memcpy(texel, &v, 2);
          FillSurface(d, r, texel, 2);
        } else {
          const double zd = static_cast<double>(zc);
          // Double is needed because a float cannot hold 4294967295 and would round it up past
          // uint32_t. The other formats put 24 bits of depth in the upper part and zero in the low
          // byte: 1.0 becomes 0xFFFFFF00.
          const uint32_t v = d->Desc().format == Format::D32
                                 ? static_cast<uint32_t>(zd * 4294967295.0)
                                 : static_cast<uint32_t>(zd * 16777215.0 + 0.5) << 8;
          std::memcpy(texel, &v, 4);
          FillSurface(d, r, texel, 4);
        }
      }
    }
  }
  return kOk;
}

Result NullDevice::SetViewport(const Viewport* viewport) {
  // Null is refused before logging, as the log entry reads the structure's fields.
  if (!viewport) return kErrInvalidCall;
  Log("SetViewport", {viewport->x, viewport->y, viewport->width, viewport->height, FloatBits(viewport->minZ),
                      FloatBits(viewport->maxZ)});
  const SurfaceDesc& d = m_Impl->renderTarget->Desc();
  // The viewport must lie wholly inside the target; it is refused, not clipped. The 64-bit sums
  // keep a huge x or y from wrapping back into range. On a target 640 wide, x 600 with width 40
  // passes and width 41 fails.
  if (viewport->width == 0 || viewport->height == 0 ||
      static_cast<uint64_t>(viewport->x) + viewport->width > d.width ||
      static_cast<uint64_t>(viewport->y) + viewport->height > d.height || viewport->minZ < 0.0f ||
      viewport->maxZ > 1.0f || viewport->minZ > viewport->maxZ) {
    GfxLog("gfx: viewport %u,%u %ux%u outside the %ux%u target\n", viewport->x, viewport->y, viewport->width,
           viewport->height, d.width, d.height);
    return kErrInvalidCall;
  }
  m_State.SetViewport(*viewport);
  return kOk;
}

// Null switches the scissor off and is logged as a single 0, while a rectangle is logged as 1 and
// its four edges. It is not compared with the target here; Clear intersects it with the viewport.
Result NullDevice::SetScissorRect(const Rect* rect) {
  if (rect == nullptr) {
    Log("SetScissorRect", {0});
  } else {
    Log("SetScissorRect", {1, static_cast<uint32_t>(rect->left), static_cast<uint32_t>(rect->top),
                           static_cast<uint32_t>(rect->right), static_cast<uint32_t>(rect->bottom)});
  }
  if (rect != nullptr && (rect->right <= rect->left || rect->bottom <= rect->top)) {
    GfxLog("gfx: empty scissor rectangle\n");
    return kErrInvalidCall;
  }
  m_State.SetScissor(rect);
  return kOk;
}

Result NullDevice::GetViewport(Viewport* viewport) {
  if (!viewport) return kErrInvalidCall;
  *viewport = m_State.GetViewport();
  return kOk;
}

// ---------------------------------------------------------------------------
// State

Result NullDevice::SetTransform(TransformState state, const Matrix* matrix) {
  Log("SetTransform", {static_cast<uint32_t>(state)});
  if (!matrix || !m_State.SetTransform(state, *matrix)) return kErrInvalidCall;
  return kOk;
}

Result NullDevice::GetTransform(TransformState state, Matrix* matrix) {
  return m_State.GetTransform(state, matrix) ? kOk : kErrInvalidCall;
}

Result NullDevice::SetMaterial(const Material* material) {
  Log("SetMaterial", {});
  if (!material) return kErrInvalidCall;
  m_State.SetMaterial(*material);
  return kOk;
}

Result NullDevice::GetMaterial(Material* material) {
  if (!material) return kErrInvalidCall;
  *material = m_State.GetMaterial();
  return kOk;
}

Result NullDevice::SetLight(uint32_t index, const Light* light) {
  Log("SetLight", {index, light ? static_cast<uint32_t>(light->type) : 0u});
  // The type is tested as a range, so a number cast to LightType from outside Point..Directional
  // is refused along with negative ranges.
  if (!light || index >= m_Caps.maxActiveLights || light->type < LightType::Point ||
      light->type > LightType::Directional || light->range < 0.0f)
    return kErrInvalidCall;
  return m_State.SetLight(index, *light) ? kOk : kErrInvalidCall;
}

Result NullDevice::GetLight(uint32_t index, Light* light) {
  return m_State.GetLight(index, light) ? kOk : kErrInvalidCall;
}

Result NullDevice::LightEnable(uint32_t index, bool enable) {
  Log("LightEnable", {index, enable ? 1u : 0u});
  if (index >= m_Caps.maxActiveLights) return kErrInvalidCall;
  return m_State.EnableLight(index, enable) ? kOk : kErrInvalidCall;
}

// A light that was never set is an error, not merely disabled.
Result NullDevice::GetLightEnable(uint32_t index, bool* enable) {
  if (!enable || !m_State.IsLightSet(index)) return kErrInvalidCall;
  *enable = m_State.IsLightEnabled(index);
  return kOk;
}

Result NullDevice::SetRenderState(RenderState state, uint32_t value) {
  Log("SetRenderState", {static_cast<uint32_t>(state), value});
  return m_State.SetRenderState(state, value) ? kOk : kErrInvalidCall;
}

Result NullDevice::GetRenderState(RenderState state, uint32_t* value) {
  return m_State.GetRenderState(state, value) ? kOk : kErrInvalidCall;
}

// The slot holds a reference while the texture is bound, so the caller may release its own. Null
// unbinds the stage; textures of another device class are refused.
Result NullDevice::SetTexture(uint32_t stage, BaseTexture* texture) {
  Log("SetTexture", {stage, Bit(texture)});
  if (stage >= kMaxTextureStages) return kErrInvalidCall;
  if (texture && !dynamic_cast<NullTexture*>(texture) && !dynamic_cast<NullCubeTexture*>(texture))
    return kErrInvalidCall;
  Rebind(m_Impl->textures[stage], texture);
  return kOk;
}

// An empty stage is a success with a null result. Otherwise the caller receives a reference to
// release.
Result NullDevice::GetTexture(uint32_t stage, BaseTexture** texture) {
  if (!texture || stage >= kMaxTextureStages) return kErrInvalidCall;
  *texture = m_Impl->textures[stage];
  if (*texture) (*texture)->AddRef();
  return kOk;
}

Result NullDevice::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
  Log("SetTextureStageState", {stage, static_cast<uint32_t>(type), value});
  return m_State.SetStageState(stage, type, value) ? kOk : kErrInvalidCall;
}

Result NullDevice::GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) {
  return m_State.GetStageState(stage, type, value) ? kOk : kErrInvalidCall;
}

Result NullDevice::SetPaletteEntries(uint32_t number, const PaletteEntry* entries) {
  Log("SetPaletteEntries", {number});
  // Numbers are slots of a table on the device; a bound keeps a stray
  // number from growing it without end.
  if (!entries || number >= 0x10000) return kErrInvalidCall;
  m_State.SetPalette(number, entries);
  return kOk;
}

Result NullDevice::GetPaletteEntries(uint32_t number, PaletteEntry* entries) {
  return m_State.GetPalette(number, entries) ? kOk : kErrInvalidCall;
}

Result NullDevice::SetCurrentTexturePalette(uint32_t number) {
  Log("SetCurrentTexturePalette", {number});
  // Only a palette already stored through SetPaletteEntries can be made current.
  if (!m_State.FindPalette(number)) return kErrInvalidCall;
  m_State.SetCurrentPalette(number);
  return kOk;
}

Result NullDevice::GetCurrentTexturePalette(uint32_t* number) {
  if (!number) return kErrInvalidCall;
  *number = m_State.GetCurrentPalette();
  return kOk;
}

// ---------------------------------------------------------------------------
// Vertex input

Result NullDevice::SetVertexShader(uint32_t value) {
  Log("SetVertexShader", {value});
  if (IsVertexShaderHandle(value) && !m_Impl->shaders.count(value)) {
    GfxLog("gfx: SetVertexShader with an unknown handle %u\n", value);
    return kErrInvalidCall;
  }
  FvfLayout layout;
  if (!IsVertexShaderHandle(value) && value != 0 && !DescribeFvf(value, &layout)) {
    GfxLog("gfx: SetVertexShader with a vertex format 0x%X this layer does not draw\n", value);
    return kErrInvalidCall;
  }
  m_State.SetVertexShader(value);
  return kOk;
}

Result NullDevice::GetVertexShader(uint32_t* value) {
  if (!value) return kErrInvalidCall;
  *value = m_State.GetVertexShader();
  return kOk;
}

Result NullDevice::SetPixelShader(uint32_t handle) {
  Log("SetPixelShader", {handle});
  // Only 0, meaning no pixel shader, is accepted.
  return handle == 0 ? kOk : kErrInvalidCall;
}

// Checks the capability, the declaration and the program text, and stores all of it under a new
// handle. The text is copied and merely searched for its entry point, not compiled. The handle
// reads 0 after a refusal that follows the null checks.
Result NullDevice::CreateVertexShader(const uint32_t* declaration, const char* program, uint32_t* handle,
                                      uint32_t usage) {
  Log("CreateVertexShader", {usage});
  if (!declaration || !program || !handle) return kErrInvalidCall;
  *handle = 0;
  // Software processing does without the hardware's shader version, so that usage flag bypasses
  // the capability test.
  if (!(usage & kUsageSoftwareProcessing) && m_Caps.vertexShaderVersion < VertexShaderVersion(1, 1)) {
    GfxLog("gfx: vertex shaders are not available in hardware\n");
    return kErrInvalidCall;
  }
  ShaderRecord record;
  if (!ParseVertexDeclaration(declaration, &record.elements, &record.declaration)) {
    GfxLog("gfx: vertex shader declaration not understood\n");
    return kErrInvalidCall;
  }
  record.program = program;
  if (record.program.find("VertexMain") == std::string::npos) {
    GfxLog("gfx: vertex program has no VertexMain\n");
    return kErrInvalidCall;
  }
  // The low bit marks a handle as distinct from a vertex format code: the first shader gets 3, the
  // second 5. The number is taken after all checks, so refused shaders use none up.
  const uint32_t h = (m_Impl->nextShader++ << 1) | 1u;
  m_Impl->shaders[h] = std::move(record);
  *handle = h;
  return kOk;
}

Result NullDevice::DeleteVertexShader(uint32_t handle) {
  Log("DeleteVertexShader", {handle});
  if (!m_Impl->shaders.erase(handle)) return kErrInvalidCall;
  // Without this the state would keep a dead handle; with 0 the next draw is refused for having no
  // vertex shader.
  if (m_State.GetVertexShader() == handle) m_State.SetVertexShader(0);
  return kOk;
}

Result NullDevice::SetVertexShaderConstant(uint32_t firstRegister, const void* data, uint32_t registerCount) {
  Log("SetVertexShaderConstant", {firstRegister, registerCount});
  if (!data) return kErrInvalidCall;
  // The first test keeps the subtraction from wrapping, and subtracting avoids an overflowing sum.
  // With 96 registers, a start at 90 leaves room for 6.
  if (firstRegister >= m_Caps.maxVertexShaderConst ||
      registerCount > m_Caps.maxVertexShaderConst - firstRegister)
    return kErrInvalidCall;
  return m_State.SetConstants(firstRegister, static_cast<const float*>(data), registerCount)
             ? kOk
             : kErrInvalidCall;
}

Result NullDevice::GetVertexShaderConstant(uint32_t firstRegister, void* data, uint32_t registerCount) {
  return m_State.GetConstants(firstRegister, static_cast<float*>(data), registerCount) ? kOk
                                                                                       : kErrInvalidCall;
}

Result NullDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
  Log("SetStreamSource", {stream, Bit(buffer), stride});
  if (stream >= kMaxStreams) return kErrInvalidCall;
  auto* b = buffer ? dynamic_cast<NullVertexBuffer*>(buffer) : nullptr;
  // A zero stride with a buffer is refused, since the draw checks multiply and divide by it.
  // Unbinding ignores the passed stride and stores 0.
  if (buffer && (!b || stride == 0 || stride > m_Caps.maxStreamStride)) return kErrInvalidCall;
  Rebind(m_Impl->streams[stream], b);
  m_Impl->strides[stream] = b ? stride : 0;
  return kOk;
}

Result NullDevice::GetStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) {
  if (stream >= kMaxStreams || !buffer || !stride) return kErrInvalidCall;
  *buffer = m_Impl->streams[stream];
  if (*buffer) (*buffer)->AddRef();
  *stride = m_Impl->strides[stream];
  return kOk;
}

// The base is stored even with a null buffer. It is not checked here but at each indexed draw,
// where the vertex buffer is known.
Result NullDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
  Log("SetIndices", {Bit(buffer), baseVertexIndex});
  auto* b = buffer ? dynamic_cast<NullIndexBuffer*>(buffer) : nullptr;
  if (buffer && !b) return kErrInvalidCall;
  Rebind(m_Impl->indices, b);
  m_Impl->baseVertexIndex = baseVertexIndex;
  return kOk;
}

Result NullDevice::GetIndices(IndexBuffer** buffer, uint32_t* baseVertexIndex) {
  if (!buffer || !baseVertexIndex) return kErrInvalidCall;
  *buffer = m_Impl->indices;
  if (*buffer) (*buffer)->AddRef();
  *baseVertexIndex = m_Impl->baseVertexIndex;
  return kOk;
}

// ---------------------------------------------------------------------------
// Drawing: checked as the real device would need it, then counted.

Result NullDevice::CheckDrawable(const char* name, uint32_t stride) {
  if (!m_InScene) {
    GfxLog("gfx: %s outside a scene\n", name);
    return kErrInvalidCall;
  }
  const uint32_t shader = m_State.GetVertexShader();
  if (shader == 0) {
    GfxLog("gfx: %s without a vertex shader or format\n", name);
    return kErrInvalidCall;
  }
  // The stride must fit the vertex format: a mismatch would read vertices
  // from the wrong bytes on a real device.
  if (!IsVertexShaderHandle(shader)) {
    FvfLayout layout;
    // The result needs no test: SetVertexShader has already refused format codes that DescribeFvf
    // cannot describe.
    DescribeFvf(shader, &layout);
    if (stride != layout.stride) {
      GfxLog("gfx: %s with stride %u for vertex format 0x%X of %u bytes\n", name, stride, shader,
             layout.stride);
      return kErrInvalidCall;
    }
  } else {
    // The lookup would add an empty record for an unknown handle and then pass it. It relies on
    // SetVertexShader taking only known handles and DeleteVertexShader clearing the current one.
    for (const VertexElement& e : m_Impl->shaders[shader].elements) {
      const uint32_t s = e.stream == 0 ? stride : m_Impl->strides[e.stream];
      // An element must end within its stream's stride: one of 12 bytes at offset 12 needs a
      // stride of 24 or more, and 20 is refused.
      if (e.offset + VsdTypeSize(e.type) > s) {
        GfxLog("gfx: %s: register v%u lies beyond the stride %u of stream %u\n", name, e.reg, s, e.stream);
        return kErrInvalidCall;
      }
    }
  }
  return kOk;
}

Result NullDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  Log("DrawPrimitive", {static_cast<uint32_t>(type), startVertex, primitiveCount});
  if (const Result r = CheckDrawable("DrawPrimitive", m_Impl->strides[0]); Failed(r)) return r;
  NullVertexBuffer* vb = m_Impl->streams[0];
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  // The range must end inside the buffer: starting at vertex 4 with 6 vertices of 32 bytes needs
  // 320 bytes. The 64-bit sum keeps a huge startVertex from wrapping to a small one. A locked
  // buffer is refused too.
  if (!vb || count == 0 ||
      (static_cast<uint64_t>(startVertex) + count) * m_Impl->strides[0] > vb->Memory().Size() ||
      vb->Memory().IsLocked()) {
    GfxLog("gfx: DrawPrimitive outside its vertex buffer\n");
    return kErrInvalidCall;
  }
  // The counters move only after every check has passed, so refused draws show in the log but not
  // in the totals.
  m_PrimitivesDrawn += primitiveCount;
  ++m_Draws;
  return kOk;
}

Result NullDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) {
  Log("DrawIndexedPrimitive",
      {static_cast<uint32_t>(type), minIndex, vertexCount, startIndex, primitiveCount});
  if (const Result r = CheckDrawable("DrawIndexedPrimitive", m_Impl->strides[0]); Failed(r)) return r;
  NullVertexBuffer* vb = m_Impl->streams[0];
  NullIndexBuffer* ib = m_Impl->indices;
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  if (!vb || !ib || count == 0 || vb->Memory().IsLocked() || ib->Memory().IsLocked()) {
    GfxLog("gfx: DrawIndexedPrimitive without unlocked buffers\n");
    return kErrInvalidCall;
  }
  const uint32_t size = ib->IndexSize();
  // Only the indices this draw reads have to fit: start 6 with 6 indices of 2 bytes needs 24
  // bytes.
  if ((static_cast<uint64_t>(startIndex) + count) * size > ib->Memory().Size()) {
    GfxLog("gfx: DrawIndexedPrimitive outside its index buffer\n");
    return kErrInvalidCall;
  }
  // Every index must address a vertex in the buffer.
  const uint64_t vertices = vb->Memory().Size() / m_Impl->strides[0];
  const uint64_t base = m_Impl->baseVertexIndex;
  uint32_t bad = 0;
  // The base is added to each index, so an index must stay below the vertices left after it: with
  // 100 vertices and a base of 40, the limit is 60. The first test stops that subtraction from
  // wrapping; when it fails, the log shows index 0.
  if (vertices <= base ||
      !ib->Maxima().AllBelow(ib->Memory().Data(), startIndex, count, vertices - base, &bad)) {
    GfxLog("gfx: DrawIndexedPrimitive index %u beyond the %llu vertices\n", bad,
           static_cast<unsigned long long>(vertices));
    return kErrInvalidCall;
  }
  m_PrimitivesDrawn += primitiveCount;
  ++m_Draws;
  return kOk;
}

// The vertex data is not read; a non-null pointer and a matching stride are enough. A refused call
// returns before stream 0 is unbound, so the binding survives it.
Result NullDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) {
  Log("DrawPrimitiveUP", {static_cast<uint32_t>(type), primitiveCount, stride});
  if (const Result r = CheckDrawable("DrawPrimitiveUP", stride); Failed(r)) return r;
  if (!vertices || stride == 0 || primitiveCount == 0) return kErrInvalidCall;
  // As on the real device, drawing from memory leaves stream 0 unbound.
  Rebind<NullVertexBuffer>(m_Impl->streams[0], nullptr);
  m_Impl->strides[0] = 0;
  m_PrimitivesDrawn += primitiveCount;
  ++m_Draws;
  return kOk;
}

// Works without bound buffers. The indices are read and checked against the range the caller
// declares, since the size of the vertex memory is not known.
Result NullDevice::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride) {
  Log("DrawIndexedPrimitiveUP",
      {static_cast<uint32_t>(type), minIndex, vertexCount, primitiveCount, ToU32(indexFormat), stride});
  if (const Result r = CheckDrawable("DrawIndexedPrimitiveUP", stride); Failed(r)) return r;
  if (!indices || !vertices || stride == 0 || primitiveCount == 0 || vertexCount == 0 ||
      (indexFormat != Format::Index16 && indexFormat != Format::Index32))
    return kErrInvalidCall;
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index;
    if (indexFormat == Format::Index16) {
      uint16_t v;
      // Copied byte by byte because the caller's pointer need not be aligned for the index type.
      std::memcpy(&v, static_cast<const uint8_t*>(indices) + static_cast<size_t>(i) * 2, 2);
      index = v;
    } else {
      std::memcpy(&index, static_cast<const uint8_t*>(indices) + static_cast<size_t>(i) * 4, 4);
    }
    // Subtracting after the lower test avoids overflow in minIndex + vertexCount. With a minimum
    // of 10 and 4 vertices, 10 to 13 pass and 14 fails.
    if (index < minIndex || index - minIndex >= vertexCount) {
      GfxLog("gfx: DrawIndexedPrimitiveUP index %u outside %u..%u\n", index, minIndex,
             minIndex + vertexCount - 1);
      return kErrInvalidCall;
    }
  }
  // Drawing from memory leaves stream 0 and the indices unbound.
  Rebind<NullVertexBuffer>(m_Impl->streams[0], nullptr);
  m_Impl->strides[0] = 0;
  Rebind<NullIndexBuffer>(m_Impl->indices, nullptr);
  m_Impl->baseVertexIndex = 0;
  m_PrimitivesDrawn += primitiveCount;
  ++m_Draws;
  return kOk;
}

// Gives access to the calls only this device has, such as ForceLost; null if the device is of
// another class.
NullDevice* AsNullDevice(Device* device) {
  return dynamic_cast<NullDevice*>(device);
}

}  // namespace plat::gfx::null
