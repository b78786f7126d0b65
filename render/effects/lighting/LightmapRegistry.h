#pragma once
// The level's baked lightmaps of placed meshes. A mesh's lightmaps live
// beside its ".mesh" file as the bundle "<base>_LtMap.mob" (a chunked
// archive: chunk s x N + j is lightmap j of set s, N the mesh's lightmap
// count, every set reduced to one shared palette), or as loose files
// "<base>_LtMap_<jj>.lit" that the first load turns into the bundle. The
// registry loads them once per mesh and shares them between the mesh's
// instances by count; set 0 is the one instances draw with, later sets come
// from further bake passes. Lightmaps record the lighting shift they were
// baked with (texture flag bits 12-13) and are brought to the current one
// as they load. Without shadow maps the light is moved into the meshes'
// vertex colours and no lightmap stays in use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/scene/MeshInstance.h"
#include "render/terrain/LightmapBundle.h"

class CShadedMesh;
class CTexture;

using LightmapTexture = std::unique_ptr<CTexture, LightmapTextureDeleter>;
using LightmapSet = std::vector<LightmapTexture>;

// One loaded or baked source mesh's lightmaps; it owns them.
struct LightmapEntry {
  CShadedMesh* mesh = nullptr;
  std::vector<LightmapSet> sets;
  uint32_t refCount = 0;
};

// Where the lighting shift is kept in a lightmap texture's flag word.
inline constexpr uint32_t kLightmapShiftBits = 12;
inline constexpr uint32_t kLightmapShiftMask = 0x3000;

class CLightmapRegistry : public CMeshLightmapProvider {
 public:
  // Becomes the global registry (and the instances' lightmap provider).
  CLightmapRegistry();
  ~CLightmapRegistry() override;
  CLightmapRegistry(const CLightmapRegistry&) = delete;
  CLightmapRegistry& operator=(const CLightmapRegistry&) = delete;

  // Frees every entry's lightmaps.
  void Clear();

  // The instance's load: false (the mesh's lightmap coordinate set deleted)
  // when its lightmaps cannot be found; without shadow maps the light moves
  // into the tree's vertex colours and the coordinate set goes.
  bool LoadLightmapData(CMeshInstance* instance, const char* folder) override;
  // Finds (share) or loads the lightmaps of the instance's mesh and gives
  // set 0 to the instance.
  bool LoadMapsForMesh(CMeshInstance* instance, bool share, const char* folder);
  void ReleaseInstance(CMeshInstance* instance) override;

  // Registers the lightmaps a bake just gave the instance.
  void AddBakedInstance(CMeshInstance* instance);
  // Writes every lightmap baked since the registry was made as set 0 of the
  // bundle of BuildLightmapBaseName(instance's mesh, name).
  bool WriteBakedMaps(CMeshInstance* instance, const char* name);
  // Creates the device texture of one lightmap.
  static void UploadLightmap(CTexture* texture);
  // Render flag 2 (draws with lightmaps) on the instance's mesh and every
  // attached instance's mesh.
  static void MarkInstanceTree(CMeshInstance* instance);

  // The folder (ending in a separator) the bake names its bundles in.
  void SetLevelFolder(const char* folder) { m_LevelFolder = folder != nullptr ? folder : ""; }
  const std::string& GetLevelFolder() const { return m_LevelFolder; }

  const std::vector<LightmapEntry>& GetEntries() const { return m_Entries; }
  const std::vector<CTexture*>& GetBaked() const { return m_Baked; }

 private:
  std::vector<LightmapEntry> m_Entries;
  // Every lightmap AddBakedInstance registered, in order (not owned).
  std::vector<CTexture*> m_Baked;
  std::string m_LevelFolder;
};

// Calls action on the instance and every instance attached below it, depth
// first from a stack: an instance is taken off, its attached instances go
// on, then it is visited.
template <class Action>
void VisitInstanceTree(CMeshInstance* root, Action action) {
  std::vector<CMeshInstance*> stack{root};
  while (!stack.empty()) {
    CMeshInstance* next = stack.back();
    stack.pop_back();
    for (const CMeshInstance::AttachedEntry& entry : next->m_Attached)
      if (entry.m_pInstance != nullptr) stack.push_back(entry.m_pInstance);
    action(next);
  }
}

// The registry made last that still lives (the current level's); null when
// no level exists. The program's scene host hands it to the scene's
// instances as their lightmap provider.
CLightmapRegistry* GetLightmapRegistry();

// Brings a lightmap's texels from the shift it records to the current
// lighting shift (palettised bitmaps change their palette). A texture
// without texels is left alone; false then.
bool ShiftLightmapToCurrentMode(CTexture* texture);

// Stores one lightmap set (the textures are palettised in place) as chunks
// N x set .. N x set + N - 1 of base + "_LtMap.mob", N the set's length;
// set 0 starts a new bundle. perSet (0: the list's length) is the stride of
// the sets' chunks, so that a set cut short keeps its place.
bool WriteLightmapBundle(const char* base, const std::vector<CTexture*>& lightmaps, uint32_t set,
                         uint32_t perSet = 0);

// The base name the bake writes a mesh's lightmaps under: the name when
// given; otherwise the level folder followed by the mesh file name from its
// last separator on (or the whole name without one, or without a level
// folder), less ".mesh".
std::string BuildLightmapBaseName(const CShadedMesh* mesh, const char* name, const std::string& levelFolder);
