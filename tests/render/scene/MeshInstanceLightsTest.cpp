// Lights of mesh instances: light joints become local lights kept on the
// root of the attachment tree or lights handed to the level's list, the
// gathering of an instance's lights with its limit, and the lights the
// renderer collects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "render/device/Light.h"
#include "render/scene/LightList.h"
#include "render/scene/LightListInterface.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/WorldLights.h"

namespace {

// Records what the instance hands over and asks for.
class CRecordingLightList : public CLightListInterface {
 public:
  // Takes ownership, so a light handed over lives as long as this list and the raw pointers the
  // tests take from it stay valid that long.
  void AddLight(std::unique_ptr<CSceneLight> light) override { m_Lights.push_back(std::move(light)); }
  // Copies the arguments for the test to compare and answers with m_Changed, which the test sets
  // beforehand. The point is dereferenced, so the caller must pass one.
  bool UpdateCachedLighting(CCachedLightState& state, const C3DVector* point, float time, uint32_t rayFilter,
                            uint32_t mask) override {
    ++m_Gathers;
    m_State = &state;
    m_Point = *point;
    m_Time = time;
    m_RayFilter = rayFilter;
    m_Flag = mask;
    // Sampled during the call, because the state outlives it: reading the state afterwards could
    // not tell whether the rate was set before or after the refresh.
    m_FadeRate = state.m_FadeRate;
    // The owner is read in the middle of the update, which a test cannot do from outside. It is
    // null both when nothing is watched and when the watched instance has no owner, so a test that
    // checks it must set m_pWatched first.
    m_OwnerWhileGathering = m_pWatched != nullptr ? m_pWatched->GetLightOwner() : nullptr;
    return m_Changed;
  }
  void ActivateFromCache(const CCachedLightState& state) override {
    ++m_StateUpdates;
    m_Activated = &state;
  }
  // Keeps the address rather than a copy, so that a test can tell the instance's own vector from
  // an equal one.
  void ActivateRecords(std::vector<CLightRecord>& records) override { m_InstanceLights = &records; }

  std::vector<std::unique_ptr<CSceneLight>> m_Lights;
  bool m_Changed = true;
  int m_Gathers = 0;
  int m_StateUpdates = 0;
  CCachedLightState* m_State = nullptr;
  const CCachedLightState* m_Activated = nullptr;
  C3DVector m_Point;
  // No case expects -5 for the time or the fade rate, so a comparison cannot pass on a value that
  // was never recorded.
  float m_Time = -5.0f;
  float m_FadeRate = -5.0f;
  uint32_t m_RayFilter = 0;
  uint32_t m_Flag = 0;
  CMeshInstance* m_pWatched = nullptr;
  CMeshInstance* m_OwnerWhileGathering = nullptr;
  std::vector<CLightRecord>* m_InstanceLights = nullptr;
};

// A red light of range 5. The box holds its three low corners first and its three high ones after
// them, so it spans -1 to 1 on each axis around the joint.
LightJointData Description(uint32_t kind, uint32_t flags) {
  LightJointData d;
  d.m_Kind = kind;
  d.m_Flags = flags;
  d.m_Colour[0] = 1.0f;
  d.m_Range = 5.0f;
  for (int i = 0; i < 3; ++i) {
    d.m_Box[i] = -1.0f;
    d.m_Box[3 + i] = 1.0f;
  }
  return d;
}

// The size is the payload length the joint declares, which may differ from the structure's. The
// buffer is zeroed and eight bytes longer than that, and the copy stops at the shorter of the two,
// so a size of 119 cuts the last byte off and 121 adds a zero byte without reading past d.
uint32_t AddLightJoint(CShadedMesh& mesh, const C3DVector& position, const LightJointData& d,
                       uint32_t size = sizeof(LightJointData)) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<uint8_t> payload(size + 8, 0);
  std::memcpy(payload.data(), &d, std::min<size_t>(size, sizeof(d)));
  return mesh.AddJoint(rotation, position, kJointLightSource, size, payload.data(), false, -1);
}

// The centre lies two units above the origin, so a test can tell lighting taken at the centre from
// lighting taken at the instance's position.
std::unique_ptr<CShadedMesh> MakeMesh(const char* name) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->Init(name, 3, 1, 0, 0, 3, 1);
  mesh->SetFilePath(name);
  mesh->m_Centre.Set(0.0f, 0.0f, 2.0f);
  return mesh;
}

TEST(MeshInstanceLights, JointsMakeLocalAndListLights) {
  auto mesh = MakeMesh("lamp");
  AddLightJoint(*mesh, C3DVector(1, 0, 0), Description(kLightPoint, kLightFlagLocal));
  AddLightJoint(*mesh, C3DVector(0, 2, 0), Description(kLightAmbient, kLightFlagLocal));
  AddLightJoint(*mesh, C3DVector(0, 0, 3), Description(kLightSpot, 0));
  // Never lights: a description one byte short, one byte long, and a kind
  // that does not exist.
  AddLightJoint(*mesh, C3DVector(), Description(kLightPoint, kLightFlagLocal), 119);
  AddLightJoint(*mesh, C3DVector(), Description(kLightPoint, 0), 121);
  AddLightJoint(*mesh, C3DVector(), Description(9, 0));

  CMeshInstance instance;
  COrientation placed;
  placed.position.Set(10, 0, 0);
  // Init alone makes the lights flagged local. The spot, which lacks the flag, has to wait for
  // CreateLights, as the empty m_Lights below shows.
  instance.Init(mesh.get(), &placed, nullptr);
  // Two of the six joints qualify, and their records stand in joint order: the point light first,
  // then the ambient one.
  ASSERT_EQ(instance.m_LocalLights.size(), 2u);
  CLight* point = instance.m_LocalLights[0].m_pLight;
  CLight* ambient = instance.m_LocalLights[1].m_pLight;
  EXPECT_EQ(point->m_Type, kLightPoint);
  EXPECT_EQ(static_cast<CSceneLight*>(point)->m_pParent, &instance);
  // The joint's x of 1 plus the instance's 10.
  EXPECT_FLOAT_EQ(static_cast<CSceneLight*>(point)->GetWorldTransform().position.x, 11.0f);
  EXPECT_EQ(ambient->m_Type, kLightAmbient);
  // The ambient box moves with its joint; it is the region the light was
  // given, which the instance's placement does not move.
  ambient->UpdateBounds();
  // The joint's y of 2 plus the box's low edge of -1. In x the joint adds nothing, so the high
  // edge stays at 1; had the placement counted, it would be 11.
  EXPECT_FLOAT_EQ(ambient->m_Bounds.min.y, 1.0f);
  EXPECT_FLOAT_EQ(ambient->m_Bounds.max.x, 1.0f);
  // The record's transform holds neither the joint's offset of 1 nor the world position of 11.
  EXPECT_FLOAT_EQ(instance.m_LocalLights[0].m_Transform.position.x, 0.0f);
  EXPECT_TRUE(instance.m_Lights.empty());

  CRecordingLightList list;
  // The list receives the light itself, while the instance keeps only a record pointing at it.
  instance.CreateLights(&list, true);
  ASSERT_EQ(list.m_Lights.size(), 1u);
  CSceneLight* spot = list.m_Lights[0].get();
  EXPECT_EQ(spot->m_Type, kLightSpot);
  EXPECT_EQ(spot->m_pParent, &instance);
  // Told to read its parameters: its frame is already the world one.
  EXPECT_FLOAT_EQ(spot->m_World.position.z, 3.0f);
  EXPECT_FLOAT_EQ(spot->m_World.position.x, 10.0f);
  ASSERT_EQ(instance.m_Lights.size(), 1u);
  EXPECT_EQ(instance.m_Lights[0].m_pLight, spot);

  // The renderer takes the local lights.
  std::vector<CLight*> collected;
  instance.CollectLights(&collected);
  // The spot is absent because it belongs to the list; only the local lights come from the
  // instance, in joint order.
  EXPECT_EQ(collected, (std::vector<CLight*>{point, ambient}));
}

// The child mesh has one joint of each sort, so both paths are followed from an attached instance
// up to the root.
TEST(MeshInstanceLights, AttachedLightsAreKeptOnTheRoot) {
  auto root = MakeMesh("tower");
  auto child = MakeMesh("beacon");
  AddLightJoint(*child, C3DVector(0, 0, 1), Description(kLightPoint, kLightFlagLocal));
  AddLightJoint(*child, C3DVector(0, 0, 1), Description(kLightPoint, 0));
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t joint = root->AddJoint(rotation, C3DVector(0, 0, 5), 1, 0, nullptr, false, -1);
  // m_Children and m_ChildJoints run in parallel: entry i of one names the joint that carries
  // entry i of the other, so both must grow together.
  root->m_Children.push_back(child.get());
  root->m_ChildJoints.push_back(joint);
  child->m_Parent = root.get();
  child->m_Root = root.get();

  CRecordingLightList list;
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  CMeshInstance* attached = instance.m_Attached.at(0).m_pInstance;
  ASSERT_NE(attached, nullptr);
  ASSERT_EQ(instance.m_LocalLights.size(), 1u);
  EXPECT_TRUE(attached->m_LocalLights.empty());
  auto* local = static_cast<CSceneLight*>(instance.m_LocalLights[0].m_pLight);
  // The record sits on the root, but the light's parent is still the attached instance, so it
  // moves with that instance: 5 from the root's joint plus 1 from the child's own gives the z of 6
  // below.
  EXPECT_EQ(local->m_pParent, attached);
  EXPECT_FLOAT_EQ(local->GetWorldTransform().position.z, 6.0f);

  // Without the recursive flag only the root's own joints count.
  instance.CreateLights(&list, false);
  EXPECT_TRUE(list.m_Lights.empty());
  instance.CreateLights(&list, true);
  ASSERT_EQ(list.m_Lights.size(), 1u);
  EXPECT_EQ(instance.m_Lights.size(), 1u);
  EXPECT_TRUE(attached->m_Lights.empty());

  // The attached instance collects the root's local lights.
  std::vector<CLight*> collected;
  // Its own m_LocalLights is empty, so the one light found can only have come through the root.
  attached->CollectLights(&collected);
  EXPECT_EQ(collected.size(), 1u);
  // Locals are destroyed in reverse order, so child goes before root. Clearing the list keeps root
  // from holding a pointer to a destroyed mesh.
  root->m_Children.clear();
}

TEST(MeshInstanceLights, TheCachedLightingIsRefreshedAtTheCentreThenActivated) {
  // Each row gives the switches and then what they should lead to. A smoothed update sets a fade
  // rate of 2 and an unsmoothed one 0, while a skipped one leaves the 7 seeded below. The last row
  // shows that source flag 0x2 gets a mesh its refresh even with receiving switched off.
  struct Case {
    const char* m_What;
    uint8_t m_Receives;
    uint32_t m_SourceFlags;
    bool m_Full;
    uint32_t m_RayFilter;
    int m_Gathers;
    float m_FadeRate;
  } cases[] = {
      {"smoothed", 1, 0, true, kDefaultLightRayFilter, 1, 2.0f},
      {"unsmoothed, every ray", 1, 0, false, 0xFFFFFFFFu, 1, 0.0f},
      {"not receiving", 0, 0, true, kDefaultLightRayFilter, 0, 7.0f},
      {"lightmapped, not receiving", 0, 0x2, false, kDefaultLightRayFilter, 1, 0.0f},
  };
  // The clock is static and shared by all instances, which is why the test puts it back to zero at
  // the end.
  CMeshInstance::SetWorldTime(12.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_What);
    auto mesh = MakeMesh("hut");
    CMeshInstance instance;
    COrientation placed;
    placed.position.Set(0, 4, 0);
    instance.Init(mesh.get(), &placed, nullptr);
    // A light state exists only for meshes that take dynamic lighting.
    ASSERT_NE(instance.m_pLightState, nullptr);
    auto* state = static_cast<CCachedLightState*>(instance.m_pLightState);
    // Neither of the rates an update sets, so finding 7 afterwards proves that the state was left
    // alone.
    state->m_FadeRate = 7.0f;
    // Set after Init, so the update has to read the flags from the mesh at the time of the call.
    mesh->m_SourceFlags = c.m_SourceFlags;
    instance.m_LightRayFilter = c.m_RayFilter;
    instance.SetReceivesLightsRecursive(c.m_Receives != 0, true);

    CRecordingLightList list;
    list.m_pWatched = &instance;
    list.m_Changed = c.m_Full;
    // The list answers with m_Full, so the second row gathers and still returns false. In the
    // third row the list would say true but is never asked, and the result is false as well.
    EXPECT_EQ(instance.UpdateLocalLights(&list, c.m_Full), c.m_Gathers != 0 && c.m_Full)
        << "the cache's answer is the instance's";
    EXPECT_EQ(list.m_Gathers, c.m_Gathers);
    EXPECT_EQ(state->m_FadeRate, c.m_FadeRate);
    // Without a gather the recorder still holds its initial values, and the checks below would
    // have nothing to compare.
    if (list.m_Gathers == 0) continue;
    EXPECT_EQ(list.m_State, state);
    EXPECT_EQ(list.m_FadeRate, c.m_FadeRate) << "the rate is set before the refresh";
    EXPECT_EQ(list.m_Flag, 1u);
    EXPECT_EQ(list.m_RayFilter, c.m_RayFilter);
    EXPECT_EQ(list.m_Time, 12.5f);
    // The source's centre (0, 0, 2) in the world.
    EXPECT_FLOAT_EQ(list.m_Point.y, 4.0f);
    // The centre's 2 with no height from the placement, whose 4 shows up in y alone.
    EXPECT_FLOAT_EQ(list.m_Point.z, 2.0f);
    // The instance has no light owner while the cache is being refreshed and is its own owner once
    // the update returns.
    EXPECT_EQ(list.m_OwnerWhileGathering, nullptr);
    EXPECT_EQ(instance.GetLightOwner(), &instance);
    EXPECT_EQ(list.m_StateUpdates, 1);
    EXPECT_EQ(list.m_Activated, state);
    EXPECT_EQ(list.m_InstanceLights, &instance.m_LocalLights);
  }
  CMeshInstance::SetWorldTime(0.0f);
}

TEST(MeshInstanceLights, AttachedInstancesUseTheRootsCacheUnlessIndependent) {
  auto root = MakeMesh("truck");
  auto child = MakeMesh("cab");
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t joint = root->AddJoint(rotation, C3DVector(), 1, 0, nullptr, false, -1);
  root->m_Children.push_back(child.get());
  root->m_ChildJoints.push_back(joint);
  child->m_Parent = root.get();
  child->m_Root = root.get();
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  CMeshInstance* attached = instance.m_Attached.at(0).m_pInstance;
  ASSERT_NE(attached, nullptr);
  // One state object serves the whole tree: the attached instance points at the root's rather than
  // at a copy.
  EXPECT_EQ(attached->m_pLightState, instance.m_pLightState);

  // The root's ray filter and its receiving decide for the attached
  // instance, and the root's cache is refreshed.
  CRecordingLightList list;
  // Set on the root alone, so seeing it arrive through the attached instance's update shows whose
  // filter is used.
  instance.m_LightRayFilter = 0xFFFFFFFFu;
  attached->UpdateLocalLights(&list, true);
  EXPECT_EQ(list.m_RayFilter, 0xFFFFFFFFu);
  EXPECT_EQ(list.m_State, instance.m_pLightState);
  // Written straight to the root's field instead of through the recursive setter, so the attached
  // instance's own switch stays untouched and cannot be what stops the gather.
  instance.m_bReceivesLights = 0;
  list.m_Gathers = 0;
  attached->UpdateLocalLights(&list, true);
  EXPECT_EQ(list.m_Gathers, 0);

  // An independent instance keeps its own state and decides for itself.
  attached->SetIndependentRecursive();
  // InitLightState looks at the independence flag, so the flag has to be set first; in the other
  // order the instance would stay on the root's state.
  attached->InitLightState(true, 0.05f, 1.0f, false);
  ASSERT_NE(attached->m_pLightState, instance.m_pLightState);
  // The root still refuses lights and still has the all-ones filter. The count going from 0 to 1
  // with the default filter therefore comes from the attached instance's own settings.
  attached->UpdateLocalLights(&list, true);
  EXPECT_EQ(list.m_Gathers, 1);
  EXPECT_EQ(list.m_RayFilter, kDefaultLightRayFilter);
  EXPECT_EQ(list.m_State, attached->m_pLightState);
  root->m_Children.clear();
}

// A root that takes a stored light state in place of its own (a loaded
// decoration does) must not leave its attached instances on the old one.
TEST(MeshInstanceLights, AdoptedLightStateIsSharedWithTheAttachedInstances) {
  auto root = MakeMesh("pine");
  auto branch = MakeMesh("branch");
  auto cone = MakeMesh("cone");
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t rootJoint = root->AddJoint(rotation, C3DVector(), 1, 0, nullptr, false, -1);
  const uint32_t branchJoint = branch->AddJoint(rotation, C3DVector(), 1, 0, nullptr, false, -1);
  root->m_Children.push_back(branch.get());
  root->m_ChildJoints.push_back(rootJoint);
  branch->m_Parent = root.get();
  branch->m_Root = root.get();
  branch->m_Children.push_back(cone.get());
  branch->m_ChildJoints.push_back(branchJoint);
  cone->m_Parent = branch.get();
  // m_Root names the top of the whole tree, not the direct parent, which for this mesh is branch.
  cone->m_Root = root.get();
  CMeshInstance instance;
  instance.Init(root.get(), nullptr, nullptr);
  CMeshInstance* attached = instance.m_Attached.at(0).m_pInstance;
  ASSERT_NE(attached, nullptr);
  CMeshInstance* nested = attached->m_Attached.at(0).m_pInstance;
  ASSERT_NE(nested, nullptr);
  ASSERT_NE(instance.m_pLightState, nullptr);

  // Two levels down the tree, all on the adopted state.
  auto stored = std::make_unique<CCachedLightState>();
  // Taken before the move, since stored is empty afterwards and the address is needed for the
  // comparisons.
  const CCachedLightState* adopted = stored.get();
  instance.AdoptLightState(std::move(stored));
  EXPECT_EQ(instance.m_pLightState, adopted);
  EXPECT_EQ(attached->m_pLightState, adopted);
  EXPECT_EQ(nested->m_pLightState, adopted);

  // None stored: none below either. An independent instance keeps its own,
  // and the instances under it still share the root's.
  attached->SetIndependentRecursive();
  attached->InitLightState(true, 0.05f, 1.0f, false);
  // The recursive call above reaches this instance too, so its flag is cleared by hand.
  // InitLightState then puts it back on the root's state, leaving an independent instance between
  // two that share.
  nested->m_bIndependent = 0;
  nested->InitLightState(true, 0.05f, 1.0f, false);
  const void* own = attached->m_pLightState;
  ASSERT_NE(own, nullptr);
  // The null has to travel past the independent instance, which keeps its own state, and still
  // reach the one below it.
  instance.AdoptLightState(nullptr);
  EXPECT_EQ(instance.m_pLightState, nullptr);
  EXPECT_EQ(attached->m_pLightState, own);
  EXPECT_EQ(nested->m_pLightState, nullptr);
  std::vector<CLight*> collected;
  // Collecting must cope with a missing state. With no cached lights and no local ones in the
  // tree, the result is empty.
  nested->CollectLights(&collected);
  EXPECT_TRUE(collected.empty());
  branch->m_Children.clear();
  root->m_Children.clear();
}

TEST(MeshInstanceLights, LightmappedMeshesCollectOnlyLightsMarkedForThem) {
  auto mesh = MakeMesh("chapel");
  AddLightJoint(*mesh, C3DVector(), Description(kLightPoint, kLightFlagLocal));
  AddLightJoint(*mesh, C3DVector(), Description(kLightPoint, kLightFlagLocal | kLightFlagLightmapped));
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  ASSERT_EQ(instance.m_LocalLights.size(), 2u);
  // Either flag alone is enough to restrict the collection. Both local lights stay on record
  // throughout; the choice is made on each call, so clearing the flags below brings both back.
  for (uint32_t flags : {0x2u, 0x4u}) {
    mesh->m_SourceFlags = flags;
    std::vector<CLight*> collected;
    instance.CollectLights(&collected);
    EXPECT_EQ(collected, std::vector<CLight*>{instance.m_LocalLights[1].m_pLight}) << flags;
  }
  mesh->m_SourceFlags = 0;
  std::vector<CLight*> collected;
  instance.CollectLights(&collected);
  EXPECT_EQ(collected.size(), 2u);
}

TEST(MeshInstanceLights, TheEnvironmentsLightsThatReachAnInstanceAreCollectedBeforeItsOwn) {
  CLightList list;
  // Adds a point light of range 5 to the list, which owns it, and returns a plain pointer for the
  // comparisons.
  auto lamp = [&list](const C3DVector& position, uint32_t flags) {
    auto light = std::make_unique<CPointLight>();
    const float white[3] = {1.0f, 1.0f, 1.0f};
    light->SetUp(white, position, flags | kLightFlagExplicitRange, 5.0f, 5.0f, 0);
    return vntest::AddTo(list, std::move(light));
  };
  CLight* ambient = vntest::AddTo(list, vntest::MakeAmbientLight(1.0f, 1.0f, 1.0f));
  CLight* shadowOnly =
      vntest::AddTo(list, vntest::MakeSunLight(1.0f, 1.0f, 1.0f, C3DVector(0, 0, -1), kLightFlagShadows));
  // Two units from the instance's centre and so within its range of 5. The next lamp is about 100
  // units away and out of reach, and the sun above lacks kLightFlagLights, so neither of those is
  // collected.
  CLight* nearby = lamp(C3DVector(0.0f, 0.0f, 0.0f), kLightFlagLights | kLightFlagShadows);
  CLight* faraway = lamp(C3DVector(100.0f, 0.0f, 0.0f), kLightFlagLights);

  // An instance caches the lights that reach its centre (0, 0, 2) when
  // drawn; the renderer then collects those lights with their cached
  // weights and the tree's local ones. Unsmoothed, the ambient light that
  // fades in takes its whole weight in the first update.
  auto mesh = MakeMesh("lamp");
  AddLightJoint(*mesh, C3DVector(), Description(kLightPoint, kLightFlagLocal));
  CMeshInstance instance;
  instance.Init(mesh.get(), nullptr, nullptr);
  ASSERT_EQ(instance.m_LocalLights.size(), 1u);
  CMeshInstance::SetWorldTime(1.0f);
  EXPECT_TRUE(instance.UpdateLocalLights(&list, false));
  const std::vector<CLightRecord*> active = list.GetActive();
  ASSERT_EQ(active.size(), 3u) << "the cache's two lights and the instance's own";
  // The cache's lights are activated first and the tree's local ones after them; the collected
  // list below keeps the same order.
  EXPECT_EQ(active[2]->m_pLight, instance.m_LocalLights[0].m_pLight);
  std::vector<CLight*> collected;
  instance.CollectLights(&collected);
  const std::vector<CLight*> expected{ambient, nearby, instance.m_LocalLights[0].m_pLight};
  EXPECT_EQ(collected, expected);
  const auto& cache = *static_cast<const CCachedLightState*>(instance.m_pLightState);
  ASSERT_EQ(cache.m_Entries.size(), 2u);
  // The first entry is the ambient light, already at full weight. The next check finds the same
  // weight on the light itself, where the renderer can read it.
  EXPECT_EQ(cache.m_Entries[0]->m_Weight, 1.0f);
  EXPECT_EQ(ambient->m_Weight, 1.0f);
  EXPECT_FALSE(instance.UpdateLocalLights(&list, false)) << "a second update at the same time";
  (void)shadowOnly;
  (void)faraway;
  CMeshInstance::SetWorldTime(0.0f);
}

TEST(SceneLight, DescriptionKindsMakeTheirLights) {
  LightJointData d = Description(kLightDirectional, 0);
  // The entry after the nine rotation values is the node's x. It is set for each kind in the
  // table, yet the ambient light is expected at 0 because it does not take its place from here.
  d.m_Orientation[9] = 3.0f;
  d.m_LengthOrOuter = 40.0f;
  const struct {
    uint32_t m_Kind;
    bool m_Made;
    float m_LocalX;  // where the node stands
  } cases[] = {{0, false, 0},          {kLightAmbient, true, 0}, {kLightDirectional, true, 3},
               {kLightPoint, true, 3}, {kLightSpot, true, 3},    {5, false, 0}};
  for (const auto& c : cases) {
    d.m_Kind = c.m_Kind;
    std::unique_ptr<CSceneLight> light = CreateLightByType(d);
    // Kinds 0 and 5 yield a null pointer rather than a default light, so callers have to check the
    // result before using it.
    ASSERT_EQ(light != nullptr, c.m_Made) << c.m_Kind;
    if (!light) continue;
    EXPECT_EQ(light->m_Type, c.m_Kind);
    EXPECT_FLOAT_EQ(light->GetLocalTransform().position.x, c.m_LocalX) << c.m_Kind;
  }
}

}  // namespace
