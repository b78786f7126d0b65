// The fire's burnable checks on a 1,024 x 1,024-node map (16 m patches, one
// per node container) with 50,000 burnable decorations and a 10,000-node
// front: the checks of one fire step (NumBurnableChecks 5, round robin over
// the burning containers), and one container's update for containers holding
// 0, 20 and 100 decorations.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchFolder.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "fire/BurnableTerrainDecoration.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

// Builds one level that both benchmarks share through World(), and times
// CFireMatrix::UpdateBurnables on it. The constructor fills in the fire constants, then the
// terrain and its decorations, and creates the fire matrix last because it is handed both. Each
// benchmark begins with a Reset, since the shared world still holds what the one before it burnt,
// and then burns nodes by hand through SetFront or BurnContainer. Tick is not called here, so the
// timings hold the burnable checks alone and not the spreading of the fire.
constexpr uint32_t kNodes = 1024;  // per side, 2 m apart
// 2,048 m / 16 m = 128 patches per side, which equals kNodes / 8 containers per side, so a patch
// and its container have the same coordinates.
constexpr uint32_t kPatches = kNodes * 2 / 16;
constexpr uint32_t kDecorations = 50000;
constexpr uint32_t kGrassColour = 0xFF20C020u;
// The patches (and containers) holding exactly 0, 20 and 100 decorations.
constexpr uint32_t kSpecial[3][3] = {{0, 40, 40}, {20, 40, 44}, {100, 40, 48}};

class BenchWorld {
 public:
  BenchWorld() {
    if (!vnbench::Folder().empty()) plat::fs::SetCurrentDirectory(vnbench::Folder());
    // The manager is installed and knows the basic types before the fire's definition is requested
    // and a value is made from it; keep this order.
    SetParamManager(&m_Params);
    m_Params.RegisterBasicTypes();
    m_Def = GetFireConstantsDef();
    m_K = static_cast<FireConstants*>(m_Def->NewParamValue());
    auto* group = static_cast<CMultiParamDef*>(m_Def);
    auto* fuels = static_cast<CVectorParamDef*>(group->GetMember(0).m_Type);
    fuels->InsertElement(&m_K->Fuels, 0);
    fuels->InsertElement(&m_K->Fuels, 1);
    // Fetched after both insertions, because growing the vector may move its elements and leave an
    // earlier pointer dangling.
    auto* grass = const_cast<FuelRecord*>(GetFuelRecord(*m_K, 1));
    FuelRecord g;
    std::memcpy(&g, grass, sizeof(g));
    g.DensityFactor = 0.15f;
    g.ResistanceFactor = 0.3f;
    g.MaxHeatFactor = 0.7f;
    g.UseFoliageGeometry = 0;
    std::memcpy(grass, &g, sizeof(g));
    // Ground type 0 chars to 1 (light), 2 or 3 (heavy).
    auto* mappings = static_cast<CVectorParamDef*>(group->GetMember(5).m_Type);
    auto* integers = static_cast<CVectorParamDef*>(mappings->GetElementType());
    mappings->InsertElement(&m_K->GroundCharMappings, 0);
    uint8_t* list = CVectorParamDef::GetElements(&m_K->GroundCharMappings);
    for (int32_t i = 0; i < 3; ++i) {
      integers->InsertElement(list, uint32_t(i));
      const int32_t type = i + 1;
      // The element storage is looked up again on each pass, since the insertion above may have
      // moved it. The passes write 1, 2 and 3.
      std::memcpy(CVectorParamDef::GetElements(list) + size_t(i) * 4, &type, 4);
    }
    m_K->Node.NumBurnableChecks = 5;

    m_Terrain = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, kPatches, kPatches);
    m_Terrain->GetGroundTypeTable().assign(4, 1);
    m_Reader.AddEntry(std::make_unique<CTerrainColorEntry>(CColor(kGrassColour), 1));
    m_Map = std::make_unique<CTexture>();
    // A single texel in the colour of the entry added above, clamped on both axes, so the whole
    // map reads as that one kind of ground.
    m_Map->Create(&kGrassColour, 4, 1, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                  kTextureClampU | kTextureClampV, "foliage", true);
    m_Reader.AddFoliageMap(m_Map.get());
    m_Terrain->SetDecorationReader(&m_Reader);

    m_Mesh.m_Bounds = CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2));
    // Sized once, up front: Place hands out the address of each record, so this vector must not
    // reallocate afterwards.
    m_Records.resize(kDecorations);
    uint32_t placed = 0;
    for (const auto& special : kSpecial) {
      for (uint32_t i = 0; i < special[0]; ++i) {
        // Rows of ten, 1.4 m apart. In patch 40, x runs from 641 to 653.6, so even with the half
        // metre that Place adds around it a decoration stays inside 640 to 656 and counts for this
        // patch only.
        const float x = float(special[1]) * 16.0f + 1.0f + float(i % 10) * 1.4f;
        const float y = float(special[2]) * 16.0f + 1.0f + float(i / 10) * 1.4f;
        Place(placed++, C3DVector(x, y, 0));
      }
    }
    // A fixed seed gives the same layout on every run. The top 24 bits of the state fit a float
    // exactly, so the fraction stays below 1 and the position below 2,048, which keeps the patch
    // index at 127 or less.
    uint32_t state = 12345;
    while (placed < kDecorations) {
      state = state * 1664525u + 1013904223u;
      const float x = float(state >> 8) / float(1u << 24) * float(kNodes * 2);
      state = state * 1664525u + 1013904223u;
      const float y = float(state >> 8) / float(1u << 24) * float(kNodes * 2);
      const uint32_t px = uint32_t(x / 16.0f), py = uint32_t(y / 16.0f);
      // The margin of one patch matters because a decoration's box reaches half a metre past its
      // position: one at x = 623.9 in patch 38 extends into patch 39, but not into patch 40.
      if (px >= 39 && px <= 41 && py >= 39 && py <= 49) continue;  // keep the special patches exact
      Place(placed++, C3DVector(x, y, 0));
    }
    m_Fire = std::make_unique<CFireMatrix>(m_Terrain.get(), m_K, "");
  }
  ~BenchWorld() {
    // The fire goes first, as it was built on the terrain and constants by plain pointer. The mesh
    // instances are owned here, through the raw pointers that Place stored.
    m_Fire.reset();
    for (CTerrainDecoration& record : m_Records) delete record.m_Instance;
  }

  // A square front of count burning nodes (fuel that never runs out) from
  // node (64, 64).
  void SetFront(uint32_t count) {
    m_Fire->Reset(false);
    // The side is rounded up, so a count that is not a square lights more nodes than asked for:
    // 10,000 gives 100 x 100, but 10 gives 4 x 4.
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(count))));
    std::vector<FireNode*> nodes;
    // The 0.1 m taken off keeps out the next row: for side 100 the box ends at 327.9, just short
    // of the node cell starting at 328.
    m_Fire->GetNodesInBox(
        CBox(C3DVector(128, 128, 0), C3DVector(128.0f + side * 2.0f - 0.1f, 128.0f + side * 2.0f - 0.1f, 0)),
        nodes, false, true, true);
    for (FireNode* n : nodes) {
      n->m_RemainingFuel = m_Fire->GetNodeCold(n)->m_InitialFuel * 0.2f;
      m_Fire->IgniteNode(n, -1.0f);
    }
  }
  // Nodes of the patch all burnt to 80 percent.
  CFireNodeContainer* BurnContainer(uint32_t px, uint32_t py) {
    std::vector<FireNode*> nodes;
    m_Fire->GetNodesInBox(
        CBox(C3DVector(px * 16.0f, py * 16.0f, 0), C3DVector(px * 16.0f + 15.9f, py * 16.0f + 15.9f, 0)),
        nodes, false, true, true);
    // Only the fuel is lowered; unlike in SetFront, the nodes are not ignited.
    for (FireNode* n : nodes) n->m_RemainingFuel = m_Fire->GetNodeCold(n)->m_InitialFuel * 0.2f;
    // Containers are numbered row by row, 128 to a row: patch (40, 48) is 48 * 128 + 40 = 6184.
    return m_Fire->GetContainer(py * (kNodes / 8) + px);
  }

  CFireMatrix& Fire() { return *m_Fire; }

 private:
  void Place(uint32_t index, const C3DVector& at) {
    CTerrainDecoration& record = m_Records[index];
    COrientation place;
    place.SetIdentity();
    place.position = at;
    record.m_Instance = new CMeshInstance();
    record.m_Instance->Init(&m_Mesh, &place, nullptr);
    record.m_FoliageColor = kGrassColour;
    record.m_GroundPosition = at;
    record.m_Terrain = m_Terrain.get();
    // Held by pointer, so the address given to the terrain below stays valid while m_Parts grows.
    m_Parts.push_back(std::make_unique<CBurnableTerrainDecoration>(&record));
    m_Terrain->ModifyTerrain(m_Parts.back().get(),
                             CBox(at - C3DVector(0.5f, 0.5f, 0), at + C3DVector(0.5f, 0.5f, 2)), false,
                             false);
  }

  CParamManager m_Params;
  CParamDef* m_Def = nullptr;
  FireConstants* m_K = nullptr;
  std::unique_ptr<CRenderablePatchGrid> m_Terrain;
  CTerrainDecorationReader m_Reader;
  std::unique_ptr<CTexture> m_Map;
  // One mesh shared by all the instances, so it has to outlive them.
  CShadedMesh m_Mesh;
  std::vector<CTerrainDecoration> m_Records;
  std::vector<std::unique_ptr<CBurnableTerrainDecoration>> m_Parts;
  std::unique_ptr<CFireMatrix> m_Fire;
};

BenchWorld& World() {
  static BenchWorld world;
  return world;
}

// The burnable checks of one fire step: five containers of the burning ones,
// round robin.
void BM_StepBurnableChecks(benchmark::State& state) {
  BenchWorld& world = World();
  world.SetFront(10000);
  const std::vector<uint32_t>& allocated = world.Fire().GetAllocatedContainers();
  // Kept outside the loop, so each iteration goes on from the container where the last one stopped
  // and wraps at the end of the list.
  size_t cursor = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      world.Fire().UpdateBurnables(world.Fire().GetContainer(allocated[cursor]));
      cursor = (cursor + 1) % allocated.size();
    }
  }
  state.counters["containers"] = double(allocated.size());
}

void BM_UpdateBurnablesOfAContainer(benchmark::State& state) {
  BenchWorld& world = World();
  world.Fire().Reset(false);
  // The argument is an index into kSpecial, not a number of decorations: 2 selects the patch with
  // 100.
  const auto& special = kSpecial[state.range(0)];
  CFireNodeContainer* container = world.BurnContainer(special[1], special[2]);
  // The fuel was set once before the loop, so later iterations work on whatever state the earlier
  // ones left.
  for (auto _ : state) world.Fire().UpdateBurnables(container);
  state.counters["decorations"] = double(special[0]);
}

}  // namespace

BENCHMARK(BM_StepBurnableChecks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateBurnablesOfAContainer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
