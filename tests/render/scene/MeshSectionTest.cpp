// Mesh sections in the spatial hierarchy: what RegisterSections builds for an
// instance and its attachments, the section boxes and flags, and the frame
// stamps that decide which sections the instance draws.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/spatial/Octree.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshSection.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Face f is the triangle (10f, 0, f) (10f + 1, 0, f) (10f, 2, f + 3) on
// vertices of its own; face f uses material slot f % materials. The section
// table gives the first face of every section, then the face count.
std::unique_ptr<CShadedMesh> MakeStrip(const char* name, uint32_t faces, std::vector<uint32_t> firstFaces) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->Init(name, 3 * faces, faces, 0, 0, 3 * faces, 1);
  mesh->SetFilePath(name);
  for (uint32_t f = 0; f < faces; ++f) {
    const float x = 10.0f * float(f), z = float(f);
    mesh->m_AllPositions[3 * f].Set(x, 0.0f, z);
    mesh->m_AllPositions[3 * f + 1].Set(x + 1.0f, 0.0f, z);
    mesh->m_AllPositions[3 * f + 2].Set(x, 2.0f, z + 3.0f);
    // Corner numbers are stored in sixteen bits, so a strip can have at most 21845 faces (65535
    // vertices) before these casts wrap.
    for (int c = 0; c < 3; ++c) mesh->m_FaceIndices[f].m_Vertices[c] = uint16_t(3 * f + uint32_t(c));
    // The material number equals the face number, so in a mesh whose sections hold one face each,
    // section k shows material k; the texture test counts on this.
    mesh->m_Faces[f].m_Material = f;
  }
  auto table = std::make_unique<CVertexSectionTable>();
  // Section k covers the faces from entry k up to but not including entry k + 1: {0, 2, 3, 3, 4}
  // gives two faces, one, none and one. The last entry closes the last section and so must equal
  // the face count.
  table->m_FirstFaces = std::move(firstFaces);
  mesh->m_SectionTable = std::move(table);
  mesh->UpdateBounds();
  return mesh;
}

COrientation Translation(float x, float y, float z) {
  COrientation o;
  o.position.Set(x, y, z);
  return o;
}

class MeshSections : public ::testing::Test {
 protected:
  void SetUp() override { m_Octree.Init(CBox(C3DVector(-1000, -1000, -1000), C3DVector(1000, 1000, 1000))); }

  // Passes 0 where the texture test passes kBoundedRenderable, so no flag narrows the list and its
  // size can be compared with the number of sections registered.
  BoundedObjectList Registered() {
    BoundedObjectList all;
    m_Octree.CollectAll(&all, 0, true);
    return all;
  }

  // As a fixture member the tree outlives the instances local to a test body, so a section that
  // leaves on its instance's destruction still finds the tree there.
  COctree m_Octree;
};

TEST_F(MeshSections, EverySectionIsBuiltBoxedAndPlaced) {
  // Sections: faces {0, 1}, {2}, none, {3}.
  auto mesh = MakeStrip("hall", 4, {0, 2, 3, 3, 4});
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  instance.SetLocalTransform(Translation(100.0f, 0.0f, 0.0f));
  CMeshSection::RegisterSections(instance, m_Octree);

  ASSERT_EQ(instance.m_Sections.size(), 4u);
  EXPECT_TRUE(instance.m_PatchSections.empty());
  // Section 0 joins faces 0 and 1: x runs from 0 to 11, y from 0 to 2 and z from 0 to 1 + 3 = 4,
  // and the instance's shift makes x 100 to 111.
  const struct {
    CBox box;
  } expected[] = {
      {CBox(C3DVector(100, 0, 0), C3DVector(111, 2, 4))},
      {CBox(C3DVector(120, 0, 2), C3DVector(121, 2, 5))},
      {CBox()},  // no triangles: the zero box of construction
      {CBox(C3DVector(130, 0, 3), C3DVector(131, 2, 6))},
  };
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const CMeshSection& section = *instance.m_Sections[k];
    EXPECT_EQ(section.m_Section, k);
    EXPECT_EQ(section.m_RenderInstance, &instance);
    EXPECT_EQ(section.m_DrawnFrame, kMeshSectionNeverDrawn);
    EXPECT_EQ(section.m_bBlended, 0u);
    // The mask keeps two groups of bits and the comparison wants just one of them: the section
    // flags must be set in full and a patch bit outside them must be clear.
    EXPECT_EQ(section.GetFlags() & (kMeshSectionFlags | kMeshSectionPatch), kMeshSectionFlags);
    EXPECT_NE(section.GetFlags() & kBoundedRegistered, 0u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(section.m_Bounds.min[i], expected[k].box.min[i]) << i;
      EXPECT_FLOAT_EQ(section.m_Bounds.max[i], expected[k].box.max[i]) << i;
    }
  }
  // A box query finds the section under it, and only that one.
  BoundedObjectList found;
  // The query spans x from 119 to 122, between section 0, which ends at 111, and section 3, which
  // starts at 130; the empty section's zero box lies far off at the origin.
  m_Octree.QueryBox(CBox(C3DVector(119, -1, -1), C3DVector(122, 3, 6)), &found, kBoundedRenderable, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], instance.m_Sections[1].get());
}

TEST_F(MeshSections, OnlySectionsStampedInTheCurrentFrameAreDrawn) {
  auto mesh = MakeStrip("hall", 3, {0, 1, 2, 3});
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  CMeshSection::RegisterSections(instance, m_Octree);
  ASSERT_EQ(instance.m_Sections.size(), 3u);
  // Two made-up links, neither equal to the frame number, so that the check after Render can tell
  // that both were overwritten.
  instance.m_Sections[1]->m_NodeLinks = {7, 8};

  CRenderContext context;
  const uint32_t frame = context.GetFrameNumber();
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_FALSE(instance.IsSectionDrawn(k, frame)) << "before any stamp " << k;

  // The visibility pass draws a section by stamping it.
  instance.m_Sections[1]->Render(&context);
  EXPECT_FALSE(instance.IsSectionDrawn(0, frame));
  EXPECT_TRUE(instance.IsSectionDrawn(1, frame));
  EXPECT_FALSE(instance.IsSectionDrawn(2, frame));
  EXPECT_EQ(instance.m_Sections[1]->m_NodeLinks, (std::vector<uint32_t>{frame, frame}));
  EXPECT_FALSE(instance.IsSectionDrawn(1, frame + 1)) << "a stamp holds for its own frame only";
}

TEST_F(MeshSections, ASingleSectionMeshIsDrawnWhole) {
  // A table of two entries makes one section over both faces. Such a mesh gets no section objects,
  // so there is no stamp to look up and the instance answers that its section is drawn.
  auto mesh = MakeStrip("rock", 2, {0, 2});
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  CMeshSection::RegisterSections(instance, m_Octree);
  EXPECT_TRUE(instance.m_Sections.empty());
  EXPECT_TRUE(Registered().empty());
  EXPECT_TRUE(instance.IsSectionDrawn(0, 1000));
}

TEST_F(MeshSections, TheSectionTextureDecidesBlendingAndRenderability) {
  auto mesh = MakeStrip("hall", 3, {0, 1, 2, 3});
  const uint32_t pixel = 0xFFFFFFFFu;
  CTexture plain, blended, hidden;
  for (CTexture* texture : {&plain, &blended, &hidden})
    texture->Create(&pixel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "t", true);
  blended.SetFlags(0x300, 0, 0, false);
  hidden.SetFlagWord(hidden.GetFlags() | 0x800000u);
  mesh->m_Textures = {&plain, &blended, &hidden};
  mesh->m_NumTextures = 3;
  mesh->m_Flags |= meshflags::kTexturesNotOwned;  // the textures are the test's
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  CMeshSection::RegisterSections(instance, m_Octree);
  ASSERT_EQ(instance.m_Sections.size(), 3u);

  const struct {
    uint32_t blended;
    bool renderable;
  } expected[] = {{0, true}, {1, true}, {0, false}};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(instance.m_Sections[k]->m_bBlended, expected[k].blended);
    EXPECT_EQ((instance.m_Sections[k]->GetFlags() & kBoundedRenderable) != 0, expected[k].renderable);
  }
  BoundedObjectList renderables;
  m_Octree.CollectAll(&renderables, kBoundedRenderable, true);
  EXPECT_EQ(renderables.size(), 2u);
}

TEST_F(MeshSections, AttachmentsAreRegisteredAndLevelOfDetailStepsSkipped) {
  auto root = MakeStrip("house", 2, {0, 1, 2});
  auto door = MakeStrip("door", 2, {0, 1, 2});
  auto far = MakeStrip("house_LOD_far", 2, {0, 1, 2});
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float distance = 100.0f;
  for (CShadedMesh* child : {door.get(), far.get()}) {
    // The far mesh alone hangs on a joint with a distance, which makes it a level-of-detail step
    // of the house; the door's joint has none and stays a plain attachment.
    const bool lod = child == far.get();
    const uint32_t joint =
        root->AddJoint(rotation, C3DVector(), 1, lod ? 4 : 0, lod ? &distance : nullptr, false, -1);
    root->m_Children.push_back(child);
    root->m_ChildJoints.push_back(joint);
    child->m_Parent = root.get();
    child->m_Root = root.get();
  }
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  ASSERT_EQ(instance.m_Lod.m_List.size(), 2u);
  CMeshInstance* step = instance.m_Lod.m_List[1].m_pInstance;
  ASSERT_NE(step, nullptr);
  CMeshSection::RegisterSections(instance, m_Octree);

  EXPECT_EQ(instance.m_Sections.size(), 2u);
  EXPECT_TRUE(step->m_Sections.empty());
  size_t attachedSections = 0;
  for (const CMeshInstance::AttachedEntry& entry : instance.m_Attached) {
    if (entry.m_pInstance == nullptr) continue;
    if (entry.m_pInstance->m_pSourceMesh == far.get()) {
      EXPECT_TRUE(entry.m_pInstance->m_Sections.empty());
    }
    if (entry.m_pInstance->m_pSourceMesh == door.get())
      attachedSections += entry.m_pInstance->m_Sections.size();
  }
  EXPECT_EQ(attachedSections, 2u);
  // Two sections of the house and two of the door; the far step's two faces add none.
  EXPECT_EQ(Registered().size(), 4u);
}

TEST_F(MeshSections, ADestroyedInstanceLeavesNoSectionBehind) {
  auto mesh = MakeStrip("hall", 3, {0, 1, 2, 3});
  {
    // The inner scope ends the instance while the mesh and the tree live on, so an empty tree
    // afterwards is due to the instance's destruction alone.
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    CMeshSection::RegisterSections(instance, m_Octree);
    ASSERT_EQ(Registered().size(), 3u);
  }
  EXPECT_TRUE(Registered().empty());
}

}  // namespace
