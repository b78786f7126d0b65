/*
 * Holds what the light kinds share and builds lights from stored descriptions or for a level
 * without its own. CreateLightByType turns the description into a frame and passes each kind the
 * fields it uses, while the shared set-up stores colour, type and flags. When a light is
 * evaluated, TraceShadowRays lowers its weight by what lies between the two points.
 */
#include "render/scene/SceneLight.h"

#include <algorithm>
#include <cmath>

#include "core/math/RayInfo.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/SpotLight.h"

namespace {

// Shadow rays start this far from the surface so that it does not shadow
// itself.
constexpr float kShadowRayOffset = 0.005f;
// Ray query flags of a shadow ray, and the bit a high-quality ray adds.
constexpr uint32_t kShadowRayFlags = 0x2801;
constexpr uint32_t kShadowRayHighQuality = 0x20;

COrientation DescribedOrientation(const LightJointData& d) {
  COrientation o;
  for (int r = 0; r < 3; ++r)
    o.rows[r].Set(d.m_Orientation[3 * r], d.m_Orientation[3 * r + 1], d.m_Orientation[3 * r + 2]);
  o.position.Set(d.m_Orientation[9], d.m_Orientation[10], d.m_Orientation[11]);
  return o;
}

}  // namespace

// The swaps bring the largest component into a without sorting the other two, whose order does not
// matter to the sum. For (3, 4, 0) the result is 4 + 0.25 * 3 = 4.75, where the exact length is 5.
float FastLength(const C3DVector& v) {
  float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
  if (a < b) std::swap(a, b);
  if (a < c) std::swap(a, c);
  return a + 0.25f * (b + c);
}

void CSceneLight::SetTransform(const COrientation& local) {
  SetLocalTransform(local);
  UpdateBounds();
}

void CSceneLight::SetUpCommon(uint32_t type, const float colour[3], uint32_t flags) {
  m_Type = type;
  m_LightFlags = flags;
  for (int i = 0; i < 3; ++i) m_Color[i] = colour[i];
  m_Weight = 1.0f;
  // This bit goes into the bounded object's flag word, apart from m_LightFlags, which takes the
  // caller's flags.
  CBoundedObject::m_Flags |= kBoundedLightSetUp;
}

void CSceneLight::RefreshWorld() {
  m_World = GetWorldTransform();
}

uint32_t CSceneLight::DebugColour() const {
  uint32_t out = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const float scaled = m_Color[i] * 255.0f;
    // The negated test also sends a NaN to 0, which a plain comparison with zero would let through
    // to the cast. A channel of 0.5 scales to 127.5 and is cut to 127.
    const uint32_t byte = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : uint32_t(scaled);
    out |= byte << (16 - 8 * i);
  }
  return out;
}

float CSceneLight::TraceShadowRays(float weight, const C3DVector& start, const C3DVector& end,
                                   const C3DVector& offset, CSpacialHeirarchy* occluders, bool highQuality,
                                   uint32_t rayFilter) {
  const C3DVector step = offset * kShadowRayOffset;
  RayInfo ray(start + step, end);
  ray.flags = kShadowRayFlags | (highQuality ? kShadowRayHighQuality : 0u);
  // The last attempt counts any hit as full shadow, so a normal ray passes through one translucent
  // surface at most and a high-quality ray through three.
  const int limit = highQuality ? 4 : 2;
  for (int attempt = 1; attempt <= limit; ++attempt) {
    CBoundedObject* hitObject = nullptr;
    ray.hit.Reset();
    if (!occluders->RayPick(ray, &hitObject, rayFilter, true, 0)) break;
    const uint8_t opacity = ray.hit.colour.Alpha();
    if (opacity == 255 || attempt == limit) return 0.0f;
    ray.hit.colour.value |= 0xFF000000u;
    // Each surface lets through the share it does not cover: an opacity of 51 leaves 0.8 of the
    // weight, and a second such surface leaves 0.64.
    weight *= 1.0f - float(opacity) / 255.0f;
    if (weight == 0.0f) break;
    // The next ray starts a step beyond the hit so that it does not find the same surface again. A
    // zero offset gives no such step.
    ray.start = ray.hit.point + step;
  }
  return weight;
}

std::unique_ptr<CSceneLight> CreateLightByType(const LightJointData& d) {
  const COrientation orientation = DescribedOrientation(d);
  switch (d.m_Kind) {
    case kLightAmbient: {
      auto light = std::make_unique<CAmbientLight>();
      light->SetUp(
          d.m_Colour,
          CBox(C3DVector(d.m_Box[0], d.m_Box[1], d.m_Box[2]), C3DVector(d.m_Box[3], d.m_Box[4], d.m_Box[5])),
          d.m_Flags, d.m_Priority);
      return light;
    }
    case kLightDirectional: {
      auto light = std::make_unique<CDirectionalLight>();
      light->SetUp(d.m_Colour, orientation, d.m_Flags, d.m_LengthOrOuter, d.m_FadeOrInner, d.m_Range,
                   d.m_Near);
      return light;
    }
    case kLightPoint: {
      auto light = std::make_unique<CPointLight>();
      // A point light has no direction, so the description's rotation is dropped and its position
      // alone is used.
      light->SetUp(d.m_Colour, orientation.position, d.m_Flags, d.m_Range, d.m_Near, d.m_FalloffMode);
      return light;
    }
    case kLightSpot: {
      auto light = std::make_unique<CSpotLight>();
      light->SetUp(d.m_Colour, orientation, d.m_Range, d.m_Near, d.m_LengthOrOuter, d.m_FadeOrInner,
                   d.m_FalloffMode, d.m_Flags);
      return light;
    }
    default:
      return nullptr;
  }
}

void CreateLevelLights(CLightList& list) {
  // Clearing first keeps a repeated call from adding the two lights again.
  list.Clear();
  auto ambient = std::make_unique<CAmbientLight>();
  const float grey[3] = {0.1f, 0.1f, 0.1f};
  ambient->SetUp(grey, CBox(C3DVector(-10000, -10000, -10000), C3DVector(10000, 10000, 10000)),
                 kLightFlagLights, 0.0f);
  list.AddLight(std::move(ambient));

  auto sun = std::make_unique<CDirectionalLight>();
  COrientation frame;
  frame.SetIdentity();
  frame.LookAt(C3DVector(0, 1, -1), true);
  frame.position.Set(0, -100, 100);
  const float sunlight[3] = {0.99f, 0.98f, 0.73f};
  // From (0, -100, 100), a hundred steps of (0, 1, -1) reach the origin, about 141 units away and
  // so within the length of 200. Both fade starts equal the full length and radius.
  sun->SetUp(sunlight, frame, kLightFlagLights | kLightFlagShadows | kLightFlagExplicitRange, 200.0f, 200.0f,
             100.0f, 100.0f);
  list.AddLight(std::move(sun));
}
