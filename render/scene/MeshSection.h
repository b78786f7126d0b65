#pragma once
// One section of a mesh instance as a bounded object of the level's spatial
// hierarchy, so that visibility is decided per section of a large mesh: the
// visibility pass stamps each visible section with the render context's
// frame number, and the instance draws only the sections stamped in the
// current frame.

#include <cstdint>
#include <vector>

#include "core/spatial/BoundedObject.h"

class CMeshInstance;
class COctree;
class CRenderContext;

// Flags every section carries: drawn at once by the visibility pass (before
// the objects that use the stamps), renderable, static.
inline constexpr uint32_t kMeshSectionFlags = 0x80000202u;
// Set on a section of the instance's patch level-of-detail data.
inline constexpr uint32_t kMeshSectionPatch = 0x20000000u;
inline constexpr uint32_t kMeshSectionNeverDrawn = 0xFFFFFFFFu;

class CMeshSection : public CBoundedObject {
 public:
  CMeshSection() = default;

  void Build(CMeshInstance& instance, bool patch, uint32_t section);
  // Stamps the section (and its extra links) with the context's frame.
  void MarkVisible(const CRenderContext& context);
  // The visibility pass draws a visible section by marking it.
  void Render(CRenderContext* context) override;

  // Builds the sections of the instance and of its attached instances
  // (level-of-detail steps excepted) and places them in the hierarchy.
  static void RegisterSections(CMeshInstance& instance, COctree& hierarchy);

  std::vector<uint32_t> m_NodeLinks;
  uint32_t m_bBlended = 0;
  uint32_t m_Section = 0;
  uint32_t m_DrawnFrame = kMeshSectionNeverDrawn;
};
