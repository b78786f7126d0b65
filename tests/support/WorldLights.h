#pragma once
// A light list that is the world's light list while it lives, for the tests
// of code that gathers the world's lights (terrain lighting, ground shadows).

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "render/device/Light.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/SceneHost.h"

namespace vntest {

// An ambient light of the colour over a box of half size 10000 about the
// origin.
inline std::unique_ptr<CAmbientLight> MakeAmbientLight(float r, float g, float b,
                                                       uint32_t flags = kLightFlagLights) {
  const float colour[3] = {r, g, b};
  auto light = std::make_unique<CAmbientLight>();
  light->SetUp(colour, CBox(C3DVector(-1e4f, -1e4f, -1e4f), C3DVector(1e4f, 1e4f, 1e4f)), flags, 0.0f);
  return light;
}

// A directional light of the colour shining along the direction from 5000
// units back, 10000 long and 10000 wide, so that it reaches everything near
// the origin at full weight.
inline std::unique_ptr<CDirectionalLight> MakeSunLight(float r, float g, float b, const C3DVector& direction,
                                                       uint32_t flags = kLightFlagLights) {
  const float colour[3] = {r, g, b};
  auto light = std::make_unique<CDirectionalLight>();
  COrientation frame;
  frame.SetIdentity();
  frame.LookAt(direction, true);
  frame.position = frame.rows[0] * -5000.0f;
  light->SetUp(colour, frame, flags | kLightFlagExplicitRange, 10000.0f, 10000.0f, 10000.0f, 10000.0f);
  return light;
}

// Adds the light to the list; the light, which the list now owns.
template <class Light>
Light* AddTo(CLightList& list, std::unique_ptr<Light> light) {
  Light* kept = light.get();
  list.AddLight(std::move(light));
  return kept;
}

class WorldLights {
 public:
  WorldLights() {
    Current() = &m_List;
    SceneHost host = m_Kept;
    host.lightList = Source;
    InstallSceneHost(host);
  }
  ~WorldLights() {
    InstallSceneHost(m_Kept);
    Current() = nullptr;
  }
  WorldLights(const WorldLights&) = delete;
  WorldLights& operator=(const WorldLights&) = delete;

  // A light of the kind, grey colour and flags. An ambient light fills a box
  // of half size 10000 about the origin; a directional light shines along
  // the direction from 5000 units back, 10000 long and 10000 wide; a point
  // light stands at the origin (see AddPoint).
  CLight* Add(uint32_t kind, float grey, const C3DVector& direction = C3DVector(0, 0, -1),
              uint32_t flags = kLightFlagLights) {
    switch (kind) {
      case kLightAmbient:
        return AddTo(m_List, MakeAmbientLight(grey, grey, grey, flags));
      case kLightDirectional:
        return AddTo(m_List, MakeSunLight(grey, grey, grey, direction, flags));
      default:
        return AddPoint(grey, C3DVector(0, 0, 0), 10000.0f, flags);
    }
  }
  // A point light at the position reaching range, at full weight up to it,
  // with the angle to the surface weighed (falloff mode 0).
  CLight* AddPoint(float grey, const C3DVector& position, float range, uint32_t flags = kLightFlagLights) {
    const float colour[3] = {grey, grey, grey};
    auto light = std::make_unique<CPointLight>();
    light->SetUp(colour, position, flags | kLightFlagExplicitRange, range, range, 0);
    return AddTo(m_List, std::move(light));
  }
  CLightList m_List{nullptr};

 private:
  // The host as it was, put back when the lights go.
  const SceneHost m_Kept = GetSceneHost();
  static CLightList*& Current() {
    static CLightList* current = nullptr;
    return current;
  }
  static CLightList* Source() { return Current(); }
};

}  // namespace vntest
