// Mesh instances on small in-memory meshes: level-of-detail steps and their
// choice, skeletons and the two vertex fetches, animation switches, colours,
// opacity, fog and relighting stamps, bounds and ray picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "AnimationFixtures.h"
#include "core/math/RayInfo.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

COrientation Translation(float x, float y, float z) {
  COrientation o;
  o.position.Set(x, y, z);
  return o;
}

void ExpectNear(const C3DVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// A unit square in the z = 0 plane facing up: vertices (0,0) (1,0) (1,1)
// (0,1), two faces, corner colours 0x80102030, one light-normal group per
// vertex.
std::unique_ptr<CShadedMesh> MakeSquare(const char* name) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->Init(name, 4, 2, 0, 0, 4, 1);
  mesh->SetFilePath(name);
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int v = 0; v < 4; ++v) {
    mesh->m_AllPositions[size_t(v)].Set(xy[v][0], xy[v][1], 0.0f);
    mesh->m_TexCoords[size_t(v)] = {xy[v][0], xy[v][1]};
    mesh->m_LightGroups.push_back({uint32_t(v), 0, 0});
  }
  // Wound so that the face normal (third corner minus first, crossed with
  // second minus first) points up.
  const uint16_t faces[2][3] = {{0, 3, 1}, {1, 3, 2}};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) {
      mesh->m_FaceIndices[size_t(f)].m_Vertices[c] = faces[f][c];
      mesh->m_Faces[size_t(f)].m_Corners[c].m_TexCoord = faces[f][c];
      mesh->m_Faces[size_t(f)].m_Corners[c].m_Normal = faces[f][c];
      mesh->m_Faces[size_t(f)].m_Corners[c].m_Colour = 0x80102030u;
    }
    mesh->m_AllFaceNormals.emplace_back(0.0f, 0.0f, 1.0f);
  }
  mesh->m_Centre.Set(0.5f, 0.5f, 0.0f);
  return mesh;
}

// Hangs child under parent on a new joint of the type whose payload is the
// float (none when payload is null).
void AttachChild(CShadedMesh& parent, CShadedMesh& child, const float* payload) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t joint =
      parent.AddJoint(rotation, C3DVector(), 1, payload != nullptr ? 4 : 0, payload, false, -1);
  parent.m_Children.push_back(&child);
  parent.m_ChildJoints.push_back(joint);
  child.m_Parent = &parent;
  child.m_Root = parent.m_Root;
}

TEST(MeshInstanceLods, StepsAreOrderedByDistanceAndChosenByIt) {
  auto root = MakeSquare("tree");
  auto a = MakeSquare("tree_LOD_a");
  auto c = MakeSquare("tree_LOD_c");
  auto b = MakeSquare("tree_LOD_b");
  const float hundred = 100.0f, fifty = 50.0f;
  AttachChild(*root, *a, &hundred);
  AttachChild(*root, *c, &fifty);

  CMeshInstance two;
  two.Init(root.get(), nullptr, nullptr);
  ASSERT_EQ(two.m_Lod.m_Count, 3);
  ASSERT_EQ(two.m_Lod.m_List.size(), 3u);
  const CMeshInstance* stepA = two.m_Lod.m_List[1].m_pInstance;
  const CMeshInstance* stepC = two.m_Lod.m_List[2].m_pInstance;
  EXPECT_EQ(two.m_Lod.m_List[0].m_pInstance, &two);
  EXPECT_EQ(stepA->m_pSourceMesh, a.get());
  EXPECT_EQ(stepC->m_pSourceMesh, c.get());
  EXPECT_EQ(two.m_Lod.m_pCurrent, stepC);

  const struct {
    float distance;
    const CMeshInstance* expected;
  } choices[] = {{60.0f, stepA}, {40.0f, stepC}, {200.0f, &two}};
  for (const auto& choice : choices) {
    EXPECT_EQ(two.SelectLod(choice.distance), choice.expected) << choice.distance;
    EXPECT_EQ(two.m_Lod.m_pSelected, choice.expected);
  }

  // A later step of an equal distance goes before the earlier one.
  AttachChild(*root, *b, &hundred);
  CMeshInstance three;
  three.Init(root.get(), nullptr, nullptr);
  ASSERT_EQ(three.m_Lod.m_List.size(), 4u);
  EXPECT_EQ(three.m_Lod.m_List[1].m_pInstance->m_pSourceMesh, b.get());
  EXPECT_EQ(three.m_Lod.m_List[2].m_pInstance->m_pSourceMesh, a.get());
  EXPECT_EQ(three.m_Lod.m_List[3].m_pInstance->m_pSourceMesh, c.get());

  // Forcing a step past the last one keeps the last; -1 is automatic again.
  two.SetForcedLodRecursive(7, false);
  EXPECT_EQ(two.m_Lod.m_Forced, 2);
  two.SetForcedLodRecursive(-1, false);
  EXPECT_EQ(two.m_Lod.m_Forced, -1);
}

TEST(MeshInstanceLods, BadLevelOfDetailPayloadsAreSkipped) {
  auto root = MakeSquare("rock");
  auto shortStep = MakeSquare("rock_LOD_short");
  auto emptyStep = MakeSquare("rock_LOD_empty");
  const uint16_t two = 2;
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A two-byte payload cannot hold the switch distance.
  const uint32_t joint = root->AddJoint(rotation, C3DVector(), 1, sizeof(two), &two, false, -1);
  root->m_Children.push_back(shortStep.get());
  root->m_ChildJoints.push_back(joint);
  shortStep->m_Parent = root.get();
  AttachChild(*root, *emptyStep, nullptr);
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  EXPECT_EQ(instance.m_Lod.m_Count, 1);
  EXPECT_EQ(instance.m_Lod.m_pCurrent, &instance);
}

// A skin of two bones: bone 0 at the origin, bone 1 one unit up. Vertex 0
// has no weights, vertex 1 hangs on bone 1, vertex 2 on both bones by
// halves, vertex 3 on bone 0.
std::unique_ptr<CSkinData> MakeSkin() {
  auto skin = std::make_unique<CSkinData>();
  skin->m_Bones.resize(2);
  std::strcpy(skin->m_Bones[0].m_Name, "Bip01");
  std::strcpy(skin->m_Bones[1].m_Name, "Bip01 Spine");
  skin->m_Bones[1].m_Parent = 0;
  skin->m_Bones[1].m_Id = 1;
  skin->m_Bones[1].m_Transform = Translation(0, 0, 1);
  skin->m_VertexCount = 4;
  const auto weight = [](uint16_t bone, float value) {
    SkinWeight w;
    w.m_Bone = bone;
    w.m_Weight = value;
    w.m_Normal[2] = 1.0f;
    return w;
  };
  skin->m_Weights = {weight(1, 1.0f), weight(0, 0.5f), weight(1, 0.5f), weight(0, 1.0f)};
  skin->m_WeightIndex = {0, 0, 1, 3, 4};
  skin->BuildInverseBindPoses();
  return skin;
}

TEST(MeshInstanceSkeleton, RigidAndBlendedFetch) {
  auto plain = MakeSquare("crate");
  CMeshInstance rigid;
  rigid.Init(plain.get(), nullptr, nullptr);
  EXPECT_NE(dynamic_cast<CRigidVertexFetchInterface*>(rigid.m_pVertexFetch.get()), nullptr);
  EXPECT_EQ(rigid.GetSkeletonCount(), 0u);
  EXPECT_EQ(rigid.GetSkeletonNode(0), &rigid);
  EXPECT_EQ(rigid.GetSkeletonNode(5), &rigid);

  auto mesh = MakeSquare("walker");
  mesh->m_Skin = MakeSkin();
  CMeshInstance skinned;
  skinned.Init(mesh.get(), nullptr, nullptr);
  ASSERT_NE(dynamic_cast<CBlendedVertexFetchInterface*>(skinned.m_pVertexFetch.get()), nullptr);
  ASSERT_EQ(skinned.GetSkeletonCount(), 2u);
  CSkeletonNodeInstance* hip = skinned.GetSkeletonBone(0);
  CSkeletonNodeInstance* spine = skinned.GetSkeletonBone(1);
  EXPECT_EQ(spine->m_pParent, hip);
  EXPECT_EQ(hip->m_pParent, &skinned);
  EXPECT_STREQ(spine->GetName(), "Bip01 Spine");

  // At rest every vertex keeps its rigid position.
  CVertexFetchInterface& fetch = *skinned.m_pVertexFetch;
  C3DVector p;
  for (uint32_t v = 0; v < 4; ++v) {
    fetch.GetPosition(v, p);
    ExpectNear(p, mesh->m_AllPositions[v].x, mesh->m_AllPositions[v].y, 0.0f);
  }

  // The spine moves two units along y: vertex 2 (halves) moves half of it.
  spine->SetLocalTransform(Translation(0, 2, 1));
  fetch.GetPosition(2, p);
  ExpectNear(p, 1.0f, 2.0f, 0.0f);
  fetch.GetPosition(1, p);
  ExpectNear(p, 1.0f, 2.0f, 0.0f);
  fetch.GetPosition(0, p);
  ExpectNear(p, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(spine->IsSkinValid());

  // Moving the parent bone makes the child stale, and the next fetch sees
  // both moves.
  hip->SetLocalTransform(Translation(0, 0, 3));
  EXPECT_FALSE(spine->IsSkinValid());
  fetch.GetPosition(1, p);
  ExpectNear(p, 1.0f, 2.0f, 3.0f);
  fetch.GetPosition(3, p);
  ExpectNear(p, 0.0f, 1.0f, 3.0f);
  // A vertex normal through two bones is scaled by its rough length.
  C3DVector n;
  fetch.GetVertexNormal(2, n);
  ExpectNear(n, 0.0f, 0.0f, 1.0f);
}

TEST(MeshInstanceSkeleton, AttachedSkinnedChildrenShareTheRootsNodes) {
  auto root = MakeSquare("body");
  root->m_Skin = MakeSkin();
  auto head = MakeSquare("head");
  head->m_Skin = MakeSkin();
  auto hat = MakeSquare("hat");
  hat->m_Skin = MakeSkin();
  AttachChild(*root, *head, nullptr);
  AttachChild(*root, *hat, nullptr);
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  ASSERT_EQ(instance.m_Attached.size(), 2u);
  for (const auto& entry : instance.m_Attached) {
    ASSERT_NE(entry.m_pInstance, nullptr);
    EXPECT_EQ(entry.m_pInstance->GetSkeletonCount(), 2u);
    EXPECT_EQ(entry.m_pInstance->GetSkeletonBone(0), instance.GetSkeletonBone(0));
    EXPECT_EQ(entry.m_pInstance->GetSkeletonBone(1), instance.GetSkeletonBone(1));
  }

  // A skinned child under a root without skin keeps no skeleton.
  auto bare = MakeSquare("bare");
  auto arm = MakeSquare("arm");
  arm->m_Skin = MakeSkin();
  AttachChild(*bare, *arm, nullptr);
  CMeshInstance other;
  other.Init(bare.get(), nullptr, nullptr);
  EXPECT_EQ(other.m_Attached[0].m_pInstance->GetSkeletonCount(), 0u);
}

TEST(MeshInstanceAnimation, SetAnimationKeepsOrCarriesTheTime) {
  auto mesh = MakeSquare("flag");
  mesh->m_HasSequenceTable = true;
  // Looping two-second sequences, so that the times below stay inside them.
  mesh->m_SequenceTable = vntest::MakeSequenceTable({{"idle", 1, 2.0f}, {"wave", 1, 2.0f}});
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  EXPECT_STREQ(instance.GetCurrentAnimation(), "idle");
  instance.AdvanceControlOps(0.5f);
  const uint32_t changes = instance.m_ChangeCount;

  EXPECT_NE(instance.SetAnimation("idle", false, 1.0f, 0.0f, 0.0f), nullptr);
  EXPECT_EQ(instance.m_ChangeCount, changes);
  EXPECT_FLOAT_EQ(instance.GetCurrentAnimationTime(), 0.5f);

  EXPECT_NE(instance.SetAnimation("wave", false, 1.0f, 0.0f, 0.0f), nullptr);
  EXPECT_STREQ(instance.GetCurrentAnimation(), "wave");
  EXPECT_FLOAT_EQ(instance.GetCurrentAnimationTime(), 0.5f);

  EXPECT_NE(instance.SetAnimation("idle", true, 1.0f, 0.25f, 0.0f), nullptr);
  EXPECT_FLOAT_EQ(instance.GetCurrentAnimationTime(), 0.25f);

  EXPECT_EQ(instance.SetAnimation("run", true, 1.0f, 0.0f, 0.0f), nullptr);
  EXPECT_STREQ(instance.GetCurrentAnimation(), "idle");
}

TEST(MeshInstanceColours, TintOpacityAndFogWriteTheRecord) {
  auto mesh = MakeSquare("hut");
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  CVertexColourRecord* record = instance.GetVertexColours();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->m_CornerColours.size(), 6u);
  EXPECT_EQ(record->m_CornerColours[0], 0x80102030u);
  EXPECT_FLOAT_EQ(record->m_IntervalStart, 0.05f);
  EXPECT_FLOAT_EQ(record->m_IntervalEnd, 1.0f);

  instance.SetColor(2.0f, 0.5f, -1.0f, false);
  EXPECT_FLOAT_EQ(instance.GetColor()[0], 2.0f);
  EXPECT_FLOAT_EQ(instance.GetColor()[2], -1.0f);
  for (uint32_t colour : record->m_CornerColours) EXPECT_EQ(colour, 0x80FF7F00u);

  instance.SetOpacityRecursive(0.5f, false);
  for (uint32_t colour : record->m_CornerColours) EXPECT_EQ(colour, 0x7FFF7F00u);

  const HeightFogSettings fog{1, 0, 0.0f, 10.0f, 0.1f};
  const struct {
    float height;
    float factor;
  } heights[] = {{5.0f, 0.5f}, {20.0f, 0.0f}, {-30.0f, 1.0f}};
  for (const auto& h : heights) {
    instance.SetLocalTransform(Translation(0, 0, h.height));
    instance.UpdateHeightFog(fog);
    for (const MeshVertexEntry& entry : record->m_Vertices)
      EXPECT_FLOAT_EQ(entry.m_Fog, h.factor) << h.height;
  }
  // Another fog mode leaves everything unfogged.
  instance.UpdateHeightFog({1, 1, 0.0f, 10.0f, 0.1f});
  EXPECT_FLOAT_EQ(record->m_Vertices[0].m_Fog, 1.0f);
}

TEST(MeshInstanceColours, ResetLightingSparesLightmappedMeshes) {
  enum Kind { kPlain, kBaked, kBound, kLightmapLayer };
  const struct {
    Kind kind;
    bool reset;
  } cases[] = {{kPlain, true}, {kBaked, false}, {kBound, false}, {kLightmapLayer, false}};
  for (const auto& c : cases) {
    auto mesh = MakeSquare("wall");
    if (c.kind == kLightmapLayer) mesh->m_DataLayers.resize(3);
    if (c.kind == kLightmapLayer) mesh->m_DataLayers[2] = std::make_unique<CMeshDataLayer>(0, 2, 2);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    if (c.kind == kBaked) mesh->m_SourceFlags |= 4;
    if (c.kind == kBound) mesh->m_SourceFlags |= 2;
    CVertexColourRecord* record = instance.GetVertexColours();
    ASSERT_NE(record, nullptr);
    const std::span<float> stamps = record->m_LightTimes.Edit();
    std::fill(stamps.begin(), stamps.end(), 7.0f);
    instance.ResetLighting(true);
    for (float stamp : record->m_LightTimes) EXPECT_EQ(stamp, c.reset ? -FLT_MAX : 7.0f) << c.kind;
  }
}

// Twins of one mesh share their record's arrays until one of them is
// tinted, faded, fogged, whitened or lit differently; that one writes its
// own copy and the other keeps what it had. Twins tinted and faded alike
// keep sharing.
TEST(MeshInstanceColours, ATwinChangedAloneLeavesTheOtherAsItWas) {
  struct Change {
    const char* name;
    void (*apply)(CMeshInstance&);
  };
  const Change changes[] = {
      {"tint", [](CMeshInstance& i) { i.SetColor(1.0f, 0.0f, 0.5f, false); }},
      {"opacity", [](CMeshInstance& i) { i.SetOpacityRecursive(0.25f, false); }},
      {"whitened texture", [](CMeshInstance& i) { i.ResetTextureLighting(0xFFFFFFFFu, true); }},
      {"fog",
       [](CMeshInstance& i) {
         i.SetLocalTransform(Translation(0, 0, 5.0f));
         i.UpdateHeightFog({1, 0, 0.0f, 10.0f, 0.1f});
       }},
      {"lit vertex",
       [](CMeshInstance& i) {
         i.GetVertexColours()->m_LightTimes.Edit()[2] = 3.0f;
         i.GetVertexColours()->m_CornerColours.Edit()[4] = 0xFF00FF00u;
       }},
  };
  for (const Change& change : changes) {
    auto mesh = MakeSquare("bush");
    for (MeshFace& face : mesh->m_Faces) face.m_Material = 0xFFFFFFFFu;
    CMeshInstance changed, twin;
    changed.Init(mesh.get(), nullptr, nullptr);
    twin.Init(mesh.get(), nullptr, nullptr);
    CVertexColourRecord& a = *changed.GetVertexColours();
    CVertexColourRecord& b = *twin.GetVertexColours();
    ASSERT_TRUE(a.m_CornerColours.IsShared() && a.m_Vertices.IsShared() && a.m_LightTimes.IsShared());
    EXPECT_EQ(a.m_CornerColours.GetShared(), b.m_CornerColours.GetShared());
    const std::vector<uint32_t> corners(a.m_CornerColours.begin(), a.m_CornerColours.end());
    const std::vector<float> stamps(a.m_LightTimes.begin(), a.m_LightTimes.end());

    change.apply(changed);
    for (uint32_t colour : b.m_CornerColours) EXPECT_EQ(colour, 0x80102030u) << change.name;
    for (float stamp : b.m_LightTimes) EXPECT_EQ(stamp, -FLT_MAX) << change.name;
    for (const MeshVertexEntry& entry : b.m_Vertices) EXPECT_EQ(entry.m_Fog, 1.0f) << change.name;
    const bool differs =
        std::vector<uint32_t>(a.m_CornerColours.begin(), a.m_CornerColours.end()) != corners ||
        std::vector<float>(a.m_LightTimes.begin(), a.m_LightTimes.end()) != stamps ||
        a.m_Vertices[0].m_Fog != 1.0f;
    EXPECT_TRUE(differs) << change.name;
    // A twin made afterwards starts from the mesh's own colours.
    CMeshInstance later;
    later.Init(mesh.get(), nullptr, nullptr);
    for (uint32_t colour : later.GetVertexColours()->m_CornerColours)
      EXPECT_EQ(colour, 0x80102030u) << change.name;
  }

  // Tinted and faded alike, in either order: the same shared colours, the
  // values a record of its own would hold.
  auto mesh = MakeSquare("bush");
  CMeshInstance first, second;
  first.Init(mesh.get(), nullptr, nullptr);
  second.Init(mesh.get(), nullptr, nullptr);
  first.SetColor(1.0f, 0.5f, 0.0f, false);
  first.SetOpacityRecursive(0.5f, false);
  second.SetOpacityRecursive(0.5f, false);
  second.SetColor(1.0f, 0.5f, 0.0f, false);
  const CVertexColourRecord& a = *first.GetVertexColours();
  const CVertexColourRecord& b = *second.GetVertexColours();
  EXPECT_TRUE(a.m_CornerColours.IsShared());
  EXPECT_EQ(a.m_CornerColours.GetShared(), b.m_CornerColours.GetShared());
  for (uint32_t colour : a.m_CornerColours) EXPECT_EQ(colour, 0x7FFF7F00u);
}

// A ray that also reports hits beyond its end point, as a longer ray would.
class UnboundedRay : public RayInfo {
 public:
  using RayInfo::RayInfo;
  bool TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& normal,
                    bool quad, uint32_t spare) override {
    const C3DVector end0 = end;
    end = start + (end - start) * 100.0f;
    const bool hit = RayInfo::TestTriangle(p0, p1, p2, normal, quad, spare);
    end = end0;
    this->hit.t *= 100.0f;
    return hit;
  }
};

TEST(MeshInstanceBounds, BoxesAndPicks) {
  auto empty = std::make_unique<CShadedMesh>();
  empty->Init("nothing", 0, 0, 0, 0, 0, 1);
  CMeshInstance nothing;
  const COrientation away = Translation(5, 6, 7);
  nothing.Init(empty.get(), &away, nullptr);
  const CBox zero = nothing.GetBounds(true);
  ExpectNear(zero.min, 0, 0, 0);
  ExpectNear(zero.max, 0, 0, 0);

  auto mesh = MakeSquare("floor");
  CMeshInstance floor;
  floor.Init(mesh.get(), &away, nullptr);
  const CBox box = floor.GetBounds(true);
  ExpectNear(box.min, 5, 6, 7);
  ExpectNear(box.max, 6, 7, 7);

  // Straight down onto the placed square.
  RayInfo down(C3DVector(5.25f, 6.5f, 9.0f), C3DVector(5.25f, 6.5f, 5.0f));
  ASSERT_TRUE(floor.RayPick(down, true));
  EXPECT_NEAR(down.hit.t, 0.5f, 1e-5f);
  ExpectNear(down.hit.point, 5.25f, 6.5f, 7.0f);
  ExpectNear(down.hit.normal, 0, 0, 1);
  EXPECT_EQ(floor.m_LastPicked, &floor);
  // From below a one-sided face is missed.
  RayInfo up(C3DVector(5.25f, 6.5f, 5.0f), C3DVector(5.25f, 6.5f, 9.0f));
  EXPECT_FALSE(floor.RayPick(up, true));

  // Stopping short of the square: the hit is reported but is no pick.
  UnboundedRay shortRay(C3DVector(5.5f, 6.5f, 9.0f), C3DVector(5.5f, 6.5f, 8.0f));
  EXPECT_FALSE(floor.RayPick(shortRay, true));
  EXPECT_NEAR(shortRay.hit.t, 2.0f, 1e-4f);
}

TEST(MeshInstanceBounds, AlphaTestedTexelsAreNoHit) {
  auto mesh = MakeSquare("fence");
  mesh->m_NumTextures = 1;
  mesh->m_Textures.assign(1, nullptr);
  mesh->m_Flags |= meshflags::kTexturesNotOwned;  // the texture is the test's
  for (MeshFace& face : mesh->m_Faces) face.m_Material = 0;
  CTexture texture;
  const uint32_t pixels[4] = {0x64FFFFFFu, 0x64FFFFFFu, 0x64FFFFFFu, 0x64FFFFFFu};
  texture.Create(pixels, 4, 2, 2, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0, "fence", true);
  ASSERT_NE(texture.GetRenderWord() & kRenderHasAlpha, 0u);
  mesh->m_Textures[0] = &texture;
  for (MeshFace& face : mesh->m_Faces)
    for (MeshCorner& corner : face.m_Corners) corner.m_Colour = 0xFFFFFFFFu;

  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  RayInfo tested(C3DVector(0.3f, 0.6f, 1.0f), C3DVector(0.3f, 0.6f, -1.0f));
  tested.flags |= pickflags::kAlphaTest;
  EXPECT_FALSE(instance.RayPick(tested, true));

  RayInfo plain(C3DVector(0.3f, 0.6f, 1.0f), C3DVector(0.3f, 0.6f, -1.0f));
  plain.flags |= pickflags::kAlphaColour;
  ASSERT_TRUE(instance.RayPick(plain, true));
  EXPECT_EQ(plain.hit.colour.Alpha(), 100);
}

}  // namespace
