/*
 * Owns a set of layers and picks how they are saved: an empty prefix lets each layer save itself,
 * otherwise the kind bits choose numbered pictures or one bundle, pictures winning when both bits
 * are set. One layer's failed save does not stop the others; it only turns the result false. The
 * ground cache writer runs after all of them, even when a save failed.
 */
#include "render/terrain/BitmapLayerGroup.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/diag/DebugLog.h"
#include "core/files/ChunkFile.h"
#include "platform/fs/FileSystem.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/BitmapLayerDescriptor.h"

namespace {

// The prefix followed by exactly two digits and the extension (any letter
// case): the names a picture group writes, and the only ones it removes.
bool IsNumberedName(const std::string& name, const std::string& prefix, const char* extension) {
  const size_t ext = std::char_traits<char>::length(extension);
  // The exact length makes every index below valid. With prefix "Layer" and ".tga", "layer07.TGA"
  // matches, but "Layer107.tga" is one character too long. The uint8_t casts matter because
  // tolower and isdigit are undefined for negative char values.
  if (name.size() != prefix.size() + 2 + ext) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(uint8_t(name[i])) != std::tolower(uint8_t(prefix[i]))) return false;
  if (!std::isdigit(uint8_t(name[prefix.size()])) || !std::isdigit(uint8_t(name[prefix.size() + 1])))
    return false;
  for (size_t i = 0; i < ext; ++i)
    if (std::tolower(uint8_t(name[prefix.size() + 2 + i])) != std::tolower(uint8_t(extension[i]))) return false;
  return true;
}

}  // namespace

CBitmapLayerGroup::CBitmapLayerGroup() = default;
CBitmapLayerGroup::~CBitmapLayerGroup() = default;

void CBitmapLayerGroup::AddLayer(std::unique_ptr<CBitmapLayerDescriptor> layer) {
  // The group pointer is set while the layer is still held here, before the move empties the
  // pointer.
  if (layer) layer->SetGroup(this);
  m_Layers.push_back(std::move(layer));
}

bool CBitmapLayerGroup::SaveCache() {
  return SaveLayers();
}

bool CBitmapLayerGroup::SaveLayers() {
  bool ok = true;
  if (m_Prefix.empty()) {
    for (const auto& layer : m_Layers)
      if (layer && !layer->Save(nullptr)) ok = false;
  } else if ((m_Kind & kLayerGroupPictures) != 0) {
    ok = SavePictures();
  } else if ((m_Kind & kLayerGroupBundle) != 0) {
    ok = SaveBundle();
  }
  // The ground cache goes last: written before the pictures it is made from,
  // it would already be out of date when the level next loads.
  if (m_GroundCacheWriter) m_GroundCacheWriter();
  return ok;
}

bool CBitmapLayerGroup::SavePictures() {
  const std::filesystem::path prefixPath(plat::fs::ResolvePath(m_Prefix));
  const std::string stem = prefixPath.filename().string();
  // A prefix without a folder part means the current directory, since an empty path could not be
  // listed.
  const std::filesystem::path folder = prefixPath.has_parent_path() ? prefixPath.parent_path() : ".";
  std::error_code error;
  // Old numbered files go first, so a group that now has fewer layers leaves no surplus pictures
  // from the previous save.
  for (const char* extension : {".tga", ".tex"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file(error) || !IsNumberedName(name, stem, extension)) continue;
      const std::string full = entry.path().string();
      if (std::filesystem::remove(entry.path(), error))
        DebugPrintf("Successfully deleted file: %s\n", full.c_str());
      else
        DebugPrintf("Error deleting file: %s\n", full.c_str());
    }
  }
  bool ok = true;
  int number = 0;
  for (const auto& layer : m_Layers) {
    if (!layer) continue;
    char path[1024];
    // Only real layers use up a number: a layer, a gap and another layer are written as 00 and 01.
    std::snprintf(path, sizeof path, "%s%.2d.tga", m_Prefix.c_str(), number++);
    if (!layer->Save(path)) ok = false;
  }
  return ok;
}

bool CBitmapLayerGroup::SaveBundle() {
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::string> names;
  for (const auto& layer : m_Layers) {
    if (!layer || !layer->HasContent()) continue;
    std::vector<uint8_t> bytes;
    if (!layer->WriteTexture(bytes, kCompressLzo)) continue;
    char name[64];
    // The number is the count of images gathered so far, so skipped layers leave no hole and each
    // name agrees with its index in the archive.
    std::snprintf(name, sizeof name, "%s%.2d.tex", m_Prefix.c_str(), int(images.size()));
    images.push_back(std::move(bytes));
    names.emplace_back(name);
  }
  // The raw pointers are collected only once both vectors are complete, because a growing vector
  // may move its strings and so invalidate earlier c_str() results. Images and names must then
  // stay unchanged until the archive is written.
  std::vector<const void*> data;
  std::vector<uint32_t> sizes, indices;
  std::vector<const char*> namePointers;
  for (size_t i = 0; i < images.size(); ++i) {
    data.push_back(images[i].data());
    sizes.push_back(uint32_t(images[i].size()));
    indices.push_back(uint32_t(i));
    namePointers.push_back(names[i].c_str());
  }
  const std::string path = m_Prefix + ".mob";
  // Written beside and renamed: a failure leaves the old bundle and is
  // reported there.
  return WriteChunkArchive(path.c_str(), uint32_t(images.size()), data.data(), sizes.data(), indices.data(),
                           namePointers.data());
}
