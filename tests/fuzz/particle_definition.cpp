// Arbitrary bytes through the ".psys" reader: the program's services
// installed as the game installs them (the particle module registry, the
// editors' spatial types), the "ParticleSystem" type with the module types
// and the curve types registered, read as a whole entry, then written and
// read back; the modules' function values are evaluated. The bytes are also
// run as a system: created from a file, ticked and drawn through a render
// context with no device behind it.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "app/Services.h"
#include "core/params/FunctionTypes.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "platform/debug/Debug.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystemParamDef.h"

namespace {

CParamManager& Types() {
  static CParamManager* manager = [] {
    InstallProgramServices();
    auto* m = new CParamManager();
    SetParamManager(m);
    m->RegisterBasicTypes();
    RegisterParticleTypes(m);
    return m;
  }();
  return *manager;
}

// Creates a system from the text as a file, ticks and draws it a little.
void RunAsSystem(const std::string& text) {
  std::FILE* file = std::fopen("fuzz.psys", "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  CResourceTable table;
  SetResourceTable(&table);
  {
    CParticleSystem system;
    COrientation at;
    if (system.CreateByName("fuzz.psys", nullptr, at, 1.0f, false)) {
      CRenderContext context;
      for (int i = 0; i < 8; ++i) {
        system.Tick(0.033f);
        system.Emit(at, C3DVector(1.0f, 0.0f, 1.0f), 1.0f, nullptr, CColor(0xFFFFFFFFu));
        system.Render(&context);
        context.ResetBatches();
      }
    }
  }
  SetResourceTable(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-psys-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CParamManager& manager = Types();
  CParamDef* type = manager.Find("ParticleSystem");
  std::string text = "ParticleSystem = {\r\n";
  text.append(reinterpret_cast<const char*>(data), size);
  text += "\r\n}\r\n";
  void* value = manager.ReadParamText(type, text.c_str(), false);
  if (value == nullptr) return 0;
  auto* record = static_cast<ParticleSystemRecord*>(value);
  // Every function value in the modules evaluates without fault.
  for (uint32_t i = 0; i < record->Modules.m_Count && record->Modules.m_Elements != nullptr; ++i) {
    auto entry = LoadBlock<ParamReferenceValue>(record->Modules.m_Elements + i * sizeof(ParamReferenceValue));
    if (entry.m_Kind == 3 || entry.m_Kind == 7) EvaluateFunction(entry.m_Data, 0.5f);
  }
  std::string written;
  manager.WriteParamLine(type, value, written);
  void* again = manager.ReadParamText(type, written.c_str(), false);
  type->ReleaseParamValue(&again);
  type->ReleaseParamValue(&value);
  RunAsSystem(text);
  return 0;
}
