/*
 * Names a fuel through the string parameter type, which takes the field's raw address.
 */
#include "FireTestFixture.h"

#include <cstddef>

#include "core/params/StringParamDef.h"

namespace firetest {

void FireWorld::CStringParamDefSetName(FuelRecord* fuel, const char* name) {
  CStringParamDef::Set(reinterpret_cast<uint8_t*>(fuel) + offsetof(FuelRecord, Name), name);
}

}  // namespace firetest
