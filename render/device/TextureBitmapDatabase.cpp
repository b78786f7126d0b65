/*
 * Maps a key to the one bitmap object that textures share, holding plain pointers without counting
 * them. Insert refuses a taken key, and ReleaseTextureBitmap drops one count and, at zero, takes
 * the bitmap out of the table before deleting it.
 */
#include "render/device/TextureBitmapDatabase.h"

#include <memory>
#include <unordered_map>

#include "platform/debug/Debug.h"
#include "render/device/TextureBitmap.h"

namespace {

std::unordered_map<uint32_t, CTextureBitmap*>& Table() {
  // Built on the first call, so code running during static initialisation can use it too.
  static std::unordered_map<uint32_t, CTextureBitmap*> table(100);
  return table;
}

}  // namespace

namespace TextureBitmapDatabase {

CTextureBitmap* Find(uint32_t key) {
  auto& table = Table();
  auto it = table.find(key);
  return it != table.end() ? it->second : nullptr;
}

bool Insert(uint32_t key, CTextureBitmap* bitmap) {
  auto& table = Table();
  if (!table.emplace(key, bitmap).second) return false;
  if (table.size() == 1)
    plat::debug::OutputDebugString("CTexture: Adding First Bitmap to Bitmap Database!\n");
  return true;
}

void Remove(uint32_t key, const CTextureBitmap* bitmap) {
  auto& table = Table();
  auto it = table.find(key);
  // Another bitmap of the same key (one made in memory, or re-keyed) keeps
  // its entry.
  if (it == table.end() || it->second != bitmap) return;
  table.erase(it);
  if (table.empty())
    plat::debug::OutputDebugString("CTexture: Last Bitmap Removed from the Bitmap Database!\n");
}

size_t Size() {
  return Table().size();
}

}  // namespace TextureBitmapDatabase

void ReleaseTextureBitmap(CTextureBitmap*& slot) {
  CTextureBitmap* bitmap = slot;
  slot = nullptr;
  if (bitmap == nullptr || bitmap->DropRef() > 0) return;
  // The entry has to go while the bitmap still exists: its key is read here, and Find would
  // otherwise return a freed pointer.
  TextureBitmapDatabase::Remove(bitmap->GetKey(), bitmap);
  // The last holder owns the shared bitmap.
  std::unique_ptr<CTextureBitmap> owned(bitmap);
}
