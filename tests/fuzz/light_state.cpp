// Arbitrary bytes as an instance's saved light state: read through the
// saveable element's Serialize, resolved against a small light list, then
// refreshed and activated as the first frame after a load does. Every
// element made while reading leaves the saveable registry again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/saveable/SaveableElement.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/SceneHost.h"

namespace {

CLightList* g_List = nullptr;
CLightList* WorldList() {
  return g_List;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLightList* list = [] {
    auto* made = new CLightList(nullptr);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 3; ++i) {
      auto ambient = std::make_unique<CAmbientLight>();
      ambient->SetUp(grey, CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)), 0x01, 0.0f);
      made->AddLight(std::move(ambient));
      auto lamp = std::make_unique<CPointLight>();
      lamp->SetUp(grey, C3DVector(float(i), 0, 0), 0x41, 50.0f, 50.0f, 0);
      made->AddLight(std::move(lamp));
    }
    g_List = made;
    SceneHost host = GetSceneHost();
    host.lightList = WorldList;
    InstallSceneHost(host);
    return made;
  }();
  if (size == 0) return 0;
  const size_t registered = GetSaveableRegistry().size();
  {
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    std::unique_ptr<CCachedLightState> slot;
    const bool read = SerializeLightStateSlot(slot, file, false, true);
    std::fclose(file);
    if (slot != nullptr) {
      CSaveableElement* element = slot.get();
      element->PostLoad();
      const C3DVector point(1, 2, 3);
      if (read) list->UpdateCachedLighting(*slot, &point, slot->m_LastTime + 0.1f, 0, 0x01);
      list->ActivateFromCache(*slot);
      std::vector<CLight*> lights;
      slot->CollectLights(lights);
    }
  }
  if (GetSaveableRegistry().size() != registered) std::abort();
  return 0;
}
