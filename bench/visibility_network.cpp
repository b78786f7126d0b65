// Costs of the visibility network: building it for a level of 50 rooms, 100
// portals and 200 occluders, and one query per frame from 100 camera
// positions inside the rooms and outside them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

// A small generator with a fixed seed, so each run draws the same sequence. The level and the
// cameras each start their own.
struct Lcg {
  uint32_t state = 12345;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits over 2^24 fit a float exactly, so the result is at least 0 and stays below
    // 1.
    return float(state >> 8) / float(1u << 24);
  }
};

// The rooms fill 0 to 1000, 0 to 500 and 0 to 30; this leaves at least 50 units on each side and
// takes in the cameras placed out in front.
const CBox kWorld(C3DVector(-100, -100, -50), C3DVector(1100, 700, 150));
constexpr int kColumns = 10, kRows = 5;
constexpr float kRoom = 100.0f, kHeight = 30.0f;

// Packs a box as a shape block: a 16-byte header, the zero-terminated text padded to a multiple of
// 4, then eight corners of 12 bytes. "region" ends at 23, is padded to 24, and the block comes to
// 120 bytes.
void AddBox(CShadedMesh& mesh, const char* text, const C3DVector& lo, const C3DVector& hi) {
  std::vector<uint8_t> block(16, 0);
  block.insert(block.end(), text, text + std::strlen(text) + 1);
  while (block.size() % 4 != 0) block.push_back(0);
  const uint32_t version = 1000;
  // Taken after the padding and before the corners are added, so it is the position of the first
  // corner.
  const uint16_t count = 8, offset = uint16_t(block.size());
  std::memcpy(block.data(), &version, 4);
  std::memcpy(block.data() + 4, &count, 2);
  std::memcpy(block.data() + 6, &offset, 2);
  // Bits 0, 1 and 2 choose the high side in x, y and z: mask 5 gives (hi.x, lo.y, hi.z).
  for (int mask = 0; mask < 8; ++mask) {
    const float xyz[3] = {(mask & 1) ? hi.x : lo.x, (mask & 2) ? hi.y : lo.y, (mask & 4) ? hi.z : lo.z};
    const auto* b = reinterpret_cast<const uint8_t*>(xyz);
    block.insert(block.end(), b, b + 12);
  }
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.AddJoint(rotation, C3DVector(), kJointMeshShape, uint32_t(block.size()), block.data(), false, -1);
}

// A 10 x 5 grid of rooms side by side: 85 doors between neighbours and 15
// to the outside along the front row, and four pillars in every room.
struct Level {
  // The instance is set up with a pointer to the mesh, so it is declared last and destroyed first.
  COctree octree;
  CShadedMesh mesh;
  CMeshInstance instance;

  Level() {
    octree.Init(kWorld);
    mesh.Init("level", 0, 0, 0, 0, 0, 1);
    Lcg r;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const C3DVector lo(column * kRoom, row * kRoom, 0.0f);
        AddBox(mesh, "region", lo, lo + C3DVector(kRoom, kRoom, kHeight));
        for (int k = 0; k < 4; ++k) {
          // A pillar starts at most 85 into the room and is under 12 wide, so it ends before 97 of
          // 100. Its top stays below 25.5, under the ceiling at 30.
          const C3DVector p = lo + C3DVector(10 + r.Next() * 75, 10 + r.Next() * 75, 0.5f);
          AddBox(mesh, "occluder", p, p + C3DVector(4 + r.Next() * 8, 4 + r.Next() * 8, 10 + r.Next() * 15));
        }
      }
    }
    int portals = 0;
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column + 1 < kColumns; ++column, ++portals) {
        // Doors in the walls between columns, 5 x 9 = 45. Each is 2 thick and straddles the wall:
        // the first spans x 99 to 101 and y 40 to 60.
        const float x = (column + 1) * kRoom, y = row * kRoom + 40.0f;
        AddBox(mesh, "portal", {x - 1, y, 1}, {x + 1, y + 20, 20});
      }
    for (int row = 0; row + 1 < kRows; ++row)
      for (int column = 0; column < kColumns; ++column, ++portals) {
        // The same across the walls between rows, 4 x 10 = 40 more, which brings the count to 85.
        const float x = column * kRoom + 40.0f, y = (row + 1) * kRoom;
        AddBox(mesh, "portal", {x, y - 1, 1}, {x + 20, y + 1, 20});
      }
    for (int column = 0; portals < 100; ++column, ++portals) {
      // The last 15 go along y = 0: one for each of the ten rooms, then a second, further right,
      // for the first five. Column 12 is room 2, with x from 270 to 285.
      const float x = (column % kColumns) * kRoom + (column < kColumns ? 10.0f : 70.0f);
      AddBox(mesh, "portal", {x, -1, 1}, {x + 15, 1, 20});
    }
    // Comes after all the boxes, so the instance is set up on the finished mesh.
    instance.Init(&mesh, nullptr, nullptr);
  }
};

std::vector<CCamera> Cameras() {
  std::vector<CCamera> out;
  Lcg r;
  for (int i = 0; i < 100; ++i) {
    CCamera camera;
    camera.m_Far = 3000.0f;
    // Most in the rooms, every fourth out in front of them.
    const bool outside = i % 4 == 0;
    camera.m_Orientation.position = outside
                                        ? C3DVector(r.Next() * 1000, -80 + r.Next() * 60, 5 + r.Next() * 20)
                                        : C3DVector(r.Next() * 1000, r.Next() * 500, 2 + r.Next() * 25);
    // A level view turned about z by up to a full circle; the three rows stay at right angles and
    // of unit length.
    const float yaw = r.Next() * 6.2831853f;
    camera.m_Orientation.rows[0].Set(std::cos(yaw), std::sin(yaw), 0);
    camera.m_Orientation.rows[1].Set(-std::sin(yaw), std::cos(yaw), 0);
    camera.m_Orientation.rows[2].Set(0, 0, 1);
    out.push_back(camera);
  }
  return out;
}

void BM_BuildNetwork(benchmark::State& state) {
  Level level;
  size_t links = 0;
  for (auto _ : state) {
    // Made inside the loop so each build starts from an empty network; its destruction is timed as
    // well.
    CVisibilityNetwork network;
    network.Build(&level.octree, {&level.instance});
    links = network.GetLinks().size();
    benchmark::DoNotOptimize(links);
  }
  state.counters["regions"] = double(kColumns * kRows);
  state.counters["links"] = double(links);
}
BENCHMARK(BM_BuildNetwork)->Unit(benchmark::kMillisecond);

void BM_QueryFrom100Cameras(benchmark::State& state) {
  Level level;
  CVisibilityNetwork network;
  // Built once before the loop, so only queries are timed.
  network.Build(&level.octree, {&level.instance});
  const std::vector<CCamera> cameras = Cameras();
  size_t volumes = 0, occluders = 0;
  for (auto _ : state) {
    for (const CCamera& camera : cameras) {
      benchmark::DoNotOptimize(network.Query(camera));
      // Read straight after each query, because the next one on the same network replaces the
      // result.
      volumes += network.GetViewVolumeCount();
      occluders += network.GetActiveOccluders().size();
    }
  }
  const double queries = double(state.iterations()) * double(cameras.size());
  // The inverted rate gives seconds per query: 1,000 queries in 0.5 s show as 0.0005. The
  // benchmark's own time is for 100 queries.
  state.counters["s_per_query"] =
      benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["view_volumes"] = double(volumes) / queries;
  state.counters["active_occluders"] = double(occluders) / queries;
}
BENCHMARK(BM_QueryFrom100Cameras)->Unit(benchmark::kMillisecond);

}  // namespace
