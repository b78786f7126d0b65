// The update modules that change every live particle's velocity once per
// tick: a uniform acceleration, attraction to a point or a line, viscous
// drag towards rest and drag towards the wind.

#include <algorithm>
#include <cmath>

#include "core/params/FunctionTypes.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"

namespace particles {
namespace {

// Timing and mass as the three accelerations share them.
struct ForceTiming {
  // Points into the caller's parameter record, which must therefore outlive this object.
  const ParamReferenceValue* function;
  bool toLife;
  bool asForce;
  float global;

  // Dividing by mass needs a 48-byte record; in smaller ones the force flag is dropped and the
  // value acts as a plain acceleration. System-wide timing is evaluated once here rather than for
  // each particle.
  ForceTiming(CParticleSystem* system, const ParamReferenceValue& f, uint8_t life, uint8_t force)
      : function(&f), toLife(life != 0), asForce(force != 0 && system->GetParticleStateSize() >= 48) {
    global = toLife ? 0.0f : EvaluateFunction(function, system->elapsedTime);
  }
  float At(const uint8_t* record) const {
    return toLife ? EvaluateFunction(function, 1.0f - ReadHead(record).life) : global;
  }
  // Returns the stored inverse mass, so callers multiply by it: 0.5 halves the push. Without the
  // force flag the factor is 1.
  float Mass(const uint8_t* record) const {
    return asForce ? ReadFloat(record, kParticleInverseMassOffset) : 1.0f;
  }
};

class CPlanarAcceleration : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Update(CParticleSystem* system, void* params, float dt) override {
    PlanarAccelerationRecord p;
    // Records under 44 bytes cannot hold a velocity, so the module does nothing for them.
    if (!ReadParams(params, p) || system->GetParticleStateSize() < 44) return;
    C3DVector a = ToVector(p.Vector);
    if (p.RelativeToEmitter != 0) {
      COrientation world;
      system->GetWorldTransform(world);
      // Only rotates, since an acceleration is a direction and the emitter's position must not
      // leak into it.
      a = world.InverseRotateVector(a);
    }
    const ForceTiming timing(system, p.TimingFunction, p.FunctionTimingToLife, p.CalculateAsForce);
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      const C3DVector v = ReadVector(record, kParticleVelocityOffset);
      // With a (0, 0, -10), timing 1, dt 0.1 and factor 1, the z velocity drops by 1.
      WriteVector(record, kParticleVelocityOffset, v + a * (timing.At(record) * dt * timing.Mass(record)));
    });
  }
};

// Attraction towards the nearest point of what lies at `from` (a point, or
// a line from `from` along `along`); a particle whose size reaches the
// distance feels nothing.
void Attract(CParticleSystem* system, const C3DVector& from, const C3DVector& along, bool line,
             const ForceTiming& timing, float dt) {
  const float lengthSquared = along.LengthSquared();
  // With system-wide timing and no mass the distance comes from Length, otherwise from FastLength,
  // so changing either flag can also alter the distance used below.
  const bool exact = !timing.toLife && !timing.asForce;
  ForEachLive(system, [&](int32_t, uint8_t* record) {
    const ParticleStateRecord head = ReadHead(record);
    const C3DVector position = HeadPosition(head);
    C3DVector target = from;
    // Projects the particle onto the line: from (0, 0, 0), along (0, 0, 2) and position (3, 0, 4)
    // give 8 / 4 = 2 and the target (0, 0, 4). The factor is not limited to 0..1, so the line is
    // endless both ways. A zero direction would divide by zero and is treated as the point
    // instead.
    if (line && lengthSquared > 0.0f) target = from + along * ((position - from).Dot(along) / lengthSquared);
    const C3DVector d = target - position;
    const float distance = exact ? d.Length() : FastLength(d);
    // Written as a negated test so that a NaN distance is skipped too. For sizes of 0 or more it
    // also stops a distance of 0 before the division.
    if (!(head.size < distance)) return;
    // Dividing by the distance makes d a unit direction, so the pull does not weaken further out.
    // With d (-3, 0, 0), timing 6 and dt 0.1 the scale is 0.2 and the velocity changes by (-0.6,
    // 0, 0). Negative timing pushes away.
    const float scale = timing.At(record) * dt / distance * timing.Mass(record);
    WriteVector(record, kParticleVelocityOffset, ReadVector(record, kParticleVelocityOffset) + d * scale);
  });
}

class CPointAcceleration : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Update(CParticleSystem* system, void* params, float dt) override {
    PlanarAccelerationRecord p;
    if (!ReadParams(params, p) || system->GetParticleStateSize() < 44) return;
    // The same record type as the planar module, but its vector is read as a position, hence
    // TransformPoint below.
    C3DVector location = ToVector(p.Vector);
    if (p.RelativeToEmitter != 0) {
      COrientation world;
      system->GetWorldTransform(world);
      location = world.TransformPoint(location);
    }
    const ForceTiming timing(system, p.TimingFunction, p.FunctionTimingToLife, p.CalculateAsForce);
    Attract(system, location, C3DVector(), false, timing, dt);
  }
};

class CPoleAcceleration : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Update(CParticleSystem* system, void* params, float dt) override {
    PoleAccelerationRecord p;
    if (!ReadParams(params, p) || system->GetParticleStateSize() < 44) return;
    C3DVector a = ToVector(p.Location);
    // The direction becomes a second point, so both ends go through the full transform and the
    // emitter's position cancels out in b - a. Its length does not matter, as Attract divides by
    // its square.
    C3DVector b = a + ToVector(p.Direction);
    if (p.RelativeToEmitter != 0) {
      COrientation world;
      system->GetWorldTransform(world);
      a = world.TransformPoint(a);
      b = world.TransformPoint(b);
    }
    const ForceTiming timing(system, p.TimingFunction, p.FunctionTimingToLife, p.CalculateAsForce);
    Attract(system, a, b - a, true, timing, dt);
  }
};

class CParticleLinearDrag : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Update(CParticleSystem* system, void* params, float dt) override {
    LinearDragRecord p;
    if (!ReadParams(params, p) || system->GetParticleStateSize() < 48) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      const float f =
          std::max(0.0f, 1.0f + dt * p.DragConstant * ReadFloat(record, kParticleInverseMassOffset));
      WriteVector(record, kParticleVelocityOffset, ReadVector(record, kParticleVelocityOffset) * f);
    });
  }
};

class CParticleWindDrag : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Update(CParticleSystem* system, void* params, float dt) override {
    WindDragRecord p;
    if (!ReadParams(params, p) || system->GetParticleStateSize() < 48) return;
    C3DVector wind;
    auto* source = GetParticleWorldHooks().wind;
    // A failed call may have left something in wind, so it is cleared; the particles are then
    // dragged towards the offset alone.
    if (source == nullptr || !source(wind)) wind = C3DVector();
    const float tx = p.VOffset[0] + wind.x, ty = p.VOffset[1] + wind.y;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      const float k = dt * p.DragConstant * ReadFloat(record, kParticleInverseMassOffset);
      C3DVector v = ReadVector(record, kParticleVelocityOffset);
      // The drag acts on the difference from the target, again with a negative constant to
      // approach it: 10 towards 4 with k -0.1 becomes 9.4. The z velocity is left alone.
      v.x += (v.x - tx) * k;
      v.y += (v.y - ty) * k;
      WriteVector(record, kParticleVelocityOffset, v);
    });
  }
};

}  // namespace

// Takes over where CreateAppearanceKind ends, with indices 8..12, and returns null for others.
std::unique_ptr<CParticleModule> CreateForceKind(uint32_t index) {
  const ParticleModuleInfo& info = GetParticleModuleInfo(index);
  switch (index) {
    case 8:
      return std::make_unique<CPlanarAcceleration>(info);
    case 9:
      return std::make_unique<CPointAcceleration>(info);
    case 10:
      return std::make_unique<CPoleAcceleration>(info);
    case 11:
      return std::make_unique<CParticleLinearDrag>(info);
    case 12:
      return std::make_unique<CParticleWindDrag>(info);
    default:
      return nullptr;
  }
}

}  // namespace particles
