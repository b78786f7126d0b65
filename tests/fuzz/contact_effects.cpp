// Arbitrary bytes as "contacteffects.ini", with the effects' piece of the
// program's services installed as the game installs it: the table reads
// them, with two definitions on disk that entries may name (one of them a
// valid ".psys"), and every cell it fills names a system it owns; the
// systems tick and draw once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Services.h"
#include "core/materials/MaterialType.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "platform/debug/Debug.h"
#include "render/effects/ContactParticles.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemParamDef.h"
#include "render/scene/RenderContext.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void WriteFile(const char* name, const char* text) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return;
  std::fputs(text, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-contacts-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  InstallServices(EffectsServices());
  auto* params = new CParamManager();
  SetParamManager(params);
  params->RegisterBasicTypes();
  RegisterParticleTypes(params);
  WriteFile("dust.psys",
            "ParticleSystem = {\r\nSpawnSettings = {\r\nParticleSize = 1\r\nLifeSpan = 1\r\n"
            "MaxParticlesHighDetail = 20\r\nMaxParticlesLowDetail = 20\r\n}\r\nModules = {\r\nNumElements = 1\r\n"
            "Elem0 = { type = \"StandardRenderer\" }\r\n}\r\n}\r\n");
  WriteFile("junk.psys", "ParticleSystem = { Modules = { NumElements = 9");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("contacteffects.ini", "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  CResourceTable table;
  SetResourceTable(&table);
  {
    CContactParticles contacts("contacteffects.ini");
    const uint32_t n = GetMaterialTypeCount();
    for (uint32_t a = 0; a < n; ++a) {
      for (uint32_t b = 0; b < n; ++b) {
        for (const CContactParticles::Effect& effect : contacts.GetEffects(a, b)) {
          Check(effect.contactType >= 0 && effect.contactType <= 3);
          bool owned = false;
          for (size_t i = 0; i < contacts.GetNumSystems(); ++i) owned = owned || contacts.GetSystem(i) == effect.system;
          Check(owned);
        }
      }
    }
    contacts.Tick(0.033f);
    CRenderContext context;
    contacts.Render(&context);
  }
  SetResourceTable(nullptr);
  return 0;
}
