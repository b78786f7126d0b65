// The buffered mesh path of an instance whose sections are registered with
// the level: each section's texture asks for the size its nearest point
// needs, once per tick of the renderer's texture clock, and blended faces
// are deferred one by one to be sorted with the scene's other blended faces.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/spatial/Octree.h"
#include "render/device/DDTexture.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshSection.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/RecordingRasterizer.h"
#include "tests/support/SizeRecordingTexture.h"

namespace {

using SizeRecorder = SizeRecordingTexture;

// A renderer with a texture clock that makes device entries on request,
// except for the texture it cannot load.
class ClockedRasterizer : public CRecordingRasterizer {
 public:
  uint32_t GetTextureTick() override { return tick; }
  bool PrepareTexture(CTexture* texture) override {
    ++prepared;
    if (texture == unloadable) return false;
    texture->GetBitmap()->SetDeviceTexture(&entries[texture == first ? 0 : 1]);
    return true;
  }
  uint32_t tick = 1;
  int prepared = 0;
  CTexture *first = nullptr, *unloadable = nullptr;
  SizeRecorder entries[2];
};

struct SectionScene {
  explicit SectionScene(const C3DVector& eye, uint32_t textureClass = 0x100) : scene(eye) {
    scene.context.Init(&rasterizer, nullptr);
    scene.context.BeginScene(nullptr, nullptr, true);
    for (CTexture& texture : textures) {
      const uint32_t pixel = 0x80FFFFFFu;
      texture.Create(&pixel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "section", true);
      texture.SetFlags(textureClass, 0, 0, false);
    }
    rasterizer.first = &textures[0];
    // Two sections of one face each, 20 apart along x: face f is the
    // triangle (20f, -1, -1) (20f, 1, -1) (20f, 0, 1) of material f.
    mesh.Init("hall", 6, 2, 2, 2, 6, 1);
    mesh.SetFilePath("hall");
    mesh.m_Flags |= meshflags::kTexturesNotOwned;
    for (uint32_t f = 0; f < 2; ++f) {
      const float x = 20.0f * float(f);
      mesh.m_AllPositions[3 * f].Set(x, -1.0f, -1.0f);
      mesh.m_AllPositions[3 * f + 1].Set(x, 1.0f, -1.0f);
      mesh.m_AllPositions[3 * f + 2].Set(x, 0.0f, 1.0f);
      for (int c = 0; c < 3; ++c) mesh.m_FaceIndices[f].m_Vertices[c] = uint16_t(3 * f + uint32_t(c));
      mesh.m_Faces[f].m_Material = f;
      mesh.SetTexture(f, &textures[f]);
    }
    mesh.m_TextureCoverage = {2.0f, 3.0f};
    auto table = std::make_unique<CVertexSectionTable>();
    table->m_FirstFaces = {0, 1, 2};
    mesh.m_SectionTable = std::move(table);
    mesh.UpdateBounds();
    mesh.m_VertexBufferEntry = 0;
    octree.Init(CBox(C3DVector(-1000, -1000, -1000), C3DVector(1000, 1000, 1000)));
    instance.Init(&mesh, nullptr, nullptr);
  }
  ~SectionScene() {
    for (CTexture& texture : textures) texture.GetBitmap()->SetDeviceTexture(nullptr);
    for (const auto& section : instance.m_Sections) octree.Remove(section.get());
  }
  void Register() {
    CMeshSection::RegisterSections(instance, octree);
    for (const auto& section : instance.m_Sections) section->Render(&scene.context);
  }
  // The size a section's texture asks for from the scene's eye: its
  // density x the projection's size scale / the nearest distance to its box
  // (1 / near inside it).
  float Expected(uint32_t section) const {
    const CBox& box = instance.m_Sections[section]->m_Bounds;
    const ProjectionConstants& p = scene.context.GetProjection();
    const float distance =
        ApproximateLength((box.min + box.max) * 0.5f - scene.context.m_Camera.m_Orientation.position) -
        ApproximateLength((box.max - box.min) * 0.5f);
    return mesh.m_TextureCoverage[section] * p.sizeScale * (distance > p.near ? 1.0f / distance : p.invNear);
  }

  ClockedRasterizer rasterizer;
  CRecordingScene scene;
  CTexture textures[2];
  CShadedMesh mesh;
  COctree octree;
  CMeshInstance instance;
};

TEST(SectionDrawing, EachSectionsTextureAsksForItsNearestSizeOncePerTextureTick) {
  const struct {
    const char* name;
    C3DVector eye;
  } cases[] = {
      {"both sections ahead", C3DVector(-100.0f, 0.0f, 0.0f)},
      {"the eye inside the first section's box", C3DVector(0.0f, 0.0f, 0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionScene stage(c.eye);
    stage.Register();
    ASSERT_EQ(stage.instance.m_Sections.size(), 2u);
    stage.scene.context.DrawMesh(&stage.instance);
    // Neither texture had a device entry: each is prepared, then asked.
    EXPECT_EQ(stage.rasterizer.prepared, 2);
    for (uint32_t k = 0; k < 2; ++k) {
      ASSERT_EQ(stage.rasterizer.entries[k].requests.size(), 1u) << k;
      EXPECT_FLOAT_EQ(stage.rasterizer.entries[k].requests[0], stage.Expected(k)) << k;
    }

    // Drawn again within the tick: nothing more is asked.
    stage.scene.context.DrawMesh(&stage.instance);
    EXPECT_EQ(stage.rasterizer.entries[0].requests.size(), 1u);
    // The next tick asks again.
    ++stage.rasterizer.tick;
    stage.scene.context.DrawMesh(&stage.instance);
    EXPECT_EQ(stage.rasterizer.entries[0].requests.size(), 2u);
    EXPECT_EQ(stage.rasterizer.entries[1].requests.size(), 2u);
    EXPECT_EQ(stage.rasterizer.prepared, 2) << "entries made once";
  }
}

TEST(SectionDrawing, ATextureThatGetsNoDeviceEntryAsksForNothing) {
  SectionScene stage(C3DVector(-100.0f, 0.0f, 0.0f));
  stage.rasterizer.unloadable = &stage.textures[1];
  stage.Register();
  stage.scene.context.DrawMesh(&stage.instance);
  EXPECT_EQ(stage.rasterizer.entries[0].requests.size(), 1u);
  EXPECT_TRUE(stage.rasterizer.entries[1].requests.empty());
  EXPECT_EQ(stage.textures[1].GetBitmap()->GetDeviceTexture(), nullptr);
}

TEST(SectionDrawing, ARegisteredInstanceDefersEachBlendedFaceAndDrawsThemFarthestFirst) {
  SectionScene stage(C3DVector(-100.0f, 0.0f, 0.0f), 0x300);
  stage.Register();
  CRenderContext& context = stage.scene.context;
  context.DrawMesh(&stage.instance);
  EXPECT_TRUE(stage.rasterizer.m_SourceDraws.empty()) << "nothing opaque to draw at once";
  EXPECT_EQ(context.GetBatchCount(), 2u) << "one batch per blended face";
  context.Flush();
  ASSERT_EQ(stage.rasterizer.m_SourceDraws.size(), 2u);
  // Section 1 lies 20 further along the view than section 0.
  EXPECT_EQ(stage.rasterizer.m_SourceDraws[0].triangles[0], 1u);
  EXPECT_EQ(stage.rasterizer.m_SourceDraws[1].triangles[0], 0u);

  // A section the visibility pass did not mark this frame is not drawn.
  stage.rasterizer.Reset();
  context.ResetBatches();
  stage.instance.m_Sections[0]->m_DrawnFrame = kMeshSectionNeverDrawn;
  context.DrawMesh(&stage.instance);
  EXPECT_EQ(context.GetBatchCount(), 1u);
}

}  // namespace
