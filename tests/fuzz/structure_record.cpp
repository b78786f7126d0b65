// Feeds arbitrary bytes to the saved structure record. A record is read
// within its bytes; one that names a type of the level is placed in the
// world under its stored id, which must then be free.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/Services.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

class RecordLevel : public CUnitLevel {
 public:
  uint32_t GetNumStructureTypes() override { return 1; }
  const StructureConstants* GetStructureType(uint32_t index) override {
    return index == 0 ? &m_Type : nullptr;
  }
  const CFootprint* GetStructureFootprint(uint32_t index) override {
    return index == 0 ? &m_Footprint : nullptr;
  }
  StructureConstants m_Type{};
  CFootprint m_Footprint;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static CShadedMesh mesh;
  static bool once = [] {
    mesh.m_FileName = "fuzz.mesh";
    mesh.m_Bounds = CBox(C3DVector(-2, -2, 0), C3DVector(2, 2, 3));
    MeshJointRecord spot;
    spot.m_Type = kJointMarker;
    spot.m_Name = "HealPoint1";
    spot.m_Transform.SetIdentity();
    mesh.m_JointRecords.push_back(spot);
    SetTypeMesh(7, &mesh);
    return true;
  }();
  (void)once;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  // One world and level for the run; a placed structure leaves again.
  static const bool installed = (InstallProgramServices(), true);
  (void)installed;
  static CGameWorld* world = new CGameWorld(nullptr, nullptr, nullptr, true);
  static RecordLevel* level = [] {
    auto* made = new RecordLevel();
    made->m_Type.MeshFilename = 7;
    made->m_Type.SelectSoundFilename = -1;
    return made;
  }();
  (void)level;
  auto structure = std::unique_ptr<CVNStructure>(NewStructure());
  const size_t before = world->GetObjectCount();
  if (structure->Serialize(file, false) && world->GetObjectCount() > before) {
    // The world owns it now.
    CVNStructure* placed = structure.release();
    if (placed->GetNumSpots() != 1) __builtin_trap();
    world->RemoveObject(placed->GetId());
    if (world->GetObjectCount() != before) __builtin_trap();
  }
  std::fclose(file);
  return 0;
}
