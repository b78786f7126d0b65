#pragma once
// A light list that is the world's light list while it lives, for the tests
// of code that gathers the world's lights (terrain lighting, ground shadows).

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "render/device/Light.h"
#include "render/scene/LightList.h"

namespace vntest {

class WorldLights {
 public:
  WorldLights() {
    Current() = &m_List;
    SetWorldLightListSource(Source);
  }
  ~WorldLights() {
    SetWorldLightListSource(nullptr);
    Current() = nullptr;
  }
  WorldLights(const WorldLights&) = delete;
  WorldLights& operator=(const WorldLights&) = delete;

  // A light of the kind, grey colour, direction (its first axis) and flags.
  CLight* Add(uint32_t kind, float grey, const C3DVector& direction = C3DVector(0, 0, -1),
              uint32_t flags = kLightFlagLights) {
    auto light = std::make_unique<CLight>();
    light->m_Kind = kind;
    light->m_Color[0] = light->m_Color[1] = light->m_Color[2] = grey;
    light->m_Flags = flags;
    light->m_World.SetIdentity();
    light->m_World.LookAt(direction, true);
    return m_List.AddLight(std::move(light));
  }
  CLightList m_List{nullptr};

 private:
  static CLightList*& Current() {
    static CLightList* current = nullptr;
    return current;
  }
  static CLightList* Source() { return Current(); }
};

}  // namespace vntest
