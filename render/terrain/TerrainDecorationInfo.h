#pragma once
// One plant kind of a foliage type: its mesh, how densely and how large it
// grows, how it stands on the slope, the shapes that keep plants apart and
// the range its colour is drawn from. Read from the foliage description,
// stored in the ground cache, and used to scatter plants over a patch.

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/3DVector.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"

class CIniFileReader;
class CShadedMesh;

// The program-wide multipliers of the foliage description ("General"
// "GlobalSizeScalar" and "GlobalDensityScalar"); they apply to every plant
// read after they are set.
void SetFoliageGlobalScalars(float size, float density);
float GetFoliageGlobalSizeScalar();
float GetFoliageGlobalDensityScalar();

// The program-wide placement totals and their log lines.
struct FoliagePlacementTotals {
  uint32_t placed = 0;
  uint32_t discarded = 0;
  uint32_t attempts = 0;
};
FoliagePlacementTotals& GetFoliagePlacementTotals();
void PrintDecorationStats();

// A plant already standing near a candidate: its spacing centre and radius.
struct PlacedPlantShape {
  C3DVector centre;
  float radius = 0.0f;
};

// What placement needs of the terrain: the ground under a point of the patch
// (u, v in [0, 1] across the patch), the spacing shapes of the plants on the
// patch and its eight neighbours, and the hand-over of a plant that found its
// spot (mesh, transform, colour, size).
class CDecorationPlacementSite {
 public:
  virtual ~CDecorationPlacementSite() = default;
  virtual void GetGround(float u, float v, bool wantNormal, C3DVector& point, C3DVector& normal) = 0;
  // Patch width and depth in world units.
  virtual float GetPatchArea() = 0;
  virtual void GatherShapes(std::vector<PlacedPlantShape>& out) = 0;
  // True when the plant now stands on the patch (and so keeps later plants
  // apart).
  virtual bool AddPlant(const class CTerrainDecorationInfo& info, const COrientation& transform,
                        CColor colour, float size) = 0;
};

// A rectangle of the patch (fractions of the patch's map rectangle) that a
// foliage-map pixel of the plant's colour covers, and that pixel's alpha / 255.
struct FoliageRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float factor = 1.0f;
};

class CTerrainDecorationInfo {
 public:
  virtual ~CTerrainDecorationInfo() = default;

  // Reads the plant's keys ("<plant>_mesh", ...) from the section; absent
  // keys take the default plant's values (or the built-in ones). Always true.
  bool Read(const CIniFileReader& ini, const char* section, const char* plant,
            const CTerrainDecorationInfo* defaults);

  // Scatters plants over the patch's rectangles. A plant kind tries at most
  // 1024 placements on a patch, and stops once 32 in a row found no free
  // spot.
  void PlaceInPatch(CDecorationPlacementSite& site, const std::vector<FoliageRect>& rects) const;

  // The record (version 3 written).
  void Serialize(std::vector<uint8_t>& out) const;
  bool Deserialize(bytefields::Cursor& in);

  // Placement's parts, exposed for the terrain and for checks.
  // The transform of a plant at the ground point: yaw, scale, and (with
  // upIsNormal or skewTillFlush) the ground normal.
  COrientation MakeTransform(const C3DVector& point, const C3DVector& normal, float yaw,
                             const C3DVector& scale) const;
  // The unscaled rows of a plant on a slope (for upIsNormal or
  // skewTillFlush): the horizontal part of forward and side projected onto
  // the ground's plane, up the normal (upIsNormal) or vertical.
  void AlignToGround(const C3DVector& forward, const C3DVector& side, const C3DVector& normal,
                     C3DVector rows[3]) const;
  // The spacing shape of a plant with this transform and size (radius 0 for
  // a plant that nothing keeps apart).
  PlacedPlantShape GetPlacementShape(const COrientation& transform, float size) const;
  // True when a plant of the shape may stand among the others: shapes that
  // touch exactly do not overlap.
  static bool PassesSpacing(const PlacedPlantShape& candidate, const std::vector<PlacedPlantShape>& others);

  CColor m_Color{0xFFFFFFFFu};
  int32_t m_PlantIndex = -1;
  std::string m_MeshPath;
  float m_Density = 1.0f;
  float m_EdgeDensityFactor = 0.0f;
  C3DVector m_ScaleRange{0.0f, -1.0f, -1.0f};
  float m_EdgeScale = 0.0f;
  bool m_UpIsNormal = false;
  bool m_SkewTillFlush = false;
  bool m_CastsShadow = true;
  C3DVector m_BaseScale{1.0f, 1.0f, 1.0f};
  float m_WalkRadius = 0.0f;
  C3DVector m_WalkCentre;
  float m_PlacementRadius = 0.0f;
  C3DVector m_PlacementCentre;
  CColor m_ColorRange1{0xFFFFFFFFu};
  CColor m_ColorRange2{0xFFFFFFFFu};

 private:
  // Walk and placement shapes from the mesh's "bounds" markers.
  void ReadBoundsMarkers(const CShadedMesh& mesh);

  // The density cap is told once per plant kind, not once per patch.
  mutable bool m_ToldPlacementCap = false;
};
