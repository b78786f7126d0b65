// The physics constants of the demo's units: the crew's creature constants
// (its mesh's "creature" marker names the file) and the pump truck's vehicle
// constants, both with the types' defaults, in the parameter text format.

#include <filesystem>
#include <string>

#include "core/params/ParamManager.h"
#include "physics/CreatureConstantsDef.h"
#include "physics/VehicleConstantsDef.h"

namespace vnmake {

namespace {

bool SaveDefaults(CParamManager& manager, CParamDef* type, const std::string& path) {
  if (type == nullptr) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  void* value = type->NewParamValue();
  const bool ok = manager.SaveParamFile(type, value, path.c_str());
  type->ReleaseParamValue(&value);
  return ok;
}

}  // namespace

bool WriteUnitConstants(const std::string& dataFolder) {
  CParamManager manager;
  manager.RegisterBasicTypes();
  const std::string units = dataFolder + "/objects/units/";
  const bool crew = SaveDefaults(manager, CCreatureConstantsDef::Build(&manager), units + "crew/crew.cconst");
  const bool truck =
      SaveDefaults(manager, CVehicleConstantsDef::Build(&manager), units + "pumptruck/pumptruck.vconst");
  return crew && truck;
}

}  // namespace vnmake
