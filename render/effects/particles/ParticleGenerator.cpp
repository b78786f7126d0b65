// The volume generator (turns the emission rate into batches of particles
// placed in an envelope shape, with velocities from a second envelope) and
// the initial mass.

#include <algorithm>
#include <cmath>

#include "core/params/FunctionTypes.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"
#include "render/effects/particles/ParticleSystemManager.h"
#include "render/scene/RenderContext.h"

namespace particles {

float Unit() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}

// Avoids a square root at the cost of accuracy: (3, 4, 0) gives 4 + 0.25 * 3 = 4.75, where the
// true length is 5.
float FastLength(const C3DVector& v) {
  const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
  const float largest = std::max({a, b, c});
  return largest + 0.25f * (a + b + c - largest);
}

namespace {

C3DVector BoxPoint(const ParticleBoxRecord& box, const C3DVector& unit) {
  return {box.Min[0] + unit.x * (box.Max[0] - box.Min[0]), box.Min[1] + unit.y * (box.Max[1] - box.Min[1]),
          box.Min[2] + unit.z * (box.Max[2] - box.Min[2])};
}

class CParticleGenerator : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  std::unique_ptr<CParticleModule> CreateSystemInstance() override {
    return std::make_unique<CParticleGenerator>(GetParticleModuleInfo(0));
  }
  // Drops emission still owed, so a newly bound instance starts from zero instead of releasing a
  // leftover batch.
  void Bind(void*, CParticleSystem*) override {
    m_EmittedCount = 0;
    m_Accumulator = 0.0f;
  }

  void Update(CParticleSystem* system, void* params, float dt) override {
    VolumeGeneratorRecord g;
    if (!ReadParams(params, g)) return;
    // Nothing is owed by a full system, nor by a count that cannot emit (a
    // negative count would never bring the accumulator down).
    if (system->GetLiveCount() >= system->GetMaxCount() || g.EmitCount <= 0) return;
    float rate = EvaluateFunction(&g.Timing, system->elapsedTime) * system->emissionScale *
                 system->GetEmissionRate();
    const ParticleSpawnRecord& spawn = system->GetDefinition()->SpawnSettings;
    if (spawn.FullGenerateRatePixelSize > 0.0f) {
      auto* projected = GetParticleWorldHooks().projectedSize;
      const float px = projected != nullptr ? projected(system->GetEmitterWorldPosition(), spawn.ParticleSize)
                                            : spawn.FullGenerateRatePixelSize;
      // The factor is 0 when px equals ZeroGenerateRatePixelSize, and the clamp keeps the rate
      // from turning negative or rising above its full value. Without a projectedSize hook px is
      // the full-rate size.
      rate *= std::clamp((px - spawn.ZeroGenerateRatePixelSize) * spawn.OneOverDeltaPixels, 0.0f, 1.0f);
    }
    // Carries fractions of a particle from tick to tick. With EmitCount 1, a rate of 4 and dt 0.75
    // it reaches 3; two particles go out and 1 stays owed, because the comparison below is strict.
    m_Accumulator += rate * dt;
    const auto count = float(g.EmitCount);
    if (!(m_Accumulator > count)) return;
    COrientation world;
    system->GetWorldTransform(world);
    while (m_Accumulator > count) {
      // A batch goes out whole or not at all. Leaving here keeps the debt in the accumulator for a
      // later tick, and the 64-bit difference cannot overflow.
      if (int64_t(system->GetMaxCount()) - int64_t(system->GetLiveCount()) < int64_t(g.EmitCount)) return;
      for (int32_t i = 0; i < g.EmitCount; ++i) {
        C3DVector p = BoxPoint(g.EmitBox, RandomPointInGeometry(g.GeometryType));
        if (g.BoundaryVariance != 0.0f) p += RandomUnitDirection() * (Unit() * g.BoundaryVariance);
        COrientation birth = world;
        birth.position = world.TransformPoint(p);
        system->Emit(birth, C3DVector(), system->emitScalar, system->tagObject, system->emitterColor);
        m_Accumulator -= 1.0f;
        ++m_EmittedCount;
      }
    }
  }

  // Runs for a new particle after Update has placed it. The envelope velocity is turned by the
  // birth transform, scaled by emitScalar and added to the velocity already in the record, so that
  // part survives.
  void InitParticle(CParticleSystem* system, void* params, uint8_t* record, int32_t, const COrientation& transform,
                    const C3DVector&, CParticleTagSlot**) override {
    VolumeGeneratorRecord g;
    if (!ReadParams(params, g) || system->GetParticleStateSize() < 44) return;
    const InitialVelocityRecord& e = g.VelocityEnvelope;
    C3DVector v = BoxPoint(e.BoundaryBox, RandomPointInGeometry(e.GeometryType));
    if (e.BoundaryVariance != 0.0f) v += RandomUnitDirection() * (Unit() * e.BoundaryVariance);
    v = transform.RotateVector(v) * system->emitScalar;
    WriteVector(record, kParticleVelocityOffset, ReadVector(record, kParticleVelocityOffset) + v);
  }

  uint32_t m_EmittedCount = 0;
  float m_Accumulator = 0.0f;
};

// Stores the inverse of the mass, so a heavier particle has a smaller number and the limits swap:
// OneOverMaxMass is the lower bound.
class CInitialMass : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void InitParticle(CParticleSystem* system, void* params, uint8_t* record, int32_t, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    InitialMassRecord m;
    if (!ReadParams(params, m) || system->GetParticleStateSize() < 48) return;
    float inverse;
    if (m.LinkMassToSize != 0) {
      const float base = system->GetDefinition()->SpawnSettings.ParticleSize;
      const float size = ReadHead(record).size;
      // Mass grows with the square of size: base 2, size 4 and DefaultMass 1 give 4 / 16 = 0.25,
      // which a OneOverMaxMass of 0.5 then raises to 0.5.
      const float r = base * base / (size * size * m.DefaultMass);
      inverse = r;
      // Written as a negated test so that a NaN, as from 0 / 0 when base and size are both zero,
      // also ends at OneOverMaxMass.
      if (!(r >= m.OneOverMaxMass)) inverse = m.OneOverMaxMass;
      if (r > m.OneOverMinMass) inverse = m.OneOverMinMass;
    } else {
      // Uniform in the inverse, not in the mass: between 0.5 and 2, a draw of 0.5 gives 1.25, a
      // mass of 0.8.
      inverse = m.OneOverMaxMass + (m.OneOverMinMass - m.OneOverMaxMass) * Unit();
    }
    WriteFloat(record, kParticleInverseMassOffset, inverse);
    // Scales the velocity the record holds at this moment; whatever a later module adds is not
    // divided by the mass.
    if (m.CalculateVelocityAsImpulse != 0)
      WriteVector(record, kParticleVelocityOffset, ReadVector(record, kParticleVelocityOffset) * inverse);
  }
};

}  // namespace

std::unique_ptr<CParticleModule> CreateGeneratorKind(uint32_t index) {
  if (index == 0) return std::make_unique<CParticleGenerator>(GetParticleModuleInfo(0));
  if (index == 1) return std::make_unique<CInitialMass>(GetParticleModuleInfo(1));
  return nullptr;
}

}  // namespace particles

// Points lie in the unit cube around (0.5, 0.5, 0.5); BoxPoint then stretches them over the real
// box.
C3DVector RandomPointInGeometry(int32_t geometryType) {
  using particles::Unit;
  // Redraws until the pair falls inside the circle of radius 0.5, which keeps the disc evenly
  // filled; about 79% of draws pass.
  auto disc = [](float& a, float& b) {
    do {
      a = Unit();
      b = Unit();
    } while ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) > 0.25f);
  };
  switch (geometryType) {
    case 0:  // POINT
      return {0.5f, 0.5f, 0.5f};
    case 1: {  // BOX: the first number is y
      const float y = Unit();
      const float x = Unit();
      const float z = Unit();
      return {x, y, z};
    }
    case 2: {  // SPHERE
      float a, b, c;
      do {
        a = Unit();
        b = Unit();
        c = Unit();
      } while ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) + (c - 0.5f) * (c - 0.5f) > 0.25f);
      return {b, a, c};
    }
    case 3: {  // PYRAMID
      const float u1 = Unit(), u2 = Unit(), u3 = Unit(), u4 = Unit();
      // The product of two draws favours low z, where the cross-section is widest. At z = 0.25 x
      // and y span 0.125 to 0.875, and at z = 1 they shrink to the centre.
      const float z = u4 * u1;
      return {(u3 - 0.5f) * (1.0f - z) + 0.5f, (u2 - 0.5f) * (1.0f - z) + 0.5f, z};
    }
    case 4: {  // CONE
      float a, b;
      disc(a, b);
      const float u1 = Unit(), u2 = Unit();
      const float z = u2 * u1;
      return {(a - 0.5f) * (1.0f - z) + 0.5f, (b - 0.5f) * (1.0f - z) + 0.5f, z};
    }
    case 5: {  // CYLINDER
      float a, b;
      disc(a, b);
      return {a, b, Unit()};
    }
    case 6: {  // CYLINDER_SHELL
      const float angle = 2.0f * 3.14159265f * Unit();
      const float z = Unit();
      return {(std::cos(angle) + 1.0f) * 0.5f, (std::sin(angle) + 1.0f) * 0.5f, z};
    }
    case 7:  // SPHERICAL_SHELL
      return RandomUnitDirection() * 0.5f + C3DVector(0.5f, 0.5f, 0.5f);
    case 8: {  // SPHERE_CW
      const C3DVector d = RandomUnitDirection();
      // The radius itself is uniform, so points crowd toward the centre: half of them fall within
      // half the radius, which holds an eighth of the volume.
      return d * (Unit() * 0.5f) + C3DVector(0.5f, 0.5f, 0.5f);
    }
    default:
      return {};
  }
}
