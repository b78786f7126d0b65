// The cache's custom textures (render targets, dynamic, managed and cube
// textures with their own device texture), the depth buffers of the render
// targets, and the dumps of device textures to Targa files and archive
// chunks.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "platform/gfx/SurfaceLoader.h"
#include "platform/gfx/image/ImageFiles.h"
#include "render/device/CustomTextureEntry.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/PixelFormat.h"
#include "render/device/Texture.h"

using namespace plat::gfx;

namespace {

// Keeps numbered textures, the number being the entry's index in m_Custom, and moves their pixels
// to and from files. CreateCustom checks the format and records an entry, and AttachCustom then
// ties it to one bitmap. A managed entry gets its device texture at once; any other starts without
// one, and CreateEntryTextures fills such gaps for one pool group at a time. A new device texture
// is marked as having no valid contents until SetCustomContentsValid or a load says otherwise.
// Saving and loading handle level 0 only and pass through an image surface, face by face for a
// cube.
constexpr uint32_t kCubeMipLinearFilterCap = 0x20000;
// Indexed by the same face number that LevelZero casts to CubeFace, so the order here must stay
// that of the enum.
constexpr const char* kFaceSuffixes[6] = {"_0_posX.tga", "_1_negX.tga", "_2_posY.tga",
                                          "_3_negY.tga", "_4_posZ.tga", "_5_negZ.tga"};

// Rounds down: 256 gives 8, 300 also gives 8, and both 0 and 1 give 0.
uint32_t Log2Of(uint32_t value) {
  uint32_t bits = 0;
  while (value > 1) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

// Level 0 of a flat texture or of a cube's face (a new reference), or null.
Surface* LevelZero(BaseTexture* texture, bool cube, uint32_t face) {
  // The casts below are unchecked, so the cube flag must match the real type of the texture;
  // DeviceTextureOf supplies both together.
  if (texture == nullptr) return nullptr;
  Surface* surface = nullptr;
  const Result result =
      cube ? static_cast<CubeTexture*>(texture)->GetCubeMapSurface(static_cast<CubeFace>(face), 0, &surface)
           : static_cast<Texture*>(texture)->GetSurfaceLevel(0, &surface);
  return Succeeded(result) ? surface : nullptr;
}

// An image surface of the surface's size (in the format given, or its own)
// holding a copy of it; null on failure.
Surface* CopyOfSurface(Device* device, Surface* source, Format format) {
  // The copy has the source's width and height, so kFilterNone is enough: texels may change format
  // but are never scaled. The caller owns the returned surface and must release it.
  SurfaceDesc desc;
  if (device == nullptr || Failed(source->GetDesc(&desc))) return nullptr;
  Surface* copy = nullptr;
  if (Failed(device->CreateImageSurface(desc.width, desc.height,
                                        format == Format::Unknown ? desc.format : format, &copy)))
    return nullptr;
  const Result result =
      LoadSurfaceFromSurface(copy, nullptr, nullptr, source, nullptr, nullptr, kFilterNone, 0);
  if (Failed(result)) {
    DebugPrintf("%s", GetD3DErrorText(result));
    copy->Release();
    return nullptr;
  }
  return copy;
}

// Converts to A8R8G8B8 first, whatever the surface's own format, so that each texel is one 32-bit
// word matching the channel masks given to CTexture below.
bool SaveSurfaceAsTarga(Device* device, Surface* surface, const std::string& fileName) {
  Surface* copy = CopyOfSurface(device, surface, Format::A8R8G8B8);
  if (copy == nullptr) return false;
  SurfaceDesc desc;
  copy->GetDesc(&desc);
  LockedRect locked;
  bool saved = false;
  if (Succeeded(copy->LockRect(&locked, nullptr, 0))) {
    std::vector<uint32_t> texels(static_cast<size_t>(desc.width) * desc.height);
    // Rows are copied one at a time because the locked pitch may be larger than width * 4, while
    // the texel array is tightly packed.
    for (uint32_t y = 0; y < desc.height; ++y)
      std::memcpy(&texels[static_cast<size_t>(y) * desc.width],
                  static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  static_cast<size_t>(desc.width) * 4);
    copy->UnlockRect();
    CTexture texture;
    texture.Create(texels.data(), 4, desc.width, desc.height, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0,
                   "debugtexture", true);
    saved = texture.SaveTarga(fileName.c_str(), false);
    if (!saved) DebugPrintf("Error Saving Texture: '%s'\n", fileName.c_str());
  }
  copy->Release();
  return saved;
}

// The surface as DDS bytes, made in memory: nothing is written beside the
// archive, so two saves cannot collide on a scratch file.
bool SaveSurfaceToRef(Device* device, Surface* surface, const CChunkFileRef& ref) {
  // Format::Unknown keeps the surface's own format, so the DDS data is not converted to 32-bit as
  // the Targa dump is.
  Surface* copy = CopyOfSurface(device, surface, Format::Unknown);
  if (copy == nullptr) return false;
  image::Image picture;
  std::vector<uint8_t> bytes;
  const bool encoded = Succeeded(ReadSurface(copy, nullptr, &picture)) && image::WriteDds(picture, &bytes);
  // Released before the result is tested, so the success and failure paths both give the copy
  // back.
  copy->Release();
  if (!encoded) {
    DebugPrintf("Error Writing DDS Data: '%s'\n", ref.GetFileName().c_str());
    return false;
  }
  ref.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return true;
}

bool LoadSurfaceFromRef(Device* device, Surface* surface, const CChunkFileRef& ref) {
  uint32_t size = 0;
  uint8_t* data = ref.Read(&size);
  // An empty chunk counts as a failure, but its buffer, if there is one, still has to be released.
  if (data == nullptr || size == 0) {
    if (data != nullptr) ReleaseFileBuffer(data);
    return false;
  }
  SurfaceDesc desc;
  Surface* image = nullptr;
  bool loaded = false;
  if (Succeeded(surface->GetDesc(&desc)) &&
      Succeeded(device->CreateImageSurface(desc.width, desc.height, desc.format, &image))) {
    // The data is decoded into an image surface of the target's size and format, and only then
    // copied over. When decoding fails, the second call is not made and the target keeps its old
    // texels.
    loaded =
        Succeeded(LoadSurfaceFromFileInMemory(image, nullptr, nullptr, data, size, nullptr, kFilterNone, 0,
                                              nullptr)) &&
        Succeeded(LoadSurfaceFromSurface(surface, nullptr, nullptr, image, nullptr, nullptr, kFilterNone, 0));
    image->Release();
  }
  ReleaseFileBuffer(data);
  return loaded;
}

// The texture of a device object and whether it is a cube.
BaseTexture* DeviceTextureOf(CDDTexture* object, CFixedTextureCache* cache, bool* cube) {
  // A custom entry hands out its m_Texture directly, which may be null; any other object is asked
  // through GetD3DTexture with the cache. Callers do not release the result. A null object gives a
  // null texture and a false cube flag.
  CCustomTextureEntry* entry = CFixedTextureCache::AsCustom(object);
  *cube = entry != nullptr && entry->m_Cube != 0;
  if (entry != nullptr) return entry->m_Texture;
  return object != nullptr ? object->GetD3DTexture(cache) : nullptr;
}

}  // namespace

CCustomTextureEntry* CFixedTextureCache::AsCustom(CDDTexture* object) {
  // A null object passes through dynamic_cast as null, so callers need no check of their own.
  return dynamic_cast<CCustomTextureEntry*>(object);
}

BaseTexture* CFixedTextureCache::CreateCustomDeviceTexture(const CCustomTextureEntry& entry) const {
  // The width alone sets the size: flat textures are made square and the entry's height is not
  // used here.
  const uint32_t size = entry.m_Width;
  // Protects the level count below: a mipmapped size of 2 would give 0 levels, and a size of 1
  // would wrap below zero.
  if (size < 4) {
    DebugPrintf("Too Small Size!!!\n");
    return nullptr;
  }
  if (m_Device == nullptr) return nullptr;
  // The chain stops at 4 texels: for 256, Log2Of gives 8, so 7 levels run from 256 down to 4. A
  // size of 4 gives a single level.
  const uint32_t levels = entry.m_Mipmapped != 0 ? Log2Of(size) - 1 : 1;
  const Pool pool = entry.m_Managed != 0 ? Pool::Managed : Pool::Default;
  uint32_t usage = entry.m_RenderTarget != 0 ? kUsageRenderTarget : 0u;
  Result result;
  BaseTexture* texture = nullptr;
  if (entry.m_Cube != 0) {
    CubeTexture* cube = nullptr;
    result = m_Device->CreateCubeTexture(size, levels, usage, entry.m_Format, pool, &cube);
    texture = cube;
  } else {
    // The dynamic flag takes effect for flat textures only; a cube ignores it.
    if (entry.m_Dynamic != 0) usage |= kUsageDynamic;
    Texture* flat = nullptr;
    result = m_Device->CreateTexture(size, size, levels, usage, entry.m_Format, pool, &flat);
    texture = flat;
  }
  if (Failed(result)) {
    DebugPrintf("TextureSize = %d\n", static_cast<int>(size));
    // The entry's texture then stays null, so GetCustomState reports 2 and a later
    // CreateEntryTextures for its group tries again.
    return nullptr;
  }
  return texture;
}

int32_t CFixedTextureCache::CreateCustom(Format format, CD3DRasterizer* renderer, uint32_t width,
                                         uint32_t height, uint32_t depth, bool renderTarget, bool mipmapped,
                                         bool dynamic, bool cube, bool managed) {
  // Runs before any check, so the hardware textures are dropped even when the call then returns
  // -1. Managed textures skip the flush.
  if (!managed) FlushFromHardware();
  if (depth == 0) depth = 1;
  if (m_System == nullptr) return -1;
  DisplayMode desktop;
  m_System->GetAdapterDisplayMode(0, &desktop);
  // Cube wins over depth: a cube with a depth above 1 is still checked as a cube texture.
  const ResourceType type = cube        ? ResourceType::CubeTexture
                            : depth > 1 ? ResourceType::VolumeTexture
                                        : ResourceType::Texture;
  if (Failed(m_System->CheckDeviceFormat(0, m_Caps.deviceType, desktop.format,
                                         renderTarget ? kUsageRenderTarget : 0u, type, format)))
    return -1;
  // A cap of 0 is taken as no limit. Otherwise the entry records the clamped size: a width of 4096
  // under a cap of 2048 is stored as 2048.
  if (m_Caps.maxTextureWidth != 0) width = std::min(width, m_Caps.maxTextureWidth);
  if (m_Caps.maxTextureHeight != 0) height = std::min(height, m_Caps.maxTextureHeight);

  auto entry = std::make_unique<CCustomTextureEntry>();
  entry->m_Width = width;
  entry->m_Height = height;
  entry->m_Depth = depth;
  entry->m_Format = format;
  entry->m_RenderTarget = renderTarget ? 1 : 0;
  // A render target is never dynamic; when both are asked for, the dynamic request is dropped, as
  // Direct3D does not allow the two usages together.
  entry->m_Dynamic = dynamic && !renderTarget ? 1 : 0;
  entry->m_Mipmapped = mipmapped ? 1 : 0;
  entry->m_Cube = cube ? 1 : 0;
  entry->m_Managed = managed ? 1 : 0;
  entry->m_Renderer = renderer;
  // Without linear filtering between cube mip levels the chain is given up, and
  // CreateCustomDeviceTexture makes one level.
  if (cube && (m_Caps.cubeTextureFilterCaps & kCubeMipLinearFilterCap) == 0) entry->m_Mipmapped = 0;

  // Defaults to appending at the end. The first entry that has no owner and is neither dynamic nor
  // a render target is replaced instead: with entry 0 owned, 1 a render target and 2 static and
  // ownerless, the new number is 2. A static entry must therefore be attached before the next
  // CreateCustom call, or that call may take over its number.
  uint32_t number = static_cast<uint32_t>(m_Custom.size());
  for (uint32_t i = 0; i < m_Custom.size(); ++i) {
    const CCustomTextureEntry& old = *m_Custom[i];
    if (old.m_Owner == nullptr && old.m_Dynamic == 0 && old.m_RenderTarget == 0) {
      number = i;
      break;
    }
  }
  entry->m_Number = number;
  // The raw pointer is kept because entry is empty once moved into m_Custom.
  CCustomTextureEntry* created = entry.get();
  if (number < m_Custom.size()) {
    // The old entry is released first; the assignment after it destroys the object, so pointers
    // obtained from GetCustom for this number become invalid.
    m_Custom[number]->Release();
    m_Custom[number] = std::move(entry);
  } else {
    m_Custom.push_back(std::move(entry));
  }
  // Other entries are returned with a null texture, so their state is 2 until one is made.
  if (managed) CreateEntryTexture(created);
  return static_cast<int32_t>(number);
}

void CFixedTextureCache::CreateEntryTexture(CCustomTextureEntry* entry) {
  // The old device texture goes before the new one is made, so the two never take up memory
  // together. The contents flag is cleared even when creation fails.
  entry->ReleaseDeviceTexture();
  entry->m_Texture = CreateCustomDeviceTexture(*entry);
  entry->m_ContentsValid = 0;
  if (entry->m_Owner != nullptr) entry->GetD3DTexture(this);
}

void CFixedTextureCache::CreateEntryTextures(bool managed) {
  // Entries that already have a texture are passed over, so repeated calls only fill what is
  // missing and do not discard valid contents.
  for (const auto& entry : m_Custom)
    if (entry->m_Texture == nullptr && (entry->m_Managed != 0) == managed) CreateEntryTexture(entry.get());
}

void CFixedTextureCache::ReleaseCustomDeviceTextures() {
  for (Surface*& surface : m_DepthBuffers)
    if (surface != nullptr) surface->Release();
  m_DepthBuffers.clear();
  // Only the device textures go, managed ones included. The entries stay in m_Custom, so their
  // numbers remain usable.
  for (const auto& entry : m_Custom) entry->ReleaseDeviceTexture();
}

bool CFixedTextureCache::AttachCustom(CBitmapBase* bitmap, uint32_t number) {
  CCustomTextureEntry* entry = GetCustom(number);
  // The link is one to one: the entry must have no owner yet and the bitmap no device texture. On
  // refusal nothing is changed.
  if (entry == nullptr || bitmap == nullptr || entry->m_Owner != nullptr ||
      bitmap->GetDeviceTexture() != nullptr)
    return false;
  entry->m_Owner = bitmap;
  // The bitmap receives a plain pointer to an entry that m_Custom owns.
  bitmap->SetDeviceTexture(entry);
  entry->m_ContentsValid = 0;
  if (entry->m_Texture != nullptr) entry->GetD3DTexture(this);
  return true;
}

CCustomTextureEntry* CFixedTextureCache::GetCustom(uint32_t number) const {
  return number < m_Custom.size() ? m_Custom[number].get() : nullptr;
}

BaseTexture* CFixedTextureCache::GetCustomTexture(uint32_t number) {
  // Runs before the lookup so that the texture pointer is read after any work the slot table
  // needs. The caller gets no reference of its own.
  EnsureSlotTable();
  CCustomTextureEntry* entry = GetCustom(number);
  return entry != nullptr ? entry->m_Texture : nullptr;
}

uint32_t CFixedTextureCache::GetCustomState(uint32_t number) const {
  const CCustomTextureEntry* entry = GetCustom(number);
  // An unknown number is reported in the same way as an entry without a device texture.
  if (entry == nullptr || entry->m_Texture == nullptr) return 2;
  return entry->m_ContentsValid != 0 ? 0 : 1;
}

void CFixedTextureCache::SetCustomContentsValid(uint32_t number, bool valid) {
  CCustomTextureEntry* entry = GetCustom(number);
  if (entry == nullptr) return;
  // Validity cannot be set without a device texture, so an entry in state 2 never turns into state
  // 0 here.
  entry->m_ContentsValid = valid && entry->m_Texture != nullptr ? 1 : 0;
}

void CFixedTextureCache::DeleteCustomTextures() {
  FlushFromHardware();
  ReleaseCustomDeviceTextures();
  // Each entry is released while it is still in m_Custom; clear() then destroys them all. Every
  // number handed out before is void, and the next CreateCustom starts again at 0.
  for (const auto& entry : m_Custom) entry->Release();
  m_Custom.clear();
}

void CFixedTextureCache::CreateRenderTargetDepthBuffers() {
  // Old buffers are released first, so calling again rebuilds the set, and with no render targets
  // left it ends up empty.
  for (Surface*& surface : m_DepthBuffers)
    if (surface != nullptr) surface->Release();
  m_DepthBuffers.clear();
  uint32_t largest = 0;
  for (const auto& entry : m_Custom)
    if (entry->m_RenderTarget != 0) largest = std::max(largest, entry->m_Width);
  if (largest == 0 || m_Device == nullptr) return;
  // One place for each power of two up to the largest target, indexed by Log2Of. Targets 256 and
  // 64 wide give 9 places, with only 8 and 6 marked; the rest stay null.
  m_DepthBuffers.assign(Log2Of(largest) + 1, nullptr);
  std::vector<bool> marked(m_DepthBuffers.size(), false);
  for (const auto& entry : m_Custom)
    if (entry->m_RenderTarget != 0 && entry->m_Width != 0) marked[Log2Of(entry->m_Width)] = true;
  Surface* own = nullptr;
  // The new buffers take the format of the device's current depth buffer; D16 serves when there is
  // none to ask.
  Format depthFormat = Format::D16;
  SurfaceDesc desc;
  if (Succeeded(m_Device->GetDepthStencilSurface(&own))) {
    if (Succeeded(own->GetDesc(&desc))) depthFormat = desc.format;
    // GetDepthStencilSurface adds a reference, which has to be given back.
    own->Release();
  }
  for (size_t i = 0; i < marked.size(); ++i) {
    if (!marked[i]) continue;
    const uint32_t width = 1u << i;
    if (Failed(m_Device->CreateDepthStencilSurface(width, width, depthFormat, MultiSample::None,
                                                   &m_DepthBuffers[i])))
      m_DepthBuffers[i] = nullptr;
  }
}

Surface* CFixedTextureCache::GetDepthBufferFor(uint32_t width) const {
  // Uses the same index as CreateRenderTargetDepthBuffers, so 256 looks in place 8. The result is
  // null when no render target marked that size or its buffer could not be made, and it carries no
  // new reference.
  const uint32_t index = Log2Of(width);
  return index < m_DepthBuffers.size() ? m_DepthBuffers[index] : nullptr;
}

double CFixedTextureCache::GetCustomBytes(bool managed) const {
  double bytes = 0.0;
  for (const auto& entry : m_Custom)
    if ((entry->m_Managed != 0) == managed) bytes += entry->GetBytes();
  return bytes;
}

void CFixedTextureCache::SaveTexture(CDDTexture* object, const char* fileName) {
  bool cube = false;
  BaseTexture* texture = DeviceTextureOf(object, this, &cube);
  if (texture == nullptr || fileName == nullptr) return;
  const uint32_t faces = cube ? 6 : 1;
  for (uint32_t face = 0; face < faces; ++face) {
    Surface* surface = LevelZero(texture, cube, face);
    if (surface == nullptr) return;
    // A cube's name is a stem: "sky" gives "sky_0_posX.tga" and so on. A flat texture's name is
    // passed on unchanged.
    const std::string name = cube ? std::string(fileName) + kFaceSuffixes[face] : std::string(fileName);
    const bool saved = SaveSurfaceAsTarga(m_Device, surface, name);
    surface->Release();
    // The first failure ends the dump; faces already written stay on disk.
    if (!saved) return;
  }
}

bool CFixedTextureCache::SaveTextureToChunk(CDDTexture* object, const CChunkFileRef& ref) {
  bool cube = false;
  BaseTexture* texture = DeviceTextureOf(object, this, &cube);
  if (texture == nullptr) return false;
  // A negative index means the whole file, which for a cube becomes chunk 0. From index 5 the
  // faces go to chunks 5 to 10.
  const int32_t base = ref.GetChunkIndex() < 0 ? 0 : ref.GetChunkIndex();
  for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
    Surface* surface = LevelZero(texture, cube, face);
    if (surface == nullptr) return false;
    CChunkFileRef target = ref;
    // A flat texture keeps the reference as given, including a whole-file one.
    if (cube) target.Set(ref.GetFileName().c_str(), base + static_cast<int32_t>(face));
    const bool saved = SaveSurfaceToRef(m_Device, surface, target);
    surface->Release();
    if (!saved) return false;
  }
  return true;
}

bool CFixedTextureCache::LoadTextureFromChunk(CDDTexture* object, const CChunkFileRef& ref) {
  bool cube = false;
  BaseTexture* texture = DeviceTextureOf(object, this, &cube);
  if (CCustomTextureEntry* entry = AsCustom(object))
    entry->m_ContentsValid = entry->m_Texture != nullptr ? 1 : 0;
  if (texture == nullptr) return false;
  // Must follow the same numbering as SaveTextureToChunk, or the faces would be read back from the
  // wrong chunks.
  const int32_t base = ref.GetChunkIndex() < 0 ? 0 : ref.GetChunkIndex();
  for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
    Surface* surface = LevelZero(texture, cube, face);
    if (surface == nullptr) return false;
    CChunkFileRef source = ref;
    if (cube) source.Set(ref.GetFileName().c_str(), base + static_cast<int32_t>(face));
    const bool loaded = LoadSurfaceFromRef(m_Device, surface, source);
    surface->Release();
    // Loading stops at the first face that fails; faces before it already hold the new texels.
    if (!loaded) return false;
  }
  return true;
}
