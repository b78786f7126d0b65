// Arbitrary text through the parameter reader for the game's types, with
// the real AI registry: the game constants root, a spawn-point list whose
// points hold predicate and script references, and a response vector. Each
// value is read, written, read back from its own text and released.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Services.h"
#include "core/params/ParamManager.h"
#include "framework/world/GameWorld.h"
#include "rules/VarnholtConstDef.h"
#include "units/AIManager.h"
#include "units/ActionList.h"

namespace {

// The framework's world with the units' AI manager, as the game makes it.
class AIWorld : public CGameWorld {
 public:
  AIWorld() : CGameWorld(nullptr, nullptr, nullptr, false) {}
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override { return std::make_unique<CAIManager>(); }
};

struct FuzzWorld {
  std::unique_ptr<CGameWorld> world;
  CParamDef* types[3] = {nullptr, nullptr, nullptr};
};

FuzzWorld& World() {
  static FuzzWorld* w = [] {
    // The spawn record holds a "Path", which the editors register.
    InstallProgramServices();
    auto* f = new FuzzWorld();
    f->world = std::make_unique<AIWorld>();
    f->world->Tick(0.0f);  // the AI manager and its types
    f->types[0] = GetGameConstantsDef();
    f->types[1] = FindParamType("SpawnPointVector");
    f->types[2] = GetEventResponseVectorDef();
    return f;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWorld& w = World();
  CParamManager* manager = w.world->GetParamManager();
  if (size == 0) return 0;
  // The first byte picks the type; the rest is the value's text.
  CParamDef* type = w.types[data[0] % 3];
  if (type == nullptr) return 0;
  std::string text(type->GetTypeName());
  text += " = ";
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);

  void* value = manager->ReadParamText(type, text.c_str(), true);
  std::string written;
  manager->WriteParamLine(type, value, written);
  void* again = manager->ReadParamText(type, written.c_str(), false);
  type->ReleaseParamValue(&again);
  std::string display;
  type->GetDisplayText(value, display);
  type->ReleaseParamValue(&value);

  // The spawn list as the AI manager keeps it.
  if (type == w.types[1]) {
    CAIManager* ai = static_cast<CAIManager*>(w.world->GetAIManager());
    void* list = ai->GetSpawnList();
    manager->ParseParamBlock(type, list, text.c_str());
    ai->Tick(0.3f);
    ai->ClearScripts();
  }
  return 0;
}
