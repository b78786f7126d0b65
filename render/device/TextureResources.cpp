#include "render/device/TextureResources.h"

#include <string>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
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

void* LoadTarga(const std::string& path, bool reducedDetail) {
  if (path.size() < 4) return nullptr;
  std::string cachePath = ReplaceTail(path, 3, "tex");
  uint64_t targaTime = 0;
  uint64_t cacheTime = 0;
  bool haveTarga = plat::fs::GetLastWriteTime(path, &targaTime);
  bool haveCache = plat::fs::GetLastWriteTime(cachePath, &cacheTime);
  if (!haveCache || (haveTarga && targaTime >= cacheTime)) {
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
  return LoadTextureBytes(cachePath.c_str(), reducedDetail);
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
