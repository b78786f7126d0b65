// The modules that shape how particles look over their life: colour blend,
// alpha, growth, stretch and 2D or 3D rotation. Each sets its field at
// birth and advances it every tick.

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/math/Color.h"
#include "core/params/FunctionTypes.h"
#include "platform/debug/Debug.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"

namespace particles {
namespace {

constexpr float kTwoPi = 2.0f * 3.14159265f;

// from + (to - from) x f per channel, each clamped to 0..255.
uint32_t Blend(uint32_t from, uint32_t to, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = int32_t((from >> shift) & 0xFFu), b = int32_t((to >> shift) & 0xFFu);
    int32_t c = a + int32_t(float(b - a) * f);
    c = c < 0 ? 0 : (c > 255 ? 255 : c);
    out |= uint32_t(c) << shift;
  }
  return out;
}

// The record is raw bytes, so the head is copied out, changed and stored back whole. Fields other
// than the colour survive because the copy was read just before.
void SetColor(uint8_t* record, uint32_t color) {
  ParticleStateRecord head = ReadHead(record);
  head.color = color;
  StoreBlock(record, head);
}

// Keeps a start and an end colour for each particle index, because the record has room only for
// the current colour. That list belongs to one system, hence the separate instance from
// CreateSystemInstance.
class CParticleBlendFunction : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  std::unique_ptr<CParticleModule> CreateSystemInstance() override {
    // The number must stay the one CreateAppearanceKind uses for this class, or the copy would
    // carry another module's info.
    return std::make_unique<CParticleBlendFunction>(GetParticleModuleInfo(2));
  }
  void InitParticle(CParticleSystem* system, void* params, uint8_t* record, int32_t index, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    ColorBlendRecord p;
    if (!ReadParams(params, p) || index < 0) return;
    // The start colour is whatever the record holds at this moment, so anything meant to set it
    // must have run earlier in the particle's birth.
    const uint32_t initial = ReadHead(record).color;
    const uint32_t destination = Blend(p.BlendColor1, p.BlendColor2, Unit());
    // The list grows by one entry at a time, which relies on new indices first appearing in order
    // 0, 1, 2. A reused index overwrites the pair of the particle that had it before.
    if (size_t(index) == m_Pairs.size()) m_Pairs.emplace_back();
    if (size_t(index) < m_Pairs.size()) m_Pairs[size_t(index)] = {initial, destination};
    if (p.bBlendOverLife != 0) {
      SetColor(record, Blend(destination, initial, EvaluateFunction(&p.Timing, 0.0f)));
    } else {
      SetColor(record, Blend(initial, destination, EvaluateFunction(&p.Timing, system->elapsedTime)));
    }
  }
  void Update(CParticleSystem* system, void* params, float) override {
    ColorBlendRecord p;
    if (!ReadParams(params, p)) return;
    const bool overLife = p.bBlendOverLife != 0;
    // Without blending over life, all particles share one fraction taken from the system's clock,
    // so it is evaluated once per tick.
    const float global = overLife ? 0.0f : EvaluateFunction(&p.Timing, system->elapsedTime);
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      // An index without a stored pair keeps its colour. A negative index becomes a huge size_t
      // and is caught here too.
      if (size_t(index) >= m_Pairs.size()) return;
      const auto& [initial, destination] = m_Pairs[size_t(index)];
      if (overLife) {
        // Life counts down from 1, so the colours are passed in reverse: with a timing that
        // returns its input, life 1 shows the initial colour and life 0 the destination.
        SetColor(record, Blend(destination, initial, EvaluateFunction(&p.Timing, ReadHead(record).life)));
      } else {
        SetColor(record, Blend(initial, destination, global));
      }
    });
  }
  std::vector<std::pair<uint32_t, uint32_t>> m_Pairs;
};

// Definitions rely on the low eight bits alone (a constant 1.2 gives 50).
uint8_t AlphaByte(float value) {
  // The detour through int64_t keeps negative values defined, which a direct cast from float to
  // unsigned would not: -0.5 becomes -127 and wraps to 129.
  return uint8_t(uint32_t(int64_t(value * 255.0f)) & 0xFFu);
}

// Replaces only the top byte. CParticleBlendFunction writes all four bytes, so when both modules
// run on a particle, the later one decides the alpha.
void SetAlpha(uint8_t* record, float value) {
  ParticleStateRecord head = ReadHead(record);
  head.color = (head.color & 0x00FFFFFFu) | (uint32_t(AlphaByte(value)) << 24);
  StoreBlock(record, head);
}

// Here params is itself the timing function, not a record containing one. It is evaluated at 0 at
// birth and then at the used-up part of the life, 1 - life.
class CParticleAlphaFunction : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void InitParticle(CParticleSystem*, void* params, uint8_t* record, int32_t, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    if (params != nullptr) SetAlpha(record, EvaluateFunction(params, 0.0f));
  }
  void Update(CParticleSystem* system, void* params, float) override {
    if (params == nullptr) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      SetAlpha(record, EvaluateFunction(params, 1.0f - ReadHead(record).life));
    });
  }
};

// These numbers are compared with the value stored in the effect's parameters, so they must not be
// renumbered.
enum GrowthType : int32_t { kFixedSize = 0, kMetresPerSecond = 1, kPercentPerSecond = 2 };

class CParticleGrowth : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void InitParticle(CParticleSystem*, void* params, uint8_t* record, int32_t, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    GrowthRecord p;
    // The two rate modes leave the size alone at birth and grow from whatever the record already
    // holds.
    if (!ReadParams(params, p) || p.GrowthType != kFixedSize) return;
    ParticleStateRecord head = ReadHead(record);
    head.size = EvaluateFunction(&p.Timing, 0.0f);
    StoreBlock(record, head);
  }
  void Update(CParticleSystem* system, void* params, float dt) override {
    GrowthRecord p;
    if (!ReadParams(params, p)) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      ParticleStateRecord head = ReadHead(record);
      const float v = EvaluateFunction(&p.Timing, 1.0f - head.life);
      switch (p.GrowthType) {
        case kFixedSize:
          head.size = v;
          break;
        case kMetresPerSecond:
          // Adds a rate: size 2 with v 3 and dt 0.1 becomes 2.3.
          head.size += v * dt;
          break;
        case kPercentPerSecond:
          // Here v is a fraction, not a number of hundredths: 0.5 with dt 0.1 multiplies the size
          // by 1.05, and the growth compounds from tick to tick.
          head.size *= 1.0f + v * dt;
          break;
        default:
          // Leaves only the lambda, so with an unknown type each record stays as it was.
          return;
      }
      StoreBlock(record, head);
    });
  }
};

class CParticleSquashAndStretch : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void InitParticle(CParticleSystem* system, void* params, uint8_t* record, int32_t, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    // A system whose records are under 52 bytes has no room for the stretch value, and writing it
    // would run into the next record.
    if (params != nullptr && system->GetParticleStateSize() >= 52)
      WriteFloat(record, kParticleStretchOffset, EvaluateFunction(params, 0.0f));
  }
  void Update(CParticleSystem* system, void* params, float) override {
    if (params == nullptr || system->GetParticleStateSize() < 52) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      WriteFloat(record, kParticleStretchOffset, EvaluateFunction(params, 1.0f - ReadHead(record).life));
    });
  }
};

// InitParticle serves the 3D rotation as well: it picks the angular speed, while the virtual
// MinimumSize, LinkedSpeed and InitAngle supply what differs.
class C2DParticleRotation : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void InitParticle(CParticleSystem* system, void* params, uint8_t* record, int32_t, const COrientation& transform,
                    const C3DVector&, CParticleTagSlot**) override {
    RotationRecord p;
    if (!ReadParams(params, p) || system->GetParticleStateSize() < MinimumSize()) return;
    float speed;
    if (p.LinkRotationSpeedToLinearSpeed != 0) {
      // Uses the velocity at birth, so that must already be in the record. The result is not
      // refreshed later: a linked speed of 4 at 0.5 per speed unit stays 2 even if the particle
      // slows down.
      speed = LinkedSpeed(ReadVector(record, kParticleVelocityOffset)) * p.RotationalVelocityPerSpeed;
    } else {
      speed = p.MinInitialRotationalVelocity +
              (p.MaxInitialRotationalVelocity - p.MinInitialRotationalVelocity) * Unit();
      // Flips about half of the particles, so a range of 1..3 also yields -3..-1. The second
      // random number is drawn only when the flag is set.
      if (p.RotateAnyDirection != 0 && Unit() < 0.5f) speed = -speed;
    }
    WriteFloat(record, kParticleAngularSpeedOffset, speed);
    InitAngle(record, transform);
  }
  void Update(CParticleSystem* system, void* params, float dt) override {
    if (params == nullptr || system->GetParticleStateSize() < 60) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      // The angle is not wrapped, so it keeps growing past a full turn.
      WriteFloat(record, kParticleAngleOffset,
                 ReadFloat(record, kParticleAngleOffset) + ReadFloat(record, kParticleAngularSpeedOffset) * dt);
    });
  }

 protected:
  virtual uint32_t MinimumSize() const { return 60; }
  // The speed the rotation is linked to: across the view, so that particles
  // crossing it sideways roll.
  virtual float LinkedSpeed(const C3DVector& velocity) const {
    COrientation camera;
    auto* source = GetParticleWorldHooks().cameraOrientation;
    // Without a camera the linked speed is 0 and the particle keeps its starting angle.
    if (source == nullptr || !source(camera)) return 0.0f;
    return velocity.Dot(camera.rows[1]);
  }
  virtual void InitAngle(uint8_t* record, const COrientation&) {
    WriteFloat(record, kParticleAngleOffset, kTwoPi * Unit());
  }
};

// Turns a full matrix about a fixed random axis instead of advancing one angle.
class C3DParticleRotation : public C2DParticleRotation {
 public:
  using C2DParticleRotation::C2DParticleRotation;
  void Update(CParticleSystem* system, void* params, float dt) override {
    if (params == nullptr || system->GetParticleStateSize() < 108) return;
    ForEachLive(system, [&](int32_t, uint8_t* record) {
      const C3DVector w = ReadVector(record, kParticleAxisOffset) * ReadFloat(record, kParticleAngularSpeedOffset);
      float r[3][3];
      std::memcpy(r, record + kParticleMatrixOffset, sizeof(r));
      // Multiplying by k is the cross product with w, so each column moves by (w x column) x dt.
      // With w (0, 0, 2) and dt 0.1, column (1, 0, 0) becomes (1, 0.2, 0).
      const float k[3][3] = {{0.0f, -w.z, w.y}, {w.z, 0.0f, -w.x}, {-w.y, w.x, 0.0f}};
      float next[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          next[i][j] = r[i][j] + (k[i][0] * r[0][j] + k[i][1] * r[1][j] + k[i][2] * r[2][j]) * dt;
      // The straight step lengthens the columns, in that example to about 1.02, so without this
      // the particle would swell and skew over time.
      Orthonormalise(next);
      std::memcpy(record + kParticleMatrixOffset, next, sizeof(next));
    });
  }

 protected:
  uint32_t MinimumSize() const override { return 108; }
  float LinkedSpeed(const C3DVector& velocity) const override { return FastLength(velocity); }
  void InitAngle(uint8_t* record, const COrientation& transform) override {
    // The 3D update never advances the angle; the orientation lives in the matrix, which starts as
    // the transform's rotation without its position.
    WriteFloat(record, kParticleAngleOffset, 0.0f);
    WriteVector(record, kParticleAxisOffset, RandomUnitDirection());
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
      m[i][0] = transform.rows[i].x;
      m[i][1] = transform.rows[i].y;
      m[i][2] = transform.rows[i].z;
    }
    std::memcpy(record + kParticleMatrixOffset, m, sizeof(m));
  }

 private:
  static C3DVector Column(const float m[3][3], int c) { return {m[0][c], m[1][c], m[2][c]}; }
  static void SetColumn(float m[3][3], int c, const C3DVector& v) {
    m[0][c] = v.x, m[1][c] = v.y, m[2][c] = v.z;
  }
  static C3DVector Unitised(C3DVector v) {
    float length = v.Length();
    // A vanishing vector is divided by 1, so a zero column stays zero for the caller's test
    // instead of turning into NaN.
    if (length < 0.000001f) length = 1.0f;
    return v * (1.0f / length);
  }
  // Column 0 keeps its direction, y is rebuilt from z x x and z from x x y; the old column 1 is
  // ignored. If column 0 is zero or column 2 is parallel to it, no frame can be built and the
  // matrix falls back to identity.
  static void Orthonormalise(float m[3][3]) {
    const C3DVector x = Unitised(Column(m, 0));
    const C3DVector y = Unitised(CrossProduct(Column(m, 2), x));
    const C3DVector z = Unitised(CrossProduct(x, y));
    auto zero = [](const C3DVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
    if (zero(x) || zero(y) || zero(z)) {
      plat::debug::OutputDebugString("TMatrix: Error in Orthonormalization! - resetting to identity!\n");
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
      return;
    }
    SetColumn(m, 0, x);
    SetColumn(m, 1, y);
    SetColumn(m, 2, z);
  }
};

}  // namespace

// Yields null for an index outside 2..7. The info is fetched before the switch, so the index must
// be valid for that lookup even then.
std::unique_ptr<CParticleModule> CreateAppearanceKind(uint32_t index) {
  const ParticleModuleInfo& info = GetParticleModuleInfo(index);
  switch (index) {
    case 2:
      return std::make_unique<CParticleBlendFunction>(info);
    case 3:
      return std::make_unique<CParticleAlphaFunction>(info);
    case 4:
      return std::make_unique<CParticleGrowth>(info);
    case 5:
      return std::make_unique<C2DParticleRotation>(info);
    case 6:
      return std::make_unique<C3DParticleRotation>(info);
    case 7:
      return std::make_unique<CParticleSquashAndStretch>(info);
    default:
      return nullptr;
  }
}

}  // namespace particles
