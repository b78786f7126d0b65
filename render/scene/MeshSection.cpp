#include "render/scene/MeshSection.h"

#include <memory>

#include "core/spatial/Octree.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

// Texture flags that keep a section out of the renderable set, and the
// render-word bit of blended textures (format class 0x300).
constexpr uint32_t kTextureNotRenderable = 0x400u | 0x800000u;
constexpr uint32_t kBlendedFormatBit = kRenderClass3;
// Sections are placed by the static rule down to this depth.
constexpr uint32_t kSectionPlacementDepth = 5;

// The world box of every corner of the section's triangles; false when the
// section has none.
bool SectionWorldBox(CMeshInstance& instance, uint32_t section, CBox& box) {
  const CShadedMesh* mesh = instance.m_pSourceMesh;
  if (mesh == nullptr || !mesh->m_SectionTable) return false;
  const CVertexSectionTable& table = *mesh->m_SectionTable;
  if (section >= table.GetSectionCount()) return false;
  const C3DVector* positions = mesh->GetPositions();
  if (positions == nullptr) return false;
  const COrientation& world = instance.GetWorldTransform();
  bool any = false;
  const uint32_t end = table.m_FirstFaces[section + 1];
  for (uint32_t face = table.m_FirstFaces[section]; face < end && face < mesh->m_FaceIndices.size(); ++face) {
    for (uint16_t vertex : mesh->m_FaceIndices[face].m_Vertices) {
      if (vertex >= mesh->m_VertexCount) continue;
      const C3DVector corner = world.TransformPoint(positions[vertex]);
      if (!any) box = CBox(corner, corner);
      box.ExtendToPoint(corner);
      any = true;
    }
  }
  return any;
}

}  // namespace

void CMeshSection::Build(CMeshInstance& instance, bool patch, uint32_t section) {
  m_Flags |= kMeshSectionFlags;
  if (patch)
    m_Flags |= kMeshSectionPatch;
  else
    m_Flags &= ~kMeshSectionPatch;
  m_RenderInstance = &instance;
  m_bBlended = 0;

  if (const CTexture* texture = instance.GetSectionTexture(section); texture != nullptr) {
    if ((texture->GetFlags() & kTextureNotRenderable) != 0) m_Flags &= ~uint32_t(kBoundedRenderable);
    m_bBlended = (texture->GetRenderWord() & kBlendedFormatBit) != 0 ? 1u : 0u;
  }
  m_Section = section;
  m_DrawnFrame = kMeshSectionNeverDrawn;

  // A section without triangles keeps the zero box it was made with. Patch
  // sections take their box from the instance's patch data, which instances
  // do not carry yet.
  CBox box = m_Bounds;
  if (!patch) SectionWorldBox(instance, section, box);
  NotifyHierarchy(box);
}

void CMeshSection::MarkVisible(const CRenderContext& context) {
  m_DrawnFrame = context.GetFrameNumber();
  for (uint32_t& link : m_NodeLinks) link = m_DrawnFrame;
}

void CMeshSection::Render(CRenderContext* context) {
  if (context != nullptr) MarkVisible(*context);
}

void CMeshSection::RegisterSections(CMeshInstance& instance, COctree& hierarchy) {
  instance.GetWorldTransform();
  const CShadedMesh* mesh = instance.m_pSourceMesh;
  // A one-section mesh is drawn whole: it gets no sections.
  const uint32_t count =
      mesh != nullptr && mesh->m_SectionTable ? mesh->m_SectionTable->GetSectionCount() : 0;
  if (count > 1) {
    for (uint32_t k = 0; k < count; ++k) {
      auto section = std::make_unique<CMeshSection>();
      section->Build(instance, false, k);
      instance.m_Sections.push_back(std::move(section));
    }
  }
  for (auto* list : {&instance.m_Sections, &instance.m_PatchSections}) {
    for (const std::unique_ptr<CMeshSection>& section : *list)
      hierarchy.PlaceAtDepth(section.get(), kSectionPlacementDepth, true);
  }
  for (const CMeshInstance::AttachedEntry& entry : instance.m_Attached) {
    if (entry.m_pInstance != nullptr && !entry.m_pInstance->IsLodStep())
      RegisterSections(*entry.m_pInstance, hierarchy);
  }
}
