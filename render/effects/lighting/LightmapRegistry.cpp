#include "render/effects/lighting/LightmapRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/settings/Settings.h"
#include "platform/fs/FileSystem.h"
#include "render/device/ColourPalette.h"
#include "render/device/LightingModulation.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"
#include "render/device/TextureLoader.h"
#include "render/scene/ShadedMesh.h"

namespace {

CLightmapRegistry* g_Registry = nullptr;

// Category of the registry's profile sections.
constexpr uint32_t kProfileMask = 264;
// Compression of the bundle's textures (LZO over palette indices).
constexpr int32_t kBundleCompression = 3;

class ProfileScope {
 public:
  explicit ProfileScope(const char* name) : m_Name(name) { GetProfiler().BeginSection(name, kProfileMask); }
  ~ProfileScope() { GetProfiler().EndSection(m_Name, kProfileMask); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  const char* m_Name;
};

bool ShadowMapsOn() {
  const CSettings* settings = GetSettings();
  return settings != nullptr && (settings->GetData().m_FeatureFlags & kFeatureOption) != 0;
}

std::string LooseFileName(const std::string& base, const std::string& suffix, uint32_t j) {
  char name[32];
  std::snprintf(name, sizeof name, "_LtMap_%2.2u.lit", j);
  return base + suffix + name;
}

// A bitmap about to change its texels leaves the database, so that a later
// load of the same bytes gets a bitmap of its own instead of this one.
void LeaveDatabase(CTextureBitmap* bitmap) {
  const uint32_t key = bitmap->GetKey();
  if (key != 0 && TextureBitmapDatabase::Find(key) == bitmap) TextureBitmapDatabase::Remove(key, bitmap);
}

uint32_t RecordedShift(const CTexture* texture) {
  return (texture->GetFlags() & kLightmapShiftMask) >> kLightmapShiftBits;
}

// One texel word with the masks of its format, brought d steps darker
// (d > 0) or -d steps brighter (each channel first limited so that it
// cannot overflow).
uint32_t ShiftWord(uint32_t pixel, const uint32_t colourMasks[3], uint32_t alphaMask, int32_t d) {
  const uint32_t colours = colourMasks[0] | colourMasks[1] | colourMasks[2];
  if (d > 0) {
    uint32_t keep = 0;
    for (int c = 0; c < 3; ++c) keep |= (colourMasks[c] << d) & colourMasks[c];
    return (pixel & alphaMask) | ((pixel & keep) >> d);
  }
  const int32_t e = -d;
  for (int c = 0; c < 3; ++c) {
    const uint32_t limit = (colourMasks[c] >> e) & colourMasks[c];
    if ((pixel & colourMasks[c]) > limit) pixel = (pixel & ~colourMasks[c]) | limit;
  }
  return (((pixel & colours) << e) & colours) | (pixel & alphaMask);
}

// The archive's count, bounded by the directory the bytes hold: entries end
// where the first chunk's data begins (and with the file), so a count past
// them counts only the entries that are there.
uint64_t CountDirectoryEntries(const std::vector<uint8_t>& bytes) {
  constexpr uint64_t kHead = sizeof(CChunkFileHeader), kEntry = sizeof(CChunkFileEntry);
  if (bytes.size() < kHead) return 0;
  const uint64_t listed = bytefields::U32(bytes.data() + 4);
  uint64_t dataStart = bytes.size();
  for (uint64_t i = 0; i < listed; ++i) {
    const uint64_t end = kHead + (i + 1) * kEntry;
    if (end > dataStart) return i;
    CChunkFileEntry entry;
    std::memcpy(&entry, bytes.data() + kHead + i * kEntry, sizeof entry);
    if (entry.m_Size != 0 && entry.m_Offset >= end) dataStart = std::min<uint64_t>(dataStart, entry.m_Offset);
  }
  return listed;
}

}  // namespace

CLightmapRegistry* GetLightmapRegistry() {
  return g_Registry;
}

CLightmapRegistry::CLightmapRegistry() {
  g_Registry = this;
}

CLightmapRegistry::~CLightmapRegistry() {
  if (g_Registry == this) g_Registry = nullptr;
  Clear();
}

void CLightmapRegistry::Clear() {
  m_Entries.clear();
  m_Baked.clear();
}

bool ShiftLightmapToCurrentMode(CTexture* texture) {
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  // A lightmap whose chunk failed to load has nothing to shift.
  if (bitmap == nullptr || !bitmap->HasTexels()) return false;
  const uint32_t mode = GetLightingModulation().m_Mode;
  const int32_t d = int32_t(mode) - int32_t(RecordedShift(texture));
  if (d == 0) return true;
  LeaveDatabase(bitmap);
  TextureBitmapDesc& desc = bitmap->GetDesc();
  if ((desc.m_Flags & kBitmapPalette) != 0) {
    // Bundles hold palette indices: the light is in the palette.
    static constexpr uint32_t kArgb[3] = {0xFF0000u, 0xFF00u, 0xFFu};
    for (uint32_t& colour : bitmap->EditPalette()) colour = ShiftWord(colour, kArgb, 0xFF000000u, d);
  } else if (desc.m_BytesPerTexel == 2 || desc.m_BytesPerTexel == 4) {
    const uint32_t masks[3] = {desc.m_RedMask, desc.m_GreenMask, desc.m_BlueMask};
    const uint32_t bytes = desc.m_BytesPerTexel;
    uint8_t* texels = bitmap->GetLevelData(0);
    const size_t count = std::min<size_t>(desc.m_TotalSize, bitmap->GetTexels().size()) / bytes;
    for (size_t i = 0; i < count; ++i) {
      uint32_t word = 0;
      std::memcpy(&word, texels + i * bytes, bytes);
      word = ShiftWord(word, masks, desc.m_AlphaMask, d);
      std::memcpy(texels + i * bytes, &word, bytes);
    }
  } else {
    return false;
  }
  // The texels now hold the current shift; the flag word says so, so that
  // nothing shifts them twice.
  texture->SetFlagWord((texture->GetFlags() & ~kLightmapShiftMask) | (mode << kLightmapShiftBits));
  return true;
}

void CLightmapRegistry::UploadLightmap(CTexture* texture) {
  CRasterizerInterface* renderer = GetRasterizer();
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (renderer == nullptr || bitmap == nullptr || !bitmap->HasTexels()) return;
  // A lightmap's texels outlive its device copy: picks sample them, a
  // relight writes into them and the bake writes its bundle from them.
  bitmap->GetDesc().m_Flags |= kBitmapKeepTexels;
  renderer->PrepareTexture(texture);
}

namespace {
void MarkMeshTree(CShadedMesh* mesh) {
  if (mesh == nullptr) return;
  mesh->m_SourceFlags |= kSourceLightmap;
  for (CShadedMesh* child : mesh->m_Children) MarkMeshTree(child);
}
}  // namespace

void CLightmapRegistry::MarkInstanceTree(CMeshInstance* instance) {
  if (instance == nullptr) return;
  // The child meshes draw from the same lightmaps through the same
  // coordinate set, so they are marked with their mesh.
  MarkMeshTree(instance->m_pSourceMesh);
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) MarkInstanceTree(entry.m_pInstance);
}

bool CLightmapRegistry::LoadLightmapData(CMeshInstance* instance, const char* folder) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return false;
  const bool shadowMaps = ShadowMapsOn();
  CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh->GetLightmapSet() == nullptr) return false;
  if (!LoadMapsForMesh(instance, true, folder)) {
    mesh->DeleteVertexSet(CShadedMesh::kLightmapSet, true);
    return false;
  }
  if (shadowMaps) return true;
  {
    ProfileScope scope("LMDataOther");
    VisitInstanceTree(instance, [](CMeshInstance* next) { next->TransferLightmapsToVertexColors(); });
    ReleaseInstance(instance);
    mesh->DeleteVertexSet(CShadedMesh::kLightmapSet, true);
  }
  return true;
}

bool CLightmapRegistry::LoadMapsForMesh(CMeshInstance* instance, bool share, const char* folder) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return false;
  const bool shadowMaps = ShadowMapsOn();
  instance->m_Lightmaps.clear();
  CShadedMesh* mesh = instance->m_pSourceMesh;
  if (share) {
    for (LightmapEntry& entry : m_Entries) {
      if (entry.mesh != mesh) continue;
      if (!entry.sets.empty())
        for (const LightmapTexture& texture : entry.sets.front()) instance->m_Lightmaps.push_back(texture.get());
      ++entry.refCount;
      MarkInstanceTree(instance);
      return true;
    }
  }
  const uint32_t n = mesh->GetLightmapCount();
  if (mesh->GetLightmapSet() == nullptr || n == 0 || mesh->m_FileName.empty()) return false;

  std::string base;
  if (folder != nullptr) {
    const std::string& file = mesh->m_FileName;
    const size_t slash = file.find_last_of("\\/");
    base = std::string(folder) + (slash == std::string::npos ? file : file.substr(slash + 1));
  } else {
    base = mesh->m_FileName;
  }
  base.resize(base.size() >= 5 ? base.size() - 5 : 0);

  std::vector<LightmapSet> sets;
  const std::string bundle = base + "_LtMap.mob";
  if (FileExists(bundle.c_str())) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(bundle.c_str(), bytes) || bytes.size() < sizeof(CChunkFileHeader)) return false;
    const uint64_t chunks = CountDirectoryEntries(bytes);
    const uint64_t setCount = chunks / n;
    if (setCount == 0) return false;
    for (uint64_t s = 0; s < setCount; ++s) {
      LightmapSet& set = sets.emplace_back();
      for (uint32_t j = 0; j < n; ++j) {
        const uint64_t index = s * n + j;
        CChunkFileEntry entry;
        std::memcpy(&entry, bytes.data() + sizeof(CChunkFileHeader) + index * sizeof(CChunkFileEntry),
                    sizeof entry);
        CChunkFileRef ref;
        ref.Set(bundle.c_str(), int32_t(index));
        LightmapTexture texture;
        if (entry.m_Size != 0 && entry.m_Offset <= bytes.size() && entry.m_Size <= bytes.size() - entry.m_Offset)
          texture.reset(CreateTextureFromBytes(ref, bytes.data() + entry.m_Offset, entry.m_Size, false));
        // A chunk that does not load leaves an empty lightmap in its place.
        if (!texture) texture.reset(std::make_unique<CTexture>().release());
        set.push_back(std::move(texture));
      }
    }
  } else {
    for (uint32_t j = 0; j < n; ++j) {
      if (!FileExists(LooseFileName(base, "", j).c_str())) return false;
    }
    std::string suffix;
    for (;;) {
      LightmapSet& set = sets.emplace_back();
      for (uint32_t j = 0; j < n; ++j) {
        ProfileScope scope("LoadMapsForMesh:File");
        const std::string file = LooseFileName(base, suffix, j);
        CChunkFileRef ref;
        ref.Set(file.c_str(), -1);
        auto texture = std::make_unique<CTexture>();
        if (!texture->LoadFromFile(&ref, true) || texture->GetBitmap() == nullptr ||
            !texture->GetBitmap()->HasTexels())
          break;
        set.emplace_back(texture.release());
      }
      // Instances draw with set 0: without all of it the mesh goes without
      // lightmaps (as it does with a file of it missing), and no bundle of a
      // short set is written that would fail every later load.
      if (sets.size() == 1 && set.size() < n) return false;
      char name[24];
      std::snprintf(name, sizeof name, "_set%u", unsigned(sets.size()));
      suffix = name;
      if (!FileExists(LooseFileName(base, suffix, 0).c_str())) break;
    }
    DebugPrintf("Updating Lightmaps to MOBFiles for mesh %s\n", base.c_str());
    for (size_t s = 0; s < sets.size(); ++s) {
      std::vector<CTexture*> list;
      for (const LightmapTexture& texture : sets[s]) list.push_back(texture.get());
      // A set cut short keeps the mesh's stride, so it never lands on
      // another set's chunks.
      if (!list.empty()) WriteLightmapBundle(base.c_str(), list, uint32_t(s), n);
    }
  }

  {
    ProfileScope scope("LoadMapsForMesh:Shift");
    std::vector<const CTextureBitmap*> shifted;
    for (LightmapSet& set : sets) {
      for (LightmapTexture& texture : set) {
        if (!texture) continue;
        CTextureBitmap* bitmap = texture->GetBitmap();
        if (bitmap == nullptr || !bitmap->HasTexels()) continue;  // failed: stays empty, not uploaded
        if (std::find(shifted.begin(), shifted.end(), bitmap) != shifted.end()) {
          // Shared with a lightmap shifted already: only the record follows.
          texture->SetFlagWord((texture->GetFlags() & ~kLightmapShiftMask) |
                               (GetLightingModulation().m_Mode << kLightmapShiftBits));
        } else if (ShiftLightmapToCurrentMode(texture.get())) {
          shifted.push_back(bitmap);
        }
        if (shadowMaps) UploadLightmap(texture.get());
      }
    }
  }

  for (const LightmapTexture& texture : sets.front()) instance->m_Lightmaps.push_back(texture.get());
  LightmapEntry entry;
  entry.mesh = mesh;
  entry.sets = std::move(sets);
  entry.refCount = 1;
  m_Entries.push_back(std::move(entry));
  MarkInstanceTree(instance);
  return true;
}

void CLightmapRegistry::ReleaseInstance(CMeshInstance* instance) {
  if (instance == nullptr) return;
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    if (it->mesh != instance->m_pSourceMesh) continue;
    if (it->refCount > 0) --it->refCount;
    if (it->refCount == 0) {
      for (const LightmapSet& set : it->sets) {
        for (const LightmapTexture& texture : set)
          m_Baked.erase(std::remove(m_Baked.begin(), m_Baked.end(), texture.get()), m_Baked.end());
      }
      m_Entries.erase(it);
    }
    break;
  }
  if (instance->m_pRoot != nullptr) instance->m_pRoot->m_Lightmaps.clear();
  instance->m_Lightmaps.clear();
}

void CLightmapRegistry::AddBakedInstance(CMeshInstance* instance) {
  if (instance == nullptr) return;
  LightmapEntry entry;
  entry.mesh = instance->m_pSourceMesh;
  LightmapSet& set = entry.sets.emplace_back();
  for (CTexture* texture : instance->m_Lightmaps) {
    set.emplace_back(texture);
    m_Baked.push_back(texture);
  }
  entry.refCount = 1;
  m_Entries.push_back(std::move(entry));
  for (const LightmapTexture& texture : m_Entries.back().sets.front()) UploadLightmap(texture.get());
  MarkInstanceTree(instance);
}

bool CLightmapRegistry::WriteBakedMaps(CMeshInstance* instance, const char* name) {
  if (instance == nullptr || m_Baked.empty()) return false;
  const std::string base = BuildLightmapBaseName(instance->m_pSourceMesh, name, m_LevelFolder);
  return WriteLightmapBundle(base.c_str(), m_Baked, 0);
}

bool WriteLightmapBundle(const char* base, const std::vector<CTexture*>& lightmaps, uint32_t set,
                         uint32_t perSet) {
  if (base == nullptr || lightmaps.empty()) return false;
  // One palette for the whole set.
  ColourCountMap colours;
  for (CTexture* texture : lightmaps) {
    CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
    if (bitmap == nullptr || !bitmap->HasTexels()) continue;
    LeaveDatabase(bitmap);
    bitmap->ConvertToStandardArgb();
    const TextureBitmapDesc& desc = bitmap->GetDesc();
    CountColours(colours, reinterpret_cast<const uint32_t*>(bitmap->GetLevelData(0)), desc.m_Width,
                 desc.m_Height, desc.m_Width * 4);
  }
  if (!colours.empty()) {
    const std::unique_ptr<CColourPalette> palette = BuildPalette(colours, 256, 255);
    for (CTexture* texture : lightmaps) {
      CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
      if (bitmap != nullptr && bitmap->HasTexels() && (bitmap->GetFlags() & kBitmapPalette) == 0)
        bitmap->Palettize(*palette);
    }
  }
  const std::string path = std::string(base) + "_LtMap.mob";
  const uint32_t count = uint32_t(lightmaps.size());
  const uint32_t stride = perSet != 0 ? perSet : count;
  std::vector<std::vector<uint8_t>> images(count);
  std::vector<const void*> data(count);
  std::vector<uint32_t> sizes(count), indices(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (lightmaps[i] != nullptr) lightmaps[i]->Write(images[i], kBundleCompression);
    data[i] = images[i].data();
    sizes[i] = uint32_t(images[i].size());
    indices[i] = stride * set + i;
  }
  // Set 0 starts a new bundle: nothing of an old one (on disk or in the read
  // cache) may come back as its chunks.
  if (set == 0) {
    if (FileExists(path.c_str())) plat::fs::DeleteFile(plat::fs::ResolvePath(path));
    DropCachedFile(path.c_str());
  }
  const bool written = RewriteChunkArchive(path.c_str(), count, data.data(), sizes.data(), indices.data());
  DropCachedFile(path.c_str());
  return written;
}

std::string BuildLightmapBaseName(const CShadedMesh* mesh, const char* name, const std::string& levelFolder) {
  if (name != nullptr) return name;
  std::string base = mesh != nullptr ? mesh->m_FileName : std::string();
  const size_t slash = base.find_last_of("\\/");
  // A level without a folder keeps the bundle beside the mesh (never at the
  // root of the file system).
  if (slash != std::string::npos && !levelFolder.empty()) base = levelFolder + base.substr(slash);
  base.resize(base.size() >= 5 ? base.size() - 5 : 0);
  return base;
}
