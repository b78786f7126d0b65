#pragma once
// The level's terrain: the patch tree over the level's ground (its leaves
// are the patches, each with its ground types, its plants and the objects
// that draw into its ground), the ground probe with its normal, the foliage
// description, the name of the painted ground cache, and the terrain's part
// of the level's ground cache. Sections and tessellation live in
// PatchSections.cpp, section textures in PatchTexturing.cpp, edits in
// TerrainEdits.cpp, plants in PatchDecorations.cpp, lighting and lightmaps
// in TerrainLighting.cpp.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/RenderableSource.h"
#include "render/scene/PatchLodMesh.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/LightmapBundle.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/PatchSectionRecord.h"
#include "render/terrain/ShadowImposter.h"

class CBasePatchQuery;
class CCamera;
class CImposterObjectSet;
class CGroundDrawInterface;
class CPolyhedron;
class CSpacialQuery;
class CGroundType;
class CPatchLodData;
struct PatchRecord;
class CLight;
class CRasterizerInterface;
class CTexture;
class CLightList;
class PatchChangeSet;
class CMeshInstance;
class CRenderContext;
class CRenderableGridBO;
class CShadedMesh;
class CRenderablePatchGrid;
class CTerrainDecorationReader;
class CTerrainDecorationInfo;
class CTexture;

// A leaf of the terrain's tree with what the game keeps on it.
class CRenderablePatchSquare : public CPatchSquare {
 public:
  // Every member has its initial value: the leaf store makes thousands
  // without clearing each first.
  CRenderablePatchSquare();
  explicit CRenderablePatchSquare(PointsReadNext read) : CPatchSquare(read) {}

  uint32_t GetIndex() const { return m_LeafIndex; }
  const CBox& GetBounds() const { return m_Box; }

  int32_t GetGroundType() const { return m_GroundType; }
  int32_t GetBaseGroundType() const { return m_BaseGroundType; }
  void SetBaseGroundType(int32_t type) { m_BaseGroundType = type; }
  // Sets the current ground type; a change with marking asked marks this patch
  // and the patches around it (through its links) for redrawing.
  void SetGroundType(int32_t type, bool markNeighbours);

  bool NeedsRedraw() const { return m_Redraw; }
  // Raising the flag also marks the texture of the patch's section dirty,
  // so that the section is re-made in the next frame.
  void SetRedraw(bool redraw);

  std::vector<CGroundDrawInterface*>& GetGDIs() { return m_GDIs; }

  // --- The patch's placed plants (PatchDecorations.cpp): an array of
  // slots, a slot free while its decoration has no mesh instance. ---
  std::vector<CTerrainDecoration>& GetDecorations() { return m_Decorations; }
  // The first free slot, -1 when there is none.
  int32_t GetFreeDecorationSlot() const;
  // Takes a free slot (growing the array by grow slots when none is free)
  // for the instance and plant; null without an instance.
  virtual CTerrainDecoration* AddDecoration(std::unique_ptr<CMeshInstance> instance,
                                            const CTerrainDecorationInfo* type, int32_t grow);
  // Detaches every decoration's ground-draw part from the grid, then frees
  // the array.
  void DeleteDecorations();
  // Keeps only the used slots, in order.
  void CompactDecorations();
  void ResizeDecorations(int32_t count);
  // After a load: attaches every decoration's part to the grid.
  void PostLoadDecorations();
  // Frees the array without detaching (the grid has cleared the lists).
  void DropDecorations() { m_Decorations.clear(); }
  // Draws every plant of the patch through the context's mesh path.
  void DrawDecorations(CRenderContext* context);
  // Enters the plants without an imposter record in the grid's imposter set.
  void AddDecorationsToImposters();
  // The box of the control points united with the boxes of the plants, so
  // that the frustum and the tree's queries see the trees' crowns.
  void RecomputeBounds() override;

  // The leaf record wrapped with the patch's own data (version 1): footprint
  // marks, ground type, the used decorations and the nine
  // vertex light colours.
  bool Serialize(CPatchStream& stream, bool writing) override;

  // The nine light colours (0xAARRGGBB, alpha 255) at u, v in {0, 0.5, 1},
  // row v major, from the lights that reach each sample point; all white
  // until the patch is first lit (TerrainLighting.cpp).
  void ComputeVertexLight(CLightList* lights);
  const uint32_t* GetVertexLight() const { return m_LightColours; }

  // The segment counts of the four edges in the patch's section: the
  // smaller of its own count and the neighbour's along each shared edge.
  void GetEdgeTessellation(CPatchLodState& out) const;

  // --- Ground drawers, neighbours, footprints and texturing
  // (TerrainEdits.cpp, PatchTexturing.cpp). ---
  // Appends; with keepSorted a sorted list stays sorted (equal keys keep
  // their order) and an unsorted one is sorted whole.
  void AddGroundDrawInterface(CGroundDrawInterface* gdi, bool keepSorted);
  // Removes every listing; true when there was one.
  bool RemoveGroundDrawInterface(CGroundDrawInterface* gdi);
  void SortGroundDrawInterfaces();
  bool AreGroundDrawInterfacesSorted() const { return m_GDIsSorted; }
  // Signed: the magnitude counts the footprints, the sign marks a footprint
  // that asked for the negative mark.
  int32_t GetFootprintMarks() const { return m_FootprintMarks; }
  void SetFootprintMarks(int32_t marks) { m_FootprintMarks = marks; }
  const uint32_t* GetVertexLightColours() const { return m_LightColours; }
  CRenderablePatchSquare* GetNeighbour(int link) const;
  // The link that leads to the patch, or -1; and the links after and before it.
  int GetNeighbourLink(const CPatchSquare* patch) const;
  int GetNextNeighbourLink(const CPatchSquare* patch) const;
  int GetPreviousNeighbourLink(const CPatchSquare* patch) const;
  void MarkSectionDirty();
  // The ground types around the patch for the blend table: top-left, top,
  // top-right, left, right, bottom-left, bottom, bottom-right, own
  // (0xFFFFFFFF where no patch is).
  void BuildNeighbourhood(uint32_t out[9]) const;
  // The texture mapping from the section-frame coordinates of the corner
  // control points 12, 15, 3 and 0.
  void SetTextureMapping(const float t12[2], const float t15[2], const float t3[2], const float t0[2]);
  // The flags of the ground type the compositor paints at the point (the
  // last covering type wins; both false when none covers).
  void BuildTextureList(const C3DVector& point, bool& walkable, bool& buildable,
                        const CRenderablePatchGrid& grid) const;
  // The seed of the patch's random texture choices.
  uint32_t GetTextureSeed() const { return m_LeafIndex; }
  bool m_GDIsSorted = true;
  // Set by RecomputeBounds when no plant grew the box: it is then the box
  // of the control points as they were.
  bool m_BoxIsGround = false;

  // Drawing state of the patch in its section.
  CRenderablePatchGrid* m_Grid = nullptr;
  int32_t m_TessellationU = 0;
  int32_t m_TessellationV = 0;
  // Two maps from (u, v) to section texture coordinates: corner (0, 0) with
  // its u and v axes, corner (1, 1) with its (1 - u) and (1 - v) axes.
  float m_TextureMapping[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  CPatchLodState m_EdgeState;
  uint16_t m_PassStamp = 0;
  uint16_t m_IndexInSection = 65535;

 private:
  int32_t m_GroundType = 0;
  int32_t m_BaseGroundType = 0;
  int32_t m_FootprintMarks = 0;
  uint32_t m_LightColours[9] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  bool m_Redraw = false;
  std::vector<CGroundDrawInterface*> m_GDIs;
  std::vector<CTerrainDecoration> m_Decorations;
};

class CRenderablePatchGrid : public CRenderableSource {
 public:
  // A level ground of patchesX x patchesY square patches of patchSize metres
  // from the origin, at the origin's height.
  CRenderablePatchGrid(const C3DVector& origin, float patchSize, uint32_t patchesX, uint32_t patchesY);
  ~CRenderablePatchGrid() override;

  const CBox& GetBounds() const { return m_Bounds; }
  uint32_t GetPatchesX() const { return m_PatchesX; }
  uint32_t GetPatchesY() const { return m_PatchesY; }

  // Reshapes the patches from a lattice of heights at the patch corners,
  // (patchesX + 1) x (patchesY + 1) values row by row from the origin; a
  // list of any other length is refused. The patches keep what lies on them.
  bool SetCornerHeights(const std::vector<float>& heights);

  // The patch tree (null without terrain) and its leaves in table order.
  CPatchNode* GetRoot() const { return m_Root.get(); }
  const std::vector<CRenderablePatchSquare*>& GetPatchList() const { return m_PatchList; }
  // The patch of a column and row of a regular terrain, or null.
  CRenderablePatchSquare* GetPatch(uint32_t column, uint32_t row);

  // The patches whose box meets the box (in x and y only with twoD),
  // appended to out.
  void GetPatchesInBox(const CBox& box, std::vector<CRenderablePatchSquare*>& out, bool twoD);

  // The ground point and surface normal under (x, y) at a tessellation level
  // (-1: the exact surface); on a miss (x, y, 0) and (0, 0, 1) and false.
  bool GetGroundPointAndNormal(float x, float y, C3DVector& point, C3DVector& normal, int32_t level) const;

  CTerrainDecorationReader* GetDecorationReader() const { return m_DecorationReader; }
  void SetDecorationReader(CTerrainDecorationReader* reader) { m_DecorationReader = reader; }

  // The painted ground-type cache named by the level ("" for none).
  const char* GetGroundCacheName() const {
    return m_Files.m_GroundCacheName.empty() ? nullptr : m_Files.m_GroundCacheName.c_str();
  }
  void SetGroundCacheName(const char* name) { m_Files.m_GroundCacheName = name != nullptr ? name : ""; }
  // The ground cache file's CRC-32 (from 0) as the level knew it when it read
  // or wrote the file, with the file's size and last-write time then, so
  // that the fire's fuel cache can count the file without reading it again
  // while it is unchanged.
  struct GroundCacheSum {
    bool known = false;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t writeTime = 0;
  };
  void SetGroundCacheSum(const GroundCacheSum& sum) { m_Files.m_GroundCacheSum = sum; }
  const GroundCacheSum& GetGroundCacheSum() const { return m_Files.m_GroundCacheSum; }

  // --- What the level reaches. The grid of the level's keys: its section
  // count, high-detail sections, faces and vertices per section and the two
  // texture sizes. Every section and its arrays are made here, once. The
  // section count is cut where the sections' vertices would pass the 16-bit
  // face indexes.
  CRenderablePatchGrid(uint32_t sections, uint32_t hdSections, uint32_t facesPerSection,
                       uint32_t vertsPerSection, uint32_t textureSize, uint32_t hdTextureSize);
  uint32_t GetSectionSetting(uint32_t index) const { return m_SectionSettings[index]; }

  // --- Sections (PatchSections.cpp). ---
  const std::vector<CPatchSectionRecord>& GetSections() const { return m_Sections; }
  uint32_t GetHDSectionCount() const { return m_HDSectionCount; }
  uint32_t GetFacesPerSection() const { return m_FacesPerSection; }
  uint32_t GetVertsPerSection() const { return m_VertsPerSection; }
  uint32_t GetFrameStamp() const { return m_Selection.m_FrameStamp; }
  // The frame: ranks the tree into sections, re-makes the sections whose
  // node changed or whose texture is dirty (level, tessellation, the
  // neighbours whose shared edges changed), refills the renderer's buffers
  // for them and updates the sections' visibility. visibility is the
  // level's visibility query for the camera, or null (everything visible).
  void PrepareFrame(CRenderContext* context, const CCamera& camera, CSpacialQuery* visibility, float time);
  // Draws the decorations standing on the patches of the visible sections.
  void UpdateDirtySections(CRenderContext* context);
  // The nodes that become sections this frame, by the per-frame ranking;
  // nodes that keep their section stay out of the work list.
  void SelectSections(const CCamera& camera, CSpacialQuery* visibility, std::vector<CPatchChild*>& work,
                      float dt);
  // The frontier of the tree with at most maxCount nodes, by absolute
  // priority, largest first; answers the largest absolute priority.
  float RankSectionNodes(float threshold, uint32_t maxCount, bool useVisibility, const CCamera& camera,
                         std::vector<CPatchChild*>& out, bool skipZero);
  // Radius over distance to the camera, faded outside the view volume;
  // FLT_MAX for a node too big for one section; negated for a leaf.
  float GetNodePriority(const CCamera& camera, const CPolyhedron* view, const CPatchChild* node) const;
  // The incremental choice that the reflection renders use instead of the
  // per-frame ranking: sections split where it pays and, with allowMerge,
  // one merge; the work list gets every section to re-make.
  void SetIncrementalSelection(bool on) { m_Selection.m_Incremental = on; }
  bool IsIncrementalSelection() const { return m_Selection.m_Incremental; }
  void SelectSectionsIncremental(const CCamera& camera, CSpacialQuery* visibility,
                                 std::vector<CPatchChild*>& work, bool allowMerge);
  void UpdateSectionPriority(CPatchSectionRecord& section, const CCamera& camera, bool useVisibility);
  bool SplitBestSection(const CCamera& camera, bool useVisibility);
  bool MergeSections(const CCamera& camera, bool useVisibility);
  void ChooseTessellationLevel(CPatchChild* node);
  // Tessellates the node's section; with neighbourSections, adds the
  // sections whose shared edges must follow. Answers the patch count (0
  // when the section has no level or its buffers ran out).
  uint32_t TessellateSection(CPatchChild* node, std::vector<uint16_t>* neighbourSections);
  void UpdateSectionVisibility(CSpacialQuery* visibility);
  void ResetSections();
  // Section textures are painted lazily: a section made this frame draws
  // with the coarse picture of the whole terrain (painted once, without the
  // ground drawers) until its own texture is painted, which happens once it
  // is visible, at most this many sections a frame, the highest ranked
  // first. 0: every section is painted as it is made, without the coarse
  // picture.
  void SetSectionPaintsPerFrame(uint32_t count) { m_SectionPaintsPerFrame = count; }
  uint32_t GetSectionPaintsPerFrame() const { return m_SectionPaintsPerFrame; }
  // The visible sections that still draw with the coarse picture.
  uint32_t CountPendingSections() const;
  // The coarse picture (null until a frame with a renderer made it) and the
  // ground it covers (origin, edge 1, edge 2, as a section's frame).
  CTexture* GetCoarseTexture() const { return m_CoarsePainted ? m_CoarseTexture.get() : nullptr; }
  const float* GetCoarseFrame() const { return m_CoarseFrame; }
  // Marks a section's texture dirty (65535 and unknown indexes: nothing).
  void MarkSectionDirty(uint16_t section);

  // --- What the renderer reads while it fills the buffers. ---
  uint32_t GetSectionCount() const override { return uint32_t(m_Sections.size()); }
  // The sections in drawing order: the visible ones nearest the camera of
  // the last prepared frame first, so that the device's depth test hides
  // the farther ground before it is shaded.
  uint32_t GetSectionId(uint32_t i) const override {
    return m_DrawOrder.size() == m_Sections.size() && i < m_DrawOrder.size() ? m_DrawOrder[i] : i;
  }
  uint32_t GetSectionFaceCount(uint32_t s) const override;
  uint32_t GetSectionVertexCount(uint32_t s) const override;
  uint32_t GetSectionFirstVertex(uint32_t s) const override { return s * m_VertsPerSection; }
  uint32_t GetSectionFirstFace(uint32_t s) const override { return s * m_FacesPerSection; }
  // The face's vertexes plus the section's first vertex.
  void GetSectionTriangle(uint32_t s, uint32_t i, uint16_t* out3) const override;
  void GetVertexPosition(uint32_t s, uint32_t i, C3DVector* out) const override;
  void GetVertexNormal(uint32_t s, uint32_t i, C3DVector* out) const override;
  // Channel 0 only: the patch's texture mapping at the vertex.
  bool GetVertexChannel(uint32_t s, uint32_t i, uint32_t channel, void* out) const override;
  bool GetVertexUV(uint32_t s, uint32_t i, uint32_t channel, float out[2]) const {
    return GetVertexChannel(s, i, channel, out);
  }
  // The texture section s draws with: its own, or the coarse picture while
  // its own is not painted.
  CTexture* GetTexture(uint32_t s) const override;
  // The box of the tree node a section shows.
  bool GetSectionBounds(uint32_t s, CBox& out) const override;
  bool IsSectionDrawn(uint32_t s) const { return s < m_Sections.size() && m_Sections[s].m_Visible != 0; }

  bool LoadTextureSets(const char* groundInfo);
  // The terrain's ground types in file order; a patch's ground type indexes
  // this list.
  const std::vector<std::unique_ptr<CGroundType>>& GetGroundTypes() const { return m_GroundTypes; }
  void AddGroundType(std::unique_ptr<CGroundType> type);
  // Builds the tree from the patch block of a terrain mesh: one leaf per
  // patch record, built spatially, linked, rebuilt balanced and smoothed.
  // A mesh without control points or patches leaves the grid as it is.
  void BuildPatchTree(const CShadedMesh* terrainMesh);
  // Builds a columns x rows grid of patches over the height layer (each
  // side clamped to 1 .. 1024). A grid of more patches than a tree can
  // write (CountLayerPatches over CPatchNode::kMaxLeaves) is refused with a
  // line and leaves the grid without a tree.
  void BuildPatchTreeFromLayers(const void* heightBitmap, const float dimensions[3], int32_t patchSizeX,
                                int32_t patchSizeY);
  // The number of patches BuildPatchTreeFromLayers makes for these sizes.
  static int64_t CountLayerPatches(int32_t patchSizeX, int32_t patchSizeY);
  void ApplyGroundTypeMap(const void* bitmap);
  // Deletes the grid's reader and keeps the given one; with none the grid
  // makes a new empty reader.
  void LoadDecorations(std::unique_ptr<CTerrainDecorationReader> reader);
  void SetDecorationFile(const char* foliageMap, const char* foliageIni);
  // Remembers the foliage names alone (a terrain whose plants came from the
  // ground cache): what the fire's fuel map depends on.
  void SetFoliageNames(const char* foliageMap, const char* foliageIni) {
    m_Files.m_FoliageMap = foliageMap != nullptr ? foliageMap : "";
    m_Files.m_FoliageIni = foliageIni != nullptr ? foliageIni : "";
  }
  // --- Placed plants (PatchDecorations.cpp). ---
  // Places on the patches the plants that the foliage maps call for (the
  // reader's maps when textures is null), then sorts the patches' drawer
  // lists, prints the placement totals and recomputes the tree's bounds.
  void PlaceDecorations(CRenderablePatchSquare* const* patches, uint32_t count, CTexture* const* textures,
                        uint32_t textureCount);
  // Detaches the decoration's part and frees its slot.
  void RemoveDecoration(CRenderablePatchSquare* patch, int32_t index);
  // Deletes the plants of the patches the query collects and places them
  // again from the textures (the reader's maps when null).
  void ReplaceDecorationsInQuery(CBasePatchQuery* query, CTexture* const* textures, uint32_t textureCount);
  // A plant whose shadow changed: the shadow imposters take its quads again,
  // the ground under it is redrawn and its imposter record refreshed.
  void AddObjectShadows(CTerrainDecoration* decoration);
  // Every patch's plants that have no imposter record join the imposter set.
  void AddDecorationsToImposters();
  // The level's imposter set that plants join (null: none); not owned.
  void SetImposterSet(CImposterObjectSet* set) { m_ImposterSet = set; }
  CImposterObjectSet* GetImposterSet() const { return m_ImposterSet; }
  // Every patch's decorations, parts taken off every list first.
  void ReleaseDecorations();
  // A patch of this grid has made room for decorations: the next release
  // walks the patches (until then none holds any, and it need not).
  void NoteDecorationsGrown() { m_DecorationsGrown = true; }
  // (PatchDecorationQueries.cpp) Appends the used decorations in the box
  // (x and y only with twoD) and answers the output's size. Without grow a
  // plant counts by its walk centre; with grow the tree walk reaches 2
  // further and a plant counts when its walk circle (walk radius x size)
  // meets the box.
  int32_t GetPatchSectionsInBox(const CBox& box, std::vector<CTerrainDecoration*>& out, bool twoD, bool grow);
  // Removes the decorations under the boxes (tested as above, against each
  // box) and compacts the patches that lost one; answers how many went.
  int32_t GetPatchesInComplexBounds(const std::vector<CBox>& bounds, bool twoD, bool grow);
  const std::string& GetFoliageMap() const { return m_Files.m_FoliageMap; }
  const std::string& GetFoliageIni() const { return m_Files.m_FoliageIni; }
  void DeletePatchTree();
  bool IsLit() const { return m_Lit; }
  void SetLit(bool lit) { m_Lit = lit; }

  // --- Lighting, shadows and lightmaps (TerrainLighting.cpp). ---
  // Lights every patch with the world's light list; the grid is then lit.
  void RelightPatches();
  // One shadow imposter for each light that casts ground shadows over the
  // terrain; the grid keeps them, the light points to its own.
  void CreateShadowImposters(CLightList* lights);
  // Drops the imposters and their runs in the patch tree.
  void ClearShadowImposters();
  const std::vector<std::unique_ptr<CShadowImposter>>& GetShadowImposters() const {
    return m_ShadowImposters;
  }
  // Relights the patches an edit changed (each with its box before the
  // edit) and the patches that each light sees over their old and new
  // boxes; answers how many were relit.
  uint32_t RelightShadowedPatches(const PatchChangeSet& changes);
  // The lightmap bundle: loaded from the file when it exists (true), else
  // generated (and written) when asked (true), else none (false).
  bool LoadCache(const char* file, int32_t columns, int32_t rows, int32_t size, bool generate);
  // Bakes columns x rows lightmaps of size x size texels over the bounds;
  // writes them when a file is given.
  void GenerateLightmaps(int32_t columns, int32_t rows, int32_t size, const char* file);
  // False when the bundle could not be written whole (an earlier bundle is
  // then left as it was); without lightmaps the file is deleted.
  bool WriteLightmaps(const char* file);
  void ClearLightmaps();
  // The texels of a lightmap's box, size x size words 0xAARRGGBB, texel x
  // along world x and y along world y: 16 vertical rays a texel, the lights
  // summed at every hit and averaged; black where every ray misses.
  void BakeLightmapTile(const CLightmap& record, uint32_t* pixels, int32_t size);
  const std::vector<CLightmap>& GetLightmaps() const { return m_Lightmaps; }
  bool AreLightmapsLoaded() const { return m_LightmapsLoaded; }
  int32_t GetLightmapColumns() const { return m_LightmapColumns; }
  int32_t GetLightmapRows() const { return m_LightmapRows; }
  // Texels baked since the grid was made (for the bake's report).
  uint64_t GetBakedTexels() const { return m_BakedTexels; }

 private:
  int32_t m_LightmapColumns = -1;
  int32_t m_LightmapRows = -1;
  std::vector<CLightmap> m_Lightmaps;
  bool m_LightmapsLoaded = false;
  uint64_t m_BakedTexels = 0;
  std::vector<std::unique_ptr<CShadowImposter>> m_ShadowImposters;
  // The ray detail level while the grid bakes or relights (the grid's
  // bounded object carries it to the octree's queries).
  void SetRayDetailLevel(int32_t level);

 public:
  // Attaches a drawer to every patch its box (unbounded in z; with
  // extendForShadows grown by where its shadows fall) touches, and grows
  // the drawer's box to those patches; removal takes it off every patch
  // again (it is not freed).
  void ModifyTerrain(CGroundDrawInterface* gdi, const CBox& box, bool extendForShadows, bool keepSorted);
  void RemoveGroundDrawInterface(CGroundDrawInterface* gdi);
  // The same for many at once, in one sweep over the patches, the level's
  // list and the shadow imposters' quads.
  void RemoveGroundDrawInterfaces(const std::vector<CGroundDrawInterface*>& gdis);
  const std::vector<CGroundDrawInterface*>& GetGroundDrawInterfaces() const { return m_LevelGDIs.m_List; }

  // --- Terrain edits (TerrainEdits.cpp) and section texturing
  // (PatchTexturing.cpp). ---
  // Asks the drawers of the patch whose area changed and attaches them again.
  void RefreshGroundDrawInterfaces(CRenderablePatchSquare* patch);
  void RefreshGroundDrawInterfacesOfPatches(const std::vector<CRenderablePatchSquare*>& patches);
  void MarkPatchesDirty(const std::vector<CBox>& bounds, bool twoD);
  void MarkPatchesUnderFootprint(const std::vector<CBox>& bounds, bool twoD, bool negative);
  // Flattens the ground under the footprint (and the footprints it touches)
  // to their average corner height; answers it (0 without patches).
  float RebuildPatchesInRegion(const std::vector<CBox>& bounds, bool twoD);
  void ComputeGridInfo();
  bool IsGridInfoValid() const { return m_GridInfo.m_Valid; }
  int32_t GetGridColumns() const { return m_GridInfo.m_Columns; }
  int32_t GetGridRows() const { return m_GridInfo.m_Rows; }
  // The world's lights that reach the box and cast ground shadows (none
  // without a world light list). A copy: drawing a caster may gather the
  // world's list again while the caller walks this one.
  const std::vector<CLight*>& GatherShadowLights(const CBox& box);
  void FitSectionFrame(CPatchSectionRecord& section);
  void ComputeSectionUVs(CPatchSectionRecord& section);
  // Paints the section's texture; a refused render target leaves it as it
  // was. The back buffer is the render target again afterwards.
  void RenderSectionTexture(CRenderContext* context, uint32_t index);
  // The debug view of a section's extent, over its painted texture.
  void DrawSectionOutline(CRenderContext* context, uint32_t index);
  // Paints the patches of the node into the current render target.
  void CompositePatchTexture(CRenderContext* context, CPatchChild* node, bool pickInterfaces);
  // The debug overlay that tints patches with footprint marks.
  static void SetFootprintOverlay(bool on);
  static bool GetFootprintOverlay();
  // With engine diagnostics on, L with Ctrl and Shift toggles that overlay;
  // the toggle then rests for ten frames so a held chord flips it once.
  static void PollFootprintOverlayKeys();

  // --- Ground passes over a set of patches (PatchGridGroundDraw.cpp). ---
  // Refresh: every drawer listed on the patches is asked UpdateBounds once
  // (unless already stamped in this pass); the ones that moved are listed
  // again under their new box.
  void RefreshPatches(const std::vector<CRenderablePatchSquare*>& patches);
  // Appends the drawers of the patches, each once, in ascending draw order.
  static void PickGDIs(CRenderablePatchSquare* const* patches, uint32_t count,
                       std::vector<CGroundDrawInterface*>& out);
  // Composition: Draw for the drawers that draw (and, when asked, carry the
  // pass byte), then DrawShadow for those with a shadow.
  void ComposePatches(const std::vector<CRenderablePatchSquare*>& patches, CRenderContext* context,
                      bool needPassByte, void* shadowRecord);

  // --- Ground types as the path grid reads them. Until the ground textures
  // stand, each type answers one pair of flags for all of its ground. ---
  // One word per ground type: nonzero for a type whose ground the path grid
  // examines.
  std::vector<uint32_t>& GetGroundTypeTable() { return m_GroundTypeTable; }
  void SetGroundTypeFlags(int32_t type, bool walkable, bool buildable);
  // The flags of the ground at (x, y): those of the ground type of the patch
  // under it (walkable and buildable off the terrain and for unknown types).
  void GetGroundTextureFlags(float x, float y, bool& walkable, bool& buildable) const;

  // The saveable part: the terrain to or from an open file; false on a short
  // or inconsistent read (the grid is then left without patches). Version
  // 1, the saveable byte, the decoration reader's data, a tree byte and
  // the tree, the lit byte. A grid without a reader gets an empty one
  // before it writes, so that every written cache reads back. The record is
  // made in memory and written in one go; a read takes the rest of the file
  // whole and leaves the file just past the record.
  bool SerializeTerrain(std::FILE* file, bool writing);
  // The same record to or from a stream (a read from bytes in memory).
  bool SerializeTerrain(CPatchStream& stream);
  // Attaches the loaded decorations' ground-draw parts (PatchDecorations.cpp).
  void PostLoad();
  uint32_t GetPostLoadCount() const { return m_PostLoads; }
  uint32_t GetRelightCount() const { return m_Relights; }

  CRenderableGridBO* m_GridBO = nullptr;

 private:
  uint32_t m_SectionSettings[6] = {0, 0, 0, 0, 0, 0};
  struct DecorationReaderDeleter {
    void operator()(CTerrainDecorationReader* reader) const;
  };
  std::unique_ptr<CTerrainDecorationReader, DecorationReaderDeleter> m_OwnedDecorationReader;
  // The files the ground was read from and that the fire's fuel cache
  // depends on: the foliage map and its ini, the ground-type list, and the
  // level's painted ground-type cache with its sum.
  struct LevelFiles {
    std::string m_FoliageMap;
    std::string m_FoliageIni;
    std::string m_GroundInfo;
    std::string m_GroundCacheName;
    GroundCacheSum m_GroundCacheSum;
  };
  LevelFiles m_Files;
  bool m_Lit = false;
  uint32_t m_PostLoads = 0;
  uint32_t m_Relights = 0;
  // The drawers attached to the level's ground, in attach order, and the
  // same drawers for asking whether one is listed: a level attaches its
  // thousands of plants and path squares one by one.
  struct LevelDrawers {
    std::vector<CGroundDrawInterface*> m_List;
    std::unordered_set<const CGroundDrawInterface*> m_Set;
  };
  LevelDrawers m_LevelGDIs;
  std::vector<uint32_t> m_GroundTypeTable;
  struct GroundFlags {
    bool walkable = true;
    bool buildable = true;
  };
  std::vector<GroundFlags> m_GroundTypeFlags;
  std::vector<std::unique_ptr<CGroundType>> m_GroundTypes;
  // The cell grid ComputeGridInfo found: columns and rows of patches.
  struct GridInfo {
    bool m_Valid = false;
    int32_t m_Columns = 0;
    int32_t m_Rows = 0;
  };
  GridInfo m_GridInfo;
  // World to cell: p = (x - origin) * scale, in x and y; 0..1 over the root.
  float m_CellOrigin[2] = {0.0f, 0.0f};
  float m_CellScale[2] = {1.0f, 1.0f};
  std::vector<CLight*> m_ShadowLights;
  std::vector<std::unique_ptr<CTexture>> m_SectionTextures;
  // The section's texture, made as a render target on first use; null
  // without a renderer or when the renderer cannot make one.
  CTexture* SectionTexture(uint32_t index, CRasterizerInterface* renderer);
  // A square render-target texture for the ground; null when the renderer
  // cannot make one.
  static std::unique_ptr<CTexture> MakeGroundTarget(uint32_t size, CRasterizerInterface* renderer);
  // Paints the node's patches into the texture, seen from above over the
  // frame; false when the texture cannot be a render target. The back
  // buffer is the render target again afterwards. outline is the section
  // whose debug outline may be drawn over it, or -1.
  bool PaintGround(CRenderContext* context, CTexture* texture, uint32_t size, const float frame[6],
                   CPatchChild* node, bool pick, int32_t outline);
  // The texture mappings of the node's patches into the frame.
  void MapPatchesToFrame(CPatchChild* node, const float frame[6]);
  // The coarse picture's render target, made with the sections' textures.
  void MakeCoarseTexture(CRasterizerInterface* renderer);
  // Paints the coarse picture when it is not painted or its device copy was
  // made again; false when there is none to draw with.
  bool PrepareCoarsePicture(CRenderContext* context);
  // Paints the own textures of the visible sections that show the coarse
  // picture, within this frame's allowance; their nodes join the work list for
  // the buffer refill.
  void OrderSections(const CCamera& camera);
  void PaintPendingSections(CRenderContext* context);
  std::unique_ptr<CTexture> m_CoarseTexture;
  float m_CoarseFrame[6] = {0, 0, 0, 0, 0, 0};
  bool m_CoarsePainted = false;
  uint32_t m_SectionPaintsPerFrame = 4;

 private:
  // The shadow imposters gather the plants of the nodes' patch slices.
  friend class CShadowImposter;
  // Makes the root for a build or a load, with this grid's patch factory.
  void NewRoot();
  // The ground type of a mesh patch: the first type of the material that
  // the top byte of its texture's flag word names; 0 without one (unmapped
  // set when the patch has no texture).
  int32_t GroundTypeOfPatch(const CShadedMesh& mesh, const CPatchLodData& data, const PatchRecord& record,
                            bool& unmapped) const;
  // The leaf list, the bounds and the cell layout after a build or a load,
  // then the source's counts and bounds and the root as section 0.
  void AdoptTree();
  void LayOutCells();
  // What the cell layout takes of a leaf, noted while the leaf is at hand:
  // its ground's box and the centre of its whole box. A read notes each
  // leaf as it is made, a build as it finishes it (then the layout does not
  // walk the leaves again).
  struct LeafPlace {
    CBox ground;
    float centre[2];
  };
  static void PlaceOf(const CRenderablePatchSquare& patch, LeafPlace& place);
  void NoteLeafPlace(const CRenderablePatchSquare& patch);
  // A build's balanced rebuild, each leaf numbered by its place in the
  // table and its place noted as the rebuild finishes it.
  void LinkAndBalance(bool smoothEdges, const std::vector<CPatchNode::MadeLeaf>& made,
                      const std::function<void()>& linked = {});
  // A leaf a cache read has just made, its box done.
  void NoteReadLeaf(const CRenderablePatchSquare& patch);
  // The ground's extent: the patches' control points, without their plants.
  CBox GroundExtent() const;
  // Takes the ground's extent as m_Bounds holds it.
  void FinishBuild();
  // Frees every section (the tree they show is going away).
  void ClearSections();
  // Frees section index; with a node, gives it the node.
  void AssignSection(uint32_t index, CPatchChild* node);
  // The patches of a section's node: the node itself or its leaf slice.
  struct SectionPatches {
    CPatchSquare* one = nullptr;
    CPatchSquare* const* list = nullptr;
    int32_t count = 0;
    CRenderablePatchSquare* operator[](int32_t i) const {
      return static_cast<CRenderablePatchSquare*>(list != nullptr ? list[i] : one);
    }
  };
  static SectionPatches PatchesOf(CPatchChild* node);
  const CPatchSectionRecord* SectionOfVertex(uint32_t s, uint32_t i, const PatchSectionVertex** vertex) const;
  // Builds the tree from a (columns + 1) x (rows + 1) lattice of heights
  // and normals laid out from the origin.
  void BuildFromLattice(const std::vector<float>& heights, const std::vector<float>& normals, int32_t columns,
                        int32_t rows, const C3DVector& origin, const float spacing[2]);
  // The patch of the cell under (x, y); with clamp the nearest cell.
  CRenderablePatchSquare* PatchAtCell(float x, float y, bool clamp) const;

  std::vector<CPatchSectionRecord> m_Sections;
  // Section indexes nearest first, and each section's distance along the
  // view (OrderSections).
  std::vector<uint32_t> m_DrawOrder;
  std::vector<float> m_DrawDepth;
  uint32_t m_HDSectionCount = 0;
  uint32_t m_FacesPerSection = 0;
  uint32_t m_VertsPerSection = 0;
  uint16_t m_PassStamp = 0;
  // The sections' choice from frame to frame: the frame's stamp, which kind
  // of choice runs, when and from where it last ran, and the lists every
  // frame reuses.
  struct SectionSelection {
    uint32_t m_FrameStamp = 0;
    bool m_Incremental = false;
    float m_LastPrepareTime = 0.0f;
    COrientation m_LastCamera;
    // The ranking's (node, priority) heap and list, and the nodes it chose.
    std::vector<std::pair<CPatchChild*, float>> m_RankHeap;
    std::vector<std::pair<CPatchChild*, float>> m_RankList;
    std::vector<CPatchChild*> m_Ranked;
    // The nodes whose sections are made again this frame, and the sections
    // whose shared edges must follow them.
    std::vector<CPatchChild*> m_Work;
    std::vector<uint16_t> m_Neighbours;
  };
  SectionSelection m_Selection;

  C3DVector m_Origin;
  float m_PatchSize = 1.0f;
  uint32_t m_PatchesX = 0;
  uint32_t m_PatchesY = 0;
  // The leaves of the tree, kept from one build to the next; declared
  // before the tree, so that it outlives it.
  class LeafStore : public TPatchLeafBlocks<CRenderablePatchSquare> {
   public:
    explicit LeafStore(CRenderablePatchGrid* grid) : m_Grid(grid) {}

   protected:
    void Adopt(CRenderablePatchSquare& leaf) override { leaf.m_Grid = m_Grid; }
    void LeafRead(CRenderablePatchSquare& leaf) override { m_Grid->NoteReadLeaf(leaf); }

   private:
    CRenderablePatchGrid* m_Grid;
  };
  std::unique_ptr<LeafStore> m_LeafStore;
  std::unique_ptr<CPatchNode> m_Root;
  std::vector<CRenderablePatchSquare*> m_PatchList;
  std::vector<CRenderablePatchSquare*> m_Cells;
  // The leaves' places in table order, kept with its room for the next
  // layout; m_PlacesNoted while a read is noting them, or once a build has
  // noted every one.
  std::vector<LeafPlace> m_LeafPlaces;
  bool m_PlacesNoted = false;
  // A read met a ground type out of range (see SerializeTerrain).
  bool m_ReadStrayGroundType = false;
  // Some patch may hold decorations (see NoteDecorationsGrown).
  bool m_DecorationsGrown = false;
  CTerrainDecorationReader* m_DecorationReader = nullptr;
  CImposterObjectSet* m_ImposterSet = nullptr;
};
