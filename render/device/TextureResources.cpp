#include "render/device/TextureResources.h"

#include <string>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureLoader.h"

namespace {

void* LoadTextureBytes(const char* path, bool reducedDetail) {
  uint32_t size = 0;
  uint8_t* bytes = ReadFileRange(path, &size, 0);
  if (bytes == nullptr) return nullptr;
  CChunkFileRef ref;
  ref.Set(path, -1);
  CTexture* texture = CreateTextureFromBytes(ref, bytes, size, reducedDetail);
  ReleaseFileBuffer(bytes);
  return texture;
}

CTexture* BuildTargaCache(const std::string& path, const std::string& cachePath) {
  CChunkFileRef ref;
  ref.Set(path.c_str(), -1);
  CTexture* texture = CreateTextureFromTarga(ref, 0x113);
  if (texture == nullptr) return nullptr;
  SaveTextureToFile(texture, cachePath.c_str(), 3);
  plat::debug::OutputDebugString("Creating cached targa named:");
  plat::debug::OutputDebugString(cachePath.c_str());
  plat::debug::OutputDebugString("\n");
  return texture;
}

// A texture read from a file that gave no picture (a damaged or cut-short
// file) has no bitmap, one without a pixel format, or one whose texels did
// not decode. A cache this program wrote keys each bitmap by a checksum of
// its texels, so damaged texel bytes that still decode show as a key that
// no longer matches (a level dropped for reduced detail changes the sum, so
// that check needs the full chain).
bool HasPicture(CTexture* texture, bool reducedDetail) {
  if (texture == nullptr || texture->GetBitmap() == nullptr) return false;
  const CTextureBitmap* bitmap = texture->GetBitmap();
  if (bitmap->GetDesc().m_BytesPerTexel == 0) return false;
  // A bitmap shared with a texture loaded before was checked then (and may
  // since have handed its texels to the device).
  if (bitmap->GetRefCount() > 1) return true;
  if (!bitmap->HasTexels()) return false;
  return reducedDetail || bitmap->GetKey() == bitmap->ComputeKey();
}

void* LoadTarga(const std::string& path, bool reducedDetail) {
  if (path.size() < 4) return nullptr;
  std::string cachePath = ReplaceTail(path, 3, "tex");
  uint64_t targaTime = 0;
  uint64_t cacheTime = 0;
  bool haveTarga = plat::fs::GetLastWriteTime(path, &targaTime);
  bool haveCache = plat::fs::GetLastWriteTime(cachePath, &cacheTime);
  if (!haveCache || (haveTarga && targaTime >= cacheTime)) return BuildTargaCache(path, cachePath);
  auto* cached = static_cast<CTexture*>(LoadTextureBytes(cachePath.c_str(), reducedDetail));
  if (HasPicture(cached, reducedDetail) || !haveTarga) return cached;
  // The cache is newer but unusable: its Targa is still there to build it
  // from, so the damaged cache is replaced rather than kept forever.
  ReleaseTexture(cached);
  const std::string line = "Texture cache '" + cachePath + "' is damaged; rebuilding it from '" + path + "'\n";
  plat::debug::OutputDebugString(line.c_str());
  return BuildTargaCache(path, cachePath);
}

}  // namespace

void RegisterTextureResources() {
  auto release = [](void* object) { ReleaseTexture(static_cast<CTexture*>(object)); };
  RegisterResourceLoader(
      kResourceTex,
      {[](const char* path) { return LoadTextureBytes(path, IsTextureDetailReduced()); }, release});
  RegisterResourceLoader(
      kResourceTga, {[](const char* path) { return LoadTarga(path, IsTextureDetailReduced()); }, release});
}
