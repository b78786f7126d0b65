// Meshes handed to the renderer's buffers, on the null device: the shader
// the renderer chooses for a skinned mesh receives, for each part, the posed
// bone matrices of the part's sub-palette, in the slots its vertices index
// (a vertex on the first slot included); a mesh whose texture coordinates
// move gets a shader that moves them.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "../device/NullRenderer.h"
#include "../device/ShaderFragments.h"
#include "TestSupport.h"
#include "render/device/DynamicShader.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/ShaderManager.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkinData.h"

namespace {

// Vertex v hangs wholly on bone v; every bone but the root hangs on the
// root.
void AddBoneSkin(CShadedMesh& mesh, uint32_t vertices) {
  auto skin = std::make_unique<CSkinData>();
  skin->m_Bones.resize(vertices);
  skin->m_VertexCount = vertices;
  skin->m_WeightIndex.push_back(0);
  for (uint32_t v = 0; v < vertices; ++v) {
    if (v > 0) {
      skin->m_Bones[v].m_Parent = 0;
      skin->m_Bones[v].m_Id = v;
    }
    SkinWeight weight;
    weight.m_Bone = uint16_t(v);
    weight.m_Weight = 1.0f;
    skin->m_Weights.push_back(weight);
    skin->m_WeightIndex.push_back(uint16_t(v + 1));
  }
  skin->BuildInverseBindPoses();
  mesh.m_Skin = std::move(skin);
}

// Separate triangles, the first half of material 0, the rest of material 1.
// Vertex v lies at x = v, so that, skinned, its position tells its bone.
void BuildBoneFan(CShadedMesh& mesh, uint32_t triangles, CTexture* textures, bool skinned) {
  const uint32_t vertices = 3 * triangles;
  mesh.Init("fan", vertices, triangles, 2, 2, vertices, 1);
  mesh.SetFilePath("fan");
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  const float corner[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (uint32_t v = 0; v < vertices; ++v) {
    mesh.m_AllPositions[v].Set(float(v), corner[v % 3][0], corner[v % 3][1]);
    mesh.m_TexCoords[v] = {corner[v % 3][0], corner[v % 3][1]};
  }
  for (uint32_t f = 0; f < triangles; ++f) {
    mesh.m_Faces[f].m_Material = f < triangles / 2 ? 0 : 1;
    for (uint32_t c = 0; c < 3; ++c) {
      const auto v = uint16_t(3 * f + c);
      mesh.m_FaceIndices[f].m_Vertices[c] = v;
      mesh.m_Faces[f].m_Corners[c] = {v, v, 0xFFFFFFFFu};
    }
    mesh.m_AllFaceNormals.emplace_back(-1.0f, 0.0f, 0.0f);
  }
  for (uint32_t t = 0; t < 2; ++t) mesh.SetTexture(t, &textures[t]);
  if (skinned) AddBoneSkin(mesh, vertices);
  mesh.UpdateBounds();
  mesh.OptimizeForVertexBuffers(mesh.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 64);
}

class MeshSkinBuffers : public vntest::NullRendererTest {
 protected:
  MeshSkinBuffers() { vntest::InstallShaderFragments(); }
  vntest::ScopedTempDir m_Folder;
};

class MeshTextureBuffers : public MeshSkinBuffers {};

TEST_F(MeshSkinBuffers, EachPartsShaderPaletteHoldsItsBonesInTheirPose) {
  CD3DRasterizer& renderer = Start();
  CRasterizerInterface* const previous = GetRasterizer();
  SetRasterizer(&renderer);
  CTexture textures[2];
  for (CTexture& texture : textures) {
    const uint32_t texel = 0xFFFFFFFFu;
    texture.Create(&texel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "white", true);
  }
  // 30 bones in two parts of 15: more than one shader palette holds, so
  // each part gets a sub-palette of its own.
  CShadedMesh mesh;
  BuildBoneFan(mesh, 10, textures, true);
  ASSERT_EQ(mesh.GetSectionCount(), 2u);
  CMeshInstance instance;
  instance.Init(&mesh, nullptr, nullptr);
  SetRasterizer(previous);
  // Init handed the mesh to the buffers, its palette record made first.

  ASSERT_FALSE(renderer.IsSourceUnbuffered(&mesh));
  auto* shader = dynamic_cast<CDynamicShader*>(mesh.m_Shader);
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(mesh.m_SkinPalette, nullptr);
  const CSkinPaletteRecord& record = *mesh.m_SkinPalette;
  EXPECT_EQ(record.m_MaxBonesPerVertex, 1u);
  EXPECT_LE(record.m_BoneCount, shader->GetPaletteSize());
  EXPECT_NE(record.GetPartPalette(0), record.GetPartPalette(1));

  // The pose: the root one unit up, every other bone moved along y by a
  // tenth of its number (on top of the root).
  auto offsetOf = [](uint32_t bone) { return C3DVector(0.0f, bone == 0 ? 0.0f : 0.1f * float(bone), 1.0f); };
  for (uint32_t bone = 0; bone < instance.GetSkeletonCount(); ++bone) {
    COrientation pose;
    pose.SetIdentity();
    pose.position = bone == 0 ? C3DVector(0.0f, 0.0f, 1.0f) : C3DVector(0.0f, 0.1f * float(bone), 0.0f);
    instance.GetSkeletonBone(int32_t(bone))->SetLocalTransform(pose);
  }

  shader->OnBind();
  shader->SetInstance(&instance);
  uint32_t checked = 0;
  for (uint32_t part = 0; part < mesh.GetSectionCount(); ++part) {
    SCOPED_TRACE(part);
    shader->SetPart(&instance, int32_t(part), nullptr);
    for (uint32_t i = 0; i < mesh.GetSectionVertexCount(part); ++i) {
      C3DVector p;
      mesh.GetVertexPosition(part, i, &p);
      uint32_t weights = 0, indices = 0;
      mesh.GetVertexSkinWeights(part, i, &weights, &indices);
      // The first influence's register, as the vertex shader reads it.
      const uint32_t first = (indices >> 16) & 0xFF;
      ASSERT_LT(first + 2, 3 * shader->GetPaletteSize());
      float rows[3][4];
      for (uint32_t r = 0; r < 3; ++r) Device()->GetVertexShaderConstant(first + r, rows[r], 1);
      const float in[4] = {p.x, p.y, p.z, 1.0f};
      float out[3];
      for (uint32_t r = 0; r < 3; ++r)
        out[r] = rows[r][0] * in[0] + rows[r][1] * in[1] + rows[r][2] * in[2] + rows[r][3] * in[3];
      const C3DVector expected = p + offsetOf(uint32_t(std::lround(p.x)));
      EXPECT_NEAR(out[0], expected.x, 1e-4f) << "vertex " << i;
      EXPECT_NEAR(out[1], expected.y, 1e-4f) << "vertex " << i;
      EXPECT_NEAR(out[2], expected.z, 1e-4f) << "vertex " << i;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 30u);
}

TEST_F(MeshTextureBuffers, AMeshWhoseTextureCoordinatesMoveGetsAShaderThatMovesThem) {
  // The same two-material mesh, once with still textures and once with a
  // key track on its second texture.
  CD3DRasterizer& renderer = Start();
  CShaderManager& shaders = *renderer.GetShaderManager();
  CRasterizerInterface* const previous = GetRasterizer();
  SetRasterizer(&renderer);
  CTexture textures[2][2];
  CShadedMesh meshes[2];
  CMeshInstance instances[2];
  for (int moving = 0; moving < 2; ++moving) {
    SCOPED_TRACE(moving != 0 ? "moving" : "still");
    for (CTexture& texture : textures[moving]) {
      const uint32_t texel = 0xFFFFFFFFu;
      texture.Create(&texel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "white", true);
    }
    if (moving != 0) textures[moving][1].SetExtraBlock(std::make_unique<CKeyTrack>());
    CShadedMesh& mesh = meshes[moving];
    BuildBoneFan(mesh, 4, textures[moving], false);
    instances[moving].Init(&mesh, nullptr, nullptr);
    ASSERT_FALSE(renderer.IsSourceUnbuffered(&mesh));
    ShaderKey key;
    shaders.BuildShaderKey(key, {&mesh});
    EXPECT_EQ(key.m_TextureTransform, moving);
    const auto* dynamic = dynamic_cast<const CDynamicShader*>(mesh.m_Shader);
    if (moving != 0) {
      ASSERT_NE(dynamic, nullptr);
      EXPECT_EQ(dynamic->GetKey().m_TextureTransform, 1);
      EXPECT_EQ(dynamic->GetKey().m_BonesPerVertex, 0u);
    } else {
      EXPECT_EQ(mesh.m_Shader, shaders.GetShader(3));
    }
  }
  SetRasterizer(previous);
}

}  // namespace
