#pragma once
// The terrain's foliage description: the colour entries of the foliage
// description file, sorted by their 24-bit colour, and the foliage map
// textures whose pixels pick an entry (a ".mob" bundle of textures, owned
// here, or the textures the resource table keeps for the map's path). The
// fire reads fuel types through it; placement scatters the entries' plants.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/Color.h"
#include "render/terrain/TerrainColorEntry.h"

class CBox;
class CTexture;
class CRenderablePatchGrid;
class C3DVector;

// The point's x and y as fractions of the terrain's bounding box, each
// clamped to [0, 1] (0 for a box without extent): where a point lies on the
// terrain's foliage maps.
void PointToTerrainUV(float& u, float& v, const C3DVector& point, const CRenderablePatchGrid& terrain);

class CTerrainDecorationReader {
 public:
  CTerrainDecorationReader() = default;
  virtual ~CTerrainDecorationReader();
  CTerrainDecorationReader(const CTerrainDecorationReader&) = delete;
  CTerrainDecorationReader& operator=(const CTerrainDecorationReader&) = delete;

  // Loads the maps of mapPath, then the "General" keys and the
  // "FoliageType%02d" sections of the description.
  void Read(const char* iniFile, const char* mapPath);
  // Scatters the plants that the map's pixels over the patch call for.
  void PlaceInPatch(const CTexture& map, const CBox& terrainBounds, const CBox& patchBox,
                    CDecorationPlacementSite& site) const;

  // Drops every colour entry (the maps stay).
  void ClearEntries() { m_Types.clear(); }
  // Inserts after the entries of equal colour, keeping the list sorted.
  void AddEntry(std::unique_ptr<CTerrainColorEntry> entry);
  // Binary search by 24-bit colour; an entry whose three channels each lie
  // within 7 of the wanted colour matches. Only visited entries get that
  // tolerance. -1 when the range empties.
  int32_t FindEntry(CColor colour) const;
  const CTerrainColorEntry* GetType(int32_t index) const {
    return index >= 0 && size_t(index) < m_Types.size() ? m_Types[size_t(index)].get() : nullptr;
  }
  uint32_t GetNumTypes() const { return uint32_t(m_Types.size()); }

  // Loads the maps of the path (after releasing the current ones): a ".mob"
  // bundle that exists is read chunk by chunk into owned textures; any other
  // path is asked of the resource table, whose textures are kept, not owned.
  void LoadMaps(const char* mapPath);
  void ReleaseMaps();
  // A map that someone else keeps (not owned by the reader).
  void AddFoliageMap(CTexture* map) { m_Maps.push_back(map); }
  const std::vector<CTexture*>& GetMaps() const { return m_Maps; }
  const std::string& GetMapPath() const { return m_MapPath; }
  bool OwnsMaps() const { return m_OwnsMaps; }

  // The record (version 1 written); reading loads the maps again.
  void Serialize(std::vector<uint8_t>& out) const;
  bool Deserialize(bytefields::Cursor& in);

 private:
  struct TextureDeleter {
    void operator()(CTexture* texture) const;
  };
  std::vector<std::unique_ptr<CTerrainColorEntry>> m_Types;
  std::string m_MapPath;
  bool m_OwnsMaps = false;
  std::vector<CTexture*> m_Maps;
  std::vector<std::unique_ptr<CTexture, TextureDeleter>> m_OwnedMaps;
};
