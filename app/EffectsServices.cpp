// The effects' piece of the composition root: what the render library's
// particle systems fill in for the engine core. It needs nothing above
// render/effects, so the test programs and readers of that library take it
// on its own.

#include "app/Services.h"
#include "core/params/ParticleModuleRegistry.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace {

constexpr ServiceInstall kEffectsServices[] = {
    {"SetParticleModuleRegistry", [] { SetParticleModuleRegistry(GetParticleSystemManager()); },
     [] { return GetParticleModuleRegistry() == GetParticleSystemManager(); }},
};

}  // namespace

std::span<const ServiceInstall> EffectsServices() { return kEffectsServices; }
