/*
 * Ties the creature and vehicle constants kinds to the shared parameter loading code. A loader
 * pairs the path with its parameter type, which is built on demand when a file is loaded, not at
 * registration. The release callbacks name the same type by string, so that string must stay equal
 * to the type's registered name.
 */
#include "physics/ConstantsResources.h"

#include "core/resources/ResourceTable.h"
#include "physics/CreatureConstantsDef.h"
#include "physics/VehicleConstantsDef.h"

namespace {

void* LoadCreatureConstants(const char* path) {
  return LoadParamResource(path, CCreatureConstantsDef::Build());
}

void* LoadVehicleConstants(const char* path) {
  return LoadParamResource(path, CVehicleConstantsDef::Build());
}

}  // namespace

void RegisterConstantsResources() {
  RegisterResourceLoader(kResourceCreatureConst, {LoadCreatureConstants, [](void* object) {
                                                    ReleaseParamResource(object, "CreatureConstants");
                                                  }});
  RegisterResourceLoader(kResourceVehicleConst, {LoadVehicleConstants, [](void* object) {
                                                   ReleaseParamResource(object, "VehicleConstants");
                                                 }});
}
