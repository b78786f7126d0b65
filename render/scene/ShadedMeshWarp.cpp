// Wave-warp data of the source mesh: the "warp" joints mark where a
// travelling wave moves the mesh and how strongly, the "wavewarp" joint tunes
// the wave. Every vertex gets one packed word (amplitude per axis and its
// distance from the mesh's open edges); the block holds what the wave shader
// shares.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/files/ByteFields.h"
#include "core/text/KeyValueParser.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Places in the warp block.
enum WarpValue : size_t {
  kSpeed = 0,
  kPeriod = 1,
  kInversePeriod = 2,
  kMaxSlope = 3,
  kLargestDistance = 4,
  kLargestAmplitude = 10,
  kInverseAmplitude = 11,
  kAmplitudeMax = 12,
  kDirection1 = 15,
  kDirection2 = 18,
};

constexpr float kTinyDirection = 0.000001f;

struct WarpJoint {
  const CXFormBlob* joint = nullptr;
  float in = 0.0f;
  float out = 0.0f;
  float tangent = 0.0f;
};

C3DVector Axis(const CXFormBlob& joint, int row) {
  return C3DVector(joint.m_Rotation[3 * row], joint.m_Rotation[3 * row + 1], joint.m_Rotation[3 * row + 2]);
}

float PayloadFloat(const CXFormBlob& joint, size_t word) {
  return bytefields::F32(joint.GetPayload() + 4 * word);
}

C3DVector UnitOrX(C3DVector d) {
  const float length = d.Length();
  if (!(length >= kTinyDirection)) return C3DVector(1.0f, 0.0f, 0.0f);
  return d * (1.0f / length);
}

// Whether the point lies in the joint's shape, and where: t in [0, 1] and a
// direction (mesh space). Shapes of no extent, and the joint types that carry
// no shape of their own, give t = 0.
bool EvaluateShape(const CXFormBlob& joint, const C3DVector& p, float& t, C3DVector& d) {
  t = 0.0f;
  d = C3DVector();
  const C3DVector rel = p - joint.m_Position;
  const C3DVector local(rel.Dot(Axis(joint, 0)), rel.Dot(Axis(joint, 1)), rel.Dot(Axis(joint, 2)));
  switch (joint.m_Type) {
    case kJointBox: {
      if (joint.GetPayloadSize() < 24) return false;
      for (int k = 0; k < 3; ++k) {
        const float lo = PayloadFloat(joint, size_t(k)), hi = PayloadFloat(joint, size_t(k) + 3);
        if (!(local[k] >= lo && local[k] <= hi)) return false;
      }
      const float lo = PayloadFloat(joint, 2), hi = PayloadFloat(joint, 5);
      if (hi > lo) {
        t = (local.z - lo) / (hi - lo);
        d = UnitOrX(Axis(joint, 2));
      }
      return true;
    }
    case kJointSphere: {
      if (joint.GetPayloadSize() < 4) return false;
      const float radius = PayloadFloat(joint, 0);
      const float r = rel.Length();
      if (!(r <= radius)) return false;
      if (radius > 0.0f) {
        t = r / radius;
        if (r != 0.0f) d = UnitOrX(rel);
      }
      return true;
    }
    case kJointCylinder: {
      if (joint.GetPayloadSize() < 8) return false;
      const float height = PayloadFloat(joint, 0), radius = PayloadFloat(joint, 1);
      const float r = std::sqrt(local.x * local.x + local.y * local.y);
      if (!(local.z >= 0.0f && local.z <= height && r <= radius)) return false;
      if (radius > 0.0f) {
        t = r / radius;
        if (r != 0.0f) d = UnitOrX(Axis(joint, 0) * local.x + Axis(joint, 1) * local.y);
      }
      return true;
    }
    case kJointThreeWords:
    case kJointMeshShape:
      return false;
    default:
      // Named joints, and the types that name no shape (material references,
      // imposters, two-word joints), mark the whole mesh with t = 0.
      return true;
  }
}

}  // namespace

void CShadedMesh::BuildWarpData() {
  std::vector<uint32_t> found;
  FindJointsByName("warp", found);
  if (found.empty()) {
    m_WarpBlock.reset();
    m_WarpWords.clear();
    m_Flags &= ~meshflags::kWarpKept;
    ShareWarpBlock();
    return;
  }
  std::vector<WarpJoint> joints;
  for (uint32_t j : found) {
    const char* text = GetJointData(j);
    WarpJoint w;
    w.joint = &m_Joints[j];
    w.in = std::fabs(GetKeyValueFloat(text, "in", 0.0f));
    w.out = std::fabs(GetKeyValueFloat(text, "out", 0.0f));
    w.tangent = std::clamp(GetKeyValueFloat(text, "tangent", 0.0f), 0.0f, 1.0f);
    joints.push_back(w);
  }

  auto block = std::make_unique<MeshWarpBlock>();
  float* b = block->m_Values;
  b[kDirection1] = 1.0f;
  b[kDirection2 + 1] = 1.0f;
  b[kPeriod] = 1.5f * (m_Bounds.max.x - m_Bounds.min.x);
  b[kMaxSlope] = 0.13f;
  if (b[kPeriod] < 6.0f) {
    b[kPeriod] = 6.0f;
    b[kMaxSlope] = 0.05f;
  }
  b[kSpeed] = 4.0f;
  const auto setPeriod = [b]() {
    b[kInversePeriod] = 0.0f;
    if (b[kPeriod] > 0.0f) {
      b[kInversePeriod] = 1.0f / b[kPeriod];
    } else {
      b[kPeriod] = 0.0f;
    }
  };
  setPeriod();

  // Amplitudes: the least of every joint that holds the vertex.
  const uint32_t V = m_VertexCount;
  const C3DVector* positions = GetPositions();
  std::vector<C3DVector> amplitude(V);
  for (uint32_t v = 0; v < V && positions != nullptr; ++v) {
    bool any = false;
    C3DVector least;
    for (const WarpJoint& w : joints) {
      float t = 0.0f;
      C3DVector d;
      if (!EvaluateShape(*w.joint, positions[v], t, d)) continue;
      const float a = w.in + (w.out - w.in) * t;
      C3DVector contribution;
      for (int k = 0; k < 3; ++k) contribution[k] = a * (1.0f - w.tangent * t * std::fabs(d[k]));
      for (int k = 0; k < 3; ++k) least[k] = any ? std::min(least[k], contribution[k]) : contribution[k];
      any = true;
    }
    amplitude[v] = least;
  }
  float largest = 0.0f;
  for (int k = 0; k < 3; ++k) {
    float most = 0.0f;
    for (const C3DVector& a : amplitude) most = std::max(most, a[k]);
    b[kAmplitudeMax + size_t(k)] = most;
    largest = std::max(largest, most);
  }
  b[kLargestAmplitude] = largest;
  b[kInverseAmplitude] = largest > 0.0f ? 1.0f / largest : 0.0f;

  // Distance of every vertex to the nearest vertex of an open edge: an edge
  // that no face uses in the opposite direction.
  std::vector<float> distance(V, 0.0f);
  std::vector<char> open(V, 0);
  {
    std::unordered_set<uint64_t> edges;
    const auto key = [](uint32_t a, uint32_t c) { return (uint64_t(a) << 32) | c; };
    for (uint32_t f = 0; f < m_FaceCount && f < m_FaceIndices.size(); ++f) {
      const uint16_t* v = m_FaceIndices[f].m_Vertices;
      for (int c = 0; c < 3; ++c) edges.insert(key(v[c], v[(c + 1) % 3]));
    }
    for (uint64_t edge : edges) {
      const uint32_t a = uint32_t(edge >> 32), c = uint32_t(edge & 0xFFFFFFFF);
      if (edges.count(key(c, a)) == 0 && a < V && c < V) open[a] = open[c] = 1;
    }
  }
  std::vector<uint32_t> edgeVertices;
  for (uint32_t v = 0; v < V; ++v) {
    if (open[v] != 0) edgeVertices.push_back(v);
  }
  float farthest = 0.0f;
  if (!edgeVertices.empty() && positions != nullptr) {
    for (uint32_t v = 0; v < V; ++v) {
      float nearest = FLT_MAX;
      for (uint32_t e : edgeVertices)
        nearest = std::min(nearest, (positions[v] - positions[e]).LengthSquared());
      distance[v] = std::sqrt(nearest);
      farthest = std::max(farthest, distance[v]);
    }
  }
  b[kLargestDistance] = farthest;

  // The designer's wave, when there is one.
  float lockAmount = 0.0f, lockDist = 0.0f;
  enum { kNoLock, kEdgeLock, kCentreLock } lock = kNoLock;
  const int32_t wave = FindNamedJoint("wavewarp");
  if (wave >= 0) {
    const char* text = GetJointData(uint32_t(wave));
    for (size_t at : {size_t(kDirection1), size_t(kDirection2)}) {
      float d[3];
      GetKeyValueVector3(text, at == kDirection1 ? "warp_direction1" : "warp_direction2", d);
      const C3DVector unit = UnitOrX(C3DVector(d[0], d[1], d[2]));
      for (int k = 0; k < 3; ++k) b[at + size_t(k)] = unit[k];
    }
    b[kSpeed] = GetKeyValueFloat(text, "wavespeed", 0.0f);
    b[kPeriod] = GetKeyValueFloat(text, "default_period", 0.0f);
    b[kMaxSlope] = GetKeyValueFloat(text, "max_slope", 0.0f);
    setPeriod();
    lockAmount = GetKeyValueFloat(text, "LockAmount", 0.0f);
    lockDist = GetKeyValueFloat(text, "LockDist", 0.0f);
    if (lockDist > 0.0f) lockDist = 1.0f / lockDist;
    const char* type = GetKeyValueString(text, "LockType");
    if (type != nullptr && std::strcmp(type, "Edge") == 0) {
      lock = kEdgeLock;
    } else if (type != nullptr && std::strcmp(type, "Center") == 0) {
      lock = kCentreLock;
    }
  }

  const float inverseDistance = farthest > 0.0f ? 1.0f / farthest : 0.0f;
  const auto toByte = [](float value) {
    if (!(value > 0.0f)) return 0u;
    return value >= 255.0f ? 255u : uint32_t(value);
  };
  m_WarpWords.assign(V, 0);
  for (uint32_t v = 0; v < V; ++v) {
    C3DVector a = amplitude[v] * b[kInverseAmplitude];
    const float g = std::clamp(distance[v] * lockDist, 0.0f, 1.0f);
    if (lock == kEdgeLock) a = a * (g * (1.0f - lockAmount) + lockAmount);
    if (lock == kCentreLock) a = a * (g * (lockAmount - 1.0f) + 1.0f);
    m_WarpWords[v] = toByte(a.x * 255.0f) << 16 | toByte(a.y * 255.0f) << 8 | toByte(a.z * 255.0f) |
                     toByte(distance[v] * inverseDistance * 255.0f) << 24;
  }
  m_WarpBlock = std::move(block);
  ShareWarpBlock();
}

// The wave's speed, its period and inverse period, its slope: the factors
// the wind multiplies into the wave's phase and height. The two directions
// are the ways the vertices move, turned with the wind.
void CShadedMesh::ShareWarpBlock() {
  if (!m_WarpBlock) {
    m_SpaceWarp = nullptr;
    return;
  }
  const float* b = m_WarpBlock->m_Values;
  CSpaceWarpRecord& record = m_WarpBlock->m_Record;
  record.m_Speed = b[kSpeed];
  record.m_Amplitude = b[kPeriod];
  record.m_Rate = b[kInversePeriod];
  record.m_Fourth = b[kMaxSlope];
  record.m_Refraction = 0.0f;
  record.m_Reference[0].Set(b[kDirection1], b[kDirection1 + 1], b[kDirection1 + 2]);
  record.m_Reference[1].Set(b[kDirection2], b[kDirection2 + 1], b[kDirection2 + 2]);
  m_SpaceWarp = &record;
}
