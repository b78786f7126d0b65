// Throughput of the ray and beam queries against boxes and triangles: the
// inner loop of every pick, line-of-sight test and movement sweep. Reported as
// queries per second (items_per_second).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/math/BeamInfo.h"
#include "core/math/RayInfo.h"

namespace {

struct Triangle {
  C3DVector p0, p1, p2, n;
};

struct Scene {
  std::vector<CBox> boxes;
  std::vector<Triangle> triangles;
  std::vector<std::pair<C3DVector, C3DVector>> segments;
};

// A fixed scene of 1,024 boxes and triangles in a 100-unit cube, and 1,024
// segments: every even one aimed through the box and triangle of its index,
// every odd one random, so hits and misses both take their share.
const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> pos(0.0f, 100.0f), size(0.5f, 6.0f), step(-20.0f, 20.0f);
    for (int i = 0; i < 1024; ++i) {
      C3DVector c(pos(gen), pos(gen), pos(gen));
      C3DVector h(size(gen), size(gen), size(gen));
      s.boxes.emplace_back(c - h, c + h);
      Triangle t{c,
                 c + C3DVector(size(gen), 0, size(gen) * 0.5f),
                 c + C3DVector(0, size(gen), size(gen) * 0.5f),
                 {}};
      t.n = Normalized(CrossProduct(t.p1 - t.p0, t.p2 - t.p0));
      s.triangles.push_back(t);
      C3DVector a(pos(gen), pos(gen), pos(gen));
      C3DVector d(step(gen), step(gen), step(gen));
      if (i % 2 == 0) {
        C3DVector target = (t.p0 + t.p1 + t.p2) * (1.0f / 3.0f);
        a = target + t.n * 10.0f + d * 0.1f;
        d = (target - a) * 2.0f;
      }
      s.segments.emplace_back(a, a + d);
    }
    return s;
  }();
  return scene;
}

template <class Query>
Query MakeQuery(const std::pair<C3DVector, C3DVector>& seg) {
  if constexpr (std::is_same_v<Query, BeamInfo>)
    return BeamInfo(seg.first, seg.second, 0.75f);
  else
    return RayInfo(seg.first, seg.second);
}

template <class Query>
void BM_Boxes(benchmark::State& state) {
  const Scene& s = GetScene();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    Query q = MakeQuery<Query>(s.segments[i & 1023]);
    hits += q.TestBox(s.boxes[i & 1023]);
    ++i;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
}

template <class Query, bool TwoSided>
void BM_Triangles(benchmark::State& state) {
  const Scene& s = GetScene();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    Query q = MakeQuery<Query>(s.segments[i & 1023]);
    const Triangle& t = s.triangles[i & 1023];
    hits += TwoSided ? q.TestTriangleTwoSided(t.p0, t.p1, t.p2, t.n, false, 0)
                     : q.TestTriangle(t.p0, t.p1, t.p2, t.n, false, 0);
    ++i;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_rate"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
}

// One query tested against every box of the scene, as a pick walks a list.
template <class Query>
void BM_BoxSweep(benchmark::State& state) {
  const Scene& s = GetScene();
  size_t i = 0;
  for (auto _ : state) {
    Query q = MakeQuery<Query>(s.segments[i++ & 1023]);
    float nearest = FLT_MAX;
    for (const CBox& b : s.boxes)
      if (q.TestBox(b) && q.hit.t < nearest) nearest = q.hit.t;
    benchmark::DoNotOptimize(nearest);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.boxes.size()));
}

}  // namespace

BENCHMARK(BM_Boxes<RayInfo>)->Name("Ray/Box");
BENCHMARK(BM_Boxes<BeamInfo>)->Name("Beam/Box");
BENCHMARK(BM_Triangles<RayInfo, false>)->Name("Ray/Triangle");
BENCHMARK(BM_Triangles<RayInfo, true>)->Name("Ray/TriangleTwoSided");
BENCHMARK(BM_Triangles<BeamInfo, false>)->Name("Beam/Triangle");
BENCHMARK(BM_Triangles<BeamInfo, true>)->Name("Beam/TriangleTwoSided");
BENCHMARK(BM_BoxSweep<RayInfo>)->Name("Ray/BoxSweep1024");
BENCHMARK(BM_BoxSweep<BeamInfo>)->Name("Beam/BoxSweep1024");
