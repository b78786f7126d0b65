// How the renderer chooses a list's shader and buffers it, on the null
// device: keys from the sources' needs, fixed shaders against dynamic ones,
// shared dynamic shaders, and a prepared list built at the next scene.

#include <gtest/gtest.h>

#include <vector>

#include "FakeSource.h"
#include "NullRenderer.h"
#include "ShaderFragments.h"
#include "TestSupport.h"
#include "render/device/BufferManager.h"
#include "render/device/DynamicShader.h"
#include "render/device/ShaderManager.h"

using vntest::LogCapture;

namespace {

// Follows a list of sources from its needs to a shader and a place in a vertex buffer, on the null
// device. The sources' flags, palette and warp records become a ShaderKey, and ChooseShader
// answers with a fixed shader of a low id or a dynamic one whose id is the packed key plus 6.
// PrepareSources picks the shader and queues the list; the buffers are filled at the next
// BeginScene. The shader fragments are installed in the constructor, before a test calls Start().
class ShaderChoiceTest : public vntest::NullRendererTest {
 protected:
  ShaderChoiceTest() { vntest::InstallShaderFragments(); }

  // A vector of CFakeSource pointers does not convert to a vector of base pointers, so the list is
  // copied element by element.
  static std::vector<CRenderableSource*> List(std::initializer_list<CFakeSource*> sources) {
    return std::vector<CRenderableSource*>(sources.begin(), sources.end());
  }

  vntest::ScopedTempDir m_Folder;
};

TEST_F(ShaderChoiceTest, KeysFollowWhatTheSourcesNeed) {
  CD3DRasterizer& renderer = Start();
  CShaderManager* shaders = renderer.GetShaderManager();
  // The first value is the bones per vertex, the second the palette size. Counts of 1, 3 and 6
  // reach the rounding up to 2, the rounding up to 4 and the cap at 4.
  CSkinPaletteRecord threeBones{3, 10, {}, {}}, oneBone{1, 10, {}, {}}, sixBones{6, 10, {}, {}};
  CSpaceWarpRecord warp;
  struct Case {
    const char* name;
    uint32_t flags;
    const CSkinPaletteRecord* palette;
    CSpaceWarpRecord* warp;
    uint32_t bones, lights;
    uint8_t lightmap, colour, spaceWarp;
    int32_t fixedShader;  // -1: a dynamic shader
  } cases[] = {
      {"plain", 0, nullptr, nullptr, 0, 2, 0, 0, 0, 3},
      {"vertex colour", kSourceVertexColour, nullptr, nullptr, 0, 0, 0, 1, 0, 4},
      {"colour and lightmap: the lightmap wins, no lights", kSourceVertexColour | kSourceLightmap, nullptr,
       nullptr, 0, 0, 1, 1, 0, 5},
      {"three bones count four", 0, &threeBones, nullptr, 4, 2, 0, 0, 0, -1},
      {"one bone counts two", 0, &oneBone, nullptr, 2, 2, 0, 0, 0, -1},
      {"six bones are capped", 0, &sixBones, nullptr, 4, 2, 0, 0, 0, -1},
      {"space warp", 0, nullptr, &warp, 0, 2, 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeSource source;
    source.m_SourceFlags = c.flags;
    source.m_SkinPalette = c.palette;
    source.m_SpaceWarp = c.warp;
    ShaderKey key;
    // A new capture for each case, so the capping warning has to come from this case's key and
    // must be absent for the others.
    LogCapture log;
    shaders->BuildShaderKey(key, List({&source}));
    EXPECT_EQ(key.m_BonesPerVertex, c.bones);
    EXPECT_EQ(key.m_PointLights, c.lights);
    EXPECT_EQ(key.m_DirectionalLights, c.lights);
    EXPECT_EQ(key.m_Lightmap, c.lightmap);
    EXPECT_EQ(key.m_VertexColour, c.colour);
    EXPECT_EQ(key.m_SpaceWarp, c.spaceWarp);
    EXPECT_EQ(key.m_FogMode, 1u);
    EXPECT_EQ(log.Contains("Warning! Vertex Shader capping 6 bones to 4 bones max per vertex: Unknown"),
              c.palette == &sixBones);
    CShaderInterface* shader = shaders->ChooseShader(List({&source}));
    ASSERT_NE(shader, nullptr);
    if (c.fixedShader >= 0) {
      EXPECT_EQ(shader->GetId(), c.fixedShader);
    } else {
      // For the space warp case the key is 8 + 64 + 1024 + 8192 = 9288, which gives the id 9294.
      EXPECT_EQ(shader->GetId(), static_cast<int32_t>(PackShaderKey(key) + 6));
    }
  }
}

TEST_F(ShaderChoiceTest, DynamicShadersAreSharedByKey) {
  CD3DRasterizer& renderer = Start();
  CShaderManager* shaders = renderer.GetShaderManager();
  CSkinPaletteRecord palette{2, 30, {}, {}};
  CFakeSource a, b;
  a.m_SkinPalette = b.m_SkinPalette = &palette;
  LogCapture log;
  CShaderInterface* first = shaders->ChooseShader(List({&a}));
  CShaderInterface* second = shaders->ChooseShader(List({&b}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Ids below 6 belong to the fixed shaders, so a count of 7 means that the two lists added one
  // dynamic shader between them.
  EXPECT_EQ(shaders->GetShaderCount(), 7u);
  // A palette larger than the shader's is warned about.
  EXPECT_TRUE(log.Contains("Incompatable Palette Sizes! Mesh uses 30 and shader uses 22."));
  // The cast is unchecked. It holds because a source with a skin palette gets a dynamic shader.
  ShaderKey key = static_cast<CDynamicShader*>(first)->GetKey();
  key.m_FogMode = 2;
  CShaderInterface* fogged = shaders->GetDynamicShader(key, {});
  ASSERT_NE(fogged, nullptr);
  EXPECT_NE(fogged, first);
  EXPECT_EQ(shaders->GetShader(first->GetId()), first);
  // An identity from 6 on that no shader has.
  EXPECT_EQ(shaders->GetShader(6), nullptr);
  // The next id stands for the packed key plus one, which nothing has asked for.
  EXPECT_EQ(shaders->GetShader(first->GetId() + 1), nullptr);
  // Dynamic shaders stay across a device reset and are created again (from
  // their cache files).
  renderer.ReleaseDeviceObjects();
  // The object outlives the reset and only its device handle drops to 0, so pointers held by
  // sources stay valid.
  EXPECT_EQ(static_cast<CDynamicShader*>(first)->GetVertexShader(), 0u);
  // Cleared so that the loading message below must come from the restore and not from the first
  // creation.
  log.Clear();
  renderer.RestoreDeviceObjects();
  EXPECT_NE(static_cast<CDynamicShader*>(first)->GetVertexShader(), 0u);
  EXPECT_TRUE(log.Contains("CDynamicShader: Loading Shader in Hardware!"));
}

TEST_F(ShaderChoiceTest, WithoutVertexShadersOnlySkinningAndTransformsStayDynamic) {
  CD3DRasterizer& renderer = Start();
  renderer.ForceSoftwareProcessing(true);
  CShaderManager* shaders = renderer.GetShaderManager();
  CSkinPaletteRecord palette{2, 10, {}, {}};
  CSpaceWarpRecord warp;
  CFakeSource skinned, warped;
  skinned.m_SkinPalette = &palette;
  warped.m_SpaceWarp = &warp;
  CShaderInterface* skinnedShader = shaders->ChooseShader(List({&skinned}));
  ASSERT_NE(skinnedShader, nullptr);
  EXPECT_GE(skinnedShader->GetId(), 6);
  EXPECT_EQ(skinnedShader->GetBufferKind(), 9);
  // Without vertex shaders the warp is given up: the list gets shader 3, the same as a plain one.
  EXPECT_EQ(shaders->ChooseShader(List({&warped}))->GetId(), 3);
}

TEST_F(ShaderChoiceTest, PreparedListsAreBufferedAtTheNextScene) {
  CD3DRasterizer& renderer = Start();
  // Each pair is a part's vertex and triangle count: a has 3 + 4 = 7 vertices, while the last
  // source has vertices but no triangles.
  CFakeSource a({{3, 1}, {4, 2}}), b, empty({{3, 0}});
  renderer.PrepareSources(List({&a, &b}));
  EXPECT_EQ(a.m_VertexBufferEntry, kSourceWaitingForBuffer);
  ASSERT_NE(a.m_Shader, nullptr);
  EXPECT_EQ(a.m_Shader, b.m_Shader);
  EXPECT_EQ(a.m_Shader->GetId(), 3);
  EXPECT_TRUE(renderer.IsSourceUnbuffered(&a) == false);
  // Preparing again leaves a waiting list alone.
  renderer.PrepareSources(List({&a}));
  EXPECT_EQ(renderer.GetBufferManager()->GetQueuedListCount(), 1u);
  // A list without triangles gets no shader and is not queued.
  renderer.PrepareSources(List({&empty}));
  EXPECT_EQ(empty.m_Shader, nullptr);
  EXPECT_EQ(empty.m_VertexBufferEntry, kSourceWaitingForBuffer);
  EXPECT_EQ(renderer.GetBufferManager()->GetQueuedListCount(), 1u);
  // The entry alone does not tell the two states apart: a and this source both hold
  // kSourceWaitingForBuffer, yet only this one, which has no shader, counts as unbuffered.
  EXPECT_TRUE(renderer.IsSourceUnbuffered(&empty));

  ASSERT_TRUE(renderer.BeginScene());
  renderer.EndScene();
  EXPECT_EQ(a.m_VertexBufferEntry, 0);
  // Both sources share one vertex buffer in list order, so b starts after the 7 vertices of a.
  EXPECT_EQ(b.m_FirstVertex, 7u);
  // A lost device puts them back in the queue; the next scene rebuilds them.
  renderer.ReleaseDeviceObjects();
  EXPECT_EQ(a.m_VertexBufferEntry, kSourceWaitingForBuffer);
  renderer.RestoreDeviceObjects();
  ASSERT_TRUE(renderer.BeginScene());
  renderer.EndScene();
  EXPECT_EQ(b.m_VertexBufferEntry, 0);
  EXPECT_EQ(b.m_FirstVertex, 7u);
  // The renderer forgets a source that goes.
  renderer.ReleaseSource(&b);
  EXPECT_EQ(b.m_VertexBufferEntry, kSourceNotBuffered);
}

}  // namespace
